#pragma once
// The RGB adjustment dialog: previews channel steps on a private copy and
// hands back the running totals.
#include "ui/FrmApercu.h"

class QLabel;
class TUpDown;

class TFrmAjuste : public TFrmApercu {
  Q_OBJECT
 public:
  explicit TFrmAjuste(QWidget* parent = nullptr);

  // Sums of the previewed steps since the dialog was shown.
  int FCumulRouge = 0;
  int FCumulVert = 0;
  int FCumulBleu = 0;

  TImage* const ImgPreview = FApercu;
  QGroupBox* GrBxRGB;
  TUpDown* UpDownR;
  QLabel* lbRouge;
  TUpDown* UpDownV;
  QLabel* lbVert;
  TUpDown* UpDownB;
  QLabel* lbBleu;

 public slots:
  void FormActivate() override;
  void UpDownRClick();
  void btVoirClick();
  void BitBtnOkClick();
};
