// Pixel operations on an 8000 × 6000 image of each depth, next to one memcpy
// of the same pixel buffer. Arguments: depth, and 1 for bit-field masks
// (5-6-5 at 16 bits, 10-10-10 at 32 bits, the general mask path).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "engine/FichierBitmap.h"
#include "platform/Memoire.h"

namespace {

constexpr int32_t LARGEUR = 8000;
constexpr int32_t HAUTEUR = 6000;

// A loaded-looking image built in memory, pixels and colour table random.
void Construire(TFichierBitmap& b, uint16_t bpp, bool masques) {
  b.FCharge = true;
  b.FLargeur = LARGEUR;
  b.FHauteur = HAUTEUR;
  b.FNbBpp = uint8_t(bpp);
  b.FMasques = masques;
  if (masques && bpp == 16) {
    b.FMasqueRouge = 0xF800;
    b.FMasqueVert = 0x07E0;
    b.FMasqueBleu = 0x001F;
  } else if (masques) {
    b.FMasqueRouge = 0x3FF00000;
    b.FMasqueVert = 0x000FFC00;
    b.FMasqueBleu = 0x000003FF;
  }
  b.FNbCouleurs = bpp <= 8 ? 1 << bpp : 0;
  b.FTaillePalette = 4 * b.FNbCouleurs;
  b.FTailleInfo = 40 + (masques ? 12 : b.FTaillePalette);
  b.FTailleLigne = int32_t(TailleLigne(bpp, LARGEUR));
  b.FTailleImage = HAUTEUR * b.FTailleLigne;

  BITMAPINFOHEADER& e = b.FEnteteInfo;
  e = {40, LARGEUR, HAUTEUR, 1, bpp, masques ? BI_BITFIELDS : BI_RGB, uint32_t(b.FTailleImage), 2835, 2835, 0, 0};
  b.FEnteteFichier = {BMP_SIGNATURE, uint32_t(54 + b.FTailleInfo - 40 + b.FTailleImage), 0, 0,
                      uint32_t(14 + b.FTailleInfo)};
  b.FInfo = static_cast<BITMAPINFO*>(AllouerBloc(size_t(b.FTailleInfo)));
  std::memcpy(b.FInfo, &e, sizeof e);
  b.FPalette = b.FInfo->bmiColors;
  std::mt19937_64 alea(42);
  std::vector<uint8_t> couleurs(size_t(b.FTailleInfo - 40));
  for (uint8_t& o : couleurs) o = uint8_t(alea());
  if (masques) {
    const uint32_t m[3] = {b.FMasqueRouge, b.FMasqueVert, b.FMasqueBleu};
    std::memcpy(couleurs.data(), m, sizeof m);
  }
  std::memcpy(b.FPalette, couleurs.data(), couleurs.size());

  b.FPixels = static_cast<uint8_t*>(AllouerBloc(size_t(b.FTailleImage)));
  for (int64_t i = 0; i + 8 <= b.FTailleImage; i += 8) {
    const uint64_t v = alea();
    std::memcpy(b.FPixels + i, &v, 8);
  }
}

// One source image per depth and mask choice, kept for the whole run.
const TFichierBitmap& Source(const benchmark::State& state) {
  static TFichierBitmap images[33][2];
  TFichierBitmap& b = images[state.range(0)][state.range(1)];
  if (b.FPixels == nullptr) Construire(b, uint16_t(state.range(0)), state.range(1) != 0);
  return b;
}

void Memcpy(benchmark::State& state) {
  const TFichierBitmap& source = Source(state);
  std::vector<uint8_t> copie(size_t(source.FTailleImage), 1);
  for (auto _ : state) {
    std::memcpy(copie.data(), source.FPixels, copie.size());
    benchmark::DoNotOptimize(copie.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * source.FTailleImage);
}

// The same copy into a block allocated for it and released afterwards, as a
// conversion fills its working buffer: the reference for the conversions.
void MemcpyNouveauBloc(benchmark::State& state) {
  const TFichierBitmap& source = Source(state);
  for (auto _ : state) {
    auto* copie = static_cast<uint8_t*>(AllouerBloc(size_t(source.FTailleImage)));
    std::memcpy(copie, source.FPixels, size_t(source.FTailleImage));
    benchmark::DoNotOptimize(copie);
    benchmark::ClobberMemory();
    LibererBloc(copie);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * source.FTailleImage);
}

// Each run works on a fresh copy of the source, made outside the timing.
template <class Operation>
void Mesurer(benchmark::State& state, Operation operation) {
  const TFichierBitmap& source = Source(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto b = std::make_unique<TFichierBitmap>();
    b->Copier(&source);
    state.ResumeTiming();
    operation(*b);
    benchmark::DoNotOptimize(b->FPixels);
    benchmark::ClobberMemory();
    state.PauseTiming();
    b.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * source.FTailleImage);
}

void RenverserVertical(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.RenverserVertical(); }); }
void RenverserHorizontal(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.RenverserHorizontal(); }); }
void Inverser(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.Inverser(); }); }
void AjusterCanaux(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.AjusterCanaux(20, -35, 50); }); }
// 50 % makes a half of one grey sum in six, all of which go to the even grey:
// the byte kernel finishes them in its table.
void ConvertirEnGris50(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.ConvertirEnGris(50); }); }
// 30 % makes a half of one grey sum in ten, not all going to the even grey: the
// most work for the halfway path.
void ConvertirEnGris30(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.ConvertirEnGris(30); }); }
void ConvertirEnGris100(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.ConvertirEnGris(100); }); }
void ConvertirEn24Bits(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.ConvertirEn24Bits(); }); }
void ConvertirEn32Bits(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.ConvertirEn32Bits(255); }); }

