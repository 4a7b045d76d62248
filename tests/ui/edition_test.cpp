// The Edition menu: every command that changes the image is one step that
// Annuler gives back byte for byte and Rétablir makes again; undoing back to
// the saved image leaves nothing to save.
#include <QAction>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmAjuste.h"
#include "ui/FrmGriser.h"
#include "ui/FrmPrincipal.h"
#include "ui/TUpDown.h"

namespace {
using Octets = std::vector<uint8_t>;

// The palette dialog answers with the file given; the others cancel.
class DialoguePalette : public DialoguesFichiers {
 public:
  // Path handed back by OuvrirPalette; a test sets it before it triggers the command that asks for
  // a palette.
  QString palette;
  QString OuvrirBitmap() override { return {}; }
  QString ImporterImage() override { return {}; }
  QString OuvrirPalette() override { return palette; }
  QString SauvegarderBitmap() override { return {}; }
  QString SauvegarderPalette() override { return {}; }
};

// Gathers the blocks that EcrireBlocs hands out, in order, into one buffer, so that two states of
// an image can be compared as the files they would give, headers and palette included.
Octets Fichier(const TFichierBitmap& b) {
  Octets octets;
  b.EcrireBlocs([&](const void* p, std::size_t n) {
    octets.insert(octets.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return true;
  });
  return octets;
}

// Runs `actions` inside the dialog's modal loop, then closes it with OK.
void Accepter(QDialog* dialogue, const std::function<void()>& actions) {
  // To be called before the command that opens the dialog: the command blocks in the modal loop,
  // and this zero timer fires only once that loop runs. The lambda holds copies because Accepter
  // has returned by then.
  QTimer::singleShot(0, dialogue, [dialogue, actions] {
    actions();
    dialogue->accept();
  });
}

void Declencher(const char* item) { FrmPrincipal->findChild<QAction*>(QLatin1String(item))->trigger(); }
QAction* Action(const char* item) { return FrmPrincipal->findChild<QAction*>(QLatin1String(item)); }
}  // namespace

// Runs the Edition commands through their menu actions and compares the image as file bytes before
// and after. Dialogs are answered by FDialogues, by recorded replies in FMessages or by a timer
// set in Accepter.
class TestEdition : public QObject {
  Q_OBJECT

  std::unique_ptr<EnregistreurMessages> FMessages;
  DialoguePalette FDialogues;
  QString FDossier;

  void Ouvrir(const DescriptionBmp& description, const char* nom = "image.bmp") {
    const QString chemin = FDossier + QLatin1Char('/') + QLatin1String(nom);
    EcrireFichier(chemin.toStdString(), FabriquerBmp(description));
    FrmPrincipal->Ouvrir(chemin);
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
  }

 private slots:
  void init() {
    FMessages = std::make_unique<EnregistreurMessages>();
    // Installed before the windows exist and taken out after they are destroyed, so no window
    // outlives the dialogs it may call.
    InstallerDialogues(&FDialogues);
    FDossier = QString::fromStdString(DossierTemporaire());
    CreerFenetres();
    FrmPrincipal->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
  }

  void cleanup() {
    DetruireFenetres();
    InstallerDialogues(nullptr);
    FMessages.reset();
  }

  // Eleven commands at two depths, less the palette at 16 bits, make 21 rows. Each row holds the
  // depth, the action's objectName and the full text expected on Annuler.
  void etape_data() {
    QTest::addColumn<int>("nbBpp");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("annuler");
    // First the action's objectName, then the label that follows "Annuler" in the menu. The labels
    // hold accents, hence fromUtf8 below.
    const std::pair<const char*, const char*> items[] = {
        {"Horizontal", "Horizontal"},    {"Vertical", "Vertical"},
        {"Negatif", "Négatif"},          {"N24bitsparPixel1", "24 bits par Pixel"},
        {"N32bitsparPixel1", "32 bits par Pixel"}, {"AjusterRVB", "Ajuster RVB"},
        {"Griser", "Griser"},            {"PivoterDroite", "90° à droite"},
        {"PivoterGauche", "90° à gauche"}, {"Pivoter180", "180°"},            {"Charger", "Charger la palette"}};
    // One depth with a colour table and one without, since a command such as Negatif has different
    // data to change in each.
    for (int bpp : {4, 16})
      for (const auto& [item, nom] : items) {
        // Above 8 bits the pixels hold their colours themselves, so there is no table to replace.
        if (bpp > 8 && QLatin1String(item) == QLatin1String("Charger")) continue;
        const QByteArray ligne = QByteArray::number(bpp) + " bits, " + item;
        QTest::newRow(ligne.constData()) << bpp << QString::fromLatin1(item)
                                         << QStringLiteral("&Annuler %1").arg(QString::fromUtf8(nom));
      }
  }

