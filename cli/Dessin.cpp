#include "cli/Dessin.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <mutex>
#include <new>

#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/Gdi.h"
#include "platform/GdiQt.h"

namespace {

// A memory surface of the graphics layer with its own bitmap selected into
// it, released in the reverse order of creation. `pixels` (32-bit rows,
// bottom row first) are set into the bitmap before it is selected.
class Surface {
 public:
  Surface(int32_t largeur, int32_t hauteur, const uint32_t* pixels = nullptr) {
    FDc = CreateCompatibleDC(nullptr);
    if (FDc == nullptr) return;
    FBitmap = CreateCompatibleBitmap(FDc, largeur, hauteur);
    if (FBitmap == nullptr) return;
    if (pixels != nullptr) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = largeur;
      info.bmiHeader.biHeight = hauteur;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      if (SetDIBits(FDc, FBitmap, 0, UINT(hauteur), pixels, &info, DIB_RGB_COLORS) <= 0) return;
    }
    FAncien = SelectObject(FDc, FBitmap);
    FValide = FAncien != nullptr;
  }
  ~Surface() {
    if (FValide) SelectObject(FDc, FAncien);
    if (FDc != nullptr) DeleteDC(FDc);
    if (FBitmap != nullptr) DeleteObject(FBitmap);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool Valide() const { return FValide; }
  HDC Dc() const { return FDc; }

 private:
  HDC FDc = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FAncien = nullptr;
  bool FValide = false;
};

// A new bitmap starts black and the layer has no fill call: a single white
// pixel stretched over the surface paints the background the palette window
// paints before drawing the swatches.
bool PeindreEnBlanc(const Surface& surface, int32_t largeur, int32_t hauteur) {
  const uint32_t blanc = 0x00FFFFFF;
  Surface source(1, 1, &blanc);
  return source.Valide() &&
         StretchBlt(surface.Dc(), 0, 0, largeur, hauteur, source.Dc(), 0, 0, 1, 1, SRCCOPY) != 0;
}

// The PNG is encoded in memory, then written through the file writer under
// its name's bytes as given.
int EcrirePng(const QImage& image, const std::string& chemin, SystemeFichiers& systeme, std::ostream& erreurs) {
  QByteArray png;
  QBuffer tampon(&png);
  if (!tampon.open(QIODevice::WriteOnly) || !image.save(&tampon, "PNG")) {
    erreurs << "krova-lot : " << chemin << " : codage PNG impossible\n";
    return STATUT_ES;
  }
  try {
    EcrireFichierEntier(chemin, png.constData(), std::size_t(png.size()), systeme);
  } catch (const EInOutError& erreur) {
    erreurs << "krova-lot : " << chemin << " : écriture impossible (" << erreur.Cause << ")\n";
    return STATUT_ES;
  }
  return STATUT_SUCCES;
}

}  // namespace

extern "C" int KrovaLotDessiner(TFichierBitmap& bitmap, const Operation& op, SystemeFichiers& systeme,
                                std::ostream& erreurs) {
  const bool palette = op.type == TypeOperation::Palette;
  QImage image;
  {
    // The graphics layer's table of live objects serves one thread at a time;
    // the copy taken out is the thread's own, encoded in parallel.
    static std::mutex verrouGraphique;
    const std::lock_guard<std::mutex> verrou(verrouGraphique);
    Surface surface(op.a, op.b);
    if (!surface.Valide() || (palette && !PeindreEnBlanc(surface, op.a, op.b))) {
      erreurs << "krova-lot : surface de dessin de " << op.a << " × " << op.b << " pixels impossible à créer\n";
      return STATUT_ES;
    }
    const bool dessine = palette ? bitmap.AfficherPalette(surface.Dc(), op.a, op.b)
                                 : bitmap.Afficher(surface.Dc(), op.a, op.b);
    if (!dessine) {
      erreurs << "krova-lot : " << (palette ? "palette" : "image") << " non dessinée\n";
      return STATUT_REFUS;
    }
    image = ImageDuContexte(surface.Dc());
  }
  // The surface is live and holds its bitmap: a null copy is a failed allocation.
  if (image.isNull()) throw std::bad_alloc();
  return EcrirePng(image, op.fichier, systeme, erreurs);
}
