#include "ui/DialoguesFichiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <QGuiApplication>
#include <QScreen>
#include <utility>

#include "ui/ModeleFichiers.h"

namespace {
DialoguesFichiers* DialoguesCourants = nullptr;

// Each filter shows its description and matches its own pattern; the
// description is shown alone, as the one filter entry of the dialog.
const QString FILTRE_BITMAP = QStringLiteral("Fichier Bitmap (*.Bmp) (*.bmp)");
const QString FILTRE_PALETTE = QStringLiteral("Palette KRova (*.krv) (*.krv)");

// Wide enough for the name, size, type and date columns.
constexpr QSize TAILLE_DIALOGUE(800, 500);

// The detail view's size, type and date columns as wide as their longest
// texts, the name taking the rest, so that none of them is cut.
void ElargirColonnes(QFileDialog& dialogue) {
  auto* vue = dialogue.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (vue == nullptr) return;
  QHeaderView* entete = vue->header();
  const QFontMetrics mesure(vue->font());
  const int marge = 2 * vue->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, vue) + 16;
  auto largeur = [&](const QStringList& textes) {
    int plus = 0;
    for (const QString& texte : textes) plus = std::max(plus, mesure.horizontalAdvance(texte));
    return plus + marge;
  };
  // The texts the listing shows.
  const QMimeDatabase types;
  QStringList commentaires{TModeleFichiers::TexteDossier()};
  for (const char* type : {"image/bmp", "text/plain", "application/octet-stream"})
    commentaires << types.mimeTypeForName(QLatin1String(type)).comment();
  const QDateTime date(QDate(2026, 12, 31), QTime(23, 59));
  entete->setStretchLastSection(false);
  entete->setSectionResizeMode(0, QHeaderView::Stretch);
  entete->resizeSection(1, largeur({TModeleFichiers::TexteTaille(1023 * 1024 * 1023),
                                    entete->model()->headerData(1, Qt::Horizontal).toString()}));
  entete->resizeSection(2, largeur(commentaires));
  entete->resizeSection(3, largeur({TModeleFichiers::TexteDate(date),
                                    entete->model()->headerData(3, Qt::Horizontal).toString()}));
}

// Starts on the file proposed, else in the folder given; the choice becomes
// the file last chosen.
QString Choisir(QWidget* parent, QFileDialog::AcceptMode mode, const QString& filtre, const QString& extension,
                const QString& propose, const QString& dossierInitial, QString& dernier, QSize& taille) {
  QFileDialog dialogue(parent);
  QSize voulue = taille.isValid() ? taille : TAILLE_DIALOGUE;
  // Never larger than the screen can show, frame included (as on a scaled screen).
  if (const QScreen* ecran = parent ? parent->screen() : QGuiApplication::primaryScreen())
    voulue = voulue.boundedTo(ecran->availableGeometry().size() - QSize(8, 27));
  dialogue.resize(voulue);
  // Where the desktop offers its own dialogs, Qt's widgets, the detail view
  // among them, are only made once this option is set.
  dialogue.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialogue.setProxyModel(new TModeleFichiers(&dialogue));
  ElargirColonnes(dialogue);
  dialogue.setAcceptMode(mode);
  dialogue.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
  dialogue.setNameFilter(filtre);
  dialogue.setDefaultSuffix(extension);
  if (!propose.isEmpty()) {
    dialogue.setDirectory(QFileInfo(propose).absolutePath());
    dialogue.selectFile(QFileInfo(propose).fileName());
  } else if (!dossierInitial.isEmpty()) {
    dialogue.setDirectory(dossierInitial);
  }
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
  const QString installes =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KROVA_ECHANTILLONS_INSTALLES));
  if (QFileInfo(installes).isDir()) return QDir::cleanPath(installes);
  return QStringLiteral(KROVA_ECHANTILLONS_CONSTRUCTION);
}
