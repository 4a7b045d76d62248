#include "ui/ConseilEntetes.h"

#include <QFile>
#include <QString>
#include <utility>

#include "engine/FichierBitmap.h"

namespace {
constexpr const char* REFUS_VERSION = "Mauvaise version des entêtes.";

// The path as a shell reads it back: in single quotes when it needs them.
QString PourLeShell(const QString& chemin) {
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
                   .arg(PourLeShell(QFile::decodeName(QByteArray::fromStdString(chemin))));
    conseil.cause = cause.toStdString();
    return FPrecedent(conseil);
  });
}

TConseilEntetes::~TConseilEntetes() {
  if (FInstalle) InstallerPresentateur(std::move(FPrecedent));
}
