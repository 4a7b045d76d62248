#pragma once
// The properties window: seven facts about the loaded image, written by the
// main window's "Propriétés" command before it shows the window.
#include <QDialog>

class QGroupBox;
class QLabel;

class TFrmInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmInfo(QWidget* parent = nullptr);

  QGroupBox* GrBxInfos;
  QLabel* lbChemin;
  QLabel* lbLargeur;
  QLabel* lbHauteur;
  QLabel* lbNbBpp;
  QLabel* LbColorPal;
  QLabel* lbImageDim;
  QLabel* lbDimPal;

  // "Chemin  : " and the path on one line, elided in the middle when it is
  // too long for the label; the whole path is the label's tool tip.
  void AfficherChemin(const QString& chemin);

 protected:
  // Labels size themselves to their text.
  void showEvent(QShowEvent* evenement) override;

 private:
  int FMargeGroupe = 0;  // the window's client width beyond the group's, as designed
};
