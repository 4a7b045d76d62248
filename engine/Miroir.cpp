// Mirrors: rows exchanged top to bottom, or every row reversed left to right
// at the bit, nibble or whole-pixel level of its depth.
#include <array>
#include <cstring>

#include "engine/Dimensions.h"
#include "engine/FichierBitmap.h"
#include "platform/Memoire.h"

namespace {

constexpr std::array<uint8_t, 256> TableBitsRenverses() {
  std::array<uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i)
      if (b & (1u << i)) r |= 0x80u >> i;
    table[b] = uint8_t(r);
  }
  return table;
}
constexpr std::array<uint8_t, 256> BITS_RENVERSES = TableBitsRenverses();

// Entry r (1..7) keeps the 8 - r low bits that a right shift by r leaves.
constexpr uint8_t T[8] = {0, 127, 63, 31, 15, 7, 3, 1};

// One scratch row per call, released on every way out.
Bloc<uint8_t> LigneTampon(int32_t taille) { return AllouerBlocDe<uint8_t>(size_t(taille)); }

// Eight bytes of a row at once: v read little-endian, returned with its
// P-byte pixels (bits for P = 0, nibbles for P = -1) in reverse order.
template <int P>
uint64_t RenverserHuit(uint64_t v) {
  if constexpr (P == 4) return v >> 32 | v << 32;
  v = __builtin_bswap64(v);
  if constexpr (P == 2) v = (v >> 8 & 0x00FF00FF00FF00FFull) | (v & 0x00FF00FF00FF00FFull) << 8;
  if constexpr (P == -1 || P == 0) v = (v >> 4 & 0x0F0F0F0F0F0F0F0Full) | (v & 0x0F0F0F0F0F0F0F0Full) << 4;
  if constexpr (P == 0) {
    v = (v >> 2 & 0x3333333333333333ull) | (v & 0x3333333333333333ull) << 2;
    v = (v >> 1 & 0x5555555555555555ull) | (v & 0x5555555555555555ull) << 1;
  }
  return v;
}

// Writes s[0 .. 8m) from the last 8m of the n bytes of row with their P-units
// in reverse order (P as for RenverserHuit), eight bytes at a time, and
// returns 8m: the caller finishes the rest unit by unit.
template <int P>
int64_t RenverserParHuit(const uint8_t* row, uint8_t* s, int64_t n) {
  int64_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t v;
    std::memcpy(&v, row + n - k - 8, 8);
    v = RenverserHuit<P>(v);
    std::memcpy(s + k, &v, 8);
  }
  return k;
}

// s[k] = unite(row[n - 1 - k]) for k = 0 ... n - 1.
template <int P, class Unite>
void RenverserOctets(const uint8_t* row, uint8_t* s, int32_t n, Unite unite) {
  for (int64_t k = RenverserParHuit<P>(row, s, n); k < n; ++k) s[k] = unite(row[n - 1 - k]);
}

// s receives the n used bytes of row mirrored; `suivant` is the byte after them.
void Miroir1Bit(const uint8_t* row, uint8_t* s, int32_t w, uint8_t suivant) {
  const int32_t n = (w - 1) / 8 + 1;
  const int32_t r = w % 8;
  RenverserOctets<0>(row, s, n, RenverserBits);
  if (r == 0) return;
  // The reversed string starts with the 8 - r bits that lay beyond the width.
  for (int32_t j = 0; j < n; ++j) {
    const uint8_t next = j + 1 < n ? s[j + 1] : suivant;
    s[j] = uint8_t(((s[j] << (8 - r)) & 255) | ((next >> r) & T[r]));
  }
}

void Miroir4BitsPair(const uint8_t* row, uint8_t* s, int32_t w) { RenverserOctets<-1>(row, s, w / 2, EchangerQuartets); }

// Odd widths shift every pixel by half a byte, so this goes pixel by pixel.
void Miroir4BitsImpair(const uint8_t* row, uint8_t* s, int32_t w) {
  int32_t p = (w - 1) / 2;
  for (int32_t j = 0; j < w; ++j) {
    uint8_t quartet;
    if ((w - j) % 2 == 1) {
      quartet = uint8_t(row[p] >> 4);
      --p;
    } else {
      quartet = uint8_t(row[p] & 0x0F);
    }
    if (j % 2 == 0)
      s[j / 2] = uint8_t(quartet << 4);
    else
      s[j / 2] = uint8_t((s[j / 2] & 0xF0) | quartet);
  }
}

// Whole pixels of 1, 2 or 4 bytes, eight bytes at a time, then the rest one by one.
template <int OctetsParPixel>
void MiroirPixels(const uint8_t* row, uint8_t* s, int32_t w) {
  const int64_t n = int64_t(w) * OctetsParPixel;
  for (int64_t k = RenverserParHuit<OctetsParPixel>(row, s, n); k < n; k += OctetsParPixel)
    std::memcpy(s + k, row + n - k - OctetsParPixel, OctetsParPixel);
}

// 3-byte pixels do not fill eight bytes evenly: one pixel at a time.
void MiroirPixels24(const uint8_t* row, uint8_t* s, int32_t w) {
  const uint8_t* source = row + int64_t(w - 1) * 3;
  for (int32_t k = 0; k < w; ++k, s += 3, source -= 3) std::memcpy(s, source, 3);
}

}  // namespace

uint8_t EchangerQuartets(uint8_t octet) { return uint8_t((octet << 4) | (octet >> 4)); }

uint8_t RenverserBits(uint8_t octet) { return BITS_RENVERSES[octet]; }

void TFichierBitmap::RenverserVertical() {
  if (!ContientImage() || !LignesDansTampon(0)) return;
  InverserLignes(FPixels, FEnteteInfo.biHeight, FTailleLigne);
}

void TFichierBitmap::RenverserHorizontal() {
  if (!ContientImage()) return;
  const int32_t w = FEnteteInfo.biWidth;
  const int32_t h = FEnteteInfo.biHeight;
  const uint16_t profondeur = FEnteteInfo.biBitCount;
  switch (profondeur) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return;
  }
  if (w <= 0 || h <= 0) return;
  const int64_t utiles = (int64_t(w) * profondeur + 7) / 8;
  if (!LignesDansTampon(utiles)) return;

  // Only the used bytes are mirrored through the scratch row and written
  // back: the padding after them never changes.
  const Bloc<uint8_t> tampon = LigneTampon(FTailleLigne);
  uint8_t* s = tampon.get();
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* row = FPixels + int64_t(i) * FTailleLigne;
    switch (profondeur) {
      case 1: Miroir1Bit(row, s, w, utiles < FTailleLigne ? row[utiles] : 0); break;
      case 4:
        if (w % 2 == 0)
          Miroir4BitsPair(row, s, w);
        else
          Miroir4BitsImpair(row, s, w);
        break;
      case 8: MiroirPixels<1>(row, s, w); break;
      case 16: MiroirPixels<2>(row, s, w); break;
      case 24: MiroirPixels24(row, s, w); break;
      case 32: MiroirPixels<4>(row, s, w); break;
    }
    std::memcpy(row, s, size_t(utiles));
  }
}
