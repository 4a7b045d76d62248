// The user's changes are never lost without a word: leaving or replacing an
// edited image asks first, and only then.
#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <deque>
#include <filesystem>
#include <memory>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/PresentateurQt.h"

namespace {
// The open dialog answers with the next path given; the others cancel.
class DialogueOuvrir : public DialoguesFichiers {
 public:
  // Taken from the front, each answer serving once; an empty queue acts as a cancelled dialog.
  std::deque<QString> reponses;
  QString OuvrirBitmap() override {
    if (reponses.empty()) return {};
    QString reponse = reponses.front();
    reponses.pop_front();
    return reponse;
  }
  QString ImporterImage() override { return {}; }
  QString OuvrirPalette() override { return {}; }
  // The edited image already has a file, so Oui must save without this dialog. If it were asked,
  // the empty answer would cancel, and question would find the file unchanged.
  QString SauvegarderBitmap() override { return {}; }
  QString SauvegarderPalette() override { return {}; }
};

// The four ways of leaving the image shown.
enum class Sortie { Quitter, CaseFermeture, Ouvrir, Depot };
// Both data functions cross this table with their own rows. A new way of leaving also needs its
// case in Partir and its test in Reste.
const std::pair<const char*, Sortie> SORTIES[] = {{"Quitter", Sortie::Quitter},
                                                  {"case de fermeture", Sortie::CaseFermeture},
                                                  {"Ouvrir", Sortie::Ouvrir},
                                                  {"depot", Sortie::Depot}};

// Both files start with these bytes, so image.bmp differing from them means that a save took
// place.
const std::vector<uint8_t> ORIGINAL = FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24)));
}  // namespace

// Lets the enum travel through addColumn and QFETCH, which store values by meta-type. The macro
// must stand at global scope.
Q_DECLARE_METATYPE(Sortie)
Q_DECLARE_METATYPE(ReponseMessage)

class TestModifications : public QObject {
  Q_OBJECT

  std::unique_ptr<EnregistreurMessages> FMessages;
  DialogueOuvrir FDialogues;
  QString FDossier, FImage, FAutre;

  // The item must be the object name of an action under the main window, since the pointer found
  // is used directly.
  void Declencher(const char* item) { FrmPrincipal->findChild<QAction*>(QLatin1String(item))->trigger(); }

  void Partir(Sortie sortie) {
    switch (sortie) {
      case Sortie::Quitter: Declencher("Quitter"); break;
      // Closes through the window handle, so the form receives a close event instead of the
      // Quitter action. The handle exists because init has shown the window.
      case Sortie::CaseFermeture: FrmPrincipal->windowHandle()->close(); break;
      case Sortie::Ouvrir:
        // Queued first, since the dialog is asked while the action is being triggered.
        FDialogues.reponses.push_back(FAutre);
        Declencher("Ouvrir");
        break;
      case Sortie::Depot: {
        QMimeData fichier;
        fichier.setUrls({QUrl::fromLocalFile(FAutre)});
        const QPoint centre = FrmPrincipal->rect().center();
        QDragEnterEvent entree(centre, Qt::CopyAction, &fichier, Qt::LeftButton, {});
        QApplication::sendEvent(FrmPrincipal, &entree);
        QDropEvent depot(centre, Qt::CopyAction, &fichier, Qt::LeftButton, {});
        QApplication::sendEvent(FrmPrincipal, &depot);
        QCoreApplication::processEvents();  // the drop opens once it is over
        break;
      }
    }
  }
  // Whether the image shown is still the one edited, in a window still open.
  bool Reste(Sortie sortie) const {
    if (sortie == Sortie::Quitter || sortie == Sortie::CaseFermeture) return FrmPrincipal->isVisible();
    // Opening and dropping leave the window visible either way, so the title decides: FImage if
    // the image was kept, FAutre if it was replaced.
    return FrmPrincipal->windowTitle() == FImage;
  }
  QStringList Textes() const {
    QStringList textes;
    for (const Message& m : FMessages->messages) textes << QString::fromStdString(m.titre + " | " + m.texte);
    return textes;
  }

 private slots:
  void init() {
    FMessages = std::make_unique<EnregistreurMessages>();
    FDialogues = {};
    InstallerDialogues(&FDialogues);
    FDossier = QString::fromStdString(DossierTemporaire());
    FImage = FDossier + QStringLiteral("/image.bmp");
    FAutre = FDossier + QStringLiteral("/autre.bmp");
    EcrireFichier(FImage.toStdString(), ORIGINAL);
    EcrireFichier(FAutre.toStdString(), ORIGINAL);
    CreerFenetres();
    FrmPrincipal->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
    FrmPrincipal->Ouvrir(FImage);
    QCOMPARE(FrmPrincipal->windowTitle(), FImage);
  }

  void cleanup() {
    // The windows go first, while the dialogs and the message recorder they may call are still in
    // place.
    DetruireFenetres();
    InstallerDialogues(nullptr);
    FMessages.reset();
  }

  void question_data() {
    QTest::addColumn<Sortie>("sortie");
    QTest::addColumn<ReponseMessage>("reponse");
    const std::pair<const char*, ReponseMessage> reponses[] = {
        {"Oui", ReponseMessage::Oui}, {"Non", ReponseMessage::Non}, {"Annuler", ReponseMessage::Annuler}};
    for (const auto& [nomSortie, sortie] : SORTIES)
      for (const auto& [nomReponse, reponse] : reponses)
        QTest::addRow("%s, %s", nomSortie, nomReponse) << sortie << reponse;
  }

