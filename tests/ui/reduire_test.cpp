// The depth reduction dialog of "Couleurs > Conversion", driven as a user
// would: the choices of each depth, the preview of their result, OK applying
// them in one engine call and Annuler leaving the image as it was.
#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/FichierBitmap.h"
#include "engine/Reduction.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/FrmReduire.h"
#include "ui/TImage.h"

namespace {
// The palette dialog answers with the next path given (empty: cancelled).
class DialoguePalette : public DialoguesFichiers {
 public:
  // Replies are taken from the front, one per OuvrirPalette() call. Once the queue is exhausted
  // every further call counts as cancelled, so a test that queues nothing exercises the cancelled
  // path.
  std::deque<QString> reponses;
  QString OuvrirBitmap() override { return {}; }
  QString ImporterImage() override { return {}; }
  QString OuvrirPalette() override {
    if (reponses.empty()) return {};
    QString reponse = reponses.front();
    reponses.pop_front();
    return reponse;
  }
  QString SauvegarderBitmap() override { return {}; }
  QString SauvegarderPalette() override { return {}; }
};

// A 24 x 24 24-bit picture of smooth gradients: many colours, none repeated often.
std::vector<uint8_t> Degrade() {
  // Each pixel has its own (x, y) pair of levels, which makes 24 * 24 = 576 distinct colours, more
  // than a 256-colour palette can hold. The factors keep every byte in range: 23 * 11 = 253 and
  // 255 - 23 * 5 = 140, so nothing wraps.
  DescriptionBmp d;
  d.largeur = d.hauteur = 24;
  for (int y = 0; y < 24; ++y) {
    std::vector<uint8_t> ligne;
    for (int x = 0; x < 24; ++x) ligne.insert(ligne.end(), {uint8_t(x * 11), uint8_t(y * 11), uint8_t(255 - x * 5)});
    d.lignes.push_back(ligne);
  }
  return FabriquerBmp(d);
}

// Builds the text of a palette file: a signature line, the number of colours, then one "red  green
// blue" line per colour, separated by two spaces and ended by CR LF. RGBQUAD stores blue first, so
// {0, 0, 255, 0} is written "255  0  0". The count is not limited, which lets a test build a
// palette too large for a depth.
std::string FichierKrv(const std::vector<RGBQUAD>& couleurs) {
  std::string texte = "Krova Palettes [KRova]\r\n" + std::to_string(couleurs.size()) + "\r\n";
  for (const RGBQUAD& c : couleurs)
    texte += std::to_string(c.rgbRed) + "  " + std::to_string(c.rgbGreen) + "  " + std::to_string(c.rgbBlue) + "\r\n";
  return texte;
}

// The colours the preview shows.
std::set<QRgb> Couleurs(const TImage* apercu) {
  // The alpha byte is forced to 0xFF so that the set can be compared with opaque constants such as
  // 0xFFFF0000u whatever the image stores there.
  std::set<QRgb> couleurs;
  const QImage& image = apercu->Picture();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) couleurs.insert(image.pixel(x, y) | 0xFF000000u);
  return couleurs;
}

// The distinct levels of one channel (16, 8, 0: red, green, blue) among colours.
size_t Niveaux(const std::set<QRgb>& couleurs, int decalage) {
  // The shift brings the channel down to the low byte and the mask drops those above it:
  // 0xFF102030 with a shift of 8 gives 0x20.
  std::set<int> niveaux;
  for (QRgb c : couleurs) niveaux.insert(int(c >> decalage) & 0xFF);
  return niveaux.size();
}

// Object names of the conversion actions, used to find them in the main window. ProfondeurDe()
// reads the digits between the first letter and the first 'b', so a new name must keep that shape.
const char* ITEMS[] = {"N16bitsparPixel1", "N8bitsparPixel1", "N4bitsparPixel1", "N1bitparPixel1"};
// The depth an item's name starts with: "N16bitsparPixel1" gives 16.
int ProfondeurDe(const QString& item) { return item.mid(1, item.indexOf(QLatin1Char('b')) - 1).toInt(); }
}  // namespace

