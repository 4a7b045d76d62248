// The Qt file dialogs as a user meets them: French under any locale, and
// nothing kept between runs.
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <numeric>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"

namespace {
// The user's configuration folder of this run, fresh and empty at start.
std::string Configuration;

// Runs `action` on the next file dialog, then cancels it unless the action
// answered it.
void PendantLeDialogue(const std::function<void(QFileDialog*, QTreeView*)>& action) {
  QTimer::singleShot(0, [action] {
    auto* dialogue = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialogue);
    action(dialogue, dialogue->findChild<QTreeView*>(QStringLiteral("treeView")));
    if (dialogue->isVisible()) dialogue->reject();
  });
}

// Each row of the listing: name, size, type, date.
QList<QStringList> Lignes(QTreeView* vue) {
  QList<QStringList> lignes;
  const QModelIndex racine = vue->rootIndex();
  for (int ligne = 0; ligne < vue->model()->rowCount(racine); ++ligne) {
    QStringList textes;
    for (int colonne = 0; colonne < 4; ++colonne)
      textes << vue->model()->index(ligne, colonne, racine).data().toString();
    lignes << textes;
  }
  return lignes;
}

// Notes where the next file dialog starts (its folder, the file proposed),
// then answers it with `reponse` as typed by the user, or cancels it.
void Depart(QStringList& vu, const QString& reponse = QString()) {
  PendantLeDialogue([&vu, reponse](QFileDialog* dialogue, QTreeView*) {
    vu = QStringList{dialogue->directory().absolutePath(), dialogue->selectedFiles().value(0)};
    if (reponse.isEmpty()) return;
    dialogue->selectFile(reponse);
    static_cast<QDialog*>(dialogue)->accept();
  });
}
}  // namespace

class TestFichiers : public QObject {
  Q_OBJECT

  QString FDossier;

 private slots:
  void initTestCase() {
    FDossier = QString::fromStdString(DossierTemporaire());
    std::filesystem::create_directory(FDossier.toStdString() + "/sous");
    EcrireFichier(FDossier.toStdString() + "/a.bmp", std::vector<uint8_t>(5000, 0));
  }

