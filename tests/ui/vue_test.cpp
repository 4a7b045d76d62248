// The Affichage menu: real size and zoom levels draw exactly the expected
// device pixels, the scroll bars span the image, Ctrl+wheel zooms around the
// pointer, and the status bar gives the pixel under the pointer.
#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <memory>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/VueImage.h"

namespace {
// Expected colour of the viewport outside the image; VerifierDessin compares it exactly.
const QColor ARGENT(192, 192, 192);

// Pixel (x, y) of the w x h image, y from the top: RGB(40 x, 50 y, 7), each modulo 256.
QColor Attendu(int x, int y) { return QColor((40 * x) & 255, (50 * y) & 255, 7); }

// Rows are pushed bottom-up, as a .bmp stores them, and each pixel is blue, green, red. With
// hauteur 3, row r = 0 is the picture's bottom line y = 2, so its green is 50 * 2 = 100, which is
// what Attendu(x, 2) gives.
DescriptionBmp Image(int largeur, int hauteur) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = 24;
  for (int r = 0; r < hauteur; ++r) {
    std::vector<uint8_t> ligne;
    for (int x = 0; x < largeur; ++x)
      ligne.insert(ligne.end(), {7, uint8_t(50 * (hauteur - 1 - r)), uint8_t(40 * x)});
    d.lignes.push_back(ligne);
  }
  return d;
}

// Goes through the QAction, as the menu does. The item must be the object name of an action under
// FrmPrincipal, since findChild returns null for an unknown name.
void Declencher(const char* item) { FrmPrincipal->findChild<QAction*>(QLatin1String(item))->trigger(); }
}  // namespace

// Qt Test runs init and cleanup around each test and each data row, so every case starts with new
// windows and an empty message record.
class TestVue : public QObject {
  Q_OBJECT

  std::unique_ptr<EnregistreurMessages> FMessages;

  TVueImage* Vue() const { return FrmPrincipal->Vue(); }
  // The viewport excludes the scroll bars. Pointer positions and image origins in these tests are
  // in its coordinates, and mouse events are sent to it.
  QWidget* Zone() const { return Vue()->viewport(); }
  // The tests index this image with coordinates computed from Zone()->size(), so the two agree at
  // a device pixel ratio of 1.
  QImage Ecran() const { return Zone()->grab().toImage(); }

  // Takes the whole path through a file on disk. A failed QVERIFY returns from this helper only:
  // the test is marked as failed but its next lines still run.
  void Ouvrir(const DescriptionBmp& d) {
    const std::string chemin = DossierTemporaire() + "/image.bmp";
    EcrireFichier(chemin, FabriquerBmp(d));
    FrmPrincipal->Ouvrir(QString::fromStdString(chemin));
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
  }

  // Checks that the w x h image is drawn at `origine`, each pixel a z x z block, silver around it.
  void VerifierDessin(int w, int h, QPoint origine, int z) {
    const QImage ecran = Ecran();
    for (int y = 0; y < ecran.height(); ++y)
      for (int x = 0; x < ecran.width(); ++x) {
        const int ix = (x - origine.x()) / z, iy = (y - origine.y()) / z;
        // The comparison with origine is needed because integer division rounds towards zero: with
        // z = 8, the pixel just left of the image gives ix = -1 / 8 = 0, which would pass for
        // column 0.
        const bool dedans = x >= origine.x() && y >= origine.y() && ix < w && iy < h;
        const QColor attendu = dedans ? Attendu(ix, iy) : ARGENT;
        if (ecran.pixelColor(x, y) != attendu)
          QFAIL(qPrintable(QStringLiteral("pixel %1, %2 : %3 au lieu de %4")
                               .arg(x).arg(y).arg(ecran.pixelColor(x, y).name(), attendu.name())));
      }
  }

 private slots:
  void init() {
    // Created before the windows, so that messages shown while they are built are recorded too.
    FMessages = std::make_unique<EnregistreurMessages>();
    CreerFenetres();
    // The size bounds the viewport: it cannot hold the 600 x 500 images at real size, yet has room
    // for the 4 x 3 one at factor 8, which takes 32 x 24.
    FrmPrincipal->resize(420, 330);
    FrmPrincipal->show();
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
  }

  void cleanup() {
    // The windows go first, so that a message raised by their destruction also fails the test.
    DetruireFenetres();
    QVERIFY(FMessages->messages.empty());
    FMessages.reset();
  }

  void ajusteeAuDemarrage() {
    Ouvrir(Image(4, 3));
    QVERIFY(Vue()->Ajustee());
    QVERIFY(FrmPrincipal->findChild<QAction*>(QStringLiteral("Ajuster"))->isChecked());
    QVERIFY(!Vue()->horizontalScrollBar()->isVisible());
    const QImage ecran = Ecran();
    QCOMPARE(ecran.pixelColor(0, 0), Attendu(0, 0));
    // Image corners in the area's corners show that the stretch fills both directions, whatever
    // the proportions.
    QCOMPARE(ecran.pixelColor(ecran.width() - 1, ecran.height() - 1), Attendu(3, 2));
  }

