// Quarter turns: the rows of the turned image are the columns of the old one,
// written into one result buffer in square tiles, so that the rows read and
// the rows written both stay in the cache; the half turn works in place.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/FichierBitmap.h"
#include "platform/Memoire.h"

namespace {

constexpr int64_t TUILE = 32;  // pixels on a tile's side
// Whole-byte pixels: 128 result rows (consecutive source columns, which share
// cache lines) by 32 result pixels (source rows); measured faster than square
// tiles, and 8 or 64 source rows at once fall into the same cache sets.
constexpr int64_t TUILE_R = 128, TUILE_X = 32;

// Where pixel x' of row r' of the turned image comes from (rows bottom first).
struct Source {
  bool droite;
  int64_t largeur, hauteur;  // of the old image
  int64_t Ligne(int64_t x) const { return droite ? x : hauteur - 1 - x; }
  int64_t Colonne(int64_t r) const { return droite ? largeur - 1 - r : r; }
};

// Visits every pixel of the turned image (new width `l`, height `h`) tile by tile.
template <class Copier>
void ParTuiles(int64_t l, int64_t h, Copier copier) {
  for (int64_t r0 = 0; r0 < h; r0 += TUILE)
    for (int64_t x0 = 0; x0 < l; x0 += TUILE) {
      const int64_t r1 = std::min(r0 + TUILE, h), x1 = std::min(x0 + TUILE, l);
      for (int64_t r = r0; r < r1; ++r)
        for (int64_t x = x0; x < x1; ++x) copier(r, x);
    }
}

// Whole pixels of P bytes. Along a row of the result the source goes down
// (or up) a column: one pointer step per pixel, a tile of rows at a time.
template <int P>
void TournerOctets(const TFichierBitmap& b, const Source& s, uint8_t* d, int64_t pas) {
  const int64_t pasSource = b.FTailleLigne;
  const int64_t l = s.hauteur, h = s.largeur;  // of the result
  // Turning right, pixel x' of row r' is pixel W-1-r' of source row x';
  // turning left, pixel r' of source row H-1-x'.
  const int64_t pasColonne = s.droite ? pasSource : -pasSource;
  for (int64_t r0 = 0; r0 < h; r0 += TUILE_R)
    for (int64_t x0 = 0; x0 < l; x0 += TUILE_X) {
      const int64_t r1 = std::min(r0 + TUILE_R, h), x1 = std::min(x0 + TUILE_X, l);
      // The next tile's source rows, asked for ahead: the hardware follows
      // too few streams to find them itself.
      if (x1 < l) {
        const int64_t debut = std::min(s.Colonne(r0), s.Colonne(r1 - 1)) * P;
        const int64_t fin = (std::max(s.Colonne(r0), s.Colonne(r1 - 1)) + 1) * P;
        for (int64_t x = x1; x < std::min(x1 + TUILE_X, l); ++x)
          for (int64_t o = debut; o < fin; o += 64) __builtin_prefetch(b.FPixels + s.Ligne(x) * pasSource + o);
      }
      for (int64_t r = r0; r < r1; ++r) {
        uint8_t* q = d + r * pas + x0 * P;
        const uint8_t* p = b.FPixels + s.Ligne(x0) * pasSource + s.Colonne(r) * P;
        int64_t x = x0;
        if constexpr (P == 3) {
          // Four bytes moved for three: the extra byte read lies in the same
          // source row unless the column is the last one, and the extra byte
          // written is the next pixel's, written after it (the row's last
          // pixel goes three bytes at a time).
          if (s.Colonne(r) < s.largeur - 1)
            for (const int64_t fin = std::min(x1, l - 1); x < fin; ++x, q += 3, p += pasColonne) {
              uint32_t v;
              std::memcpy(&v, p, 4);
              std::memcpy(q, &v, 4);
            }
        }
        for (; x < x1; ++x, q += P, p += pasColonne) std::memcpy(q, p, P);
      }
    }
}

// Pixels of 1 or 4 bits, first pixel in the high bits; the result starts zero.
template <int B>
void TournerBits(const TFichierBitmap& b, const Source& s, uint8_t* d, int64_t pas) {
  constexpr int parOctet = 8 / B;
  constexpr unsigned masque = (1u << B) - 1;
  const uint8_t* p = b.FPixels;
  const int64_t pasSource = b.FTailleLigne;
  ParTuiles(s.hauteur, s.largeur, [&](int64_t r, int64_t x) {
    const int64_t c = s.Colonne(r);
    const unsigned v = (p[s.Ligne(x) * pasSource + c / parOctet] >> ((parOctet - 1 - c % parOctet) * B)) & masque;
    d[r * pas + x / parOctet] |= uint8_t(v << ((parOctet - 1 - x % parOctet) * B));
  });
}

bool ProfondeurTournee(uint16_t profondeur) {
  switch (profondeur) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// The bytes after each row's last pixel, down to the bits of its last byte, made zero.
void EffacerFinsDeLignes(TFichierBitmap& b) {
  const int64_t bits = int64_t(b.FEnteteInfo.biWidth) * b.FEnteteInfo.biBitCount;
  const int64_t pleins = bits / 8;
  const int reste = int(bits % 8);
  for (int64_t i = 0; i < b.FEnteteInfo.biHeight; ++i) {
    uint8_t* row = b.FPixels + i * b.FTailleLigne;
    int64_t debut = pleins;
    if (reste != 0) row[debut++] &= uint8_t(0xFF << (8 - reste));
    std::memset(row + debut, 0, size_t(b.FTailleLigne - debut));
  }
}

// The headers follow the new sides: width, height, row size, image size (the
// stored one only where the file gave one) and file size.
void Redimensionner(TFichierBitmap& b, int32_t largeur, int32_t hauteur, int64_t pas) {
  const int64_t ancienne = b.FTailleImage;
  const int64_t taille = int64_t(hauteur) * pas;
  b.FLargeur = largeur;
  b.FHauteur = hauteur;
  b.FTailleLigne = int32_t(pas);
  b.FTailleImage = int32_t(taille);
  BITMAPINFOHEADER& e = b.FEnteteInfo;
  e.biWidth = largeur;
  e.biHeight = hauteur;
  if (e.biSizeImage != 0) e.biSizeImage = uint32_t(taille);
  const int64_t fichier = int64_t(b.FEnteteFichier.bfSize) - ancienne + taille;
  b.FEnteteFichier.bfSize = uint32_t(std::clamp<int64_t>(fichier, 0, std::numeric_limits<uint32_t>::max()));
  if (b.FInfo != nullptr && b.FTailleInfo >= int32_t(sizeof(BITMAPINFOHEADER))) {
    b.FInfo->bmiHeader.biWidth = e.biWidth;
    b.FInfo->bmiHeader.biHeight = e.biHeight;
    b.FInfo->bmiHeader.biSizeImage = e.biSizeImage;
  }
}

void Tourner(TFichierBitmap& b, bool droite) {
  if (!b.ContientImage()) return;
  const uint16_t profondeur = b.FEnteteInfo.biBitCount;
  const int32_t w = b.FEnteteInfo.biWidth, h = b.FEnteteInfo.biHeight;
  if (!ProfondeurTournee(profondeur) || w <= 0 || h <= 0) return;
  if (!b.LignesDansTampon((int64_t(w) * profondeur + 7) / 8)) return;
  const int64_t pas = TailleLigne(profondeur, h);
  const int64_t taille = int64_t(w) * pas;
  // A result the 32-bit sizes cannot describe is a buffer the object cannot have.
  if (pas > std::numeric_limits<int32_t>::max() / 8 || taille > std::numeric_limits<int32_t>::max())
    throw std::bad_alloc();
  Bloc<uint8_t> nouveau = AllouerBlocDe<uint8_t>(size_t(taille));
  uint8_t* d = nouveau.get();
  const Source s{droite, w, h};
  if (profondeur < 8) std::memset(d, 0, size_t(taille));
  switch (profondeur) {
    case 1: TournerBits<1>(b, s, d, pas); break;
    case 4: TournerBits<4>(b, s, d, pas); break;
    case 8: TournerOctets<1>(b, s, d, pas); break;
    case 16: TournerOctets<2>(b, s, d, pas); break;
    case 24: TournerOctets<3>(b, s, d, pas); break;
    case 32: TournerOctets<4>(b, s, d, pas); break;
  }
  if (profondeur >= 8) {
    const int64_t utiles = int64_t(h) * (profondeur / 8);
    for (int64_t r = 0; r < w; ++r) std::memset(d + r * pas + utiles, 0, size_t(pas - utiles));
  }
  LibererBloc(b.FPixels);
  b.FPixels = nouveau.release();
  Redimensionner(b, h, w, pas);
}

}  // namespace

void TFichierBitmap::PivoterDroite() { Tourner(*this, true); }

void TFichierBitmap::PivoterGauche() { Tourner(*this, false); }

void TFichierBitmap::Pivoter180() {
  if (!ContientImage() || !ProfondeurTournee(FEnteteInfo.biBitCount) || FEnteteInfo.biWidth <= 0 ||
      FEnteteInfo.biHeight <= 0 || !LignesDansTampon((int64_t(FEnteteInfo.biWidth) * FEnteteInfo.biBitCount + 7) / 8))
    return;
  // Both mirrors, in place; the padding is then made zero as a quarter turn leaves it.
  RenverserVertical();
  RenverserHorizontal();
  EffacerFinsDeLignes(*this);
}
