// libFuzzer target: any bytes as a .bmp file, through the reader, every
// operation, drawing, the writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/Cible.h"

namespace {
verification::Chemins gChemins;

void Nettoyer() { std::filesystem::remove_all(std::filesystem::path(gChemins.entree).parent_path()); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallerPresentateur([](const Message&) { return ReponseMessage::Ok; });
  gChemins = verification::CheminsDuProcessus();
  std::atexit(Nettoyer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* octets, size_t taille) {
  verification::AbandonnerSi(verification::VerifierBmp(octets, taille, gChemins));
  return 0;
}
