// Drawing of the visible part: the same pixels as the stretch when the image
// fills the area, each device pixel the image pixel under its centre at any
// placement, and nothing but the visible part made into a device bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/Memoire.h"
#include "support/Charger.h"
#include "support/FabriqueBmp.h"
#include "support/Surface.h"

namespace {

// A 24-bit image whose pixel (x, y), y from the top, is RGB(x * 9, y * 13, 7).
DescriptionBmp Degrade(int largeur, int hauteur) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = 24;
  for (int r = 0; r < hauteur; ++r) {
    std::vector<uint8_t> ligne;
    for (int x = 0; x < largeur; ++x) ligne.insert(ligne.end(), {7, uint8_t((hauteur - 1 - r) * 13), uint8_t(x * 9)});
    d.lignes.push_back(ligne);
  }
  return d;
}

constexpr COLORREF BLANC = RGB(255, 255, 255);

TEST(AfficherVue, RempliCommeLEtirement) {
  TFichierBitmap b;
  Charger(b, Degrade(7, 5));
  for (const auto& [l, h] : std::vector<std::pair<int, int>>{{7, 5}, {21, 10}, {3, 2}, {16, 9}, {5, 13}}) {
    SCOPED_TRACE(std::to_string(l) + " x " + std::to_string(h));
    Surface etiree(l, h), vue(l, h);
    ASSERT_TRUE(b.Afficher(etiree.Dc(), l, h));
    ASSERT_TRUE(b.AfficherVue(vue.Dc(), {0, 0, l, h, l, h}));
    EXPECT_EQ(vue.Image(), etiree.Image());
  }
}

// Placed anywhere, scaled by z: device pixel (px, py) shows image pixel
// ((px - x + 1/2) / z, (py - y + 1/2) / z); the rest of the area is untouched.
TEST(AfficherVue, ChaquePixelDeLAppareilSousSonCentre) {
  TFichierBitmap b;
  Charger(b, Degrade(6, 4));
  struct Cas {
    int64_t x, y;
    double z;
  };
  for (const Cas& c : {Cas{0, 0, 1}, Cas{3, 2, 1}, Cas{-2, -1, 1}, Cas{1, 1, 4}, Cas{-5, -3, 4}, Cas{2, 0, 0.5},
                       Cas{-9, 4, 8}}) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y) + " x" + std::to_string(c.z));
    Surface s(20, 12);
    const int64_t li = int64_t(6 * c.z), hi = int64_t(4 * c.z);
    ASSERT_TRUE(b.AfficherVue(s.Dc(), {c.x, c.y, li, hi, 20, 12}));
    for (int py = 0; py < 12; ++py)
      for (int px = 0; px < 20; ++px) {
        const int64_t dx = px - c.x, dy = py - c.y;
        COLORREF attendu = BLANC;
        if (dx >= 0 && dy >= 0 && dx < li && dy < hi) {
          const int64_t ix = (2 * dx + 1) * 6 / (2 * li), iy = (2 * dy + 1) * 4 / (2 * hi);
          attendu = RGB(uint8_t(ix * 9), uint8_t(iy * 13), 7);
        }
        ASSERT_EQ(s.Pixel(px, py), attendu) << px << ", " << py;
      }
  }
}

// Records the bitmaps the drawing makes.
class FabriqueTemoin : public FabriqueGdi {
 public:
  std::vector<std::pair<int, int>> bitmaps;
  HBITMAP CreerBitmap(HDC dc, int largeur, int hauteur) override {
    bitmaps.emplace_back(largeur, hauteur);
    return FabriqueGdi::CreerBitmap(dc, largeur, hauteur);
  }
};

