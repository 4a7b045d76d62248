// The main window's view: placement of the image for each mode, scroll bars in
// device pixels, zoom around a point, and the pixel under the pointer.
#include "ui/VueImage.h"

#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>

// Shows an image in a scrollable viewport, either stretched over it or at a power-of-two zoom, and
// reports the image pixel under the pointer. Changes of mode, level or size set the scroll bar
// ranges first, then repaint through the painting callback. Placement turns the mode and the bar
// values into the image rectangle that zooming and pixel lookup both use. That rectangle is in
// device pixels, while mouse points arrive in logical pixels and are multiplied by the ratio.
TVueImage::TVueImage(QWidget* parent, std::function<const TFichierBitmap*()> image,
                     std::function<void(QWidget*)> peindre, std::function<void(bool, QPoint)> survol)
    : QAbstractScrollArea(parent), FImage(std::move(image)), FPeindre(std::move(peindre)), FSurvol(std::move(survol)) {
  setFrameShape(QFrame::NoFrame);
  viewport()->setObjectName(QStringLiteral("ZoneImage"));
  viewport()->setAutoFillBackground(true);
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unreported.
  viewport()->setMouseTracking(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

double TVueImage::Ratio() const { return viewport()->devicePixelRatioF(); }

QSize TVueImage::TailleAppareil() const {
  const double r = Ratio();
  // Rounded up so that a partly covered device pixel counts: 101 logical pixels at ratio 1.5 give
  // 152.
  return {qCeil(viewport()->width() * r), qCeil(viewport()->height() * r)};
}

double TVueImage::Facteur() const { return FAjustee ? 1.0 : std::ldexp(1.0, FNiveau); }

PlacementImage TVueImage::Placement() const {
  PlacementImage p;
  const QSize zone = TailleAppareil();
  p.largeur = zone.width();
  p.hauteur = zone.height();
  const TFichierBitmap* image = FImage();
  if (image == nullptr || FAjustee) {
    p.largeurImage = p.largeur;
    p.hauteurImage = p.hauteur;
    return p;
  }
  const double f = Facteur();
  // At 1/64 a side of 20 pixels rounds to 0; the minimum of 1 keeps it visible and the later
  // divisions valid.
  p.largeurImage = std::max<int64_t>(1, std::llround(image->FEnteteInfo.biWidth * f));
  p.hauteurImage = std::max<int64_t>(1, std::llround(image->FEnteteInfo.biHeight * f));
  // A side smaller than the area is centred, a larger one scrolls.
  p.x = p.largeurImage <= p.largeur ? (p.largeur - p.largeurImage) / 2 : -horizontalScrollBar()->value();
  p.y = p.hauteurImage <= p.hauteur ? (p.hauteur - p.hauteurImage) / 2 : -verticalScrollBar()->value();
  return p;
}

void TVueImage::Bornes() {
  // The policies come before Placement, because showing or hiding a bar changes the viewport size
  // it measures.
  const Qt::ScrollBarPolicy politique = FAjustee ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  setHorizontalScrollBarPolicy(politique);
  setVerticalScrollBarPolicy(politique);
  const PlacementImage p = Placement();
  const auto regler = [](QScrollBar* barre, int64_t contenu, int64_t zone, double ratio) {
    // A 1200 pixel side in an 800 pixel zone scrolls over 0 to 400; one that fits gets 0 to 0, so
    // its bar is not needed.
    barre->setRange(0, int(std::clamp<int64_t>(contenu - zone, 0, INT_MAX)));
    barre->setPageStep(int(std::max<int64_t>(zone, 1)));
    barre->setSingleStep(std::max(1, qRound(20 * ratio)));
  };
  regler(horizontalScrollBar(), FAjustee ? 0 : p.largeurImage, p.largeur, Ratio());
  regler(verticalScrollBar(), FAjustee ? 0 : p.hauteurImage, p.hauteur, Ratio());
}

void TVueImage::Actualiser() {
  Bornes();
  viewport()->repaint();
}

void TVueImage::Ajuster() {
  FAjustee = true;
  Actualiser();
}

void TVueImage::TailleReelle() { Zoomer(0, nullptr); }

int TVueImage::NiveauVoisin(int sens) const {
  if (!FAjustee) return std::clamp(FNiveau + sens, NIVEAU_MIN, NIVEAU_MAX);
  // From the stretch: the first level past the factor the image is shown at.
  const TFichierBitmap* image = FImage();
  const QSize zone = TailleAppareil();
  // The stretch may scale the sides differently, so the smaller ratio stands for both.
  double f = 1;
  if (image != nullptr && image->FEnteteInfo.biWidth > 0 && image->FEnteteInfo.biHeight > 0)
    f = std::min(double(zone.width()) / image->FEnteteInfo.biWidth, double(zone.height()) / image->FEnteteInfo.biHeight);
  // The floor keeps the logarithm finite when the zone is empty.
  const double niveau = std::log2(std::max(f, 1e-9));
  // A fit at 0.3 has level -1.74: in gives -1 (0.5), out gives -2 (0.25). A fit at exactly 0.5
  // still moves a full level, to 0 or -2.
  const int n = sens > 0 ? int(std::floor(niveau)) + 1 : int(std::ceil(niveau)) - 1;
  return std::clamp(n, NIVEAU_MIN, NIVEAU_MAX);
}

void TVueImage::ZoomAvant(const QPoint* point) { Zoomer(NiveauVoisin(1), point); }

void TVueImage::ZoomArriere(const QPoint* point) { Zoomer(NiveauVoisin(-1), point); }

void TVueImage::Zoomer(int niveau, const QPoint* point) {
  const QSize zone = TailleAppareil();
  const double r = Ratio();
  const QPointF ici = point ? QPointF(*point) * r : QPointF(zone.width() / 2.0, zone.height() / 2.0);
  // The image point under `ici`, in image pixels, before the change.
  const PlacementImage avant = Placement();
  const TFichierBitmap* image = FImage();
  QPointF u;
  if (image != nullptr && avant.largeurImage > 0 && avant.hauteurImage > 0)
    u = {(ici.x() - double(avant.x)) * image->FEnteteInfo.biWidth / double(avant.largeurImage),
         (ici.y() - double(avant.y)) * image->FEnteteInfo.biHeight / double(avant.hauteurImage)};
  FAjustee = false;
  FNiveau = niveau;
  // The new ranges must be in place before setValue, which clamps to them. With the pointer at 400
  // and the bar at 100, factor 1 puts image point 500 there; at factor 2 the bar goes to 1000 -
  // 400 = 600. Near an edge, or when the side fits, the clamp wins and the point shifts.
  Bornes();
  const double f = Facteur();
  horizontalScrollBar()->setValue(int(std::llround(u.x() * f - ici.x())));
  verticalScrollBar()->setValue(int(std::llround(u.y() * f - ici.y())));
  viewport()->repaint();
}

bool TVueImage::PixelSous(QPoint point, QPoint& pixel) const {
  const TFichierBitmap* image = FImage();
  if (image == nullptr) return false;
  const PlacementImage p = Placement();
  if (p.largeurImage <= 0 || p.hauteurImage <= 0) return false;
  const double r = Ratio();
  // The device pixel under the point, then the image pixel under its centre, as drawn.
  const int64_t dx = int64_t(std::floor(point.x() * r)) - p.x, dy = int64_t(std::floor(point.y() * r)) - p.y;
  if (dx < 0 || dy < 0 || dx >= p.largeurImage || dy >= p.hauteurImage) return false;
  // With 100 image pixels shown on 50, dx 0 gives 1 and dx 49 gives 99, so the result stays below
  // the image size. The products are 64-bit.
  pixel = QPoint(int((2 * dx + 1) * image->FEnteteInfo.biWidth / (2 * p.largeurImage)),
                 int((2 * dy + 1) * image->FEnteteInfo.biHeight / (2 * p.hauteurImage)));
  return true;
}

void TVueImage::paintEvent(QPaintEvent*) { FPeindre(viewport()); }

void TVueImage::resizeEvent(QResizeEvent*) {
  Bornes();
  viewport()->repaint();
}

void TVueImage::scrollContentsBy(int, int) { viewport()->update(); }

void TVueImage::wheelEvent(QWheelEvent* evenement) {
  if (!(evenement->modifiers() & Qt::ControlModifier)) return QAbstractScrollArea::wheelEvent(evenement);
  // Only the sign counts, so each event moves one level whatever its delta.
  const int sens = evenement->angleDelta().y();
  if (sens == 0) return;
  const QPoint point = evenement->position().toPoint();
  if (sens > 0)
    ZoomAvant(&point);
  else
    ZoomArriere(&point);
  evenement->accept();
}

void TVueImage::mouseMoveEvent(QMouseEvent* evenement) {
  QPoint pixel;
  const bool dessus = PixelSous(evenement->position().toPoint(), pixel);
  FSurvol(dessus, pixel);
}

void TVueImage::leaveEvent(QEvent*) { FSurvol(false, {}); }

void TVueImage::Resurvoler() {
  const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
  QPoint pixel;
  // A zoomed image can extend past the viewport, so PixelSous alone would accept points outside
  // it.
  const bool dessus = viewport()->underMouse() && viewport()->rect().contains(point) && PixelSous(point, pixel);
  FSurvol(dessus, pixel);
}
