#include "ui/TImage.h"

#include <QPainter>
#include <QtMath>

#include "engine/FichierBitmap.h"
#include "platform/GdiQt.h"
#include "ui/MessagesPeinture.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {}

bool TImage::Afficher(TFichierBitmap& bitmap) {
  if (FPicture.isNull()) {
    FPicture = QImage(TailleDessin(), QImage::Format_RGB32);
    FPicture.fill(Qt::white);
  }
  bool dessine = false;
  // The engine's messages wait until the painter on the picture is closed.
  MontrerMessages(RecueillirMessages([&] {
    QPainter peintre(&FPicture);
    ContexteQt dc(peintre);
    dessine = bitmap.Afficher(dc.Handle(), FPicture.width(), FPicture.height(), *FFabrique);
  }));
  return dessine;
}

QSize TImage::TailleDessin() const {
  if (!FPicture.isNull()) return FPicture.size();
  const qreal ratio = devicePixelRatioF();
  return {qCeil(width() * ratio), qCeil(height() * ratio)};
}

// One picture pixel to each device pixel of the box.
void TImage::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter peintre(this);
  peintre.drawImage(QRectF(0, 0, FPicture.width() / devicePixelRatioF(), FPicture.height() / devicePixelRatioF()),
                    FPicture);
}
