#pragma once
// The greyscale dialog: previews intensity steps on a private copy and hands
// back the total intensity.
#include "ui/FrmApercu.h"

class QLabel;
class TUpDown;

class TFrmGriser : public TFrmApercu {
  Q_OBJECT
 public:
  explicit TFrmGriser(QWidget* parent = nullptr);

  // Intensities of the previewed steps since the dialog was shown, plus the
  // spinner's position at confirmation.
  unsigned FCumulIntensite = 0;

  TImage* const ImgGrisPreview = FApercu;
  QGroupBox* GrBxGris;
  TUpDown* UpDownG;
  QLabel* lbIntensite;

 public slots:
  void FormActivate() override;
  void UpDownGClick();
  void btVoirClick();
  void BitBtnOkClick();
};