void PivoterDroite(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.PivoterDroite(); }); }
void PivoterGauche(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.PivoterGauche(); }); }
void Pivoter180(benchmark::State& s) { Mesurer(s, [](TFichierBitmap& b) { b.Pivoter180(); }); }

void Profondeurs(benchmark::internal::Benchmark* b) {
  for (int bpp : {1, 4, 8, 16, 24, 32}) b->Args({bpp, 0});
  b->Args({16, 1});
  b->Args({32, 1});
  b->Unit(benchmark::kMillisecond);
}
// The copy made before each run costs more than the fastest operations, so
// their runs are counted rather than left to the timer.
void ProfondeursCopiees(benchmark::internal::Benchmark* b) {
  Profondeurs(b);
  b->Iterations(6);
}

BENCHMARK(Memcpy)->Apply(Profondeurs);
BENCHMARK(MemcpyNouveauBloc)->Apply(Profondeurs);
BENCHMARK(RenverserVertical)->Apply(ProfondeursCopiees);
BENCHMARK(RenverserHorizontal)->Apply(ProfondeursCopiees);
BENCHMARK(Inverser)->Apply(ProfondeursCopiees);
BENCHMARK(AjusterCanaux)->Apply(ProfondeursCopiees);
BENCHMARK(ConvertirEnGris50)->Apply(ProfondeursCopiees);
BENCHMARK(ConvertirEnGris30)->Apply(ProfondeursCopiees);
BENCHMARK(ConvertirEnGris100)->Apply(ProfondeursCopiees);
BENCHMARK(ConvertirEn24Bits)->Apply(ProfondeursCopiees);
BENCHMARK(ConvertirEn32Bits)->Apply(ProfondeursCopiees);
BENCHMARK(PivoterDroite)->Apply(ProfondeursCopiees);
BENCHMARK(PivoterGauche)->Apply(ProfondeursCopiees);
BENCHMARK(Pivoter180)->Apply(ProfondeursCopiees);

}  // namespace

BENCHMARK_MAIN();