  void tailleReelleEtZooms_data() {
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("z");
    // TailleReelle comes first because a newly opened image is fitted to the window. Each zoom
    // step then doubles or halves the factor: the last row goes 1, 2, 4, 2.
    QTest::newRow("taille réelle") << QStringList{"TailleReelle"} << 1;
    QTest::newRow("zoom avant") << QStringList{"TailleReelle", "ZoomAvant"} << 2;
    QTest::newRow("trois zooms avant") << QStringList{"TailleReelle", "ZoomAvant", "ZoomAvant", "ZoomAvant"} << 8;
    QTest::newRow("avant puis arrière") << QStringList{"TailleReelle", "ZoomAvant", "ZoomAvant", "ZoomArriere"} << 2;
  }

  // A small image is centred, each pixel a block of z x z device pixels.
  void tailleReelleEtZooms() {
    QFETCH(QStringList, items);
    QFETCH(int, z);
    Ouvrir(Image(4, 3));
    for (const QString& item : items) Declencher(item.toLatin1().constData());
    QCOMPARE(Vue()->Facteur(), double(z));
    QVERIFY(!Vue()->horizontalScrollBar()->isVisible() && !Vue()->verticalScrollBar()->isVisible());
    const QSize zone = Zone()->size();
    // An odd leftover puts the extra pixel on the right or bottom: a width of 401 at z = 1 gives
    // (401 - 4) / 2 = 198 on the left and 199 on the right.
    VerifierDessin(4, 3, QPoint((zone.width() - 4 * z) / 2, (zone.height() - 3 * z) / 2), z);
    // Back to the stretch.
    Declencher("Ajuster");
    QVERIFY(Vue()->Ajustee());
    QCOMPARE(Ecran().pixelColor(0, 0), Attendu(0, 0));
  }

