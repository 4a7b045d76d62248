// The RGB dialog's preview of a 10000 x 10000 32-bit image: making the
// preview copy, and one "Aperçue" step (the channel operation, then the
// drawing into the 160 x 160 box), with a full copy and with the sampled copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/FichierBitmap.h"
#include "platform/Gdi.h"
#include "platform/Memoire.h"

namespace {

constexpr int32_t COTE = 10000, BOITE = 160;

const TFichierBitmap& Image() {
  static const std::unique_ptr<TFichierBitmap> image = [] {
    auto b = std::make_unique<TFichierBitmap>();
    b->FEnteteInfo = {40, COTE, COTE, 1, 32, BI_RGB, 0, 2835, 2835, 0, 0};
    b->FLargeur = COTE;
    b->FHauteur = COTE;
    b->FNbBpp = 32;
    b->FTailleInfo = 40;
    b->FTailleLigne = int32_t(TailleLigne(32, COTE));
    b->FTailleImage = COTE * b->FTailleLigne;
    b->FInfo = static_cast<BITMAPINFO*>(AllouerBloc(40));
    std::memcpy(b->FInfo, &b->FEnteteInfo, 40);
    b->FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(b->FInfo) + 40);
    b->FPixels = static_cast<uint8_t*>(AllouerBloc(size_t(b->FTailleImage)));
    for (int64_t i = 0; i < b->FTailleImage; ++i) b->FPixels[i] = uint8_t(i * 2654435761u >> 13);
    b->FCharge = true;
    return b;
  }();
  return *image;
}

void Faire(TFichierBitmap& copie, bool echantillons) {
  if (echantillons)
    copie.CopierApercu(&Image(), BOITE, BOITE);
  else
    copie.Copier(&Image());
}

void Copie(benchmark::State& etat) {
  const bool echantillons = etat.range(0) != 0;
  Image();
  for (auto _ : etat) {
    TFichierBitmap copie;
    Faire(copie, echantillons);
    benchmark::DoNotOptimize(copie.FPixels);
    etat.counters["octets"] = double(copie.FTailleImage);
  }
}

void Etape(benchmark::State& etat) {
  const bool echantillons = etat.range(0) != 0;
  TFichierBitmap copie;
  Faire(copie, echantillons);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, BOITE, BOITE);
  HGDIOBJ ancien = SelectObject(dc, surface);
  for (auto _ : etat) {
    copie.AjusterCanaux(10, -10, 5);
    benchmark::DoNotOptimize(copie.Afficher(dc, BOITE, BOITE));
  }
  SelectObject(dc, ancien);
  DeleteDC(dc);
  DeleteObject(surface);
}

}  // namespace

// Argument 0: full copy (Copier); 1: sampled copy (CopierApercu).
BENCHMARK(Copie)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Etape)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
