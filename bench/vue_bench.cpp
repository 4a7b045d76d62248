// One frame of the main window's view over a 10000 x 10000 image: what a
// scroll or a zoom repaints, onto a 1920 x 1080 window surface through a
// QPainter, at real size, at 2x and stretched (the image sampled). Each frame
// is scrolled 37 device pixels from the last, so no frame repeats the one before.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <memory>

#include "engine/FichierBitmap.h"
#include "platform/GdiQt.h"
#include "platform/Memoire.h"

namespace {

constexpr int32_t COTE = 10000;
constexpr int LARGEUR = 1920, HAUTEUR = 1080;

std::unique_ptr<TFichierBitmap> Image(uint16_t bpp) {
  auto b = std::make_unique<TFichierBitmap>();
  const int32_t couleurs = bpp <= 8 ? 1 << bpp : 0;
  b->FEnteteInfo = {40, COTE, COTE, 1, bpp, BI_RGB, 0, 2835, 2835, 0, 0};
  b->FLargeur = b->FHauteur = COTE;
  b->FNbBpp = uint8_t(bpp);
  b->FNbCouleurs = couleurs;
  b->FTaillePalette = 4 * couleurs;
  b->FTailleInfo = 40 + b->FTaillePalette;
  b->FTailleLigne = int32_t(TailleLigne(bpp, COTE));
  b->FTailleImage = COTE * b->FTailleLigne;
  b->FInfo = static_cast<BITMAPINFO*>(AllouerBloc(size_t(b->FTailleInfo)));
  std::memcpy(b->FInfo, &b->FEnteteInfo, sizeof(BITMAPINFOHEADER));
  b->FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(b->FInfo) + 40);
  for (int32_t i = 0; i < couleurs; ++i) b->FPalette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
  b->FPixels = static_cast<uint8_t*>(AllouerBloc(size_t(b->FTailleImage)));
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int64_t i = 0; i + 8 <= b->FTailleImage; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(b->FPixels + i, &x, 8);
  }
  b->FCharge = true;
  return b;
}

TFichierBitmap& ImageDe(uint16_t bpp) {
  static uint16_t courant = 0;
  static std::unique_ptr<TFichierBitmap> image;
  if (courant != bpp) {
    image.reset();
    image = Image(bpp);
    courant = bpp;
  }
  return *image;
}

// Arguments: depth, then the zoom factor (0 for the stretch).
void Vue(benchmark::State& state) {
  TFichierBitmap& image = ImageDe(uint16_t(state.range(0)));
  const int64_t facteur = state.range(1);
  QImage fenetre(LARGEUR, HAUTEUR, QImage::Format_RGB32);
  int64_t decalage = 0;
  for (auto _ : state) {
    PlacementImage p{0, 0, LARGEUR, HAUTEUR, LARGEUR, HAUTEUR};
    if (facteur > 0) {
      p.largeurImage = p.hauteurImage = COTE * facteur;
      p.x = -(decalage % (p.largeurImage - LARGEUR));
      p.y = -(decalage % (p.hauteurImage - HAUTEUR));
    }
    decalage += 37;
    QPainter peintre(&fenetre);
    ContexteQt dc(peintre);
    if (!image.AfficherVue(dc.Handle(), p)) state.SkipWithError("AfficherVue a échoué");
    benchmark::ClobberMemory();
  }
}

BENCHMARK(Vue)->ArgsProduct({{8, 24}, {1, 2, 0}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
