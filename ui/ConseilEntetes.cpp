#include "ui/ConseilEntetes.h"

#include <QFile>
#include <QString>
#include <utility>

#include "engine/FichierBitmap.h"

namespace {
// Compared with the whole message text, so it must match the reader's wording exactly.
constexpr const char* REFUS_VERSION = "Mauvaise version des entêtes.";

// The path as a shell reads it back: in single quotes when it needs them; a
// name that is not UTF-8 in $'...' with its other bytes as \xHH, so that the
// command names the file's real bytes.
QString PourLeShell(const std::string& octets) {
  const QString chemin = QFile::decodeName(QByteArray::fromStdString(octets));
  if (QFile::encodeName(chemin).toStdString() != octets) {
    QString cite = QStringLiteral("$'");
    for (const char c : octets) {
      const auto b = static_cast<unsigned char>(c);
      if (b == '\'' || b == '\\')
        cite += QLatin1String("\\") + QLatin1Char(c);
      else if (b >= 0x20 && b < 0x7F)
        cite += QLatin1Char(c);
      else
        cite += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return cite + QLatin1Char('\'');
  }
  for (const QChar c : chemin)
    if (!(c.isLetterOrNumber() || QStringLiteral("/._-+,:@%").contains(c))) {
      QString cite = chemin;
      return QLatin1Char('\'') + cite.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    }
  return chemin;
}
}  // namespace

TConseilEntetes::TConseilEntetes(const TFichierBitmap& bitmap, const std::string& chemin) {
  PresentateurMessages precedent = InstallerPresentateur({});
  InstallerPresentateur(precedent);
  if (!precedent) return;  // messages on standard error: nothing to add
  FPrecedent = std::move(precedent);
  FInstalle = true;
  InstallerPresentateur([this, &bitmap, chemin](const Message& message) {
    if (message.texte != REFUS_VERSION || !message.fichier.empty()) return FPrecedent(message);
    Message conseil = message;
    conseil.fichier = chemin;
    const uint32_t taille = bitmap.FEnteteInfo.biSize;
    QString cause = QStringLiteral("entête d'informations de %1 octets ; l'éditeur n'ouvre que celui de 40 octets")
                        .arg(taille);
    // The import command and the batch one only where the importer reads that header.
    if (TailleEnteteImportable(taille))
      cause += QStringLiteral(", que « krova-lot importer %1 -o CLASSIQUE.bmp » écrit ; "
                              "« Fichier > Importer... » ouvre ce fichier")
                   .arg(PourLeShell(chemin));
    conseil.cause = cause.toStdString();
    return FPrecedent(conseil);
  });
}

TConseilEntetes::~TConseilEntetes() {
  if (FInstalle) InstallerPresentateur(std::move(FPrecedent));
}
