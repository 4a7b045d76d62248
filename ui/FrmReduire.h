#pragma once
// The depth reduction dialog of "&Couleurs" / "&Conversion": for 8, 4 or 1
// bits the palette (optimal with its number of colours, grey levels, the 16
// standard colours, black and white, or one loaded from a .krv file), for 16
// bits the 5-6-5 or 5-5-5 words, and the error diffusion; the preview shows
// the result of the choices on a private copy as they change. It hands back
// the choices; the main window applies them in one engine call.
#include <vector>

#include "engine/Reduction.h"
#include "ui/FrmApercu.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;

class TFrmReduire : public TFrmApercu {
  Q_OBJECT
 public:
  explicit TFrmReduire(QWidget* parent = nullptr);

  // Shows the dialog modally for a result of `profondeur` bits per pixel
  // (16, 8, 4 or 1), every choice at its default.
  int Executer(int profondeur);

  int Profondeur() const { return FProfondeur; }
  // The choices for 8, 4 or 1 bits.
  OptionsReduction Options() const;
  // The choices for 16 bits.
  bool Masques565() const;
  bool Tramage() const;

  TImage* const ImgReduitPreview = FApercu;
  QGroupBox* GrBxPalette;
  QRadioButton* rbOptimale;
  QSpinBox* spNbCouleurs;
  QRadioButton* rbGris;
  QRadioButton* rbStandard;
  QRadioButton* rbNoirEtBlanc;
  QRadioButton* rbFichier;
  QLabel* lbFichier;
  QRadioButton* rb565;
  QRadioButton* rb555;
  QCheckBox* cbDiffusion;

 public slots:
  void FormActivate() override;
  // The preview made again from the edited image with the current choices.
  void Actualiser();
  void rbFichierClick();

 private:
  void Disposer();

  QButtonGroup* FChoix;
  int FProfondeur = 8;
  QRadioButton* FPrecedent = nullptr;  // the choice before the file dialog
  std::vector<RGBQUAD> FCouleurs;      // the palette loaded from a file
};
