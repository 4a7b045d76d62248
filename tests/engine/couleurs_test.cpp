// Negative, RGB adjustment and greyscale: colour tables, pixel layouts, halfway cases.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/FichierBitmap.h"
#include "engine/Etendu.h"
#include "engine/GrisVectoriel.h"
#include "support/Charger.h"
#include "support/FabriqueBmp.h"

namespace {

using Octets = std::vector<uint8_t>;

// The extended steps written out plainly, every one of them at every colour
// (the arithmetic itself is checked against the x87 format in etendu_test).
uint64_t AjusterReference(int p, uint64_t v, uint64_t plusGrand) {
  // A percentage beyond 100 either way counts as 100, so 127 doubles a value exactly as 100 does
  // and -128 clears it like -100.
  p = std::clamp(p, -100, 100);
  // The order of the steps is part of the expected result: a hundredth has no exact binary value,
  // so p / 100, the factor and the product are each rounded. Folding them into v * (100 + p) / 100
  // would move some halves to the other integer.
  const Etendu t = Etendu(p) * Etendu::Centieme();
  const Etendu f = Etendu(1) + t;
  const Etendu x = f * Etendu(v);
  // The limit applies to the rounded integer, not to the factor: 200 at 100 percent gives 400,
  // then 255 when plusGrand is 255.
  return std::min(x.EntierLePlusProche(), plusGrand);
}

uint64_t GrisReference(uint64_t r, uint64_t g, uint64_t b, unsigned i) {
  // The intensity is unsigned, so only the upper end needs a limit; 101 and 255 both act as 100.
  i = std::min(i, 100u);
  // The product with the intensity is an exact integer; rounding begins with the multiplication by
  // a hundredth, once for each channel.
  const Etendu tr = Etendu(r * i) * Etendu::Centieme();
  const Etendu tg = Etendu(g * i) * Etendu::Centieme();
  const Etendu tb = Etendu(b * i) * Etendu::Centieme();
  // Red and green are added first, then blue. Each sum is rounded, so another order may give
  // another result when the exact mean is a half; callers must pass the channels in this order.
  const Etendu s1 = tr + tg;
  const Etendu s2 = s1 + tb;
  const Etendu m = s2 * Etendu::Tiers();
  return m.EntierLePlusProche();
}

// A pixel's little-endian word.
uint32_t Mot(const TFichierBitmap& b, int octetsParPixel, int x, int ligne = 0) {
  // The row counts from the start of FPixels, in memory order, and its stride includes the
  // padding. An x beyond the width is allowed as long as it stays in the row, which is how the
  // 16-bit tests read the padding word.
  const uint8_t* p = b.FPixels + int64_t(ligne) * b.FTailleLigne + x * octetsParPixel;
  uint32_t v = 0;
  // Going from the last byte down leaves the first byte in the low bits: 03 1E 64 A5 reads as
  // 0xA5641E03. With three bytes the top eight bits stay 0.
  for (int k = octetsParPixel - 1; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

// 24-bit row of (red, green, blue) colours.
Octets Rvb(const std::vector<std::array<uint8_t, 3>>& couleurs) {
  Octets o;
  // Pixels are stored blue first, so (30, 20, 10) becomes the bytes 10, 20, 30. The row is
  // returned without its padding.
  for (auto [r, g, b] : couleurs) o.insert(o.end(), {b, g, r});
  return o;
}

// ---- negative

TEST(Inverser, TableDeCouleurs) {
  DescriptionBmp d = Description(4, 1, 8, {{0, 1, 2, 3}});
  // A table entry is written blue, green, red, reserved. The negative turns 10 into 255 - 10 = 245
  // and must leave the reserved byte and the pixel indices alone.
  d.palette[0] = {10, 20, 30, 7};
  TFichierBitmap b;
  Charger(b, d);
  b.Inverser();
  EXPECT_EQ(b.FPalette[0].rgbBlue, 245);
  EXPECT_EQ(b.FPalette[0].rgbGreen, 235);
  EXPECT_EQ(b.FPalette[0].rgbRed, 225);
  EXPECT_EQ(b.FPalette[0].rgbReserved, 7);
  EXPECT_EQ(Ligne(b, 0), (Octets{0, 1, 2, 3}));
}

TEST(Inverser, PixelsEtFinsDeLigne) {
  // At 16 bits the whole word is inverted, bit 15 included: 0x8001 becomes 0x7FFE. At 32 bits the
  // fourth byte is inverted as well. The bytes after the last pixel stay, two of them at 16 bits
  // and three at 24, and a 2-bit row is not touched at all.
  struct Cas {
    uint16_t bpp;
    int32_t w;
    Octets avant, apres;
  } cas[] = {
      {16, 3, {0x00, 0x00, 0x01, 0x80, 0x34, 0x12, 0xAA, 0xBB}, {0xFF, 0xFF, 0xFE, 0x7F, 0xCB, 0xED, 0xAA, 0xBB}},
      {24, 3, {0, 1, 2, 3, 4, 5, 6, 7, 0xFF, 0xA1, 0xA2, 0xA3}, {255, 254, 253, 252, 251, 250, 249, 248, 0, 0xA1, 0xA2, 0xA3}},
      {32, 3, {0, 0, 0, 0, 1, 2, 3, 4, 0xF0, 0xF1, 0xF2, 0xF3}, {255, 255, 255, 255, 254, 253, 252, 251, 0x0F, 0x0E, 0x0D, 0x0C}},
      {2, 5, {0x12, 0x34, 0x56, 0x78}, {0x12, 0x34, 0x56, 0x78}},
  };
  for (const Cas& c : cas) {
    TFichierBitmap b;
    Charger(b, Description(c.w, 1, c.bpp, {c.avant}));
    b.Inverser();
    EXPECT_EQ(Ligne(b, 0), c.apres) << c.bpp;
  }
}

TEST(Inverser, DeuxFoisRendLImage) {
  std::mt19937 alea(3);
  for (uint16_t bpp : std::to_array<uint16_t>({1, 4, 8, 16, 24, 32})) {
    for (int32_t w : {1, 7, 13}) {
      // The rows are filled to their full stored length, so the padding is random too and must
      // survive both passes.
      std::vector<Octets> lignes(2, Octets(size_t(TailleLigne(bpp, w))));
      for (Octets& l : lignes)
        for (uint8_t& o : l) o = uint8_t(alea());
      TFichierBitmap b;
      Charger(b, Description(w, 2, bpp, lignes));
      const Octets pixels = Pixels(b);
      const std::vector<RGBQUAD> palette(b.FPalette, b.FPalette + b.FNbCouleurs);
      b.Inverser();
      // Up to 8 bits the negative goes into the colour table and the pixel bytes stay equal. Above
      // that they must differ, since no byte equals its own complement; without this check an
      // Inverser that did nothing would pass.
      if (bpp > 8) {
        EXPECT_NE(Pixels(b), pixels);
      }
      b.Inverser();
      EXPECT_EQ(Pixels(b), pixels);
      if (!palette.empty()) {
        EXPECT_EQ(std::memcmp(palette.data(), b.FPalette, palette.size() * 4), 0);
      }
    }
  }
}

// ---- adjustment

struct CasAjustement {
  // Kept as an int for printing, but it is cast to int8_t before the call, so cases must stay
  // within -128 to 127.
  int p;
  uint8_t avant, apres;
};
// Exact halves go to the even integer: 50 percent on 1 is 1.5 and gives 2, on 3 it is 4.5 and
// gives 4. The last four cases are halves only on paper. -95 on 10 should be 0.5, yet the rounded
// factor puts it just above and 1 is expected; -93 on 50 lands just below 3.5 and gives 3.
const CasAjustement CAS_AJUSTEMENT[] = {
    {0, 77, 77},    {0, 255, 255},  {-100, 255, 0}, {-100, 1, 0},  {100, 100, 200}, {100, 127, 254},
    {100, 200, 255}, {127, 100, 200}, {-128, 200, 0}, {50, 1, 2},    {50, 3, 4},      {-50, 1, 0},
    {-50, 3, 2},    {25, 2, 2},     {25, 6, 8},     {-10, 5, 4},   {-10, 25, 22},   {-95, 10, 1},
    {-99, 50, 1},   {-98, 25, 1},   {-93, 50, 3},
};

TEST(AjusterCanaux, DemiesEtLimitesSurOctets) {
  for (const CasAjustement& c : CAS_AJUSTEMENT) {
    const int8_t p = int8_t(c.p);
    TFichierBitmap b24;
    // One pixel takes three of the row's four bytes, so 0xA5 is padding here, while 0x5A below is
    // the pixel's own fourth byte. Both have to come through unchanged.
    Charger(b24, Description(1, 1, 24, {{c.avant, c.avant, c.avant, 0xA5}}));
    b24.AjusterCanaux(p, p, p);
    EXPECT_EQ(Ligne(b24, 0), (Octets{c.apres, c.apres, c.apres, 0xA5})) << c.p << " on " << int(c.avant);

    TFichierBitmap b32;
    Charger(b32, Description(1, 1, 32, {{c.avant, c.avant, c.avant, 0x5A}}));
    b32.AjusterCanaux(p, p, p);
    EXPECT_EQ(Ligne(b32, 0), (Octets{c.apres, c.apres, c.apres, 0x5A})) << c.p << " on " << int(c.avant);
  }
}

TEST(AjusterCanaux, ChaqueArgumentSurSonCanal) {
  TFichierBitmap b;
  Charger(b, Description(2, 1, 24, {Rvb({{30, 20, 10}, {100, 100, 100}})}));
  // Arguments come as red, green, blue but the bytes lie blue first: (30, 20, 10) becomes red 60,
  // green 20, blue 0, stored as 0, 20, 60.
  b.AjusterCanaux(100, 0, -100);
  EXPECT_EQ(Ligne(b, 0), (Octets{0, 20, 60, 0, 100, 200, 0, 0}));
}

TEST(AjusterCanaux, TableDeCouleursSeulement) {
  DescriptionBmp d = Description(4, 2, 8, {{0, 1, 2, 255}, {7, 7, 7, 7}});
  // Blue 100, green 150, red 200: red at +20 gives 240, green at -20 gives 120, and blue at 0
  // stays.
  d.palette[1] = {100, 150, 200, 9};
  TFichierBitmap b;
  Charger(b, d);
  const Octets pixels = Pixels(b);
  b.AjusterCanaux(20, -20, 0);
  EXPECT_EQ(Pixels(b), pixels);
  EXPECT_EQ(b.FPalette[1].rgbRed, 240);
  EXPECT_EQ(b.FPalette[1].rgbGreen, 120);
  EXPECT_EQ(b.FPalette[1].rgbBlue, 100);
  EXPECT_EQ(b.FPalette[1].rgbReserved, 9);
}

// Every percentage on every byte value, through a colour table and 24-bit pixels.
TEST(AjusterCanaux, ToutesValeursEtTousPourcentages) {
  DescriptionBmp d = Description(256, 1, 8, {});
  // Entry v holds the same colour as pixel v of the 24-bit image below, so one expected value
  // serves both. XOR with a constant only reorders the bytes, so blue also takes all 256 values.
  for (int v = 0; v < 256; ++v) d.palette[size_t(v)] = {uint8_t(v ^ 0x5A), uint8_t(255 - v), uint8_t(v), 0};
  std::vector<std::array<uint8_t, 3>> couleurs;
  for (int v = 0; v < 256; ++v) couleurs.push_back({uint8_t(v), uint8_t(255 - v), uint8_t(v ^ 0x5A)});
  TFichierBitmap palette, pixels;
  Charger(palette, d);
  Charger(pixels, Description(256, 1, 24, {Rvb(couleurs)}));
  for (int p = -128; p <= 127; ++p) {
    TFichierBitmap a, b;
    // Adjustments compound, so each percentage starts from a fresh copy.
    a.Copier(&palette);
    b.Copier(&pixels);
    // -p - 1 runs through the same range backwards, from 127 to -128, without leaving int8_t, as
    // -p would at -128. It never equals p, so a green channel given the red percentage would show.
    const int8_t q = int8_t(p), r = int8_t(-p - 1);
    a.AjusterCanaux(q, r, q);
    b.AjusterCanaux(q, r, q);
    for (int v = 0; v < 256; ++v) {
      const uint8_t rouge = uint8_t(AjusterReference(q, uint8_t(v), 255));
      const uint8_t vert = uint8_t(AjusterReference(r, uint8_t(255 - v), 255));
      const uint8_t bleu = uint8_t(AjusterReference(q, uint8_t(v ^ 0x5A), 255));
      ASSERT_EQ(a.FPalette[v].rgbRed, rouge) << p << " " << v;
      ASSERT_EQ(a.FPalette[v].rgbGreen, vert) << p << " " << v;
      ASSERT_EQ(a.FPalette[v].rgbBlue, bleu) << p << " " << v;
      ASSERT_EQ(Mot(b, 3, v), uint32_t(bleu | rouge << 16 | vert << 8)) << p << " " << v;
    }
  }
}

// The three percentages are signed and apply to the fields named by the masks. The greyscale tests
// reuse this type with the intensity in rouge and ignore vert and bleu.
struct CasMot {
  const char* nom;
  std::vector<uint32_t> masques;  // none: 5-5-5
  int rouge, vert, bleu;
  uint32_t avant, apres;
};

TEST(AjusterCanaux, Pixels16Bits) {
  // Each field is limited to its own greatest value: 20 doubled is 40, held to 31 in five bits,
  // and 40 doubled is 80, held to 63 in six. A bit outside the masks is lost even at 0 percent,
  // hence 0xFFFF to 0x7FFF, whereas masks covering all 16 bits return 0xABCD intact.
  const CasMot cas[] = {
      {"5-5-5 loses bit 15", {}, 0, 0, 0, 0xFFFF, 0x7FFF},
      {"5-5-5 20 -> 31", {}, 100, 100, 100, 20u << 10 | 20u << 5 | 20u, 0x7FFF},
      {"5-5-5 masks lose bit 15", {0x7C00, 0x03E0, 0x001F}, 0, 0, 0, 0xFFFF, 0x7FFF},
      {"5-6-5 green 40 -> 63", {0xF800, 0x07E0, 0x001F}, 0, 100, 0, 10u << 11 | 40u << 5 | 7u, 10u << 11 | 63u << 5 | 7u},
      {"own field limits", {0xFC00, 0x03E0, 0x001F}, 100, 0, 100, 40u << 10 | 3u << 5 | 20u, 63u << 10 | 3u << 5 | 31u},
      {"blue on top, cleared", {0x001F, 0x07E0, 0xF800}, 0, 0, -100, 0xFFFF, 0x07FF},
      {"blue on top, unchanged", {0x001F, 0x07E0, 0xF800}, 0, 0, 0, 0xABCD, 0xABCD},
      {"-100 clears all", {}, -100, -100, -100, 0x7FFF, 0x0000},
  };
  for (const CasMot& c : cas) {
    TFichierBitmap b;
    // The image is one pixel wide, so the second word is row padding. A loop running to the end of
    // the row would change it, for instance by clearing its bit 15 in the first case.
    Charger(b, Description(1, 1, 16, {Mots16({uint16_t(c.avant), 0xCDEF})}, c.masques));
    b.AjusterCanaux(int8_t(c.rouge), int8_t(c.vert), int8_t(c.bleu));
    EXPECT_EQ(Mot(b, 2, 0), c.apres) << c.nom;
    EXPECT_EQ(Mot(b, 2, 1), 0xCDEFu) << c.nom << ": padding";
  }
}

TEST(AjusterCanaux, Pixels32BitsAvecMasques) {
  // Unlike at 16 bits, bits outside the masks are kept. In the 10-10-10 case 600 becomes 900, 300
  // becomes 150, and 1000 doubles to 2000, held to 1023. In the last case 0x80001 doubled needs 21
  // bits and must stop at 0xFFFFF instead of spilling out of its field.
  const CasMot cas[] = {
      {"usual masks: bytes, fourth kept", {0x00FF0000, 0x0000FF00, 0x000000FF}, 100, -100, 50, 0xA5641E03, 0xA5C80004},
      {"10-10-10: own fields, top bits kept", {0x3FF00000, 0x000FFC00, 0x000003FF}, 50, -50, 100,
       0xC0000000 | 600u << 20 | 300u << 10 | 1000u, 0xC0000000 | 900u << 20 | 150u << 10 | 1023u},
      {"wide red field", {0xFFFFF000, 0x00000FC0, 0x0000003F}, 50, 0, 0, 0x80000u << 12 | 5u << 6 | 7u,
       0xC0000u << 12 | 5u << 6 | 7u},
      {"wide red field limited", {0xFFFFF000, 0x00000FC0, 0x0000003F}, 100, 0, 0, 0x80001u << 12, 0xFFFFF000},
  };
  for (const CasMot& c : cas) {
    TFichierBitmap b;
    Charger(b, Description(1, 1, 32, {Mots32({c.avant})}, c.masques));
    b.AjusterCanaux(int8_t(c.rouge), int8_t(c.vert), int8_t(c.bleu));
    EXPECT_EQ(Mot(b, 4, 0), c.apres) << c.nom;
  }
}

TEST(AjusterCanaux, ProfondeurInconnueInchangee) {
  TFichierBitmap b;
  Charger(b, Description(5, 1, 2, {{0x12, 0x34, 0x56, 0x78}}));
  // A 2-bit image has a colour table as well, and neither operation may touch it; the two run one
  // after the other on the same object.
  const RGBQUAD entree = b.FPalette[1];
  b.AjusterCanaux(50, 50, 50);
  b.ConvertirEnGris(50);
  EXPECT_EQ(Ligne(b, 0), (Octets{0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(std::memcmp(&entree, &b.FPalette[1], 4), 0);
}

// ---- greyscale
// Every greyscale test runs through both paths of byte pixels: the vector
// kernel and the per-pixel reference.

class ConvertirEnGris : public testing::TestWithParam<CheminGris> {
 protected:
  // GriserImage takes the path as an argument, so the test parameter decides which one runs
  // instead of the engine's own choice.
  void Griser(TFichierBitmap& b, uint8_t intensite) const { GriserImage(b, intensite, GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(Chemins, ConvertirEnGris, testing::Values(CheminGris::Vectoriel, CheminGris::ParPixel),
                         [](const testing::TestParamInfo<CheminGris>& chemin) {
                           // Anything but Vectoriel is named ParPixel, so a third path needs its
                           // own name here: GoogleTest refuses duplicate test names.
                           return chemin.param == CheminGris::Vectoriel ? "Vectoriel" : "ParPixel";
                         });

struct CasGris {
  unsigned intensite;
  std::array<uint8_t, 3> rvb;
  uint8_t gris;
};
const CasGris CAS_GRIS[] = {
    {100, {30, 60, 90}, 60}, {100, {255, 255, 255}, 255}, {0, {200, 100, 50}, 0}, {255, {30, 60, 90}, 60},
    {101, {30, 60, 90}, 60}, {50, {5, 5, 5}, 2},          {50, {7, 7, 7}, 4},     {30, {255, 255, 255}, 76},
    {10, {43, 1, 1}, 1},
};

TEST_P(ConvertirEnGris, DemiesSurOctets) {
  for (const CasGris& c : CAS_GRIS) {
    TFichierBitmap b24, b32;
    Charger(b24, Description(1, 1, 24, {Rvb({c.rvb})}));
    Charger(b32, Description(1, 1, 32, {{c.rvb[2], c.rvb[1], c.rvb[0], 0x77}}));
    Griser(b24, uint8_t(c.intensite));
    Griser(b32, uint8_t(c.intensite));
    const uint8_t g = c.gris;
    EXPECT_EQ(Ligne(b24, 0), (Octets{g, g, g, 0})) << c.intensite << " " << int(c.rvb[0]);
    EXPECT_EQ(Ligne(b32, 0), (Octets{g, g, g, 0x77})) << c.intensite << " " << int(c.rvb[0]);
  }
}

TEST_P(ConvertirEnGris, TableDeCouleursSeulement) {
  DescriptionBmp d = Description(4, 1, 8, {{0, 1, 2, 255}});
  // Each reserved byte holds its entry's index, so one that is cleared or moved shows up. Entry 1
  // then gets 200, with a mean colour of (90 + 60 + 30) / 3 = 60.
  for (size_t k = 0; k < 256; ++k) d.palette[k].rgbReserved = uint8_t(k);
  d.palette[1] = {90, 60, 30, 200};
  TFichierBitmap b;
  Charger(b, d);
  const Octets pixels = Pixels(b);
  Griser(b, 100);
  EXPECT_EQ(Pixels(b), pixels);
  for (int k = 0; k < 256; ++k) {
    const RGBQUAD& q = b.FPalette[k];
    EXPECT_TRUE(q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue) << k;
    EXPECT_EQ(q.rgbReserved, k == 1 ? 200 : k);
  }
  EXPECT_EQ(b.FPalette[1].rgbRed, 60);
}

// Every intensity on a sample of colours, 24-bit pixels against the extended steps.
TEST_P(ConvertirEnGris, ToutesIntensitesSurUnEchantillon) {
  std::mt19937 alea(11);
  std::vector<std::array<uint8_t, 3>> couleurs;
  // The steps 15, 17 and 5 all divide 255, so every channel reaches both 0 and 255: 18 * 16 * 52 =
  // 14976 colours, before the random ones.
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 5) couleurs.push_back({uint8_t(r), uint8_t(g), uint8_t(b)});
  for (int k = 0; k < 8000; ++k) couleurs.push_back({uint8_t(alea()), uint8_t(alea()), uint8_t(alea())});
  TFichierBitmap source;
  Charger(source, Description(int32_t(couleurs.size()), 1, 24, {Rvb(couleurs)}));
  for (unsigned i = 0; i <= 100; ++i) {
    TFichierBitmap b;
    b.Copier(&source);
    Griser(b, uint8_t(i));
    for (size_t x = 0; x < couleurs.size(); ++x) {
      const auto [r, g, bl] = couleurs[x];
      const uint32_t gris = uint32_t(GrisReference(r, g, bl, i));
      ASSERT_EQ(Mot(b, 3, int(x)), gris | gris << 8 | gris << 16) << i << ": " << int(r) << "," << int(g) << ","
                                                                   << int(bl);
    }
  }
}

// Rows made only of halves, at 24 and 32 bits, against the extended steps:
// the last pixel of a row, the padding and the fourth bytes are reached too.
TEST_P(ConvertirEnGris, RangeesDeDemies) {
  std::mt19937 alea(17);
  // Each intensity here must have channel sums that give a half: at 50 those are the odd multiples
  // of 3, at 1 only 150, 450 and 750. With 0 or 100 no sum fits and the draw below would never
  // end.
  for (unsigned i : {1u, 25u, 50u, 75u, 99u}) {
    for (uint16_t bpp : std::to_array<uint16_t>({24, 32})) {
      for (int32_t w : {1, 2, 3, 5, 8}) {
        const int octets = bpp / 8;
        std::vector<Octets> lignes(3);
        for (Octets& l : lignes)
          for (int32_t x = 0; x < w; ++x) {
            uint8_t c[4];
            // Colours are drawn until sum * i / 300 ends in exactly one half, which is a remainder
            // of 150. For i = 50 a sum of 15 gives 750, remainder 150, thus 2.5.
            do
              for (uint8_t& o : c) o = uint8_t(alea());
            while ((unsigned(c[0] + c[1] + c[2]) * i) % 300 != 150);
            // At 24 bits the fourth random byte is dropped; at 32 bits it becomes the pixel's
            // fourth byte.
            l.insert(l.end(), c, c + octets);
          }
        DescriptionBmp d = Description(w, 3, bpp, lignes);
        // A padding value other than 0 makes a write past the last pixel visible.
        d.remplissage = 0xA5;
        TFichierBitmap b;
        Charger(b, d);
        // The expected rows start as the loaded ones, and only the three colour bytes of each
        // pixel are replaced, so fourth bytes and padding are compared with their values before
        // the conversion.
        std::vector<Octets> attendu;
        for (int r = 0; r < 3; ++r) attendu.push_back(Ligne(b, r));
        for (Octets& l : attendu)
          for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = l.data() + x * octets;
            std::memset(p, int(GrisReference(p[2], p[1], p[0], i)), 3);
          }
        Griser(b, uint8_t(i));
        for (int r = 0; r < 3; ++r) ASSERT_EQ(Ligne(b, r), attendu[size_t(r)]) << i << " " << bpp << " " << w;
      }
    }
  }
}

// Every channel sum at every intensity, at 24 and 32 bits: one row with the
// sums rising and one with them falling, so that each sum also lies away
// from a row end.
TEST_P(ConvertirEnGris, ToutesSommesToutesIntensites) {
  std::vector<std::array<uint8_t, 3>> couleurs;
  // Red fills first, then green, then blue: a sum of 300 is (255, 45, 0) and 600 is (255, 255,
  // 90). This gives each sum from 0 to 765 once.
  for (int s = 0; s <= 765; ++s)
    couleurs.push_back({uint8_t(std::min(s, 255)), uint8_t(std::clamp(s - 255, 0, 255)), uint8_t(std::max(s - 510, 0))});
  for (uint16_t bpp : std::to_array<uint16_t>({24, 32})) {
    std::vector<Octets> lignes(2);
    for (size_t x = 0; x < couleurs.size(); ++x) {
      for (int r = 0; r < 2; ++r) {
        const auto [rouge, vert, bleu] = couleurs[r == 0 ? x : couleurs.size() - 1 - x];
        lignes[size_t(r)].insert(lignes[size_t(r)].end(), {bleu, vert, rouge});
        // The fourth byte is the column modulo 256 in both rows, so the check below can rebuild it
        // from x alone.
        if (bpp == 32) lignes[size_t(r)].push_back(uint8_t(x));
      }
    }
    TFichierBitmap source;
    Charger(source, Description(int32_t(couleurs.size()), 2, bpp, lignes));
    for (unsigned i = 0; i <= 100; ++i) {
      TFichierBitmap b;
      b.Copier(&source);
      Griser(b, uint8_t(i));
      for (int r = 0; r < 2; ++r)
        for (size_t x = 0; x < couleurs.size(); ++x) {
          const auto [rouge, vert, bleu] = couleurs[r == 0 ? x : couleurs.size() - 1 - x];
          const uint32_t g = uint32_t(GrisReference(rouge, vert, bleu, i));
          // The multiplication copies the grey into the three low bytes; at 32 bits the original
          // fourth byte goes back on top.
          const uint32_t attendu = g * 0x010101u | (bpp == 32 ? uint32_t(uint8_t(x)) << 24 : 0);
          ASSERT_EQ(Mot(b, bpp / 8, int(x), r), attendu) << bpp << " at " << i << ": sum " << rouge + vert + bleu;
        }
    }
  }
}

TEST_P(ConvertirEnGris, Pixels16Bits) {
  // The mean is taken on the raw field values. In 5-6-5, (8 + 16 + 8) / 3 rounds to 11 and green
  // stores twice that, 22. White gives 42, held to 31 before doubling, so green ends at 62 and not
  // 63. Other masks limit each field separately: a mean of 40 fits six bits but becomes 31 in
  // five.
  const CasMot cas[] = {
      {"5-5-5 white, bit 15 cleared", {}, 100, 0, 0, 0xFFFF, 0x7FFF},
      {"5-6-5 (8, 16, 8)", {0xF800, 0x07E0, 0x001F}, 100, 0, 0, 8u << 11 | 16u << 5 | 8u, 11u << 11 | 22u << 5 | 11u},
      {"5-6-5 white limited to 31", {0xF800, 0x07E0, 0x001F}, 100, 0, 0, 0xFFFF, 31u << 11 | 62u << 5 | 31u},
      {"explicit 5-5-5 masks", {0x7C00, 0x03E0, 0x001F}, 100, 0, 0, 0xFFFF, 0x7FFF},
      {"own field limits", {0xFC00, 0x03E0, 0x001F}, 100, 0, 0, 60u << 10 | 30u << 5 | 30u, 40u << 10 | 31u << 5 | 31u},
  };
  for (const CasMot& c : cas) {
    TFichierBitmap b;
    Charger(b, Description(1, 1, 16, {Mots16({uint16_t(c.avant), 0x1234})}, c.masques));
    Griser(b, uint8_t(c.rouge));
    EXPECT_EQ(Mot(b, 2, 0), c.apres) << c.nom;
    EXPECT_EQ(Mot(b, 2, 1), 0x1234u) << c.nom << ": padding";
  }
}

// Every 16-bit word at several intensities, halves included, against the extended steps.
TEST_P(ConvertirEnGris, TousLesMots16Bits) {
  struct Disposition {
    std::vector<uint32_t> masques;
    uint32_t rouge, vert, bleu;
  } dispositions[] = {{{}, 0x7C00, 0x03E0, 0x001F}, {{0xF800, 0x07E0, 0x001F}, 0xF800, 0x07E0, 0x001F},
                      {{0xFC00, 0x03E0, 0x001F}, 0xFC00, 0x03E0, 0x001F}};
  for (const Disposition& d : dispositions) {
    // Word v lies at column v % 256 of row v / 256, low byte first, so one 256 x 256 image holds
    // each 16-bit value once.
    std::vector<Octets> lignes(256);
    for (uint32_t v = 0; v < 65536; ++v) {
      lignes[v / 256].push_back(uint8_t(v));
      lignes[v / 256].push_back(uint8_t(v >> 8));
    }
    TFichierBitmap source;
    Charger(source, Description(256, 256, 16, lignes, d.masques));
    // Only this layout doubles the grey for green; the other two write the same value to each
    // field within that field's limit.
    const bool cinqSixCinq = d.rouge == 0xF800;
    for (unsigned i : {0u, 1u, 3u, 33u, 50u, 77u, 99u, 100u}) {
      TFichierBitmap b;
      b.Copier(&source);
      Griser(b, uint8_t(i));
      for (uint32_t v = 0; v < 65536; ++v) {
        const auto champ = [&](uint32_t m) { return (v & m) >> TFichierBitmap::DecalageMasque(m); };
        const uint64_t h = GrisReference(champ(d.rouge), champ(d.vert), champ(d.bleu), i);
        uint32_t attendu;
        if (cinqSixCinq) {
          const uint32_t g = uint32_t(std::min<uint64_t>(h, 31));
          attendu = g << 11 | 2 * g << 5 | g;
        } else {
          attendu = 0;
          // The mask shifted down is the field's greatest value, 63 for 0xFC00 and 31 for 0x001F.
          for (uint32_t m : {d.rouge, d.vert, d.bleu})
            attendu |= uint32_t(std::min<uint64_t>(h, m >> TFichierBitmap::DecalageMasque(m)))
                       << TFichierBitmap::DecalageMasque(m);
        }
        ASSERT_EQ(Mot(b, 2, int(v % 256), int(v / 256)), attendu) << std::hex << v << std::dec << " at " << i;
      }
    }
  }
}

TEST_P(ConvertirEnGris, Pixels32BitsAvecMasques) {
  // With 12-8-12 fields the mean (4095 + 0 + 4095) / 3 = 2730 fits red and blue, while the 8-bit
  // green stops at 255. The bits above a 10-10-10 pixel are kept.
  const CasMot cas[] = {
      {"usual masks: bytes 2, 1, 0, fourth kept", {0x00FF0000, 0x0000FF00, 0x000000FF}, 100, 0, 0, 0xA51E3C5A,
       0xA53C3C3C},
      {"10-10-10: own fields, top bits kept", {0x3FF00000, 0x000FFC00, 0x000003FF}, 100, 0, 0,
       0x80000000 | 900u << 20 | 600u << 10 | 300u, 0x80000000 | 600u << 20 | 600u << 10 | 600u},
      {"own field limits", {0xFFF00000, 0x000FF000, 0x00000FFF}, 100, 0, 0, 4095u << 20 | 0u << 12 | 4095u,
       2730u << 20 | 255u << 12 | 2730u},
  };
  for (const CasMot& c : cas) {
    TFichierBitmap b;
    Charger(b, Description(1, 1, 32, {Mots32({c.avant})}, c.masques));
    Griser(b, uint8_t(c.rouge));
    EXPECT_EQ(Mot(b, 4, 0), c.apres) << c.nom;
  }
  // Wide fields against the extended steps at every intensity.
  std::mt19937 alea(5);
  std::vector<uint32_t> mots(4000);
  for (uint32_t& m : mots) m = uint32_t(alea());
  Octets ligne;
  for (uint32_t m : mots)
    for (int k = 0; k < 4; ++k) ligne.push_back(uint8_t(m >> (8 * k)));
  TFichierBitmap source;
  Charger(source, Description(int32_t(mots.size()), 1, 32, {ligne}, {0x3FF00000, 0x000FFC00, 0x000003FF}));
  for (unsigned i = 0; i <= 100; ++i) {
    TFichierBitmap b;
    b.Copier(&source);
    Griser(b, uint8_t(i));
    for (size_t x = 0; x < mots.size(); ++x) {
      const uint32_t m = mots[x];
      const uint32_t h = uint32_t(GrisReference(m >> 20 & 1023, m >> 10 & 1023, m & 1023, i));
      // No limit is needed here, as the mean of three 10-bit values cannot exceed 1023.
      ASSERT_EQ(Mot(b, 4, int(x)), (m & 0xC0000000) | h << 20 | h << 10 | h) << i << " " << std::hex << m;
    }
  }
}

// An object never loaded and a loaded image of height 0 both have no pixel block; the three
// operations must return without reading or creating one.
TEST(Couleurs, SansImageRienNeChange) {
  TFichierBitmap vide;
  vide.Inverser();
  vide.AjusterCanaux(10, 10, 10);
  vide.ConvertirEnGris(50);
  EXPECT_EQ(vide.FPixels, nullptr);
  for (uint16_t bpp : std::to_array<uint16_t>({16, 24, 32})) {
    TFichierBitmap b;
    Charger(b, Description(4, 0, bpp, {}));
    b.Inverser();
    b.AjusterCanaux(10, 10, 10);
    b.ConvertirEnGris(50);
    EXPECT_EQ(b.FPixels, nullptr);
  }
}

}  // namespace
