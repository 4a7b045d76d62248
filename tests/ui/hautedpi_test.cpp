// The windows at a device-pixel ratio of 2 (QT_SCALE_FACTOR=2): the image and
// the palette cover the whole client area, and windows stay on the screen.
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Application.h"
#include "ui/Fenetres.h"
#include "ui/FrmAjuste.h"
#include "ui/FrmGriser.h"
#include "ui/FrmInfo.h"
#include "ui/FrmPalette.h"
#include "ui/FrmPrincipal.h"
#include "ui/FrmReduire.h"
#include "ui/TImage.h"

class TestHauteDensite : public QObject {
  Q_OBJECT

  std::unique_ptr<EnregistreurMessages> FMessages;

  // 2 x 2 pixels, top row red, white; bottom row blue, green; with `nbBpp` 8 a
  // table of 256 entries, the test ramp.
  void Ouvrir(uint16_t nbBpp) {
    DescriptionBmp d;
    d.largeur = 2;
    d.hauteur = 2;
    d.nbBpp = nbBpp;
    if (nbBpp == 8) {
      d.palette = PaletteRampe(256);
      d.lignes = {{0, 85}, {170, 255}};
    } else {
      d.lignes = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
    }
    const std::string chemin = DossierTemporaire() + "/image.bmp";
    EcrireFichier(chemin, FabriquerBmp(d));
    FrmPrincipal->Ouvrir(QString::fromStdString(chemin));
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
  }

 private slots:
  void init() {
    FMessages = std::make_unique<EnregistreurMessages>();
    CreerFenetres();
    FrmPrincipal->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
    QCOMPARE(FrmPrincipal->devicePixelRatioF(), 2.0);
  }

  void cleanup() {
    DetruireFenetres();
    QVERIFY(FMessages->messages.empty());
    FMessages.reset();
  }

  // Every device pixel of the client area shows the image, stretched.
  void fenetrePrincipale() {
    Ouvrir(24);
    QWidget* zone = FrmPrincipal->centralWidget();
    const QImage ecran = zone->grab().toImage();
    QCOMPARE(ecran.size(), zone->size() * 2);
    const int l = ecran.width(), h = ecran.height();
    QCOMPARE(ecran.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(ecran.pixelColor(l - 1, 0), QColor(255, 255, 255));
    QCOMPARE(ecran.pixelColor(0, h - 1), QColor(0, 0, 255));
    QCOMPARE(ecran.pixelColor(l - 1, h - 1), QColor(0, 255, 0));
    // The left half red up to its last device column.
    QCOMPARE(ecran.pixelColor(l / 2 - 1, h / 4), QColor(255, 0, 0));
    QCOMPARE(ecran.pixelColor(l / 2 + 1, h / 4), QColor(255, 255, 255));
  }

  // "Taille réelle": one image pixel per device pixel, the image centred.
  void tailleReelle() {
    Ouvrir(24);
    FrmPrincipal->TailleReelleClick();
    QWidget* zone = FrmPrincipal->findChild<QWidget*>(QStringLiteral("ZoneImage"));
    const QImage ecran = zone->grab().toImage();
    QCOMPARE(ecran.size(), zone->size() * 2);
    const QPoint origine((ecran.width() - 2) / 2, (ecran.height() - 2) / 2);
    QCOMPARE(ecran.pixelColor(origine), QColor(255, 0, 0));
    QCOMPARE(ecran.pixelColor(origine + QPoint(1, 0)), QColor(255, 255, 255));
    QCOMPARE(ecran.pixelColor(origine + QPoint(0, 1)), QColor(0, 0, 255));
    QCOMPARE(ecran.pixelColor(origine + QPoint(1, 1)), QColor(0, 255, 0));
    QCOMPARE(ecran.pixelColor(origine + QPoint(2, 0)), QColor(192, 192, 192));
    QCOMPARE(ecran.pixelColor(origine - QPoint(1, 0)), QColor(192, 192, 192));
  }

  // The 16 rows of swatches over the whole 256 x 256 client area.
  void fenetrePalette() {
    Ouvrir(8);
    QImage image;
    QTimer::singleShot(0, FrmPalette, [&image] {
      image = FrmPalette->grab().toImage();
      FrmPalette->reject();
    });
    FrmPrincipal->AfficherlapaletteClick();
    QCOMPARE(image.size(), QSize(512, 512));
    for (int i : {0, 15, 17, 240, 255}) {
      const QPoint centre(32 * (i % 16) + 16, 32 * (i / 16) + 16);
      QCOMPARE(image.pixelColor(centre), QColor(255 - i, i, i ^ 0x11));
    }
  }

  // The 160 x 160 previews fill 320 x 320 device pixels with the image's own
  // pixels: a column in two, black and white, stays one device pixel wide.
  void apercus() {
    DescriptionBmp d;
    d.largeur = 320;
    d.hauteur = 1;
    std::vector<uint8_t> ligne;
    for (int x = 0; x < 320; ++x) ligne.insert(ligne.end(), 3, uint8_t(x % 2 ? 255 : 0));
    d.lignes = {ligne};
    const std::string chemin = DossierTemporaire() + "/rayures.bmp";
    EcrireFichier(chemin, FabriquerBmp(d));
    FrmPrincipal->Ouvrir(QString::fromStdString(chemin));
    // Reduced to 1 bit, two colours stay as they are.
    const std::pair<QDialog*, TImage*> apercus[] = {{FrmAjuste, FrmAjuste->ImgPreview},
                                                    {FrmGriser, FrmGriser->ImgGrisPreview},
                                                    {FrmReduire, FrmReduire->ImgReduitPreview}};
    for (const auto& paire : apercus) {
      QDialog* const dialogue = paire.first;
      TImage* const apercu = paire.second;
      QImage image;
      QTimer::singleShot(0, dialogue, [&image, dialogue, apercu] {
        image = apercu->grab().toImage();
        dialogue->reject();
      });
      if (dialogue == FrmAjuste) FrmPrincipal->AjusterRVBClick();
      else if (dialogue == FrmGriser) FrmPrincipal->GriserClick();
      else FrmPrincipal->N1bitparPixel1Click();
      QCOMPARE(apercu->Picture().size(), QSize(320, 320));
      QCOMPARE(image.size(), QSize(320, 320));
      for (int x : {0, 1, 2, 157, 158, 159, 160, 318, 319})
        QCOMPARE(image.pixelColor(x, 100), x % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0));
    }
  }

  // At their given places every window lies within the available screen.
  void surLEcran() {
    Ouvrir(24);
    const QRect ecran = FrmPrincipal->screen()->availableGeometry();
    for (QWidget* fenetre : std::initializer_list<QWidget*>{FrmPrincipal, FrmPalette, FrmInfo, FrmAjuste, FrmGriser,
                                                                FrmReduire}) {
      fenetre->show();
      QVERIFY2(ecran.contains(fenetre->frameGeometry()), qPrintable(fenetre->objectName()));
      if (fenetre != FrmPrincipal) fenetre->hide();
    }
  }
};

int main(int argc, char** argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  // A small screen, as a laptop's at scale 2: 800 x 500 logical pixels.
  qputenv("QT_QPA_PLATFORM", "offscreen:size=1600x1000");
  TApplication application(argc, argv);
  TestHauteDensite test;
  return QTest::qExec(&test, argc, argv);
}

#include "hautedpi_test.moc"
