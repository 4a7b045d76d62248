// Depth conversion to 24-bit (blue, green, red) or 32-bit (blue, green, red,
// fourth byte) rows without colour table, through a working buffer of the final size.
#include <cstring>
#include <limits>
#include <new>

#include "engine/FichierBitmap.h"
#include "platform/Dispositions.h"
#include "platform/Memoire.h"

namespace {

// Converts every row into `nouveau` (stride `pas`), as the result depth's pixels.
template <int OctetsParPixel>
void ConvertirLignes(const TFichierBitmap& b, uint8_t* nouveau, int64_t pas, uint8_t alpha) {
  const int32_t w = b.FEnteteInfo.biWidth;
  const int32_t h = b.FEnteteInfo.biHeight;
  const DecodeurPixels decodeur(b.Format(), uint32_t(alpha) << 24);
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* d = nouveau + int64_t(i) * pas;
    decodeur.Ligne<OctetsParPixel>(b.FPixels + int64_t(i) * b.FTailleLigne, w, d);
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
  b.FEnteteFichier.bfOffBits = EnteteFichier::OCTETS + EnteteInfo::OCTETS;
  b.FEnteteFichier.bfSize = uint32_t(b.FEnteteFichier.bfOffBits + taille);
  BITMAPINFOHEADER& e = b.FEnteteInfo;
  e.biSize = EnteteInfo::OCTETS;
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
