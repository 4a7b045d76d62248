// "Fichier > Importer...": any picture the importer reads becomes the image
// shown, without a name of its own, so that nothing is ever written over it
// without the user naming the file, and leaving it always asks.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <memory>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImport.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmInfo.h"
#include "ui/FrmPrincipal.h"

namespace {
// Answers the file dialogs in turn (empty: cancelled) and notes which were asked.
class DialoguesScriptes : public DialoguesFichiers {
 public:
  std::deque<QString> reponses;
  QStringList demandes;
  QString propose;  // the image the last dialog started from

  QString OuvrirBitmap() override { return Repondre("OuvrirBitmap"); }
  QString ImporterImage() override { return Repondre("ImporterImage"); }
  QString OuvrirPalette() override { return Repondre("OuvrirPalette"); }
  QString SauvegarderBitmap() override { return Repondre("SauvegarderBitmap"); }
  QString SauvegarderPalette() override { return Repondre("SauvegarderPalette"); }

 private:
  QString Repondre(const char* dialogue) {
    demandes << QLatin1String(dialogue);
    propose = FImage;
    if (reponses.empty()) return {};
    QString reponse = reponses.front();
    reponses.pop_front();
    return reponse;
  }
};

// A 2 x 2 24-bit picture in a V5 header, which "Ouvrir" refuses.
DescriptionImport ImageV5() {
  DescriptionImport d;
  d.biSize = 124;
  d.largeur = 2;
  d.hauteur = 2;
  d.lignes = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  return d;
}

// The ways of leaving the imported image.
enum class Sortie { Quitter, Ouvrir, Importer };
}  // namespace

Q_DECLARE_METATYPE(Sortie)
Q_DECLARE_METATYPE(ReponseMessage)

class TestImporter : public QObject {
  Q_OBJECT

  std::unique_ptr<EnregistreurMessages> FMessages;
  DialoguesScriptes FDialogues;
  QString FDossier, FSource, FAutre;