// Qt Test calls init() before and cleanup() after each run of a test slot, once per row when a
// matching _data slot supplies rows. Each run therefore starts with new windows and the gradient
// image freshly loaded, and no test depends on what another left behind.
class TestReduire : public QObject {
  Q_OBJECT

  std::unique_ptr<EnregistreurMessages> FMessages;
  // Installed by address, so a test can refill its replies while the dialog is open and the next
  // palette request sees them.
  DialoguePalette FDialogues;
  std::string FDossier, FImage;

  // Runs the command `item`; `actions` run inside its dialog, which is then
  // cancelled unless they closed it, so that a failed check never hangs.
  bool Piloter(const QString& item, const std::function<void()>& actions) {
    // The timer has to be armed before trigger(), because the command does not return while its
    // dialog is open; the callback then runs from the dialog's own event loop. The locals captured
    // by reference are still alive at that moment. The result stays false if the dialog was not
    // visible when the callback ran.
    bool vu = false;
    QTimer::singleShot(0, FrmReduire, [&] {
      vu = FrmReduire->isVisible();
      if (vu) actions();
      // A failed QVERIFY or QCOMPARE in `actions` only returns from that lambda, so control still
      // gets here and closes the dialog.
      if (FrmReduire->isVisible()) FrmReduire->reject();
    });
    FrmPrincipal->findChild<QAction*>(item)->trigger();
    return vu;
  }
  QRadioButton* Choix(const char* nom) { return FrmReduire->findChild<QRadioButton*>(QLatin1String(nom)); }

 private slots:
  // The message recorder and the file dialogs are in place before the windows exist, so whatever
  // the windows ask goes to them from the start. A failed check here makes Qt Test skip the test
  // function of that run.
  void init() {
    FMessages = std::make_unique<EnregistreurMessages>();
    // Drops replies that a previous run queued but did not use.
    FDialogues = {};
    InstallerDialogues(&FDialogues);
    FDossier = DossierTemporaire();
    FImage = FDossier + "/degrade.bmp";
    EcrireFichier(FImage, Degrade());
    CreerFenetres();
    FrmPrincipal->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
    FrmPrincipal->Ouvrir(FImage);
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
  }

  void cleanup() {
    // The windows go first, while the recorder and the dialogs they may call are still installed;
    // the temporary folder goes last, with any palette files a test wrote in it.
    DetruireFenetres();
    InstallerDialogues(nullptr);
    FMessages.reset();
    std::filesystem::remove_all(FDossier);
  }

