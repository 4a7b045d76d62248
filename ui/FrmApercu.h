#pragma once
// What the RGB and greyscale dialogs share: the "Image" box with its 160 × 160
// preview, the preview copy of the edited image, the "A&perçue", "&Annuler"
// and "&OK" buttons, and the confirmation before anything is applied.
#include <QDialog>

class QGroupBox;
class QPushButton;
class TFichierBitmap;
class TImage;

class TFrmApercu : public QDialog {
  Q_OBJECT
 public:
  ~TFrmApercu() override;

  QGroupBox* GrBxImage;
  QPushButton* btVoir = nullptr;
  QPushButton* BitBtnAnnuler = nullptr;
  QPushButton* BitBtnOk = nullptr;

  void setVisible(bool visible) override;
  // Every way of closing ends here: the preview copy goes with it.
  void done(int resultat) override;

  // Raised once per showing, right after the window becomes visible.
  virtual void FormActivate() = 0;

 protected:
  // `copie` is the dialog's module variable for its preview copy;
  // `nomApercu` names the preview box.
  TFrmApercu(QWidget* parent, Qt::WindowFlags cadre, TFichierBitmap*& copie, const char* nomApercu);

  // The group of the dialog's own controls, right of the image.
  QGroupBox* Reglages(const char* nom, const char* titre);
  // The three buttons at the foot of the dialog's own group, after its
  // controls in tab order. "&Annuler" cancels; the caller connects the others.
  void PoserBoutons(QGroupBox* groupe);
  // A fresh copy of the edited image, drawn into the preview.
  void RenouvelerApercu();
  // The preview copy drawn again after a step.
  void RedessinerApercu();
  // The question asked before a change is applied: true on Yes.
  bool Confirmer();

  TImage* const FApercu;

 private:
  void Dessiner(const char* erreur);
  void LibererCopie();

  TFichierBitmap*& FCopie;
};