// 20000 x 20000 pixels of 1 bit (50 MB): more pixels than one device bitmap
// may hold, shown stretched and at real size through bitmaps of the area's size.
TEST(AfficherVue, ImagePlusGrandeQuUnBitmapSeMontre) {
  constexpr int32_t cote = 20000;
  TFichierBitmap b;
  b.FCharge = true;
  b.FLargeur = b.FHauteur = cote;
  b.FNbBpp = 1;
  b.FNbCouleurs = 2;
  b.FTaillePalette = 8;
  b.FTailleInfo = 48;
  b.FTailleLigne = int32_t(TailleLigne(1, cote));
  b.FTailleImage = cote * b.FTailleLigne;
  b.FEnteteInfo = {40, cote, cote, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  b.FInfo = static_cast<BITMAPINFO*>(AllouerBloc(48));
  std::memcpy(b.FInfo, &b.FEnteteInfo, 40);
  b.FPalette = b.FInfo->bmiColors;
  b.FPalette[0] = {0, 0, 0, 0};
  b.FPalette[1] = {0, 0, 255, 0};  // red
  b.FPixels = static_cast<uint8_t*>(AllouerBloc(size_t(b.FTailleImage)));
  std::memset(b.FPixels, 0, size_t(b.FTailleImage));
  // The top row's first pixel, and the pixel of the middle, red.
  b.FPixels[int64_t(cote - 1) * b.FTailleLigne] = 0x80;
  b.FPixels[int64_t(cote / 2 - 1) * b.FTailleLigne + cote / 16] = 0x80;

  Surface s(40, 30);
  FabriqueTemoin fabrique;
  ASSERT_TRUE(b.AfficherVue(s.Dc(), {0, 0, 40, 30, 40, 30}, fabrique));
  for (const auto& [l, h] : fabrique.bitmaps) EXPECT_TRUE(l <= 40 && h <= 30);
  fabrique.bitmaps.clear();
  // At real size, scrolled to the middle pixel.
  ASSERT_TRUE(b.AfficherVue(s.Dc(), {-(cote / 2) + 20, -(cote / 2) + 15, cote, cote, 40, 30}, fabrique));
  EXPECT_EQ(s.Pixel(20, 15), RGB(255, 0, 0));
  EXPECT_EQ(s.Pixel(21, 15), RGB(0, 0, 0));
  for (const auto& [l, h] : fabrique.bitmaps) EXPECT_TRUE(l <= 40 && h <= 30);
  ASSERT_TRUE(b.AfficherVue(s.Dc(), {0, 0, cote, cote, 40, 30}));
  EXPECT_EQ(s.Pixel(0, 0), RGB(255, 0, 0));
}

TEST(LirePixel, IndiceCouleurEtAlpha) {
  TFichierBitmap b8;
  DescriptionBmp d = Description(3, 2, 8, {{0, 1, 2}, {3, 4, 5}});
  d.palette = PaletteRampe(256);
  d.palette[4] = {10, 20, 30, 0};
  Charger(b8, d);
  ValeurPixel v;
  ASSERT_TRUE(b8.LirePixel(1, 0, v));  // the top row is the last in the file
  EXPECT_TRUE(v.indexe);
  EXPECT_EQ(v.index, 4u);
  EXPECT_EQ(v.rouge, 30);
  EXPECT_EQ(v.vert, 20);
  EXPECT_EQ(v.bleu, 10);
  EXPECT_FALSE(v.avecAlpha);
  EXPECT_FALSE(b8.LirePixel(3, 0, v));
  EXPECT_FALSE(b8.LirePixel(0, -1, v));

  TFichierBitmap b32;
  Charger(b32, Description(1, 1, 32, {{1, 2, 3, 200}}));
  ASSERT_TRUE(b32.LirePixel(0, 0, v));
  EXPECT_FALSE(v.indexe);
  EXPECT_EQ(v.rouge, 3);
  EXPECT_EQ(v.vert, 2);
  EXPECT_EQ(v.bleu, 1);
  EXPECT_TRUE(v.avecAlpha);
  EXPECT_EQ(v.alpha, 200);
}

}  // namespace