  void zoomArriereEchantillonne() {
    Ouvrir(Image(6, 4));
    Declencher("TailleReelle");
    Declencher("ZoomArriere");
    QCOMPARE(Vue()->Facteur(), 0.5);
    const QSize zone = Zone()->size();
    // At 0.5 the 6 x 4 image covers 3 x 2 device pixels. The centre of device column i is at i +
    // 0.5, which falls on image position (i + 0.5) / 0.5 = 2i + 1, so columns 1, 3 and 5 are
    // shown.
    const QPoint origine((zone.width() - 3) / 2, (zone.height() - 2) / 2);
    const QImage ecran = Ecran();
    // Each device pixel shows the image pixel under its centre: 1 of every 2.
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) QCOMPARE(ecran.pixelColor(origine + QPoint(i, j)), Attendu(2 * i + 1, 2 * j + 1));
  }

  void bornesDuZoom() {
    Ouvrir(Image(4, 3));
    for (int i = 0; i < 20; ++i) Declencher("ZoomAvant");
    QCOMPARE(Vue()->Facteur(), 64.0);
    QCOMPARE(FrmPrincipal->TexteZoom(), QStringLiteral("6\u202F400\u00A0%"));
    // Going from 64 to 1/64 takes 12 halvings; the remaining steps must leave the factor at its
    // bound.
    for (int i = 0; i < 20; ++i) Declencher("ZoomArriere");
    QCOMPARE(Vue()->Facteur(), 1.0 / 64);
    // 1/64 is 1.5625 %. The text uses the French decimal comma and a no-break space before the
    // sign; the thousands above are split by a narrow no-break space.
    QCOMPARE(FrmPrincipal->TexteZoom(), QStringLiteral("1,5625\u00A0%"));
    Declencher("Ajuster");
    QCOMPARE(FrmPrincipal->TexteZoom(), QStringLiteral("Ajusté à la fenêtre"));
  }

  // At real size, the bars span the image past the area; scrolled to their
  // ends, the image's last pixel is in the area's last device pixel.
  void barresDeDefilement() {
    Ouvrir(Image(600, 500));
    Declencher("TailleReelle");
    QCoreApplication::processEvents();  // the bars are laid out
    QScrollBar* h = Vue()->horizontalScrollBar();
    QScrollBar* v = Vue()->verticalScrollBar();
    QVERIFY(h->isVisible() && v->isVisible());
    // Read after the bars are laid out, because they take their room from the viewport.
    const QSize zone = Zone()->size();
    // With a viewport 400 wide the maximum is 200, and device column 399 then shows image column
    // 200 + 399 = 599.
    QCOMPARE(h->maximum(), 600 - zone.width());
    QCOMPARE(v->maximum(), 500 - zone.height());
    QCOMPARE(h->pageStep(), zone.width());
    h->setValue(h->maximum());
    v->setValue(v->maximum());
    const QImage ecran = Ecran();
    QCOMPARE(ecran.pixelColor(zone.width() - 1, zone.height() - 1), Attendu(599, 499));
    QCOMPARE(ecran.pixelColor(0, 0), Attendu(600 - zone.width(), 500 - zone.height()));
  }

  // Ctrl+wheel zooms in and out keeping the pixel under the pointer.
  void molette() {
    Ouvrir(Image(600, 500));
    Declencher("TailleReelle");
    QCoreApplication::processEvents();
    const QPoint pointeur(70, 45);
    QPoint avant;
    QVERIFY(Vue()->PixelSous(pointeur, avant));
    // 120 is one wheel notch in Qt's units. The factor goes 2, 4, 2, 1, 2, and each step is
    // compared with the pixel found at the start, so drift cannot build up unnoticed.
    for (int sens : {120, 120, -120, -120, 120}) {
      QWheelEvent molette(QPointF(pointeur), QPointF(Zone()->mapToGlobal(pointeur)), QPoint(), QPoint(0, sens),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(Zone(), &molette);
      QPoint apres;
      QVERIFY(Vue()->PixelSous(pointeur, apres));
      QCOMPARE(apres, avant);
    }
    QCOMPARE(Vue()->Facteur(), 2.0);
  }

  void barreDEtat_data() {
    QTest::addColumn<int>("nbBpp");
    QTest::addColumn<QString>("texte");
    QTest::newRow("24 bits") << 24 << QStringLiteral("x 2, y 1 : R 80 V 50 B 7");
    QTest::newRow("8 bits") << 8 << QStringLiteral("x 2, y 1 : indice 9, R 10 V 20 B 30");
    QTest::newRow("32 bits") << 32 << QStringLiteral("x 2, y 1 : R 3 V 2 B 1 A 99");
  }

  void barreDEtat() {
    QFETCH(int, nbBpp);
    QFETCH(QString, texte);
    DescriptionBmp d = Image(4, 3);
    if (nbBpp == 8) {
      // Index 9 is the third byte of the middle row, hence pixel (2, 1) whether rows are counted
      // from the top or the bottom.
      d = Description(4, 3, 8, {{0, 0, 0, 0}, {0, 0, 9, 0}, {0, 0, 0, 0}});
      d.palette = PaletteRampe(256);
      // Palette entries are stored blue, green, red, so this one reads as R 10 V 20 B 30.
      d.palette[9] = {30, 20, 10, 0};
    }
    if (nbBpp == 32) {
      const std::vector<uint8_t> noire(16, 0);
      // Pixel 2 occupies bytes 8 to 11 of its row: blue 1, green 2, red 3, alpha 99.
      d = Description(4, 3, 32, {noire, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 99, 0, 0, 0, 0}, noire});
    }
    Ouvrir(d);
    Declencher("TailleReelle");
    Declencher("ZoomAvant");
    Declencher("ZoomAvant");  // each pixel 4 x 4
    const QSize zone = Zone()->size();
    const QPoint origine((zone.width() - 16) / 2, (zone.height() - 12) / 2);
    // The offset (9, 7) is inside a block rather than at its corner: 9 / 4 = 2 and 7 / 4 = 1 give
    // pixel (2, 1).
    QMouseEvent deplacement(QEvent::MouseMove, QPointF(origine + QPoint(2 * 4 + 1, 4 + 3)),
                            QPointF(Zone()->mapToGlobal(origine)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Zone(), &deplacement);
    QCOMPARE(FrmPrincipal->TextePosition(), texte);
    // Sent after a move that filled the text, so it shows that leaving the image clears it.
    QMouseEvent dehors(QEvent::MouseMove, QPointF(origine - QPoint(2, 2)), QPointF(Zone()->mapToGlobal(origine)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Zone(), &dehors);
    QCOMPARE(FrmPrincipal->TextePosition(), QString());
  }

  void raccourcis() {
    const std::pair<const char*, QList<QKeySequence>> attendus[] = {
        {"Ajuster", {QKeySequence(QStringLiteral("Ctrl+F"))}},
        {"TailleReelle", {QKeySequence(QStringLiteral("Ctrl+0"))}},
        {"ZoomAvant", {QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))}},
        {"ZoomArriere", {QKeySequence(QStringLiteral("Ctrl+-"))}},
    };
    // List equality depends on order, so Ctrl++ must stay the first shortcut of ZoomAvant.
    for (const auto& [item, raccourcis] : attendus)
      QCOMPARE(FrmPrincipal->findChild<QAction*>(QLatin1String(item))->shortcuts(), raccourcis);
  }
};

// Creates a plain QApplication, not TApplication, so the latter's constructor and its notify,
// which reports exceptions, play no part here. The .moc include is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestVue)
#include "vue_test.moc"
