#pragma once
// The Windows bitmap records: in memory with their fields in the processor's
// order, in a file packed and little-endian, converted by the functions at the
// end. The colour table and the masks after the info header stay as the
// file's bytes (masks read with Lire32).
#include <cstdint>

#include "platform/OctetsLE.h"

inline constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t BI_JPEG = 4;
inline constexpr uint32_t BI_PNG = 5;
inline constexpr uint32_t BI_ALPHABITFIELDS = 6;  // red, green, blue and alpha masks

// Only the file header needs packing (bfSize sits at offset 2); the other
// records have their natural layout, so their fields stay aligned.
#pragma pack(push, 1)
struct BITMAPFILEHEADER {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

struct RGBQUAD {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};

// The header block handed to drawing: the info header followed by the colour
// table or the three masks (as many entries as the block was allocated for).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(BITMAPINFO) == 44);

// The records' bytes in a file.
inline constexpr int TAILLE_FICHIER_ENTETE = 14;
inline constexpr int TAILLE_INFO_ENTETE = 40;

inline BITMAPFILEHEADER DecoderEnteteFichier(const uint8_t* o) {
  return {Lire16(o), Lire32(o + 2), Lire16(o + 6), Lire16(o + 8), Lire32(o + 10)};
}
inline void CoderEnteteFichier(const BITMAPFILEHEADER& e, uint8_t* o) {
  Ecrire16(o, e.bfType);
  Ecrire32(o + 2, e.bfSize);
  Ecrire16(o + 6, e.bfReserved1);
  Ecrire16(o + 8, e.bfReserved2);
  Ecrire32(o + 10, e.bfOffBits);
}
inline BITMAPINFOHEADER DecoderEnteteInfo(const uint8_t* o) {
  return {Lire32(o),      int32_t(Lire32(o + 4)),  int32_t(Lire32(o + 8)),  Lire16(o + 12),
          Lire16(o + 14), Lire32(o + 16),          Lire32(o + 20),          int32_t(Lire32(o + 24)),
          int32_t(Lire32(o + 28)), Lire32(o + 32), Lire32(o + 36)};
}
inline void CoderEnteteInfo(const BITMAPINFOHEADER& e, uint8_t* o) {
  Ecrire32(o, e.biSize);
  Ecrire32(o + 4, uint32_t(e.biWidth));
  Ecrire32(o + 8, uint32_t(e.biHeight));
  Ecrire16(o + 12, e.biPlanes);
  Ecrire16(o + 14, e.biBitCount);
  Ecrire32(o + 16, e.biCompression);
  Ecrire32(o + 20, e.biSizeImage);
  Ecrire32(o + 24, uint32_t(e.biXPelsPerMeter));
  Ecrire32(o + 28, uint32_t(e.biYPelsPerMeter));
  Ecrire32(o + 32, e.biClrUsed);
  Ecrire32(o + 36, e.biClrImportant);
}
