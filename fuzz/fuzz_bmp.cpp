// libFuzzer target: any bytes as a .bmp file, through the reader, every
// operation, drawing, the writer and the reader again. Built a second time
// with FUZZ_IMPORTATION=1 to read through the importer instead.
#include <cstddef>
#include <cstdint>

#include "fuzz/Cible.h"

#ifndef FUZZ_IMPORTATION
#define FUZZ_IMPORTATION 0
#endif

namespace {
verification::Chemins gChemins;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallerPresentateur([](const Message&) { return ReponseMessage::Ok; });
  gChemins = verification::CheminsDuProcessus();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* octets, size_t taille) {
  verification::AbandonnerSi(verification::VerifierBmp(octets, taille, gChemins, FUZZ_IMPORTATION));
  return 0;
}
