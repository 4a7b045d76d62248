#pragma once
// Builds the .bmp files other programs write, in code: every info-header
// version, the OS/2 headers with their 3-byte table entries, masks inside or
// after the header, rows stored top-down, RLE data.
#include <cstdint>
#include <vector>

#include "engine/FichierBitmap.h"

struct DescriptionImport {
  uint32_t biSize = 40;  // 12 (OS/2 1.x), 40, 52, 56, 16 to 64 (OS/2 2.x, ending on a field), 108 (V4) or 124 (V5)
  int32_t largeur = 1;
  int32_t hauteur = 1;  // negative: the rows are written top row first
  uint16_t nbBpp = 24;
  uint32_t compression = BI_RGB;
  uint32_t clrUsed = 0;
  std::vector<RGBQUAD> palette;  // 3 bytes per entry after a 12-byte header
  // Red, green, blue (and alpha): inside the header from 52 bytes on (alpha
  // from 56), the rest right after it.
  std::vector<uint32_t> masques;
  // Rows bottom row first, their used bytes, each padded to the stride with
  // `remplissage`; missing rows are zeros.
  std::vector<std::vector<uint8_t>> lignes;
  uint8_t remplissage = 0;
  std::vector<uint8_t> flux;  // compressed data, written in place of the rows when not empty
  int64_t tronquerA = -1;     // cut the file to this many bytes
};

std::vector<uint8_t> FabriquerImport(const DescriptionImport& description);
