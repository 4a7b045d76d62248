// Depth conversion to 24-bit (blue, green, red) or 32-bit (blue, green, red,
// fourth byte) rows without colour table, through a working buffer of the final size.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/CanalElargi.h"
#include "platform/Memoire.h"

namespace {

// A result pixel as the little-endian word blue | green << 8 | red << 16 | fourth << 24.
uint32_t Bgr(uint32_t bleu, uint32_t vert, uint32_t rouge) { return bleu | vert << 8 | rouge << 16; }

uint32_t Lire32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Writes result pixels into rows of `octetsParPixel` bytes.
template <int OctetsParPixel>
void Ecrire(uint8_t* d, uint32_t pixel) {
  std::memcpy(d, &pixel, OctetsParPixel);
}

// Source pixels read as colour-table entry numbers: entries past the table give black.
template <int Profondeur, int OctetsParPixel>
void LignePalette(const uint8_t* s, uint8_t* d, int32_t w, const uint32_t* couleurs) {
  for (int32_t x = 0; x < w; ++x, d += OctetsParPixel) {
    unsigned k;
    if constexpr (Profondeur == 1)
      k = (s[x / 8] >> (7 - x % 8)) & 1;
    else if constexpr (Profondeur == 4)
      k = x % 2 == 0 ? s[x / 2] >> 4 : s[x / 2] & 0x0F;
    else
      k = s[x];
    Ecrire<OctetsParPixel>(d, couleurs[k]);
  }
}

template <int OctetsParPixel>
void Ligne16(const uint8_t* s, uint8_t* d, int32_t w, const uint32_t* parMot) {
  for (int32_t x = 0; x < w; ++x, s += 2, d += OctetsParPixel) Ecrire<OctetsParPixel>(d, parMot[s[0] | s[1] << 8]);
}

// 24 to 32 bits: the three bytes, then the fourth.
void Ligne24Vers32(const uint8_t* s, uint8_t* d, int32_t w, uint32_t quatrieme) {
  // Four bytes are read at once except for the last pixel, which may end the buffer.
  int32_t x = 0;
  for (; x + 1 < w; ++x, s += 3, d += 4) Ecrire<4>(d, (Lire32(s) & 0x00FFFFFF) | quatrieme);
  if (x < w) Ecrire<4>(d, Bgr(s[0], s[1], s[2]) | quatrieme);
}

// 32 bits whose channels are bytes 0, 1, 2 to 24 or 32 bits.
template <int OctetsParPixel>
void LigneOctets32(const uint8_t* s, uint8_t* d, int32_t w, uint32_t quatrieme) {
  int32_t x = 0;
  // Four bytes are written at once except for the last 24-bit pixel, which may end the buffer.
  if constexpr (OctetsParPixel == 3)
    for (; x + 1 < w; ++x, s += 4, d += 3) Ecrire<4>(d, Lire32(s));
  for (; x < w; ++x, s += 4, d += OctetsParPixel) Ecrire<OctetsParPixel>(d, (Lire32(s) & 0x00FFFFFF) | quatrieme);
}

// 32 bits with other masks: each channel widened from its field.
template <int OctetsParPixel>
void LigneMasques32(const uint8_t* s, uint8_t* d, int32_t w, const CanalElargi* canaux, uint32_t quatrieme) {
  for (int32_t x = 0; x < w; ++x, s += 4, d += OctetsParPixel) {
    const uint32_t mot = Lire32(s);
    Ecrire<OctetsParPixel>(d, Bgr(canaux[2](mot), canaux[1](mot), canaux[0](mot)) | quatrieme);
  }
}

bool OctetsBgr32(const TFichierBitmap& b) {
  return !b.FMasques ||
         (b.FMasqueRouge == 0x00FF0000 && b.FMasqueVert == 0x0000FF00 && b.FMasqueBleu == 0x000000FF);
}

// The colour table as result pixels, 2^depth entries, black past the entries held.
std::vector<uint32_t> CouleursResultat(const TFichierBitmap& b, int profondeur, uint32_t quatrieme) {
  std::vector<uint32_t> couleurs(size_t(1) << profondeur, quatrieme);
  int32_t n = 0;
  if (b.FInfo != nullptr && b.FPalette != nullptr)
    n = std::clamp(b.FNbCouleurs, 0, std::min(std::max(b.FTailleInfo - 40, 0) / 4, int32_t(couleurs.size())));
  for (int32_t k = 0; k < n; ++k) {
    const RGBQUAD& q = b.FPalette[k];
    couleurs[size_t(k)] = Bgr(q.rgbBlue, q.rgbGreen, q.rgbRed) | quatrieme;
  }
  return couleurs;
}

// Every 16-bit word as a result pixel, through the masks or the 5-5-5 fields.
std::vector<uint32_t> Mots16Resultat(const TFichierBitmap& b, uint32_t quatrieme) {
  const CanalElargi rouge(b.FMasques ? b.FMasqueRouge : 0x7C00, 16);
  const CanalElargi vert(b.FMasques ? b.FMasqueVert : 0x03E0, 16);
  const CanalElargi bleu(b.FMasques ? b.FMasqueBleu : 0x001F, 16);
  std::vector<uint32_t> parMot(65536);
  for (uint32_t v = 0; v < 65536; ++v) parMot[v] = Bgr(bleu(v), vert(v), rouge(v)) | quatrieme;
  return parMot;
}

// Converts every row into `nouveau` (stride `pas`), as the result depth's pixels.
template <int OctetsParPixel>
void ConvertirLignes(const TFichierBitmap& b, uint8_t* nouveau, int64_t pas, uint8_t alpha) {
  const int32_t w = b.FEnteteInfo.biWidth;
  const int32_t h = b.FEnteteInfo.biHeight;
  const int profondeur = b.FEnteteInfo.biBitCount;
  const uint32_t quatrieme = uint32_t(alpha) << 24;
  std::vector<uint32_t> table;
  if (profondeur <= 8) table = CouleursResultat(b, profondeur, quatrieme);
  if (profondeur == 16) table = Mots16Resultat(b, quatrieme);
  const bool octets32 = OctetsBgr32(b);
  std::vector<CanalElargi> canaux;
  if (profondeur == 32 && !octets32) canaux = {{b.FMasqueRouge, 32}, {b.FMasqueVert, 32}, {b.FMasqueBleu, 32}};

  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* s = b.FPixels + int64_t(i) * b.FTailleLigne;
    uint8_t* d = nouveau + int64_t(i) * pas;
    switch (profondeur) {
      case 1: LignePalette<1, OctetsParPixel>(s, d, w, table.data()); break;
      case 4: LignePalette<4, OctetsParPixel>(s, d, w, table.data()); break;
      case 8: LignePalette<8, OctetsParPixel>(s, d, w, table.data()); break;
      case 16: Ligne16<OctetsParPixel>(s, d, w, table.data()); break;
      case 24:
        if constexpr (OctetsParPixel == 4) Ligne24Vers32(s, d, w, quatrieme);
        break;
      case 32:
        if (octets32)
          LigneOctets32<OctetsParPixel>(s, d, w, quatrieme);
        else
          LigneMasques32<OctetsParPixel>(s, d, w, canaux.data(), quatrieme);
        break;
    }
    // The bytes after the last 24-bit pixel are zero.
    std::memset(d + int64_t(w) * OctetsParPixel, 0, size_t(pas - int64_t(w) * OctetsParPixel));
  }
}

