#pragma once
// The main window's client area: the image stretched over it (the default),
// or at a zoom factor with scroll bars, one image pixel per device pixel at
// 1, from 1/64 to 64 in steps of two. Positions are in device pixels, so
// that "Taille réelle" is real on a high-density screen too.
#include <QAbstractScrollArea>
#include <QPoint>
#include <functional>

#include "engine/FichierBitmap.h"

class TVueImage : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr int NIVEAU_MIN = -6, NIVEAU_MAX = 6;  // zoom 2^niveau

  // `image` gives the image shown (null when none); `peindre` paints the
  // viewport through the engine; `survol` hears of the image pixel under the
  // pointer (false when it is over no pixel).
  TVueImage(QWidget* parent, std::function<const TFichierBitmap*()> image, std::function<void(QWidget*)> peindre,
            std::function<void(bool, QPoint)> survol);

  bool Ajustee() const { return FAjustee; }
  // The zoom factor, device pixels per image pixel (1 when stretched).
  double Facteur() const;
  // Where the image lies in the viewport, in device pixels.
  PlacementImage Placement() const;

  void Ajuster();
  void TailleReelle();
  // One step in or out, keeping the image point under `point` (viewport
  // coordinates) where it is; without a point, around the centre.
  void ZoomAvant(const QPoint* point = nullptr);
  void ZoomArriere(const QPoint* point = nullptr);
  // The image or its size changed: the scroll bars follow, then it repaints.
  void Actualiser();
  // The image pixel under a viewport point.
  bool PixelSous(QPoint point, QPoint& pixel) const;
  // Tells `survol` again what is under the pointer (the image or the zoom changed under it).
  void Resurvoler();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void scrollContentsBy(int, int) override;
  void wheelEvent(QWheelEvent* evenement) override;
  void mouseMoveEvent(QMouseEvent* evenement) override;
  void leaveEvent(QEvent*) override;

 private:
  void Zoomer(int niveau, const QPoint* point);
  // The level a step from the current factor reaches (fit counts as its own factor).
  int NiveauVoisin(int sens) const;
  void Bornes();
  double Ratio() const;
  QSize TailleAppareil() const;

  std::function<const TFichierBitmap*()> FImage;
  std::function<void(QWidget*)> FPeindre;
  std::function<void(bool, QPoint)> FSurvol;
  bool FAjustee = true;
  int FNiveau = 0;
};