  // Under LANG=C: Qt's labels and buttons, the folders' type, the sizes and
  // the dates, all French.
  void francais() {
    DialoguesQt dialogues;
    QStringList textes;
    QList<QStringList> lignes;
    QStringList entetes;
    auto lire = [&](QFileDialog* dialogue, QTreeView* vue) {
      dialogue->setDirectory(FDossier);
      // The folder and, where the filter shows it, the file, listed in the background.
      const int attendues = dialogue->nameFilters().join(QString()).contains(QStringLiteral("bmp")) ? 2 : 1;
      for (int i = 0; i < 300 && vue->model()->rowCount(vue->rootIndex()) < attendues; ++i) QTest::qWait(10);
      textes.clear();
      for (const QLabel* label : dialogue->findChildren<QLabel*>()) textes << label->text();
      for (const QPushButton* bouton : dialogue->findChildren<QPushButton*>()) textes << bouton->text();
      lignes = Lignes(vue);
      entetes.clear();
      for (int colonne = 0; colonne < 4; ++colonne)
        entetes << vue->model()->headerData(colonne, Qt::Horizontal).toString();
    };
    PendantLeDialogue(lire);
    dialogues.OuvrirBitmap();
    for (const char* texte : {"Voir dans :", "&Nom de fichier :", "Fichiers de type :", "&Ouvrir", "Annuler"})
      QVERIFY2(textes.contains(QString::fromUtf8(texte)), texte);
    QCOMPARE(entetes, (QStringList{QStringLiteral("Nom"), QStringLiteral("Taille"), QStringLiteral("Type"),
                                   QStringLiteral("Dernière modification")}));
    std::sort(lignes.begin(), lignes.end());
    QCOMPARE(lignes.size(), 2);
    QCOMPARE(lignes[0].mid(0, 3), (QStringList{QStringLiteral("a.bmp"), QStringLiteral("4,88 ko"),
                                               QStringLiteral("image Windows BMP")}));
    QCOMPARE(lignes[1].mid(0, 3), (QStringList{QStringLiteral("sous"), QString(), QStringLiteral("Dossier")}));
    const QRegularExpression dateFrancaise(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"));
    for (const QStringList& ligne : lignes) QVERIFY2(dateFrancaise.match(ligne[3]).hasMatch(), qPrintable(ligne[3]));
    PendantLeDialogue(lire);
    dialogues.SauvegarderPalette();
    QVERIFY(textes.contains(QStringLiteral("&Enregistrer")));
  }

  // The image dialogs start on the image shown, wherever it came from; the
  // palette dialogs on the last palette, else in the image's folder.
  void dossiersDeDepart() {
    EnregistreurMessages messages;
    DialoguesQt dialogues;
    InstallerDialogues(&dialogues);
    CreerFenetres();
    FrmPrincipal->FormActivate();
    const QString images = FDossier + QStringLiteral("/images"), copies = FDossier + QStringLiteral("/copies"),
                  palettes = FDossier + QStringLiteral("/palettes");
    for (const QString& dossier : {images, copies, palettes}) std::filesystem::create_directory(dossier.toStdString());
    const QString image = images + QStringLiteral("/photo.bmp");
    EcrireFichier(image.toStdString(), FabriquerBmp(Description(2, 2, 8, LignesDImage(2, 2, 8))));
    FrmPrincipal->Ouvrir(image);
    QStringList vu;

    Depart(vu);
    FrmPrincipal->OuvrirClick();
    QCOMPARE(vu, (QStringList{images, image}));
    Depart(vu, copies + QStringLiteral("/copie"));
    FrmPrincipal->SauvegardersousClick();
    QCOMPARE(vu, (QStringList{images, image}));
    const QString copie = copies + QStringLiteral("/copie.bmp");
    QVERIFY(std::filesystem::exists(copie.toStdString()));
    Depart(vu);
    FrmPrincipal->OuvrirClick();
    QCOMPARE(vu, (QStringList{copies, copie}));

    // No palette yet: the image's folder.
    Depart(vu);
    FrmPrincipal->ChargerClick();
    QCOMPARE(vu.value(0), copies);
    Depart(vu, palettes + QStringLiteral("/couleurs"));
    FrmPrincipal->EnregistrerClick();
    QCOMPARE(vu.value(0), copies);
    const QString palette = palettes + QStringLiteral("/couleurs.krv");
    QVERIFY(std::filesystem::exists(palette.toStdString()));
    // Typed without its extension, the palette to load is found.
    const std::vector<uint8_t> table(reinterpret_cast<uint8_t*>(FrmPrincipal->FBitmap->FPalette),
                                     reinterpret_cast<uint8_t*>(FrmPrincipal->FBitmap->FPalette) + 1024);
    FrmPrincipal->NegatifClick();
    Depart(vu, QStringLiteral("couleurs"));
    FrmPrincipal->ChargerClick();
    QCOMPARE(vu, (QStringList{palettes, palette}));
    for (size_t i = 0; i < table.size(); ++i)
      if (i % 4 != 3) QCOMPARE(reinterpret_cast<uint8_t*>(FrmPrincipal->FBitmap->FPalette)[i], table[i]);
    Depart(vu);
    FrmPrincipal->EnregistrerClick();
    QCOMPARE(vu, (QStringList{palettes, palette}));
    // A name that is not UTF-8: its folder, no name proposed.
    const std::string latin1 = copies.toStdString() + "/\xE9t\xE9.bmp";
    std::filesystem::copy_file(image.toStdString(), latin1);
    messages.reponses = {ReponseMessage::Non};  // the palette loaded is let go
    FrmPrincipal->Ouvrir(latin1);
    QCOMPARE(FrmPrincipal->windowTitle(), copies + QStringLiteral("/\uFFFDt\uFFFD.bmp"));
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    Depart(vu);
    FrmPrincipal->OuvrirClick();
    QCOMPARE(vu.value(0), copies);
    QVERIFY(!vu.value(1).contains(QChar(0xFFFD)));
    QCOMPARE(messages.messages.size(), size_t(1));
    // The import dialog starts in the image's folder; the save dialog then
    // proposes the imported picture's name as a bitmap, beside it.
    const QString png = images + QStringLiteral("/photo.png");
    std::filesystem::copy_file(image.toStdString(), png.toStdString());
    Depart(vu, png);
    FrmPrincipal->ImporterClick();
    QCOMPARE(vu.value(0), copies);
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    Depart(vu);
    FrmPrincipal->SauvegarderClick();
    QCOMPARE(vu, (QStringList{images, images + QStringLiteral("/photo.bmp")}));
    QString titre;
    PendantLeDialogue([&](QFileDialog* dialogue, QTreeView*) {
      vu = QStringList{dialogue->directory().absolutePath(), dialogue->selectedFiles().value(0)};
      titre = dialogue->windowTitle();
    });
    FrmPrincipal->ImporterClick();
    QCOMPARE(vu, (QStringList{images, png}));
    QCOMPARE(titre, QStringLiteral("Importer"));
    QCOMPARE(messages.messages.size(), size_t(1));
    DetruireFenetres();
    InstallerDialogues(nullptr);
  }

  // Narrower than the four columns' texts: a long name (98 characters) elides,
  // the size, type and date keep their whole widths; wide enough, none is cut.
  void colonnes() {
    const QString dossier = QString::fromStdString(DossierTemporaire());
    const QString court = QStringLiteral("court.bmp");
    EcrireFichier((dossier + QLatin1Char('/') + court).toStdString(), {0});
    const QString nom = QStringLiteral("exemple-de-nom-bien-trop-long-pour-la-colonne-des-noms-d-un-dialogue-de-"
                                       "fichiers-ordinaire-ici.bmp");
    EcrireFichier((dossier + QLatin1Char('/') + nom).toStdString(), {0});
    DialoguesQt dialogues;
    for (int largeur : {560, 700, 1000}) {
      QList<int> sections, textes;
      int place = 0;
      PendantLeDialogue([&](QFileDialog* dialogue, QTreeView* vue) {
        dialogue->resize(largeur, 500);
        dialogue->setDirectory(dossier);
        for (int i = 0; i < 300 && vue->model()->rowCount(vue->rootIndex()) == 0; ++i) QTest::qWait(10);
        QCoreApplication::processEvents();
        for (int i = 0; i < 4; ++i) {
          sections << vue->header()->sectionSize(i);
          textes << vue->fontMetrics().horizontalAdvance(vue->model()->index(0, i, vue->rootIndex()).data().toString());
        }
        textes[0] += vue->iconSize().width();
        place = vue->viewport()->width();
      });
      dialogues.OuvrirBitmap();
      const QString cas = QString::number(largeur);
      QCOMPARE(nom.size(), 98);
      QVERIFY2(std::accumulate(sections.begin(), sections.end(), 0) <= place + 1, qPrintable(cas));
      for (int i = 1; i < 4; ++i) QVERIFY2(sections.value(i) >= textes.value(i), qPrintable(cas));
    }
  }

  // Every dialog opened and closed, chosen from or cancelled: the user's
  // configuration folder stays empty.
  void rienEntreDeuxExecutions() {
    for (bool choisi : {false, true}) {
      DialoguesQt dialogues;
      for (auto dialogue : {&DialoguesQt::OuvrirBitmap, &DialoguesQt::OuvrirPalette, &DialoguesQt::SauvegarderBitmap,
                            &DialoguesQt::SauvegarderPalette}) {
        PendantLeDialogue([this, choisi](QFileDialog* d, QTreeView*) {
          d->setDirectory(FDossier + QStringLiteral("/sous"));
          if (!choisi) return;
          // An existing file to open, a new name to save (no question).
          d->selectFile(FDossier + (d->acceptMode() == QFileDialog::AcceptOpen ? QStringLiteral("/a.bmp")
                                                                                : QStringLiteral("/sous/nouveau")));
          static_cast<QDialog*>(d)->accept();
        });
        (dialogues.*dialogue)();
      }
    }
    QVERIFY(std::filesystem::is_empty(Configuration));
  }
};

int main(int argc, char** argv) {
  Configuration = DossierTemporaire();
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Configuration));
  for (const char* variable : {"LANG", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC"}) qputenv(variable, "C");
  qunsetenv("LANGUAGE");
  TApplication application(argc, argv);
  TestFichiers test;
  return QTest::qExec(&test, argc, argv);
}

#include "dialogues_fichiers_test.moc"
