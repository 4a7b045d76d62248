// libFuzzer target: any bytes as a file for the importer, which reads PNG and
// JPEG by their signature (the seeds carry both), then the decoded picture
// reduced to 8 and 4 bits and to 5-6-5, written RLE-compressed and read back
// to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "engine/FichierBitmap.h"
#include "engine/Reduction.h"
#include "fuzz/Cible.h"

namespace {
verification::Chemins gChemins;

// The reductions of small pictures (the fuzzer's inputs stay a few KiB, but
// their headers may claim more): the RLE round trip must give back the rows.
void Reduire(const TFichierBitmap& source) {
  if (int64_t(source.FEnteteInfo.biWidth) * source.FEnteteInfo.biHeight > (int64_t(1) << 20)) return;
  for (const int profondeur : {8, 4}) {
    TFichierBitmap b;
    b.Copier(&source);
    OptionsReduction o;
    o.profondeur = profondeur;
    o.tramage = profondeur == 8;
    if (!b.ReduireProfondeur(o)) verification::AbandonnerSi("réduction refusée");
    b.FEcrireRle = true;
    if (!b.SauvegarderFichier(gChemins.sortie)) continue;
    TFichierBitmap relue;
    if (!relue.ImporterFichier(gChemins.sortie).endommage && relue.FCharge && relue.FTailleImage == b.FTailleImage &&
        std::memcmp(relue.FPixels, b.FPixels, size_t(b.FTailleImage)) == 0)
      continue;
    verification::AbandonnerSi("le fichier RLE écrit ne se relit pas aux mêmes pixels");
  }
  TFichierBitmap b;
  b.Copier(&source);
  b.ConvertirEn16Bits(true, true);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallerPresentateur([](const Message&) { return ReponseMessage::Ok; });
  gChemins = verification::CheminsDuProcessus();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* octets, size_t taille) {
  if (!verification::EcrireOctets(gChemins.entree, octets, taille)) verification::AbandonnerSi("écriture de l'entrée");
  try {
    TFichierBitmap b;
    b.ImporterFichier(gChemins.entree);
    if (b.FCharge) Reduire(b);
  } catch (const EInOutError&) {
  } catch (const std::bad_alloc&) {
  }
  return 0;
}
