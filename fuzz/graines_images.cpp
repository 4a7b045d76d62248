// Writes the fuzz_images seeds into the folder given: PNG files of every
// colour type and depth (interlaced or not, with tRNS), JPEG files grey,
// colour, progressive and CMYK, all a few pixels wide.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/FabriqueImages.h"

namespace {
void Ecrire(const std::string& chemin, const std::vector<uint8_t>& octets) {
  std::ofstream(chemin, std::ios::binary).write(reinterpret_cast<const char*>(octets.data()), long(octets.size()));
}
}  // namespace

// Builds small pictures from arithmetic patterns, so each run describes the same seeds, and hands
// them to the PNG and JPEG makers before writing the results. The folder is the only argument; any
// other count returns 2.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage : graines_images DOSSIER\n");
    return 2;
  }
  const std::string dossier = argv[1];
  const struct {
    int type;
    std::vector<int> profondeurs;
  } types[] = {{0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  // Shared by both loops: 15 type and depth pairs, each plain and interlaced, take 0 to 29, then
  // the JPEG files take 30 to 35.
  int n = 0;
  for (const auto& t : types)
    for (const int p : t.profondeurs)
      for (const bool entrelace : {false, true}) {
        DescriptionPng d;
        d.largeur = 7;
        d.hauteur = 5;
        d.type = t.type;
        d.profondeur = p;
        d.entrelace = entrelace;
        const int canaux = CanauxPng(t.type);
        const uint32_t plafond = t.type == 3 ? (1u << p) : (1u << p);
        // The modulo keeps samples within the depth: at 2 bits, i = 3 gives 111 % 4 = 3. For type
        // 3 it also keeps each index inside the palette built below.
        for (int i = 0; i < 7 * 5 * canaux; ++i) d.echantillons.push_back(uint16_t(uint32_t(i * 37) % plafond));
        if (t.type == 3)
          for (uint32_t i = 0; i < plafond; ++i) d.palette.insert(d.palette.end(), {uint8_t(i), uint8_t(3 * i), 9});
        // The transparent colour is the first pixel's own samples, so at least that pixel matches
        // it.
        if (t.type == 0 || t.type == 2) d.trns.assign(d.echantillons.begin(), d.echantillons.begin() + canaux);
        Ecrire(dossier + "/graine-" + std::to_string(n++) + ".png", FabriquerPng(d));
      }
  for (const int composantes : {1, 3, 4})
    for (const bool progressif : {false, true}) {
      DescriptionJpeg d;
      d.largeur = 16;
      d.hauteur = 9;
      d.composantes = composantes;
      d.progressif = progressif;
      // The cast wraps at 256: i = 24 gives 264, stored as 8.
      for (int i = 0; i < 16 * 9 * composantes; ++i) d.echantillons.push_back(uint8_t(i * 11));
      Ecrire(dossier + "/graine-" + std::to_string(n++) + ".jpg", FabriquerJpeg(d));
    }
  return 0;
}
