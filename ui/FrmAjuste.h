#pragma once
// The RGB adjustment dialog: previews channel steps on a private copy and
// hands back the running totals.
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TImage;
class TUpDown;

class TFrmAjuste : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmAjuste(QWidget* parent = nullptr);
  ~TFrmAjuste() override;

  // Sums of the previewed steps since the dialog was shown.
  int FCumulRouge = 0;
  int FCumulVert = 0;
  int FCumulBleu = 0;

  QGroupBox* GrBxImage;
  TImage* ImgPreview;
  QGroupBox* GrBxRGB;
  TUpDown* UpDownR;
  QLabel* lbRouge;
  TUpDown* UpDownV;
  QLabel* lbVert;
  TUpDown* UpDownB;
  QLabel* lbBleu;
  QPushButton* btVoir;
  QPushButton* BitBtnAnnuler;
  QPushButton* BitBtnOk;

  void setVisible(bool visible) override;
  // Every way of closing ends here: the preview copy goes with it.
  void done(int resultat) override;

 public slots:
  void FormActivate();
  void UpDownRClick();
  void btVoirClick();
  void BitBtnOkClick();
};
