// libFuzzer target: any bytes as a palette file, read into a 1-, 4- and
// 8-bit image made once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/Cible.h"

namespace {
verification::Chemins gChemins;
std::vector<std::unique_ptr<TFichierBitmap>> gImages;
// Raised by the presenter installed below; VerifierPalette compares it before and after a load to
// recognise a refusal shown as a message.
int gMessages = 0;

// A 3 x 2 image of that depth with its full table.
std::unique_ptr<TFichierBitmap> Image(uint16_t nbBpp) {
  // Rows of 3 pixels take 3, 12 or 24 bits and are padded to 4 bytes, so two rows need 8. At 8
  // bits the table has 256 entries, 1024 bytes, and the file 1086.
  const uint32_t nbCouleurs = 1u << nbBpp, zone = 4 * nbCouleurs, pixels = 2 * 4;
  std::vector<uint8_t> o(54 + zone + pixels, 0);
  auto mettre = [&o](size_t position, uint32_t valeur, int octets) {
    for (int i = 0; i < octets; ++i) o[position + size_t(i)] = uint8_t(valeur >> (8 * i));
  };
  mettre(0, BMP_SIGNATURE, 2);
  mettre(2, uint32_t(o.size()), 4);
  mettre(10, 54 + zone, 4);
  mettre(14, 40, 4);
  mettre(18, 3, 4);
  mettre(22, 2, 4);
  mettre(26, 1, 2);
  mettre(28, nbBpp, 2);
  verification::EcrireOctets(gChemins.entree, o.data(), o.size());
  auto image = std::make_unique<TFichierBitmap>();
  image->ChargerFichier(gChemins.entree);
  if (!image->FCharge) std::abort();
  return image;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallerPresentateur([](const Message&) {
    ++gMessages;
    return ReponseMessage::Ok;
  });
  // The paths must be set before Image runs, since it writes its file at gChemins.entree.
  gChemins = verification::CheminsDuProcessus();
  for (uint16_t nbBpp : std::to_array<uint16_t>({1, 4, 8})) gImages.push_back(Image(nbBpp));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* octets, size_t taille) {
  // The images keep the previous input's table, but VerifierPalette refills it before each load.
  for (auto& image : gImages)
    verification::AbandonnerSi(verification::VerifierPalette(octets, taille, gChemins, *image, gMessages));
  return 0;
}
