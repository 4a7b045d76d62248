// The walk through a folder's pictures: natural order, wrap-around, the
// unsaved-changes question first, a refused file in the middle, and the
// files of the command line.
#include <QAction>
#include <QTest>
#include <filesystem>
#include <memory>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/ImagesDossier.h"

namespace {
// Looks the action up by its objectName and runs its handler before returning, so the effects can
// be checked on the next line.
void Declencher(const char* item) { FrmPrincipal->findChild<QAction*>(QLatin1String(item))->trigger(); }
// Reads the window title as a path and keeps what follows the last separator, so a title made of a
// full path ending in /img1.bmp gives "img1.bmp".
std::string Nom() { return std::filesystem::path(FrmPrincipal->windowTitle().toStdString()).filename().string(); }
}  // namespace

// Drives the walk through the menu actions of the real main window; each test writes its own
// pictures into FDossier, then checks the title and the recorded messages.
class TestDossier : public QObject {
  Q_OBJECT

  std::unique_ptr<EnregistreurMessages> FMessages;
  std::string FDossier;

  void Ecrire(const std::string& nom, int largeur = 2) {
    EcrireFichier(FDossier + "/" + nom, FabriquerBmp(Description(largeur, 2, 24, LignesDImage(largeur, 2, 24))));
  }

 private slots:
  void init() {
    // Made before the windows and released after them in cleanup, so the recorder is there for as
    // long as a window can show a message.
    FMessages = std::make_unique<EnregistreurMessages>();
    FDossier = DossierTemporaire();
    CreerFenetres();
    FrmPrincipal->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
  }

  void cleanup() {
    DetruireFenetres();
    FMessages.reset();
  }

  void ordreNaturel_data() {
    QTest::addColumn<QStringList>("noms");  // in the expected order
    QTest::newRow("nombres") << QStringList{"img2.bmp", "img10.bmp", "img100.bmp"};
    // Case is ignored: by byte value 'B' (66) would come before 'a' (97).
    QTest::newRow("casse") << QStringList{"a.bmp", "B.bmp", "c.bmp"};
    // Equal values are told apart by their zeros, the shorter form first: 1, 01, then 2, then 010
    // as ten.
    QTest::newRow("zéros") << QStringList{"p1.bmp", "p01.bmp", "p2.bmp", "p010.bmp"};
    // Each run of digits counts as its own number: 1 equals 1, so 2 against 10 decides, and s2
    // comes last whatever follows it.
    QTest::newRow("plusieurs nombres") << QStringList{"s1-2.bmp", "s1-10.bmp", "s2-1.bmp"};
    QTest::newRow("préfixe") << QStringList{"img.bmp", "img1.bmp", "imga.bmp"};
  }

  void ordreNaturel() {
    QFETCH(QStringList, noms);
    // Each neighbouring pair is compared both ways, so names held to be equal fail as well as
    // names in the wrong order.
    for (int i = 0; i + 1 < noms.size(); ++i) {
      QVERIFY2(AvantNaturel(noms[i].toStdString(), noms[i + 1].toStdString()), qPrintable(noms[i]));
      QVERIFY2(!AvantNaturel(noms[i + 1].toStdString(), noms[i].toStdString()), qPrintable(noms[i]));
    }
  }

  // Only .bmp files (any case), sorted; suivante and précédente wrap around.
  void parcoursEtBouclage() {
    // Written out of order, so a walk in order of creation would fail.
    for (const char* nom : {"img10.bmp", "img2.bmp", "IMG3.BMP", "img1.bmp"}) Ecrire(nom);
    EcrireFichier(FDossier + "/notes.txt", {1, 2});
    // A directory whose name ends in .bmp must be skipped like the text file.
    std::filesystem::create_directory(FDossier + "/dossier.bmp");
    FrmPrincipal->Ouvrir(FDossier + "/img1.bmp");
    std::vector<std::string> vus;
    // Five steps over four pictures: the fourth wraps to img1.bmp and the fifth shows that the
    // walk goes on from there.
    for (int i = 0; i < 5; ++i) {
      Declencher("ImageSuivante");
      vus.push_back(Nom());
    }
    QCOMPARE(vus, (std::vector<std::string>{"img2.bmp", "IMG3.BMP", "img10.bmp", "img1.bmp", "img2.bmp"}));
    Declencher("ImagePrecedente");
    Declencher("ImagePrecedente");
    QCOMPARE(Nom(), std::string("img10.bmp"));
    QVERIFY(FMessages->messages.empty());
  }

  // A refused file shows its message and the walk goes on from it.
  void fichierRefuse() {
    Ecrire("a1.bmp");
    // The signature is right, but four bytes end well inside the 14-byte file header.
    EcrireFichier(FDossier + "/a2.bmp", {'B', 'M', 0, 0});
    Ecrire("a3.bmp");
    FrmPrincipal->Ouvrir(FDossier + "/a1.bmp");
    Declencher("ImageSuivante");
    QCOMPARE(FMessages->messages.size(), std::size_t(1));
    QVERIFY(!FrmPrincipal->FBitmap->FCharge);
    Declencher("ImageSuivante");
    QCOMPARE(Nom(), std::string("a3.bmp"));
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    // Coming back to a2.bmp tries to load it again, hence a second message.
    Declencher("ImagePrecedente");
    QCOMPARE(FMessages->messages.size(), std::size_t(2));
    Declencher("ImagePrecedente");
    QCOMPARE(Nom(), std::string("a1.bmp"));
  }

  // The question comes first: Annuler stays on the edited image.
  void questionDAbord() {
    Ecrire("x1.bmp");
    Ecrire("x2.bmp");
    FrmPrincipal->Ouvrir(FDossier + "/x1.bmp");
    Declencher("Negatif");
    // Set before the trigger, because the question is asked and answered while the trigger runs.
    FMessages->reponses = {ReponseMessage::Annuler};
    Declencher("ImageSuivante");
    QCOMPARE(FMessages->messages.size(), std::size_t(1));
    QCOMPARE(FMessages->messages[0].texte, std::string("Enregistrer les modifications de « x1.bmp » ?"));
    QCOMPARE(Nom(), std::string("x1.bmp"));
    // Annuler must also have left the position alone: had it moved to x2.bmp, this step would wrap
    // round to x1.bmp.
    FMessages->reponses = {ReponseMessage::Non};
    Declencher("ImageSuivante");
    QCOMPARE(Nom(), std::string("x2.bmp"));
  }

  // Several files named at start: the walk goes through them, in their order.
  void fichiersDeLaLigneDeCommande() {
    for (const char* nom : {"b.bmp", "a.bmp", "c.bmp"}) Ecrire(nom);
    FrmPrincipal->OuvrirListe({FDossier + "/c.bmp", FDossier + "/a.bmp"});
    QCOMPARE(Nom(), std::string("c.bmp"));
    Declencher("ImageSuivante");
    QCOMPARE(Nom(), std::string("a.bmp"));
    // The second step tells the two walks apart: the sorted folder would give b.bmp after a.bmp,
    // the list returns to c.bmp.
    Declencher("ImageSuivante");
    QCOMPARE(Nom(), std::string("c.bmp"));
  }

  void raccourcis() {
    QCOMPARE(FrmPrincipal->findChild<QAction*>(QStringLiteral("ImageSuivante"))->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Space)}));
    QCOMPARE(FrmPrincipal->findChild<QAction*>(QStringLiteral("ImagePrecedente"))->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Backspace)}));
  }
};

QTEST_MAIN(TestDossier)
#include "dossier_test.moc"
