// Mirrors: rows exchanged top to bottom, or every row reversed left to right
// at the bit, nibble or whole-pixel level of its depth.
#include <array>
#include <cstring>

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
class LigneTampon {
 public:
  explicit LigneTampon(int32_t taille) : FOctets(static_cast<uint8_t*>(AllouerBloc(size_t(taille)))) {}
  ~LigneTampon() { LibererBloc(FOctets); }
  LigneTampon(const LigneTampon&) = delete;
  LigneTampon& operator=(const LigneTampon&) = delete;
  uint8_t* Octets() const { return FOctets; }

 private:
  uint8_t* FOctets;
};

// The rows the header describes lie inside the pixel buffer.
bool LignesDansTampon(const TFichierBitmap& b, int64_t octetsUtiles) {
  const int64_t h = b.FEnteteInfo.biHeight;
  return b.FPixels != nullptr && b.FTailleLigne > 0 && octetsUtiles <= b.FTailleLigne &&
         h * b.FTailleLigne <= b.FTailleImage;
}

// s receives the n used bytes of row mirrored; `suivant` is the byte after them.
void Miroir1Bit(const uint8_t* row, uint8_t* s, int32_t w, uint8_t suivant) {
  const int32_t n = (w - 1) / 8 + 1;
  const int32_t r = w % 8;
  for (int32_t j = 0; j < n; ++j) s[j] = RenverserBits(row[n - 1 - j]);
  if (r == 0) return;
  // The reversed string starts with the 8 - r bits that lay beyond the width.
  for (int32_t j = 0; j < n; ++j) {
    const uint8_t next = j + 1 < n ? s[j + 1] : suivant;
    s[j] = uint8_t(((s[j] << (8 - r)) & 255) | ((next >> r) & T[r]));
  }
}

void Miroir4BitsPair(const uint8_t* row, uint8_t* s, int32_t w) {
  const int32_t n = w / 2;
  for (int32_t k = 0; k < n; ++k) s[k] = EchangerQuartets(row[n - 1 - k]);
}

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

template <int OctetsParPixel>
void MiroirPixels(const uint8_t* row, uint8_t* s, int32_t w) {
  const uint8_t* source = row + int64_t(w - 1) * OctetsParPixel;
  for (int32_t k = 0; k < w; ++k, s += OctetsParPixel, source -= OctetsParPixel)
    std::memcpy(s, source, OctetsParPixel);
}

}  // namespace

uint8_t EchangerQuartets(uint8_t octet) { return uint8_t((octet << 4) | (octet >> 4)); }

uint8_t RenverserBits(uint8_t octet) { return BITS_RENVERSES[octet]; }

void TFichierBitmap::RenverserVertical() {
  if (!ContientImage()) return;
  const int32_t h = FEnteteInfo.biHeight;
  if (h < 2 || !LignesDansTampon(*this, 0)) return;
  LigneTampon tampon(FTailleLigne);
  uint8_t* haut = FPixels;
  uint8_t* bas = FPixels + int64_t(h - 1) * FTailleLigne;
  for (int32_t i = 0; i < h / 2; ++i, haut += FTailleLigne, bas -= FTailleLigne) {
    std::memcpy(tampon.Octets(), haut, size_t(FTailleLigne));
    std::memcpy(haut, bas, size_t(FTailleLigne));
    std::memcpy(bas, tampon.Octets(), size_t(FTailleLigne));
  }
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
  if (!LignesDansTampon(*this, utiles)) return;

  // Only the used bytes are mirrored through the scratch row and written
  // back: the padding after them never changes.
  LigneTampon tampon(FTailleLigne);
  uint8_t* s = tampon.Octets();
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
      case 24: MiroirPixels<3>(row, s, w); break;
      case 32: MiroirPixels<4>(row, s, w); break;
    }
    std::memcpy(row, s, size_t(utiles));
  }
}
