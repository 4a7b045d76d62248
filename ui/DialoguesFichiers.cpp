#include "ui/DialoguesFichiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <utility>

#include "ui/ColonnesFichiers.h"
#include "ui/ModeleFichiers.h"

namespace {
DialoguesFichiers* DialoguesCourants = nullptr;

// Each filter shows its description and matches its own pattern; the
// description is shown alone, as the one filter entry of the dialog.
const QString FILTRE_BITMAP = QStringLiteral("Fichier Bitmap (*.Bmp) (*.bmp)");
// Every picture the importer reads; it knows them by their signature, so any
// other name may be chosen through the second filter.
const QString FILTRE_IMPORT = QStringLiteral(
    "Images PNG, JPEG et Bitmap (*.png *.jpg *.jpeg *.jpe *.bmp *.dib *.rle);;Tous les fichiers (*)");
const QString FILTRE_PALETTE = QStringLiteral("Palette KRova (*.krv) (*.krv)");

// Wide enough for the name, size, type and date columns.
constexpr QSize TAILLE_DIALOGUE(800, 500);

// Starts on the file proposed, else in the folder given; the choice becomes
// the file last chosen.
// An empty title leaves Qt's own ("Ouvrir", "Enregistrer sous").
QString Choisir(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filtre, const QString& extension,
                const QString& propose, const QString& dossierInitial, QString& dernier, QSize& taille,
                const QString& titre = QString()) {
  // Made in its start folder: the one it would list first otherwise, the
  // working folder, may be large and delay the listing wanted.
  const QString depart = !propose.isEmpty() ? QFileInfo(propose).absolutePath() : dossierInitial;
  QFileDialog dialogue(parent, titre, depart);
  QSize voulue = taille.isValid() ? taille : TAILLE_DIALOGUE;
  // Never larger than the screen can show, frame included (as on a scaled screen).
  if (const QScreen* ecran = parent ? parent->screen() : QGuiApplication::primaryScreen())
    voulue = voulue.boundedTo(ecran->availableGeometry().size() - QSize(8, 27));
  dialogue.resize(voulue);
  // Where the desktop offers its own dialogs, Qt's widgets, the detail view
  // among them, are only made once this option is set.
  dialogue.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialogue.setProxyModel(new TModeleFichiers(&dialogue));
  RepartirColonnes(dialogue);
  dialogue.setAcceptMode(mode);
  dialogue.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
  dialogue.setNameFilter(filtre);
  dialogue.setDefaultSuffix(extension);
  if (!propose.isEmpty()) dialogue.selectFile(QFileInfo(propose).fileName());
  const int resultat = dialogue.exec();
  taille = dialogue.size();
  if (resultat != QDialog::Accepted || dialogue.selectedFiles().isEmpty()) return {};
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
  return Choisir(FParent, QFileDialog::AcceptOpen, FILTRE_BITMAP, QString(), FImage.isEmpty() ? FDernierBitmap : FImage,
                 DossierEchantillons(), FDernierBitmap, FTaille);
}

QString DialoguesQt::ImporterImage() {
  return Choisir(FParent, QFileDialog::AcceptOpen, FILTRE_IMPORT, QString(), FDernierImport, DossierImage(),
                 FDernierImport, FTaille, QStringLiteral("Importer"));
}

QString DialoguesQt::OuvrirPalette() {
  return Choisir(FParent, QFileDialog::AcceptOpen, FILTRE_PALETTE, QStringLiteral("krv"), FDernierePalette,
                 DossierImage(), FDernierePalette, FTaille);
}

QString DialoguesQt::SauvegarderBitmap() {
  return Choisir(FParent, QFileDialog::AcceptSave, FILTRE_BITMAP, QStringLiteral("bmp"),
                 FImage.isEmpty() ? FDernierBitmap : FImage, QString(), FDernierBitmap, FTaille);
}

QString DialoguesQt::SauvegarderPalette() {
  return Choisir(FParent, QFileDialog::AcceptSave, FILTRE_PALETTE, QStringLiteral("krv"), FDernierePalette,
                 DossierImage(), FDernierePalette, FTaille);
}

QString DialoguesQt::DossierImage() const { return FImage.isEmpty() ? QString() : QFileInfo(FImage).absolutePath(); }

QString DossierEchantillons() {
  return QDir::cleanPath(
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KROVA_ECHANTILLONS_INSTALLES)));
}
