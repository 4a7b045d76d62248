#include "ui/TImage.h"

#include <QPainter>

#include "engine/FichierBitmap.h"
#include "platform/GdiQt.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {}

bool TImage::Afficher(TFichierBitmap& bitmap) {
  if (FPicture.isNull()) {
    FPicture = QImage(size(), QImage::Format_RGB32);
    FPicture.fill(Qt::white);
  }
  QPainter peintre(&FPicture);
  ContexteQt dc(peintre);
  return bitmap.Afficher(dc.Handle(), FPicture.width(), FPicture.height());
}

void TImage::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter peintre(this);
  peintre.drawImage(0, 0, FPicture);
}
