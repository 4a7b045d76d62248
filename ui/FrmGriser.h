#pragma once
// The greyscale dialog: previews intensity steps on a private copy and hands
// back the total intensity.
#include <QDialog>

class TFrmGriser : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmGriser(QWidget* parent = nullptr);

  unsigned FCumulIntensite = 0;
};
