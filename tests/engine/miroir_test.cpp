// Mirrors: whole rows top to bottom, and every row left to right at each depth.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "engine/FichierBitmap.h"
#include "support/Charger.h"
#include "support/FabriqueBmp.h"

namespace {

using Octets = std::vector<uint8_t>;

// Pixel x of a row as an integer, whatever the depth.
uint32_t Pixel(const uint8_t* row, int bpp, int x) {
  // Pixel 0 sits in the highest bit of byte 0, so x = 9 reads byte 1 shifted right by 6.
  if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
  // An even pixel is the high half of its byte and an odd one the low half.
  if (bpp == 4) return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
  uint32_t v = 0;
  // The lowest byte comes first, so at 24 bits pixel 2 is built from bytes 6, 7 and 8, with byte 6
  // in the low bits.
  for (int i = 0; i < bpp / 8; ++i) v |= uint32_t(row[x * bpp / 8 + i]) << (8 * i);
  return v;
}

TEST(Octets, EchangerQuartetsEtRenverserBits) {
  EXPECT_EQ(EchangerQuartets(0x12), 0x21);
  EXPECT_EQ(EchangerQuartets(0xF0), 0x0F);
  EXPECT_EQ(RenverserBits(0x80), 0x01);
  EXPECT_EQ(RenverserBits(0x12), 0x48);
  // 0xD5 is 11010101, which reads backwards as 10101011, or 0xAB.
  EXPECT_EQ(RenverserBits(0xD5), 0xAB);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(RenverserBits(RenverserBits(uint8_t(b))), b);
}

TEST(RenverserVertical, EchangeLesLignesAvecLeurRemplissage) {
  // Height 1 has nothing to swap, 2 has one pair, and 5 has a middle row that must stay where it
  // is.
  for (int32_t h : {1, 2, 5}) {
    std::vector<Octets> lignes;
    // The fourth byte differs from row to row, so the comparison fails if the padding does not
    // travel with its row.
    for (int r = 0; r < h; ++r) lignes.push_back({uint8_t(r), uint8_t(10 + r), uint8_t(20 + r), uint8_t(30 + r)});
    TFichierBitmap b;
    Charger(b, Description(1, h, 24, lignes));  // 3 used bytes, byte 3 is padding
    b.RenverserVertical();
    for (int r = 0; r < h; ++r) EXPECT_EQ(Ligne(b, r), lignes[size_t(h - 1 - r)]) << "h=" << h << " row " << r;
  }
}

TEST(RenverserVertical, NeDependPasDeLaProfondeur) {
  TFichierBitmap b;
  // Sixteen pixels of 2 bits fill the 4 bytes exactly. Swapping whole rows never looks inside
  // them, so this depth needs no support of its own.
  Charger(b, Description(16, 2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}));
  b.RenverserVertical();
  EXPECT_EQ(Ligne(b, 0), (Octets{5, 6, 7, 8}));
  EXPECT_EQ(Ligne(b, 1), (Octets{1, 2, 3, 4}));
}

struct CasHorizontal {
  const char* nom;
  uint16_t bpp;
  int32_t w;
  Octets avant, apres;  // whole rows, padding included
};

TEST(RenverserHorizontal, CasParProfondeur) {
  // With w=1, 0xD5 keeps only its first bit, 1, and the seven top bits of 0xA3, 1010001, follow
  // it: 11010001 is 0xD1. With w=31 there is no next byte to draw from, so a zero comes in. At 4
  // bits an odd width leaves a zero in the unused half byte.
  const CasHorizontal cas[] = {
      // abcdefgh ijkl----: the four bits beyond the width go, the top four bits of the next byte come in.
      {"1 bit, w=12", 1, 12, {0xB2, 0x7A, 0xC5, 0x00}, {0xE4, 0xDC, 0xC5, 0x00}},
      {"1 bit, w=16", 1, 16, {0x12, 0x34, 0x77, 0x88}, {0x2C, 0x48, 0x77, 0x88}},
      {"1 bit, w=1", 1, 1, {0xD5, 0xA3, 0x00, 0x00}, {0xD1, 0xA3, 0x00, 0x00}},
      {"1 bit, row full, w=31", 1, 31, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"4 bits, w=3", 4, 3, {0x12, 0x3F, 0xAB, 0xCD}, {0x32, 0x10, 0xAB, 0xCD}},
      {"4 bits, w=4", 4, 4, {0x12, 0x34, 0xAB, 0xCD}, {0x43, 0x21, 0xAB, 0xCD}},
      {"4 bits, w=5", 4, 5, {0x12, 0x34, 0x5F, 0xCD}, {0x54, 0x32, 0x10, 0xCD}},
      {"8 bits", 8, 3, {1, 2, 3, 9}, {3, 2, 1, 9}},
      {"16 bits, bit 15 kept", 16, 3, {0x01, 0x80, 4, 3, 6, 5, 0xEE, 0xEF}, {6, 5, 4, 3, 0x01, 0x80, 0xEE, 0xEF}},
      {"24 bits", 24, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xE1, 0xE2, 0xE3}, {7, 8, 9, 4, 5, 6, 1, 2, 3, 0xE1, 0xE2, 0xE3}},
      {"32 bits", 32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {5, 6, 7, 8, 1, 2, 3, 4}},
      {"2 bits unchanged", 2, 5, {0x1B, 0x80, 0x33, 0x44}, {0x1B, 0x80, 0x33, 0x44}},
  };
  for (const CasHorizontal& c : cas) {
    TFichierBitmap b;
    // Both rows hold the same bytes, so a mirror that stops after the first row, or steps by the
    // wrong row size, shows up in the second.
    Charger(b, Description(c.w, 2, c.bpp, {c.avant, c.avant}));
    b.RenverserHorizontal();
    EXPECT_EQ(Ligne(b, 0), c.apres) << c.nom;
    EXPECT_EQ(Ligne(b, 1), c.apres) << c.nom;
  }
}