  void disposition_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("titre");
    QTest::addColumn<QStringList>("choix");  // shown, in order; the first checked
    // The lists are compared whole and in order, so a choice added to the dialog, removed or moved
    // has to be changed here too.
    QTest::newRow("16") << "N16bitsparPixel1" << "Convertir en 16 bits par Pixel" << QStringList{"rb565", "rb555"};
    QTest::newRow("8") << "N8bitsparPixel1" << "Convertir en 8 bits par Pixel"
                       << QStringList{"rbOptimale", "rbGris", "rbFichier"};
    QTest::newRow("4") << "N4bitsparPixel1" << "Convertir en 4 bits par Pixel"
                       << QStringList{"rbOptimale", "rbGris", "rbStandard", "rbFichier"};
    QTest::newRow("1") << "N1bitparPixel1" << "Convertir en 1 bit par Pixel"
                       << QStringList{"rbOptimale", "rbNoirEtBlanc", "rbFichier"};
  }

  // Each depth shows its own choices, one under the other, at their
  // defaults, every control whole inside the dialog; Annuler changes nothing.
  void disposition() {
    QFETCH(QString, item);
    QFETCH(QString, titre);
    QFETCH(QStringList, choix);
    const std::vector<uint8_t> avant = Pixels(*FrmPrincipal->FBitmap);
    QVERIFY(Piloter(item, [&] {
      QCOMPARE(FrmReduire->windowTitle(), titre);
      QStringList montres;
      // findChildren() also returns the hidden buttons of other depths, and in object tree order
      // rather than screen order, hence the filter and the sort by height. y() is relative to the
      // parent, so the sort relies on the buttons sharing one.
      for (QRadioButton* r : FrmReduire->GrBxPalette->findChildren<QRadioButton*>())
        if (r->isVisible()) montres << r->objectName();
      std::sort(montres.begin(), montres.end(), [](const QString& a, const QString& b) {
        return FrmReduire->findChild<QWidget*>(a)->y() < FrmReduire->findChild<QWidget*>(b)->y();
      });
      QCOMPARE(montres, choix);
      QVERIFY(Choix(choix.front().toLatin1().constData())->isChecked());
      QVERIFY(FrmReduire->cbDiffusion->isChecked());
      const int profondeur = ProfondeurDe(item);
      QCOMPARE(FrmReduire->spNbCouleurs->isVisible(), profondeur != 16);
      // The count starts at the most the depth can index: 1 << 8 = 256, 1 << 4 = 16, 1 << 1 = 2.
      // At 16 bits there is no palette, so the field is hidden.
      if (profondeur != 16) QCOMPARE(FrmReduire->spNbCouleurs->value(), 1 << profondeur);
      // One control per accelerator key.
      QList<QKeySequence> touches;
      // mnemonic() turns the letter after '&' into an Alt shortcut and gives an empty sequence
      // when there is none. A visible button therefore fails both for lacking a key and for
      // sharing one, OK and Annuler included.
      for (QAbstractButton* b : FrmReduire->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) {
          const QKeySequence touche = QKeySequence::mnemonic(b->text());
          QVERIFY2(!touche.isEmpty() && !touches.contains(touche), qPrintable(b->text()));
          touches << touche;
        }
      // Inside the dialog, and the texts uncut.
      for (QWidget* w : FrmReduire->GrBxPalette->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        // geometry() is in the group box's coordinates and `place` in the dialog's; each is
        // compared with the rectangle of its own system. A control can fit its group box and still
        // be cut if the box itself overflows the dialog.
        const QRect place(w->mapTo(FrmReduire, QPoint(0, 0)), w->size());
        QVERIFY2(FrmReduire->GrBxPalette->contentsRect().contains(w->geometry()), qPrintable(w->objectName()));
        QVERIFY2(FrmReduire->rect().contains(place), qPrintable(w->objectName()));
        // For these text controls sizeHint() is the room the text needs, so a smaller actual width
        // means a truncated label.
        if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w))
          QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(w->objectName()));
      }
      // Escape takes the keyboard way to cancel, so Piloter() finds the dialog already closed.
      QTest::keyClick(FrmReduire, Qt::Key_Escape);
    }));
    QCOMPARE(FrmPrincipal->FBitmap->FNbBpp, 24);
    QCOMPARE(Pixels(*FrmPrincipal->FBitmap), avant);
    QVERIFY(FMessages->messages.empty());
  }

  // A `nombre` of 0 means the row has no optimal palette and leaves the colour count alone. Ten
  // choices, each with and without diffusion, make 20 rows.
  void choix_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("choix");
    QTest::addColumn<int>("nombre");  // of the optimal palette
    QTest::addColumn<bool>("diffusion");
    for (bool diffusion : {true, false}) {
      const char* d = diffusion ? "diffusion" : "sans diffusion";
      QTest::addRow("16, 5-6-5, %s", d) << "N16bitsparPixel1" << "rb565" << 0 << diffusion;
      QTest::addRow("16, 5-5-5, %s", d) << "N16bitsparPixel1" << "rb555" << 0 << diffusion;
      QTest::addRow("8, optimale, %s", d) << "N8bitsparPixel1" << "rbOptimale" << 256 << diffusion;
      QTest::addRow("8, optimale 5, %s", d) << "N8bitsparPixel1" << "rbOptimale" << 5 << diffusion;
      QTest::addRow("8, gris, %s", d) << "N8bitsparPixel1" << "rbGris" << 0 << diffusion;
      QTest::addRow("4, optimale 3, %s", d) << "N4bitsparPixel1" << "rbOptimale" << 3 << diffusion;
      QTest::addRow("4, gris, %s", d) << "N4bitsparPixel1" << "rbGris" << 0 << diffusion;
      QTest::addRow("4, standard, %s", d) << "N4bitsparPixel1" << "rbStandard" << 0 << diffusion;
      QTest::addRow("1, optimale, %s", d) << "N1bitparPixel1" << "rbOptimale" << 2 << diffusion;
      QTest::addRow("1, noir et blanc, %s", d) << "N1bitparPixel1" << "rbNoirEtBlanc" << 0 << diffusion;
    }
  }

  // Every choice: the preview shows its result as soon as it is made, and OK
  // gives the edited image exactly what one engine call with those choices
  // gives the image.
  void choix() {
    QFETCH(QString, item);
    QFETCH(QString, choix);
    QFETCH(int, nombre);
    QFETCH(bool, diffusion);
    const int profondeur = ProfondeurDe(item);
    std::set<QRgb> apercu;
    QVERIFY(Piloter(item, [&] {
      Choix(choix.toLatin1().constData())->click();
      if (nombre != 0) FrmReduire->spNbCouleurs->setValue(nombre);
      if (nombre != 0) QCOMPARE(FrmReduire->spNbCouleurs->text(), QStringLiteral("%1 couleurs").arg(nombre));
      // The box is checked when the dialog opens, so one click turns diffusion off and no click
      // leaves it on.
      if (!diffusion) FrmReduire->cbDiffusion->click();
      // Read straight after the clicks, with no return to the event loop, so the preview has to be
      // updated within the click itself. It must also be read before OK closes the dialog.
      apercu = Couleurs(FrmReduire->ImgReduitPreview);
      QTest::mouseClick(FrmReduire->BitBtnOk, Qt::LeftButton);
    }));
    QVERIFY(!FrmReduire->isVisible());
    // What the preview shows is the result of the choice.
    if (profondeur == 16) {
      // Five bits per channel give at most 2^5 = 32 levels. In 5-6-5 green has six bits, hence 64.
      QVERIFY(Niveaux(apercu, 16) <= 32 && Niveaux(apercu, 0) <= 32);
      QVERIFY(Niveaux(apercu, 8) <= (choix == "rb565" ? 64u : 32u));
    } else {
      // The bound is the larger of the requested count and a floor for the choice: 256 for "8,
      // optimale" and for 8-bit grey, 16 for 4-bit grey and for the standard palette.
      QVERIFY(apercu.size() <= size_t(std::max(nombre, choix == "rbGris" ? 1 << profondeur : 16)));
      // Equality rather than inclusion: both black and white have to appear, with diffusion or
      // without.
      if (choix == "rbNoirEtBlanc") QVERIFY(apercu == (std::set<QRgb>{0xFF000000u, 0xFFFFFFFFu}));
      for (QRgb c : apercu) {
        if (choix == "rbGris") QVERIFY(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
        if (choix == "rbStandard")
          QVERIFY(std::any_of(std::begin(PALETTE_VGA), std::end(PALETTE_VGA), [c](const RGBQUAD& v) {
            return qRgb(v.rgbRed, v.rgbGreen, v.rgbBlue) == c;
          }));
      }
    }
    // One engine call with the dialog's choices.
    TFichierBitmap attendu;
    // The reference starts again from the file on disk, since the image in the main window has
    // already been converted.
    attendu.ChargerFichier(FImage);
    if (profondeur == 16) {
      QCOMPARE(FrmReduire->Masques565(), choix == "rb565");
      attendu.ConvertirEn16Bits(choix == "rb565", diffusion);
    } else {
      // The dialog is closed by now but still holds the choices that OK applied, so they can be
      // read back and replayed on the reference.
      const OptionsReduction options = FrmReduire->Options();
      QCOMPARE(options.profondeur, profondeur);
      QCOMPARE(options.tramage, diffusion);
      if (nombre != 0) QCOMPARE(options.nbCouleurs, nombre);
      attendu.ReduireProfondeur(options);
    }
    QCOMPARE(FrmReduire->Tramage(), diffusion);
    const TFichierBitmap& edite = *FrmPrincipal->FBitmap;
    QCOMPARE(int(edite.FNbBpp), profondeur);
    QCOMPARE(edite.FTailleInfo, attendu.FTailleInfo);
    // Compares the whole information block byte by byte. The sizes were checked just before, and
    // that check leaves the function when they differ, so the reference block is not read past its
    // end.
    QVERIFY(std::equal(reinterpret_cast<const uint8_t*>(edite.FInfo),
                       reinterpret_cast<const uint8_t*>(edite.FInfo) + edite.FTailleInfo,
                       reinterpret_cast<const uint8_t*>(attendu.FInfo)));
    QCOMPARE(Pixels(edite), Pixels(attendu));
    QVERIFY(FMessages->messages.empty());
  }

  // Diffusion on by default: turned off and on, the preview follows; the
  // edited image stays as it was until OK, and after Annuler.
  void apercuSuitLaDiffusion() {
    const std::vector<uint8_t> avant = Pixels(*FrmPrincipal->FBitmap);
    QVERIFY(Piloter(QStringLiteral("N1bitparPixel1"), [&] {
      // A copy, not a reference: Picture() gives access to the preview's current image, and a
      // reference would follow the next click and make the comparison meaningless.
      const QImage avec = FrmReduire->ImgReduitPreview->Picture();
      FrmReduire->cbDiffusion->click();
      const QImage sans = FrmReduire->ImgReduitPreview->Picture();
      QVERIFY(sans != avec);
      FrmReduire->cbDiffusion->click();
      // Back on, the preview must be identical to the first one, which requires diffusion to give
      // the same result for the same input each time.
      QCOMPARE(FrmReduire->ImgReduitPreview->Picture(), avec);
      QCOMPARE(Pixels(*FrmPrincipal->FBitmap), avant);
      QTest::mouseClick(FrmReduire->BitBtnAnnuler, Qt::LeftButton);
      QVERIFY(!FrmReduire->isVisible());
    }));
    QCOMPARE(int(FrmPrincipal->FBitmap->FNbBpp), 24);
    QCOMPARE(Pixels(*FrmPrincipal->FBitmap), avant);
    // This "Annuler" is the undo command of the main window, not the dialog's button: a cancelled
    // reduction must leave nothing to undo.
    QVERIFY(!FrmPrincipal->findChild<QAction*>(QStringLiteral("Annuler"))->isEnabled());
  }

  // A palette from a .krv file: its colours as given; a file cancelled or
  // refused leaves the choice as it was.
  void paletteDUnFichier() {
    // RGBQUAD lists blue, green, red, reserved, so {0, 0, 255, 0} is red.
    const std::vector<RGBQUAD> trois = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};  // red, green, blue
    const std::string fichier = FDossier + "/trois.krv", trop = FDossier + "/trop.krv";
    const std::string texteTrois = FichierKrv(trois);
    EcrireFichier(fichier, std::vector<uint8_t>(texteTrois.begin(), texteTrois.end()));
    // One colour more than the 16 a 4-bit image can index, so this file has to be refused.
    const std::string dixSept = FichierKrv(std::vector<RGBQUAD>(17, RGBQUAD{1, 2, 3, 0}));
    EcrireFichier(trop, std::vector<uint8_t>(dixSept.begin(), dixSept.end()));
    QVERIFY(Piloter(QStringLiteral("N4bitsparPixel1"), [&] {
      Choix("rbFichier")->click();  // cancelled
      QVERIFY(Choix("rbOptimale")->isChecked());
      FDialogues.reponses = {QString::fromStdString(trop)};
      Choix("rbFichier")->click();
      // Exactly one message: the refusal gives it, and the cancelled attempt before it gave none.
      QCOMPARE(FMessages->messages.size(), size_t(1));
      QCOMPARE(FMessages->messages[0].texte, std::string("Taille de palette incompatible."));
      QVERIFY(Choix("rbOptimale")->isChecked());
      FDialogues.reponses = {QString::fromStdString(fichier)};
      Choix("rbFichier")->click();
      QVERIFY(Choix("rbFichier")->isChecked());
      QCOMPARE(FrmReduire->lbFichier->text(), QStringLiteral("trois.krv"));
      QCOMPARE(Couleurs(FrmReduire->ImgReduitPreview), (std::set<QRgb>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}));
      // Another choice, then the file again cancelled: the file loaded before.
      Choix("rbGris")->click();
      // The queue was emptied by the successful load, so this click is answered as cancelled. The
      // choice still holds because a palette is already loaded, unlike the first cancelled click,
      // which fell back to rbOptimale.
      Choix("rbFichier")->click();
      QVERIFY(Choix("rbFichier")->isChecked());
      // Return reaches OK only while it is the default button, so this is checked before the key
      // is sent.
      QVERIFY(FrmReduire->BitBtnOk->isDefault());
      QTest::keyClick(FrmReduire, Qt::Key_Return);
    }));
    const TFichierBitmap& edite = *FrmPrincipal->FBitmap;
    QCOMPARE(int(edite.FNbBpp), 4);
    // The image keeps the file's own count of 3, not the 16 entries its depth allows, and the loop
    // below checks that the entries stay in the file's order.
    QCOMPARE(edite.FNbCouleurs, 3);
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(edite.FPalette[i].rgbRed, trois[size_t(i)].rgbRed);
      QCOMPARE(edite.FPalette[i].rgbBlue, trois[size_t(i)].rgbBlue);
    }
    // Shown again, the dialog starts from its defaults.
    QVERIFY(Piloter(QStringLiteral("N4bitsparPixel1"), [&] {
      QVERIFY(Choix("rbOptimale")->isChecked());
      QVERIFY(FrmReduire->lbFichier->text().isEmpty());
    }));
  }

  // A reduction is one step of the Edition menu, undone to the very image.
  void annulable() {
    const std::vector<uint8_t> avant = Pixels(*FrmPrincipal->FBitmap);
    QVERIFY(Piloter(QStringLiteral("N1bitparPixel1"), [] { FrmReduire->BitBtnOk->click(); }));
    QCOMPARE(int(FrmPrincipal->FBitmap->FNbBpp), 1);
    QAction* annuler = FrmPrincipal->findChild<QAction*>(QStringLiteral("Annuler"));
    // The undo entry carries the name of the operation, so the text shows that the reduction is
    // the latest step recorded.
    QCOMPARE(annuler->text(), QStringLiteral("&Annuler 1 bit par Pixel"));
    annuler->trigger();
    QCOMPARE(int(FrmPrincipal->FBitmap->FNbBpp), 24);
    QCOMPARE(Pixels(*FrmPrincipal->FBitmap), avant);
  }

  // With no image loaded, each conversion command must answer with a message and not open the
  // dialog.
  void garde() {
    FMessages->reponses = {ReponseMessage::Non};
    FrmPrincipal->Ouvrir(FDossier + "/absent.bmp");
    // Forgets whatever opening the missing file reported, so that only the messages of the
    // commands are counted.
    FMessages->messages.clear();
    // Triggered directly, without Piloter(), because no dialog is expected and there is nothing to
    // close.
    for (const char* item : ITEMS) FrmPrincipal->findChild<QAction*>(QLatin1String(item))->trigger();
    QCOMPARE(FMessages->messages.size(), std::size(ITEMS));
    for (const Message& m : FMessages->messages) QCOMPARE(m.texte, std::string("Aucun Bitmap chargé !"));
    QVERIFY(!FrmReduire->isVisible());
  }
};

// The application object must exist before any window is created, and init() creates them during
// qExec(). The value returned, nonzero when a test failed, becomes the exit code. The .moc include
// at the end is needed because the Q_OBJECT class is defined in a source file.
int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TestReduire test;
  return QTest::qExec(&test, argc, argv);
}

#include "reduire_test.moc"