  // Oui saves over the file and goes on, Non goes on, Annuler keeps the
  // edited image and the window as they were.
  void question() {
    QFETCH(Sortie, sortie);
    QFETCH(ReponseMessage, reponse);
    Declencher("Negatif");
    // Taken after the change, so Annuler is checked against the edited pixels and not those of the
    // file.
    const std::vector<uint8_t> negatif = Pixels(*FrmPrincipal->FBitmap);
    FMessages->reponses = {reponse};
    Partir(sortie);
    QCOMPARE(Textes(), QStringList{QStringLiteral("KRova | Enregistrer les modifications de « image.bmp » ?")});
    const Message& m = FMessages->messages.front();
    QVERIFY(m.icone == IconeMessage::Question && m.boutons == BoutonsMessage::OuiNonAnnuler);
    QCOMPARE(Reste(sortie), reponse == ReponseMessage::Annuler);
    if (reponse == ReponseMessage::Annuler) QCOMPARE(Pixels(*FrmPrincipal->FBitmap), negatif);
    // Both sides are booleans: the file must still equal ORIGINAL after Non and Annuler, and
    // differ after Oui.
    QCOMPARE(LireFichier(FImage.toStdString()) == ORIGINAL, reponse != ReponseMessage::Oui);
  }

  void sansChangement_data() {
    QTest::addColumn<Sortie>("sortie");
    QTest::addColumn<QStringList>("commandes");
    const std::pair<const char*, QStringList> commandes[] = {
        {"rien", {}},
        // Mirrored twice: the image is what was loaded again.
        {"aller-retour", {QStringLiteral("Horizontal"), QStringLiteral("Horizontal")}},
        {"sauvegarde", {QStringLiteral("Negatif"), QStringLiteral("Sauvegarder")}},
        // Already 24 bits: nothing changes.
        {"24 bits", {QStringLiteral("N24bitsparPixel1")}}};
    for (const auto& [nomSortie, sortie] : SORTIES)
      for (const auto& [nomCommandes, liste] : commandes)
        QTest::addRow("%s, %s", nomSortie, nomCommandes) << sortie << liste;
  }

  void sansChangement() {
    QFETCH(Sortie, sortie);
    QFETCH(QStringList, commandes);
    // The temporary from toLatin1 lives until the end of the full expression, so the pointer holds
    // for the whole call.
    for (const QString& commande : commandes) Declencher(commande.toLatin1().constData());
    Partir(sortie);
    // Silence alone could mean that nothing happened; the Reste check that follows shows the image
    // was really left.
    QVERIFY(FMessages->messages.empty());
    QVERIFY(!Reste(sortie));
  }

  // A save that fails after Oui keeps the edited image and the window.
  void sauvegardeEchouee() {
    for (Sortie sortie : {Sortie::Quitter, Sortie::Ouvrir}) {
      const QString dossier = FDossier + QStringLiteral("/disparu");
      std::filesystem::create_directory(dossier.toStdString());
      // FImage follows the file being edited because Reste compares the title with it.
      FImage = dossier + QStringLiteral("/image.bmp");
      EcrireFichier(FImage.toStdString(), ORIGINAL);
      FrmPrincipal->Ouvrir(FImage);
      Declencher("Negatif");
      const std::vector<uint8_t> negatif = Pixels(*FrmPrincipal->FBitmap);
      // With its folder gone, the path can no longer be written, so the save after Oui has to
      // fail.
      std::filesystem::remove_all(dossier.toStdString());
      FMessages->messages.clear();
      FMessages->reponses = {ReponseMessage::Oui};
      Partir(sortie);
      QCOMPARE(Textes(), (QStringList{QStringLiteral("KRova | Enregistrer les modifications de « image.bmp » ?"),
                                      QStringLiteral("KRova | Erreur de lecture")}));
      QVERIFY(Reste(sortie));
      QCOMPARE(Pixels(*FrmPrincipal->FBitmap), negatif);
      // Let go for the next turn.
      FMessages->reponses = {ReponseMessage::Non};
      // Non answers the question raised by the edited image. FAutre is then shown unchanged, so
      // the next turn can open its own file without being asked.
      FrmPrincipal->Ouvrir(FAutre);
    }
  }

  // The box itself: the question icon and its three French buttons, Escape
  // answering Annuler.
  void boite() {
    // The presenter replaced is the one in place since init; it is kept so that the real Qt box
    // can be shown and the former presenter put back.
    PresentateurMessages precedent = InstallerPresentateur({});
    InstallerPresentateurQt();
    QStringList boutons;
    // Set before the call because MessageBox blocks until answered; the timer fires in the box's
    // own event loop, reads it and closes it.
    QTimer::singleShot(0, [&boutons] {
      auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(boite);
      for (QAbstractButton* bouton : boite->buttons()) boutons << bouton->text();
      // Button order varies with the platform, so the texts are compared sorted; & sorts before
      // letters, which puts Annuler last.
      boutons.sort();
      QCOMPARE(boite->icon(), QMessageBox::Question);
      QTest::keyClick(boite, Qt::Key_Escape);
    });
    const ReponseMessage reponse =
        MessageBox("Enregistrer ?", "KRova", IconeMessage::Question, BoutonsMessage::OuiNonAnnuler);
    // Put back before the comparisons: a failing QCOMPARE returns at once and would leave the Qt
    // presenter installed for later tests.
    InstallerPresentateur(std::move(precedent));
    QCOMPARE(boutons, (QStringList{QStringLiteral("&Non"), QStringLiteral("&Oui"), QStringLiteral("Annuler")}));
    QVERIFY(reponse == ReponseMessage::Annuler);
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TestModifications test;
  return QTest::qExec(&test, argc, argv);
}

#include "modifications_test.moc"
