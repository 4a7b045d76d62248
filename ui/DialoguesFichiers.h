#pragma once
// The main window's file dialogs behind one interface, so that tests can
// answer them from a script. Each method returns the chosen path, or an empty
// string when the user cancels.
#include <QSize>
#include <QString>

class QWidget;

class DialoguesFichiers {
 public:
  virtual ~DialoguesFichiers() = default;
  virtual QString OuvrirBitmap() = 0;        // OpenDialog
  virtual QString ImporterImage() = 0;       // any picture the importer reads
  virtual QString OuvrirPalette() = 0;       // OpenDiaPal
  virtual QString SauvegarderBitmap() = 0;   // SaveBitmapDiag
  virtual QString SauvegarderPalette() = 0;  // SaveDiaPal

  // The image shown, by its path: the dialogs start from it.
  void SuivreImage(const QString& chemin) { FImage = chemin; }

 protected:
  QString FImage;
};

// The dialogs in use; null until some are installed.
DialoguesFichiers* Dialogues();
// Installs the dialogs to use and returns the ones they replace.
DialoguesFichiers* InstallerDialogues(DialoguesFichiers* dialogues);

// Qt file dialogs. The open dialogs accept only an existing file; the save
// dialogs accept a new name and ask before replacing a file; all but the
// image open and import dialogs complete a name typed without extension
// (those two take the name as typed). The bitmap dialogs start on the image shown (else the file last
// chosen in them, else the open dialog in the samples' folder); the import
// dialog on the picture last imported, else in the image's folder; the
// palette dialogs on the palette last loaded or saved, else in the image's
// folder.
class DialoguesQt : public DialoguesFichiers {
 public:
  explicit DialoguesQt(QWidget* parent = nullptr);

  QString OuvrirBitmap() override;
  QString ImporterImage() override;
  QString OuvrirPalette() override;
  QString SauvegarderBitmap() override;
  QString SauvegarderPalette() override;

 private:
  QString DossierImage() const;

  QWidget* FParent;
  // Shared by the four dialogs, as the user last left it, for the session.
  QSize FTaille;
  QString FDernierBitmap;
  QString FDernierImport;
  QString FDernierePalette;
};

// The open dialog's initial folder: the samples found from the program's
// folder (../share/krova/echantillons once installed, and in the build tree).
QString DossierEchantillons();
