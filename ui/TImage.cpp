#include "ui/TImage.h"

#include <QPainter>

#include "engine/FichierBitmap.h"
#include "platform/GdiQt.h"
#include "ui/MessagesPeinture.h"

TImage::TImage(QWidget* parent) : QWidget(parent) {}

bool TImage::Afficher(TFichierBitmap& bitmap) {
  if (FPicture.isNull()) {
    FPicture = QImage(size(), QImage::Format_RGB32);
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

void TImage::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter peintre(this);
  peintre.drawImage(0, 0, FPicture);
}