  void Declencher(const char* item) {
    QAction* action = FrmPrincipal->findChild<QAction*>(QLatin1String(item));
    QVERIFY2(action, item);
    action->trigger();
  }
  void Importer(const QString& chemin) {
    FDialogues.reponses.push_back(chemin);
    Declencher("Importer");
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
    FSource = FDossier + QStringLiteral("/gimp.bmp");
    FAutre = FDossier + QStringLiteral("/autre.bmp");
    EcrireFichier(FSource.toStdString(), FabriquerImport(ImageV5()));
    EcrireFichier(FAutre.toStdString(), FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24))));
    CreerFenetres();
    FrmPrincipal->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
  }

  void cleanup() {
    DetruireFenetres();
    InstallerDialogues(nullptr);
    FMessages.reset();
    std::filesystem::remove_all(FDossier.toStdString());
  }

  // What "Ouvrir" refuses, "Importer..." shows, in the classic form.
  void importe() {
    FDialogues.reponses.push_back(FSource);
    Declencher("Ouvrir");
    QCOMPARE(Textes(), QStringList{QStringLiteral("KRova | Mauvaise version des entêtes.")});
    FMessages->messages.clear();
    FMessages->reponses = {ReponseMessage::Non};
    Importer(FSource);
    QVERIFY(FMessages->messages.empty());
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    QCOMPARE(FrmPrincipal->FBitmap->FEnteteInfo.biSize, 40u);
    QCOMPARE(Pixels(*FrmPrincipal->FBitmap), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));
    QCOMPARE(FrmPrincipal->windowTitle(), FSource + QStringLiteral(" (importé)"));
    QCOMPARE(FDialogues.demandes, (QStringList{QStringLiteral("OuvrirBitmap"), QStringLiteral("ImporterImage")}));
    // Its properties name the file it came from.
    QTimer::singleShot(0, FrmInfo, [] { FrmInfo->reject(); });
    Declencher("Proprietes");
    QVERIFY(FrmInfo->lbChemin->text().endsWith(QStringLiteral("/gimp.bmp")));
    QCOMPARE(FrmInfo->lbLargeur->text(), QStringLiteral("Largeur : 2 px"));
  }

  // A PNG and a JPEG, as the user brings them in: their pixels (the PNG's
  // exactly), never their bytes overwritten.
  void pngEtJpeg() {
    QImage image(3, 2, QImage::Format_RGB888);
    const QRgb couleurs[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                             qRgb(10, 20, 30), qRgb(200, 100, 50), qRgb(255, 255, 255)};
    for (int i = 0; i < 6; ++i) image.setPixel(i % 3, i / 3, couleurs[i]);
    const QString png = FDossier + QStringLiteral("/photo.png"), jpeg = FDossier + QStringLiteral("/photo.jpg");
    QVERIFY(image.save(png, "PNG"));
    const std::vector<uint8_t> octets = LireFichier(png.toStdString());
    Importer(png);
    QVERIFY(FMessages->messages.empty());
    const TFichierBitmap& b = *FrmPrincipal->FBitmap;
    QVERIFY(b.FCharge);
    QCOMPARE(b.FLargeur, 3);
    QCOMPARE(b.FHauteur, 2);
    QCOMPARE(int(b.FNbBpp), 24);
    // Bottom row first, blue, green, red, then the row's padding.
    QCOMPARE(Ligne(b, 0), (std::vector<uint8_t>{30, 20, 10, 50, 100, 200, 255, 255, 255, 0, 0, 0}));
    QCOMPARE(Ligne(b, 1), (std::vector<uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0}));
    Declencher("Sauvegarder");  // its dialog cancelled
    QCOMPARE(LireFichier(png.toStdString()), octets);

    FMessages->reponses = {ReponseMessage::Non};  // the PNG, never saved, is let go

    if (!image.scaled(16, 16).save(jpeg, "JPEG")) QSKIP("no JPEG writer in this Qt");
    Importer(jpeg);
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    QCOMPARE(FrmPrincipal->FBitmap->FLargeur, 16);
    QCOMPARE(FrmPrincipal->windowTitle(), jpeg + QStringLiteral(" (importé)"));
  }

  // "Sauvegarder" asks for a name, proposing the picture's own as a bitmap;
  // cancelled, it writes nothing; once named, the image is saved there.
  void sauvegarderDemandeUnNom() {
    const std::vector<uint8_t> source = LireFichier(FSource.toStdString());
    const QString png = FDossier + QStringLiteral("/photo.png");
    std::filesystem::copy_file(FSource.toStdString(), png.toStdString());  // known by its signature
    Importer(png);
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    FDialogues.demandes.clear();
    Declencher("Sauvegarder");
    QCOMPARE(FDialogues.demandes, QStringList{QStringLiteral("SauvegarderBitmap")});
    QCOMPARE(FDialogues.propose, FDossier + QStringLiteral("/photo.bmp"));
    QCOMPARE(LireFichier(png.toStdString()), source);
    QVERIFY(!std::filesystem::exists((FDossier + QStringLiteral("/photo.bmp")).toStdString()));

    const QString copie = FDossier + QStringLiteral("/copie.bmp");
    FDialogues.reponses.push_back(copie);
    Declencher("Sauvegarder");
    QCOMPARE(LireFichier(png.toStdString()), source);
    TFichierBitmap relu;
    relu.ChargerFichier(copie.toStdString());
    QVERIFY(relu.FCharge);
    QCOMPARE(Pixels(relu), Pixels(*FrmPrincipal->FBitmap));
    QCOMPARE(FrmPrincipal->windowTitle(), copie);
    // Named now: saved there without a dialog, and leaving asks nothing.
    FDialogues.demandes.clear();
    const std::vector<uint8_t> avant = LireFichier(copie.toStdString());
    Declencher("Negatif");
    Declencher("Sauvegarder");
    QVERIFY(FDialogues.demandes.isEmpty());
    QVERIFY(LireFichier(copie.toStdString()) != avant);
    Declencher("Quitter");
    QVERIFY(!FrmPrincipal->isVisible());
    QVERIFY(FMessages->messages.empty());
  }

  void question_data() {
    QTest::addColumn<Sortie>("sortie");
    QTest::addColumn<ReponseMessage>("reponse");
    QTest::addColumn<QString>("nom");  // answer of the save dialog after Oui
    QTest::addColumn<bool>("reste");
    const std::pair<const char*, Sortie> sorties[] = {
        {"Quitter", Sortie::Quitter}, {"Ouvrir", Sortie::Ouvrir}, {"Importer", Sortie::Importer}};
    for (const auto& [nomSortie, sortie] : sorties) {
      QTest::addRow("%s, Oui, nomme", nomSortie) << sortie << ReponseMessage::Oui << "enregistre.bmp" << false;
      QTest::addRow("%s, Oui, sans nom", nomSortie) << sortie << ReponseMessage::Oui << "" << true;
      QTest::addRow("%s, Non", nomSortie) << sortie << ReponseMessage::Non << "" << false;
      QTest::addRow("%s, Annuler", nomSortie) << sortie << ReponseMessage::Annuler << "" << true;
    }
  }

  // Unchanged since it was imported, the image was never saved as a bitmap:
  // leaving it asks, and Oui asks for a name.
  void question() {
    QFETCH(Sortie, sortie);
    QFETCH(ReponseMessage, reponse);
    QFETCH(QString, nom);
    QFETCH(bool, reste);
    Importer(FSource);
    const QString titre = FrmPrincipal->windowTitle();
    FDialogues.demandes.clear();
    FMessages->reponses = {reponse};
    // The open dialogs answer first, then the question, then the save dialog.
    if (sortie != Sortie::Quitter) FDialogues.reponses.push_back(FAutre);
    if (reponse == ReponseMessage::Oui) FDialogues.reponses.push_back(nom.isEmpty() ? nom : FDossier + '/' + nom);
    switch (sortie) {
      case Sortie::Quitter: Declencher("Quitter"); break;
      case Sortie::Ouvrir: Declencher("Ouvrir"); break;
      case Sortie::Importer: Declencher("Importer"); break;
    }
    QCOMPARE(Textes(), QStringList{QStringLiteral("KRova | Enregistrer les modifications de « gimp.bmp » ?")});
    QCOMPARE(FDialogues.demandes.contains(QStringLiteral("SauvegarderBitmap")), reponse == ReponseMessage::Oui);
    const bool visible = FrmPrincipal->isVisible();
    QCOMPARE(sortie == Sortie::Quitter ? visible : FrmPrincipal->windowTitle() == titre, reste);
    QCOMPARE(std::filesystem::exists((FDossier + QStringLiteral("/enregistre.bmp")).toStdString()), !nom.isEmpty());
  }

  // A picture cut short is still shown, with a notice; one the importer
  // refuses leaves nothing shown.
  void endommageEtRefuse() {
    DescriptionImport d;
    d.largeur = 4;
    d.hauteur = 2;
    d.nbBpp = 8;
    d.compression = BI_RLE8;
    d.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    d.clrUsed = 2;
    d.flux = {4, 1};  // one row, then the data stops
    const QString coupe = FDossier + QStringLiteral("/coupe.bmp");
    EcrireFichier(coupe.toStdString(), FabriquerImport(d));
    Importer(coupe);
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    QCOMPARE(Textes(), QStringList{QString::fromUtf8("KRova | « coupe.bmp » est endommagé : les pixels que ses "
                                                     "données ne donnent pas sont à l'index 0.")});
    FMessages->messages.clear();
    FMessages->reponses = {ReponseMessage::Non};
    const QString texte = FDossier + QStringLiteral("/texte.png");
    EcrireFichier(texte.toStdString(), std::vector<uint8_t>(64, 'x'));
    Importer(texte);
    QCOMPARE(FMessages->messages.size(), size_t(2));  // the question, the refusal
    QVERIFY(!FrmPrincipal->FBitmap->FCharge);
    QCOMPARE(FrmPrincipal->windowTitle(), QStringLiteral("Bitmap"));
    FMessages->messages.clear();
    Declencher("Sauvegarder");
    QCOMPARE(Textes(), QStringList{QStringLiteral("Erreur | Aucun Bitmap chargé !")});
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TestImporter test;
  return QTest::qExec(&test, argc, argv);
}

#include "importer_test.moc"
