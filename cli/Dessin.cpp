#include "cli/Dessin.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <mutex>

#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/GdiQt.h"

namespace {

// The PNG is encoded in memory, then written through the file writer under
// its name's bytes as given.
int EcrirePng(const QImage& image, const std::string& chemin, SystemeFichiers& systeme, CiblesAdmises admises,
              std::ostream& erreurs) {
  QByteArray png;
  QBuffer tampon(&png);
  if (!tampon.open(QIODevice::WriteOnly) || !image.save(&tampon, "PNG")) {
    erreurs << "krova-lot : " << chemin << " : codage PNG impossible\n";
    return STATUT_ES;
  }
  try {
    EcrireFichierEntier(chemin, png.constData(), std::size_t(png.size()), systeme, admises);
  } catch (const EInOutError& erreur) {
    erreurs << "krova-lot : " << chemin << " : écriture impossible (" << erreur.Cause << ")\n";
    return STATUT_ES;
  }
  return STATUT_SUCCES;
}

}  // namespace

extern "C" int KrovaLotDessiner(TFichierBitmap& bitmap, const Operation& op, SystemeFichiers& systeme,
                                CiblesAdmises admises, std::ostream& erreurs) {
  const bool palette = op.type == TypeOperation::Palette;
  // Drawn as the editor's windows draw: a painter on the image, the engine
  // on a context over the painter. The image starts black, as the graphics
  // layer's bitmaps do; the palette gets the white background and brush of
  // its window, and the painter's black pen outlines the swatches.
  QImage image(op.largeur, op.hauteur, QImage::Format_RGB32);
  if (image.isNull()) {
    erreurs << "krova-lot : surface de dessin de " << op.largeur << " × " << op.hauteur
            << " pixels impossible à créer\n";
    return STATUT_ES;
  }
  image.fill(palette ? Qt::white : Qt::black);
  bool dessine;
  {
    // The graphics layer's table of live objects serves one thread at a time;
    // the image is the thread's own, encoded in parallel.
    static std::mutex verrouGraphique;
    const std::lock_guard<std::mutex> verrou(verrouGraphique);
    QPainter peintre(&image);
    if (palette) peintre.setBrush(Qt::white);
    ContexteQt dc(peintre);
    dessine = palette ? bitmap.AfficherPalette(dc.Handle(), op.largeur, op.hauteur)
                      : bitmap.Afficher(dc.Handle(), op.largeur, op.hauteur);
  }
  if (!dessine) {
    erreurs << "krova-lot : " << (palette ? "palette" : "image") << " non dessinée\n";
    return STATUT_REFUS;
  }
  return EcrirePng(image, op.fichier, systeme, admises, erreurs);
}
