#pragma once
// Builds small .bmp files in code from a table of header fields and rows.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/FichierBitmap.h"

struct DescriptionBmp {
  int32_t largeur = 1;
  int32_t hauteur = 1;
  uint16_t nbBpp = 24;
  uint32_t compression = BI_RGB;
  uint32_t clrUsed = 0;
  std::vector<RGBQUAD> palette;   // written at offset 54
  std::vector<uint32_t> masques;  // red, green, blue; written at 54 in place of the palette
  // Rows in file order (bottom row first): the used bytes of each row; every
  // row is padded to the stride with `remplissage`. Missing rows are zeros.
  std::vector<std::vector<uint8_t>> lignes;
  uint8_t remplissage = 0;
  uint32_t ecart = 0;          // bytes between the colour area and the rows
  int64_t offBits = -1;        // -1: right after the colour area and the gap
  uint32_t biSize = 40;
  uint16_t bfType = BMP_SIGNATURE;
  uint32_t bfSize = 0;         // 0: the real file size
  std::vector<uint8_t> apres;  // bytes after the pixel rows
  int64_t tronquerA = -1;      // cut the file to this many bytes
};

std::vector<uint8_t> FabriquerBmp(const DescriptionBmp& description);

// w × h pixels of that depth with these rows; masks make it a bit-field image,
// and a depth of 8 bits or fewer gets a full ramp palette.
DescriptionBmp Description(int32_t largeur, int32_t hauteur, uint16_t nbBpp, std::vector<std::vector<uint8_t>> lignes,
                           std::vector<uint32_t> masques = {});

// Deterministic bytes for the used part of every row of a w × h image of
// that depth, rows in file order.
std::vector<std::vector<uint8_t>> LignesDImage(int32_t largeur, int32_t hauteur, uint16_t nbBpp);

// The little-endian bytes of 16- and 32-bit pixel words.
std::vector<uint8_t> Mots16(std::initializer_list<uint16_t> mots);
std::vector<uint8_t> Mots32(std::initializer_list<uint32_t> mots);

// A fresh folder under $TMPDIR (mkdtemp), removed when the test ends: see
// support/Temporaires.h.
std::string DossierTemporaire();
void EcrireFichier(const std::string& chemin, const std::vector<uint8_t>& octets);
std::vector<uint8_t> LireFichier(const std::string& chemin);

// Writes the description into a temporary file and loads it.
std::string ChargerDescription(TFichierBitmap& bitmap, const DescriptionBmp& description);

// A grey ramp palette of n entries (rgbReserved 0).
std::vector<RGBQUAD> PaletteRampe(int n);

// The pixel rows of a loaded bitmap, without padding.
std::vector<uint8_t> Ligne(const TFichierBitmap& bitmap, int ligne);

// All the pixel bytes of a loaded bitmap, padding included.
std::vector<uint8_t> Pixels(const TFichierBitmap& bitmap);
