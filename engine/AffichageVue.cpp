// Drawing of the visible part of an image: the device pixels the area shows
// are sampled from the rows, decoded into a band of 32-bit rows and copied
// onto the device one band at a time, never the whole image at once.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/FichierBitmap.h"
#include "engine/SurfaceDessin.h"
#include "platform/Gdi.h"
#include "platform/Memoire.h"
#include "platform/MessageBox.h"

namespace {
// Pixels decoded per band: a few megabytes, whatever the area.
constexpr int64_t PIXELS_BANDE = int64_t(1) << 20;

// The image pixel under the centre of drawn pixel d of n, for an image side of `cote` pixels.
int64_t Echantillon(int64_t d, int64_t n, int64_t cote) { return (2 * d + 1) * cote / (2 * n); }
}  // namespace

bool TFichierBitmap::AfficherVue(HDC dc, const PlacementImage& p, FabriqueGdi& fabrique) {
  if (!ContientImage()) return false;
  if (GetObjectType(dc) == 0) {
    MessageBox("Mauvais contexte graphique en paramètre.", TITRE_KROVA, IconeMessage::Erreur);
    return false;
  }
  const int32_t w = FEnteteInfo.biWidth, h = FEnteteInfo.biHeight;
  const FormatPixels format = Format();
  if (w <= 0 || h <= 0 || format.genre == GenrePixels::Aucun || !LignesDansTampon((int64_t(w) * FNbBpp + 7) / 8)) {
    MessageBox("Erreur à l'affichage du Bitmap.", TITRE_DESSIN, IconeMessage::Erreur);
    return false;
  }
  if (p.largeurImage <= 0 || p.hauteurImage <= 0) return true;
  // The device pixels both the image and the area cover.
  const int64_t gauche = std::max<int64_t>(p.x, 0), haut = std::max<int64_t>(p.y, 0);
  const int64_t droite = std::min<int64_t>(p.x + p.largeurImage, p.largeur);
  const int64_t bas = std::min<int64_t>(p.y + p.hauteurImage, p.hauteur);
  if (droite <= gauche || bas <= haut) return true;
  const int64_t largeur = droite - gauche;
  const int64_t bande = std::clamp<int64_t>(PIXELS_BANDE / largeur, 1, bas - haut);

  const SurfaceDessin surface(fabrique, dc, int(largeur), int(bande));
  if (!surface.Prete()) return false;
  HDC memoire = surface.Memoire();
  bool dessine = true;
  std::vector<int32_t> colonnes(static_cast<size_t>(largeur));
  for (int64_t i = 0; i < largeur; ++i) colonnes[size_t(i)] = int32_t(Echantillon(gauche + i - p.x, p.largeurImage, w));
  const Bloc<uint32_t> pixels = AllouerBlocDe<uint32_t>(size_t(largeur * bande) * 4);
  const DecodeurPixels decodeur(format, 0xFF000000u);
  // The band as a top-down 32-bit DIB.
  BITMAPINFO dib{};
  dib.bmiHeader = {40, int32_t(largeur), -int32_t(bande), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  SelectObject(memoire, surface.Bitmap());
  for (int64_t y0 = haut; y0 < bas && dessine; y0 += bande) {
    const int64_t lignes = std::min(bande, bas - y0);
    int64_t precedente = -1;
    for (int64_t j = 0; j < lignes; ++j) {
      uint32_t* sortie = pixels.get() + j * largeur;
      const int64_t sy = Echantillon(y0 + j - p.y, p.hauteurImage, h);
      if (sy == precedente) {
        std::memcpy(sortie, sortie - largeur, size_t(largeur) * 4);
        continue;
      }
      // Rows are held bottom row first.
      decodeur.Colonnes(FPixels + (h - 1 - sy) * int64_t(FTailleLigne), colonnes.data(), largeur, sortie);
      precedente = sy;
    }
    dessine = SetDIBits(memoire, surface.Bitmap(), 0, UINT(bande), pixels.get(), &dib, DIB_RGB_COLORS) > 0 &&
              StretchBlt(dc, int(gauche), int(y0), int(largeur), int(lignes), memoire, 0, 0, int(largeur),
                         int(lignes), SRCCOPY) != 0;
  }
  if (!dessine) MessageBox("Erreur à l'affichage du Bitmap.", TITRE_DESSIN, IconeMessage::Erreur);
  return dessine;
}
