// libFuzzer target: any bytes as a .bmp file, through the importer, every
// operation, drawing, the writer and the classic reader.
#include <cstddef>
#include <cstdint>

#include "fuzz/Cible.h"

namespace {
verification::Chemins gChemins;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallerPresentateur([](const Message&) { return ReponseMessage::Ok; });
  gChemins = verification::CheminsDuProcessus();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* octets, size_t taille) {
  verification::AbandonnerSi(verification::VerifierBmp(octets, taille, gChemins, true));
  return 0;
}
