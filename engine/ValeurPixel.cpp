// The value of one pixel as the file stores it, for the status bar.
#include "engine/FichierBitmap.h"

// Fills v with the raw index or alpha read straight from the row, then with the colour from the
// shared decoder; v stays untouched when false is returned.
bool TFichierBitmap::LirePixel(int32_t x, int32_t y, ValeurPixel& v) const {
  const int32_t w = FEnteteInfo.biWidth, h = FEnteteInfo.biHeight;
  if (!ContientImage() || x < 0 || y < 0 || x >= w || y >= h) return false;
  const FormatPixels format = Format();
  if (format.genre == GenrePixels::Aucun || !LignesDansTampon((int64_t(w) * FNbBpp + 7) / 8)) return false;
  // Rows are stored bottom-up: with h = 3, y = 0 reads row 2 of the buffer.
  const uint8_t* ligne = FPixels + int64_t(h - 1 - y) * FTailleLigne;
  v = {};
  switch (FNbBpp) {
    // The leftmost pixel is the high bit: x = 10 takes byte 1 shifted right by 5.
    case 1: v.index = (ligne[x / 8] >> (7 - x % 8)) & 1; break;
    case 4: v.index = x % 2 == 0 ? ligne[x / 2] >> 4 : ligne[x / 2] & 0x0F; break;
    case 8: v.index = ligne[x]; break;
    case 32:
      if (!FMasques) {
        v.avecAlpha = true;
        v.alpha = ligne[4 * int64_t(x) + 3];
      }
      break;
    default: break;
  }
  v.indexe = FNbBpp <= 8;
  uint32_t mot = 0;
  DecodeurPixels(format, 0).Colonnes(ligne, &x, 1, &mot);
  v.rouge = uint8_t(mot >> 16);
  v.vert = uint8_t(mot >> 8);
  v.bleu = uint8_t(mot);
  return true;
}
