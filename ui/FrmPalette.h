#pragma once
// The palette window: the colour table of the main window's image as a grid
// of swatches on white, 256 x 256 pixels.
#include <QDialog>

#include "ui/MessagesPeinture.h"

class TFrmPalette : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmPalette(QWidget* parent = nullptr);

  void FormPaint();

 protected:
  void paintEvent(QPaintEvent*) override { FormPaint(); }

 private:
  TPeintureSignalee FPeinture;
};
