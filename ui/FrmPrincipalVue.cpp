// The main window's Affichage menu and its status bar: the zoom, and the
// position and value of the pixel under the pointer.
#include <QAction>
#include <QLabel>
#include <QLocale>

#include "engine/FichierBitmap.h"
#include "ui/FrmPrincipal.h"
#include "ui/VueImage.h"

void TFrmPrincipal::AjusterClick() {
  FVue->Ajuster();
  MontrerZoom();
}

void TFrmPrincipal::TailleReelleClick() {
  FVue->TailleReelle();
  MontrerZoom();
}

void TFrmPrincipal::ZoomAvantClick() {
  FVue->ZoomAvant();
  MontrerZoom();
}

void TFrmPrincipal::ZoomArriereClick() {
  FVue->ZoomArriere();
  MontrerZoom();
}

QString TFrmPrincipal::TexteZoom() const {
  if (FVue->Ajustee()) return QStringLiteral("Ajusté à la fenêtre");
  // Powers of two: 12,5 %, 1,5625 % need no rounding.
  return QLocale(QLocale::French).toString(FVue->Facteur() * 100, 'g', 6) + QStringLiteral("\u00A0%");
}

void TFrmPrincipal::MontrerZoom() {
  FZoom->setText(TexteZoom());
  FAjuster->setChecked(FVue->Ajustee());
  // Zooming can leave the pointer over another pixel.
  FVue->Resurvoler();
}

QString TFrmPrincipal::TextePosition() const { return FPosition->text(); }

void TFrmPrincipal::Survoler(bool dessus, QPoint pixel) {
  ValeurPixel v;
  if (!dessus || !FBitmapCharge || !FBitmap->LirePixel(pixel.x(), pixel.y(), v)) {
    FPosition->clear();
    return;
  }
  QString texte = QStringLiteral("x %1, y %2 : ").arg(pixel.x()).arg(pixel.y());
  if (v.indexe) texte += QStringLiteral("indice %1, ").arg(v.index);
  texte += QStringLiteral("R %1 V %2 B %3").arg(v.rouge).arg(v.vert).arg(v.bleu);
  if (v.avecAlpha) texte += QStringLiteral(" A %1").arg(v.alpha);
  FPosition->setText(texte);
}
