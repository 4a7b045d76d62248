// The main window's "&Importer..." command: a PNG, a JPEG or a bitmap of any
// form the importer reads becomes the image shown, without a file name.
#include <QFile>
#include <QFileInfo>

#include "engine/FichierBitmap.h"
#include "platform/MessageBox.h"
#include "ui/DialoguesFichiers.h"
#include "ui/FrmPrincipal.h"

namespace {
QString Texte(const std::string& chemin) { return QFile::decodeName(QByteArray::fromStdString(chemin)); }

// A fingerprint no image has: an imported image counts as never saved.
constexpr EmpreinteImage JAMAIS_ENREGISTREE{-1, -1, 0};
}  // namespace

void TFrmPrincipal::ImporterClick() {
  const QString nom = Dialogues()->ImporterImage();
  if (!nom.isEmpty()) Importer(QFile::encodeName(nom).toStdString());
}

void TFrmPrincipal::Importer(const std::string& chemin) {
  if (!ModificationsReglees()) return;
  ViderHistorique();
  FBitmapCharge = false;
  FChemin.clear();
  FSource = chemin;
  BilanImportation bilan;
  try {
    bilan = FBitmap->ImporterFichier(chemin);
  } catch (...) {
    // As after a failed open: the old image is no longer reachable.
    Repeindre();
    throw;
  }
  FBitmapCharge = FBitmap->FCharge;
  FEnregistree = JAMAIS_ENREGISTREE;
  Repeindre();
  if (!FBitmapCharge) {
    setWindowTitle(QStringLiteral("Bitmap"));
    return;
  }
  setWindowTitle(QStringLiteral("%1 (importé)").arg(Texte(chemin)));
  // The save dialog proposes the picture's name as a bitmap, beside it (its
  // folder only for a name that is not UTF-8, which cannot be proposed as text).
  const QFileInfo source(Texte(chemin));
  if (Dialogues() != nullptr) {
    const bool texteFidele = QFile::encodeName(source.filePath()).toStdString() == chemin;
    Dialogues()->SuivreImage(source.path() + QLatin1Char('/') +
                             (texteFidele ? source.completeBaseName() + QStringLiteral(".bmp") : QString()));
  }
  // A damaged picture is still shown: the notice says what was made up.
  if (bilan.endommage)
    MessageBox(QStringLiteral("« %1 » est endommagé : les pixels que ses données ne donnent pas sont à l'index 0.")
                   .arg(source.fileName())
                   .toStdString(),
               TITRE_KROVA, IconeMessage::Aucune);
}
