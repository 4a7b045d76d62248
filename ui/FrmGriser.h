#pragma once
// The greyscale dialog: previews intensity steps on a private copy and hands
// back the total intensity.
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class TImage;
class TUpDown;

class TFrmGriser : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmGriser(QWidget* parent = nullptr);
  ~TFrmGriser() override;

  // Intensities of the previewed steps since the dialog was shown, plus the
  // spinner's position at confirmation.
  unsigned FCumulIntensite = 0;

  QGroupBox* GrBxImage;
  TImage* ImgGrisPreview;
  QGroupBox* GrBxGris;
  TUpDown* UpDownG;
  QLabel* lbIntensite;
  QPushButton* btVoir;
  QPushButton* BitBtnAnnuler;
  QPushButton* BitBtnOk;

  void setVisible(bool visible) override;
  // Every way of closing ends here: the preview copy goes with it.
  void done(int resultat) override;

 public slots:
  void FormActivate();
  void UpDownGClick();
  void btVoirClick();
  void BitBtnOkClick();
};
