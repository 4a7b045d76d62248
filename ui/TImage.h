#pragma once
// An image box with an off-screen picture of its own: the engine draws into
// the picture, the box shows it.
#include <QImage>
#include <QWidget>

#include "platform/Gdi.h"

class TFichierBitmap;

class TImage : public QWidget {
  Q_OBJECT
 public:
  explicit TImage(QWidget* parent = nullptr);

  // Draws the bitmap stretched over the whole picture, which is made at the
  // box's size in device pixels the first time and kept from then on. The
  // result is the engine's; the caller invalidates the box.
  bool Afficher(TFichierBitmap& bitmap);
  // The picture's size: the box's in device pixels, so that the drawing is
  // as sharp as the main window's at any scale.
  QSize TailleDessin() const;

  // Where the drawings get their graphics objects; the layer's own unless
  // a test supplies another.
  void UtiliserFabrique(FabriqueGdi& fabrique) { FFabrique = &fabrique; }

  // Null until the first drawing.
  const QImage& Picture() const { return FPicture; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FPicture;
  FabriqueGdi* FFabrique = &FabriqueReelle();
};
