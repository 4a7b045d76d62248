#pragma once
// The main window's four file dialogs behind one interface, so that tests can
// answer them from a script. Each method returns the chosen path, or an empty
// string when the user cancels.
#include <QSize>
#include <QString>

class QWidget;

class DialoguesFichiers {
 public:
  virtual ~DialoguesFichiers() = default;
  virtual QString OuvrirBitmap() = 0;        // OpenDialog
  virtual QString OuvrirPalette() = 0;       // OpenDiaPal
  virtual QString SauvegarderBitmap() = 0;   // SaveBitmapDiag
  virtual QString SauvegarderPalette() = 0;  // SaveDiaPal
};

// The dialogs in use; null until some are installed.
DialoguesFichiers* Dialogues();
// Installs the dialogs to use and returns the ones they replace.
DialoguesFichiers* InstallerDialogues(DialoguesFichiers* dialogues);

// Qt file dialogs. The open dialogs accept only an existing file; the save
// dialogs accept a new name, complete a name typed without extension and ask
// before replacing a file. Each offers again the name last chosen in it.
class DialoguesQt : public DialoguesFichiers {
 public:
  explicit DialoguesQt(QWidget* parent = nullptr);

  QString OuvrirBitmap() override;
  QString OuvrirPalette() override;
  QString SauvegarderBitmap() override;
  QString SauvegarderPalette() override;

 private:
  QWidget* FParent;
  // Shared by the four dialogs, as the user last left it, for the session.
  QSize FTaille;
  QString FDernierBitmapOuvert;
  QString FDernierePaletteOuverte;
  QString FDernierBitmapSauve;
  QString FDernierePaletteSauvee;
};

// The open dialog's initial folder: the samples found from the program's
// folder (../share/krova/echantillons once installed, and in the build tree).
QString DossierEchantillons();