  void etape() {
    QFETCH(int, nbBpp);
    QFETCH(QString, item);
    QFETCH(QString, annuler);
    // A width of 5 leaves padding at the end of each row: 20 bits take 3 bytes and 1 of padding,
    // 80 bits take 10 and 2.
    DescriptionBmp d = Description(5, 3, uint16_t(nbBpp), LignesDImage(5, 3, uint16_t(nbBpp)));
    d.remplissage = 0xA5;
    if (item == QLatin1String("Charger")) {
      // The image's own table, negated, written as a palette file.
      TFichierBitmap autre;
      ChargerDescription(autre, d);
      // The palette has to differ from the image's own, or loading it would change nothing and the
      // check that apres differs from avant would fail.
      autre.Inverser();
      FDialogues.palette = FDossier + QStringLiteral("/p.krv");
      autre.EnregistrerPalette(FDialogues.palette.toStdString());
    }
    Ouvrir(d);
    QVERIFY(!Action("Annuler")->isEnabled());
    const Octets avant = Fichier(*FrmPrincipal->FBitmap);
    // Prepared before Declencher, which does not return until the dialog is closed.
    if (item == QLatin1String("AjusterRVB"))
      Accepter(FrmAjuste, [] {
        FrmAjuste->UpDownR->SetPosition(40);
        FrmAjuste->btVoirClick();
      });
    if (item == QLatin1String("Griser"))
      Accepter(FrmGriser, [] {
        FrmGriser->UpDownG->SetPosition(60);
        FrmGriser->btVoirClick();
      });
    // Taken before the command: after the undo the number must be higher than this, even though
    // the bytes are those of avant again.
    const uint64_t version = FrmPrincipal->VersionImage();
    Declencher(item.toLatin1().constData());
    const Octets apres = Fichier(*FrmPrincipal->FBitmap);
    QVERIFY(apres != avant);
    QCOMPARE(Action("Annuler")->text(), annuler);
    QVERIFY(Action("Annuler")->isEnabled());
    QVERIFY(!Action("Retablir")->isEnabled());

    Declencher("Annuler");
    QCOMPARE(Fichier(*FrmPrincipal->FBitmap), avant);
    QVERIFY(FrmPrincipal->VersionImage() > version);  // repainted
    // replace changes annuler itself, so "&Annuler Griser" becomes "&Rétablir Griser" and the
    // variable no longer holds the undo text.
    QCOMPARE(Action("Retablir")->text(), annuler.replace(QStringLiteral("&Annuler"), QStringLiteral("&Rétablir")));
    Declencher("Retablir");
    QCOMPARE(Fichier(*FrmPrincipal->FBitmap), apres);
    // A second undo, after the redo, brings the image back to its loaded state for the check on
    // closing.
    Declencher("Annuler");
    // Back to the image as loaded: leaving it asks nothing.
    FMessages->messages.clear();
    // With changes pending, close would ask whether to save; an empty message list and a hidden
    // window show that the image counts as unmodified.
    FrmPrincipal->close();
    QVERIFY(FMessages->messages.empty());
    QVERIFY(!FrmPrincipal->isVisible());
  }

  void raccourcis() {
    // The whole list is compared, so an extra shortcut or another order fails too.
    QCOMPARE(Action("Annuler")->shortcuts(), QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Z"))});
    QCOMPARE(Action("Retablir")->shortcuts(),
             (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Y")), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))}));
  }

  void videeALOuverture() {
    Ouvrir(Description(2, 2, 24, LignesDImage(2, 2, 24)));
    Declencher("Negatif");
    QVERIFY(Action("Annuler")->isEnabled());
    FMessages->reponses = {ReponseMessage::Non};  // the changes are let go
    Ouvrir(Description(3, 3, 24, LignesDImage(3, 3, 24)), "autre.bmp");
    // The Negatif step belonged to the image that was left, so opening another one must drop it
    // and the menu text loses its label.
    QVERIFY(!Action("Annuler")->isEnabled());
    QCOMPARE(Action("Annuler")->text(), QStringLiteral("&Annuler"));
  }

  // A copy past the budget is asked about: Non changes nothing, Oui makes the
  // change without undo.
  void etapeTropGrande_data() {
    QTest::addColumn<bool>("oui");
    QTest::newRow("Non") << false;
    QTest::newRow("Oui") << true;
  }

  void etapeTropGrande() {
    QFETCH(bool, oui);
    Ouvrir(Description(20, 20, 8, LignesDImage(20, 20, 8)));
    Declencher("Negatif");
    // Lowered only after Negatif, whose step is thus recorded under the earlier bound and must
    // survive the change: the Non row expects it to be still there. In pixels alone, the image
    // takes 400 bytes at 8 bits and 1200 at 24.
    FrmPrincipal->Historique().Borner(1000, THistorique::NB_ETAPES);
    const Octets avant = Fichier(*FrmPrincipal->FBitmap);
    FMessages->messages.clear();
    FMessages->reponses = {oui ? ReponseMessage::Oui : ReponseMessage::Non};
    Declencher("N24bitsparPixel1");
    // A failed comparison leaves the test here, so front() below is not reached on an empty list.
    QCOMPARE(FMessages->messages.size(), std::size_t(1));
    const Message& m = FMessages->messages.front();
    QCOMPARE(QString::fromStdString(m.texte),
             QStringLiteral("L'image est trop grande pour que « 24 bits par Pixel » puisse être annulé. "
                            "Continuer sans pouvoir l'annuler ?"));
    QVERIFY(m.icone == IconeMessage::Question && m.boutons == BoutonsMessage::OuiNon);
    // The cast gives both sides the same type, as QCOMPARE needs; the conditional alone is an int.
    QCOMPARE(FrmPrincipal->FBitmap->FNbBpp, uint8_t(oui ? 24 : 8));
    if (!oui) QCOMPARE(Fichier(*FrmPrincipal->FBitmap), avant);
    // Negatif stays undoable when nothing was done, and is gone otherwise.
    QCOMPARE(Action("Annuler")->isEnabled(), !oui);
  }
};

// Creates the application object and runs the private slots, with init and cleanup around each
// test and each data row.
QTEST_MAIN(TestEdition)
#include "edition_test.moc"
