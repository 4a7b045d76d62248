#include "ui/DialoguesFichiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <utility>

namespace {
DialoguesFichiers* DialoguesCourants = nullptr;

// Each filter shows its description and matches its own pattern; the
// description is shown alone, as the one filter entry of the dialog.
const QString FILTRE_BITMAP = QStringLiteral("Fichier Bitmap (*.Bmp) (*.bmp)");
const QString FILTRE_PALETTE = QStringLiteral("Palette KRova (*.krv) (*.krv)");

QString Choisir(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filtre,
                const QString& extension, const QString& dossierInitial, QString& dernier) {
  QFileDialog dialogue(parent);
  dialogue.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialogue.setAcceptMode(mode);
  dialogue.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
  dialogue.setNameFilter(filtre);
  dialogue.setDefaultSuffix(extension);
  if (!dernier.isEmpty()) {
    dialogue.setDirectory(QFileInfo(dernier).absolutePath());
    dialogue.selectFile(QFileInfo(dernier).fileName());
  } else if (!dossierInitial.isEmpty()) {
    dialogue.setDirectory(dossierInitial);
  }
  if (dialogue.exec() != QDialog::Accepted || dialogue.selectedFiles().isEmpty()) return {};
  dernier = dialogue.selectedFiles().constFirst();
  return dernier;
}
}  // namespace

DialoguesFichiers* Dialogues() { return DialoguesCourants; }

DialoguesFichiers* InstallerDialogues(DialoguesFichiers* dialogues) {
  return std::exchange(DialoguesCourants, dialogues);
}

DialoguesQt::DialoguesQt(QWidget* parent) : FParent(parent) {}

QString DialoguesQt::OuvrirBitmap() {
  return Choisir(FParent, QFileDialog::AcceptOpen, FILTRE_BITMAP, QString(), DossierEchantillons(),
                 FDernierBitmapOuvert);
}

QString DialoguesQt::OuvrirPalette() {
  return Choisir(FParent, QFileDialog::AcceptOpen, FILTRE_PALETTE, QString(), QString(),
                 FDernierePaletteOuverte);
}

QString DialoguesQt::SauvegarderBitmap() {
  return Choisir(FParent, QFileDialog::AcceptSave, FILTRE_BITMAP, QStringLiteral("bmp"), QString(),
                 FDernierBitmapSauve);
}

QString DialoguesQt::SauvegarderPalette() {
  return Choisir(FParent, QFileDialog::AcceptSave, FILTRE_PALETTE, QStringLiteral("krv"), QString(),
                 FDernierePaletteSauvee);
}

QString DossierEchantillons() {
  const QString installes =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KROVA_ECHANTILLONS_INSTALLES));
  if (QFileInfo(installes).isDir()) return QDir::cleanPath(installes);
  return QStringLiteral(KROVA_ECHANTILLONS_CONSTRUCTION);
}