TEST(RenverserHorizontal, ChaquePixelPasseAuRangOppose) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 alea(7);
  for (uint16_t bpp : std::to_array<uint16_t>({1, 4, 8, 16, 24, 32})) {
    // At 1 bit these widths go from a single pixel to five full bytes, through every count of
    // leftover bits.
    for (int32_t w = 1; w <= 40; ++w) {
      const int32_t pas = int32_t(TailleLigne(bpp, w));
      std::vector<Octets> lignes(3, Octets(size_t(pas)));
      for (Octets& l : lignes)
        for (uint8_t& o : l) o = uint8_t(alea());
      TFichierBitmap b;
      Charger(b, Description(w, 3, bpp, lignes));
      b.RenverserHorizontal();
      // Counts the bytes that hold at least one pixel: w = 3 at 4 bits gives (12 + 7) / 8 = 2.
      // Leftover bits in the last of them may change in a mirror, so only the bytes after it are
      // compared as padding.
      const int64_t utiles = (int64_t(w) * bpp + 7) / 8;
      for (int r = 0; r < 3; ++r) {
        const Octets apres = Ligne(b, r);
        for (int x = 0; x < w; ++x)
          ASSERT_EQ(Pixel(apres.data(), bpp, x), Pixel(lignes[size_t(r)].data(), bpp, w - 1 - x))
              << "bpp=" << bpp << " w=" << w << " x=" << x;
        EXPECT_TRUE(std::equal(apres.begin() + std::ptrdiff_t(utiles), apres.end(),
                               lignes[size_t(r)].begin() + std::ptrdiff_t(utiles)))
            << "padding, bpp=" << bpp << " w=" << w;
      }
    }
  }
}

TEST(Renverser, SansPixelOuSansImageRienNeChange) {
  for (auto [w, h] : {std::pair{0, 3}, std::pair{3, 0}}) {
    for (uint16_t bpp : std::to_array<uint16_t>({1, 4, 8, 16, 24, 32})) {
      TFichierBitmap b;
      Charger(b, Description(w, h, bpp, {}));
      // A picture with a zero side loads without a pixel buffer, so both mirrors have to cope with
      // a null pointer.
      EXPECT_EQ(b.FPixels, nullptr);
      b.RenverserHorizontal();
      b.RenverserVertical();
      EXPECT_EQ(b.FTailleImage, 0);
    }
  }
  TFichierBitmap vide;
  vide.RenverserHorizontal();
  vide.RenverserVertical();
  EXPECT_EQ(vide.FPixels, nullptr);
}

TEST(Renverser, DeuxFoisRendLImage) {
  TFichierBitmap b;
  Charger(b, Description(5, 3, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {16, 17}, {18}}));
  const Octets avant = Pixels(b);
  b.RenverserHorizontal();
  b.RenverserVertical();
  // Without this check, mirrors that did nothing would pass the final comparison.
  EXPECT_NE(Pixels(b), avant);
  b.RenverserVertical();
  b.RenverserHorizontal();
  // The whole buffer can be compared, padding included, because at 24 bits no pixel shares a byte
  // with unused bits. At 1 bit the bits beyond the width would not come back.
  EXPECT_EQ(Pixels(b), avant);
}

}  // namespace