// Converts to `cible` (24 or 32) bits; the source depth has been checked.
template <int OctetsParPixel>
void Convertir(TFichierBitmap& b, uint8_t alpha) {
  constexpr int cible = 8 * OctetsParPixel;
  const int32_t w = b.FEnteteInfo.biWidth;
  const int32_t h = b.FEnteteInfo.biHeight;
  if (w < 0 || h < 0) return;
  // The source rows must lie in the buffer.
  const int64_t utiles = (int64_t(w) * b.FEnteteInfo.biBitCount + 7) / 8;
  if (utiles > b.FTailleLigne || int64_t(h) * b.FTailleLigne > b.FTailleImage) return;
  if (int64_t(h) * b.FTailleLigne > 0 && b.FPixels == nullptr) return;
  const int64_t pas = TailleLigne(cible, w);
  const int64_t taille = int64_t(h) * pas;
  // A result the 32-bit sizes cannot describe is a buffer the object cannot have.
  if (taille > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();

  // Owned until handed over: a table that fails for memory frees the new rows
  // and leaves the image as it was.
  Bloc<uint8_t> nouveau = AllouerBlocDe<uint8_t>(size_t(taille));
  if (w > 0) ConvertirLignes<OctetsParPixel>(b, nouveau.get(), pas, alpha);
  // The old rows go only once the new ones are complete.
  LibererBloc(b.FPixels);
  b.FPixels = nouveau.release();

  b.FTailleLigne = int32_t(pas);
  b.FTailleImage = int32_t(taille);
  b.FNbBpp = uint8_t(cible);
  b.FNbCouleurs = 0;
  b.FTaillePalette = 0;
  b.FMasques = false;
  b.FEnteteFichier.bfOffBits = 54;
  b.FEnteteFichier.bfSize = uint32_t(54 + taille);
  BITMAPINFOHEADER& e = b.FEnteteInfo;
  e.biSize = 40;
  e.biBitCount = uint16_t(cible);
  e.biCompression = BI_RGB;
  e.biSizeImage = uint32_t(taille);
  e.biClrUsed = 0;
  e.biClrImportant = 0;
  // The header block keeps its size and its old colour area; only its header copy follows.
  if (b.FInfo != nullptr && b.FTailleInfo >= int32_t(sizeof(BITMAPINFOHEADER)))
    std::memcpy(&b.FInfo->bmiHeader, &e, sizeof(BITMAPINFOHEADER));
}

}  // namespace

void TFichierBitmap::ConvertirEn24Bits() {
  if (!ContientImage()) return;
  switch (FEnteteInfo.biBitCount) {
    case 1: case 4: case 8: case 16: case 32: Convertir<3>(*this, 0); break;
    default: break;
  }
}

void TFichierBitmap::ConvertirEn32Bits(uint8_t Alpha) {
  if (!ContientImage()) return;
  switch (FEnteteInfo.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: Convertir<4>(*this, Alpha); break;
    default: break;
  }
}
