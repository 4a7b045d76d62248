// Repaint of an 8000 x 6000 image of each depth into a 1920 x 1080 and a
// 400 x 300 memory surface, next to one memcpy of the image's pixel buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/Gdi.h"
#include "platform/Memoire.h"

namespace {

// Times TFichierBitmap::Afficher on a synthetic image at two target sizes, and a memcpy of the
// same pixels as a yardstick, for each entry of FORMATS. A static initialiser registers the
// benchmarks, so they exist before main runs them. Both benchmark functions get their image from
// ImageDe, which keeps a single one alive and rebuilds it when the format changes, before the
// timed loop starts.
constexpr int32_t LARGEUR = 8000, HAUTEUR = 6000;

struct Format {
  const char* nom;
  uint16_t nbBpp;
  bool masques;
  uint32_t rouge, vert, bleu;
};

const Format FORMATS[] = {
    {"1", 1, false, 0, 0, 0},       {"4", 4, false, 0, 0, 0},
    {"8", 8, false, 0, 0, 0},       {"16-555", 16, false, 0, 0, 0},
    {"16-565", 16, true, 0xF800, 0x07E0, 0x001F}, {"24", 24, false, 0, 0, 0},
    {"32", 32, false, 0, 0, 0},
};

// The image is filled by hand as the reader would leave it: one at a time, they are large.
std::unique_ptr<TFichierBitmap> Image(const Format& f) {
  auto b = std::make_unique<TFichierBitmap>();
  const int32_t couleurs = f.nbBpp <= 8 ? 1 << f.nbBpp : 0;
  b->FEnteteInfo = {40, LARGEUR, HAUTEUR, 1, f.nbBpp, f.masques ? BI_BITFIELDS : BI_RGB, 0, 2835, 2835, 0, 0};
  b->FLargeur = LARGEUR;
  b->FHauteur = HAUTEUR;
  b->FNbBpp = uint8_t(f.nbBpp);
  b->FNbCouleurs = couleurs;
  b->FTaillePalette = 4 * couleurs;
  // Covers the header and what follows it: 40 + 12 = 52 bytes for 16-565, 40 + 4 * 256 = 1064 for
  // 8 bits, 40 alone for 24 bits.
  b->FTailleInfo = 40 + (f.masques ? 12 : b->FTaillePalette);
  b->FTailleLigne = int32_t(TailleLigne(f.nbBpp, LARGEUR));
  b->FTailleImage = HAUTEUR * b->FTailleLigne;
  b->FInfo = static_cast<BITMAPINFO*>(AllouerBloc(size_t(b->FTailleInfo)));
  std::memcpy(b->FInfo, &b->FEnteteInfo, sizeof(BITMAPINFOHEADER));
  // Points inside the FInfo block, just past the header, so it is not an allocation of its own.
  b->FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(b->FInfo) + 40);
  for (int32_t i = 0; i < couleurs; ++i) b->FPalette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
  if (f.masques) {
    const uint32_t masques[3] = {f.rouge, f.vert, f.bleu};
    std::memcpy(b->FPalette, masques, sizeof masques);
    b->FMasques = true;
    b->FMasqueRouge = f.rouge;
    b->FMasqueVert = f.vert;
    b->FMasqueBleu = f.bleu;
  }
  b->FPixels = static_cast<uint8_t*>(AllouerBloc(size_t(b->FTailleImage)));
  // The xorshift state must not start at zero, or it would stay zero; a fixed seed gives the same
  // pixels on every run.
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

// The image of the format being measured; the previous one is released first.
TFichierBitmap& ImageDe(const Format& f) {
  static const Format* courant = nullptr;
  static std::unique_ptr<TFichierBitmap> image;
  // Formats are told apart by address, which works because the registered pointers refer to
  // elements of FORMATS.
  if (courant != &f) {
    // Without this, the assignment below would free the old image only after the new one was
    // built, with both in memory meanwhile.
    image.reset();
    image = Image(f);
    courant = &f;
  }
  return *image;
}

void Afficher(benchmark::State& state, const Format* f, int largeur, int hauteur) {
  TFichierBitmap& image = ImageDe(*f);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, largeur, hauteur);
  HGDIOBJ ancien = SelectObject(dc, surface);
  for (auto _ : state) {
    if (!image.Afficher(dc, largeur, hauteur)) state.SkipWithError("Afficher a échoué");
    benchmark::ClobberMemory();
  }
  SelectObject(dc, ancien);
  DeleteDC(dc);
  DeleteObject(surface);
}

void Copier(benchmark::State& state, const Format* f) {
  TFichierBitmap& image = ImageDe(*f);
  // Filling with 1 writes to the whole buffer before timing, so the first iteration does not pay
  // for mapping its pages.
  std::vector<uint8_t> copie(size_t(image.FTailleImage), 1);
  for (auto _ : state) {
    std::memcpy(copie.data(), image.FPixels, copie.size());
    benchmark::DoNotOptimize(copie.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * image.FTailleImage);
}

// Registering the three benchmarks of a format together lets them share one image when they run in
// this order.
const int ENREGISTRES = [] {
  for (const Format& f : FORMATS) {
    const std::string nom = f.nom;
    benchmark::RegisterBenchmark(("Afficher/" + nom + "/1920x1080").c_str(), Afficher, &f, 1920, 1080)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Afficher/" + nom + "/400x300").c_str(), Afficher, &f, 400, 300)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Memcpy/" + nom).c_str(), Copier, &f)->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
