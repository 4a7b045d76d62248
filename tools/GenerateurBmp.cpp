// krova-gen: writes .bmp files with a deterministic pattern, for the sample
// folder, benchmarks and fuzzing seeds.
//   krova-gen image FORMAT LARGEUR HAUTEUR SORTIE.bmp
//   krova-gen echantillons DOSSIER
// FORMAT: 1, 4, 8, 16 (5-5-5), 16-565 (bit fields), 24, 32, 32-masques (bit fields).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/BitmapTypes.h"

namespace {

struct Format {
  const char* nom;
  uint16_t nbBpp;
  bool masques;
  uint32_t rouge, vert, bleu;
};

constexpr Format FORMATS[] = {
    {"1", 1, false, 0, 0, 0},
    {"4", 4, false, 0, 0, 0},
    {"8", 8, false, 0, 0, 0},
    {"16", 16, false, 0, 0, 0},
    {"16-565", 16, true, 0xF800, 0x07E0, 0x001F},
    {"24", 24, false, 0, 0, 0},
    {"32", 32, false, 0, 0, 0},
    {"32-masques", 32, true, 0x00FF0000, 0x0000FF00, 0x000000FF},
};

const Format* TrouverFormat(const std::string& nom) {
  for (const Format& f : FORMATS)
    if (nom == f.nom) return &f;
  return nullptr;
}

void Ajouter(std::vector<uint8_t>& o, uint64_t valeur, int octets) {
  for (int i = 0; i < octets; ++i) o.push_back(uint8_t(valeur >> (8 * i)));
}

// A colour for pixel (x, y): diagonal bands of red and green over a blue ramp.
void Couleur(int64_t x, int64_t y, int64_t l, int64_t h, uint8_t& r, uint8_t& g, uint8_t& b) {
  r = uint8_t((x * 255) / (l > 1 ? l - 1 : 1));
  g = uint8_t((y * 255) / (h > 1 ? h - 1 : 1));
  b = uint8_t(((x + y) / 4) % 2 ? 224 : 32);
}

bool Ecrire(const Format& f, int64_t l, int64_t h, const std::string& sortie) {
  const int64_t ligne = ((f.nbBpp * l + 31) / 32) * 4;
  const int64_t image = ligne * h;
  const int nbCouleurs = f.nbBpp <= 8 ? 1 << f.nbBpp : 0;
  const int64_t zone = f.masques ? 12 : 4 * nbCouleurs;
  if (l < 0 || h < 0 || image > INT32_MAX - 54 - zone) {
    std::fprintf(stderr, "krova-gen : dimensions trop grandes\n");
    return false;
  }
  std::vector<uint8_t> o;
  o.reserve(size_t(54 + zone + image));
  Ajouter(o, BMP_SIGNATURE, 2);
  Ajouter(o, uint64_t(54 + zone + image), 4);
  Ajouter(o, 0, 4);
  Ajouter(o, uint64_t(54 + zone), 4);
  Ajouter(o, 40, 4);
  Ajouter(o, uint64_t(l), 4);
  Ajouter(o, uint64_t(h), 4);
  Ajouter(o, 1, 2);
  Ajouter(o, f.nbBpp, 2);
  Ajouter(o, f.masques ? BI_BITFIELDS : BI_RGB, 4);
  Ajouter(o, uint64_t(image), 4);
  Ajouter(o, 2835, 4);
  Ajouter(o, 2835, 4);
  Ajouter(o, 0, 4);
  Ajouter(o, 0, 4);
  if (f.masques) {
    Ajouter(o, f.rouge, 4);
    Ajouter(o, f.vert, 4);
    Ajouter(o, f.bleu, 4);
  }
  // Palette images: a colour ramp, so that every index shows.
  for (int i = 0; i < nbCouleurs; ++i) {
    const int n = nbCouleurs - 1;
    o.push_back(uint8_t(255 - i * 255 / n));
    o.push_back(uint8_t((i * 510 / n) % 256));
    o.push_back(uint8_t(i * 255 / n));
    o.push_back(0);
  }
  std::vector<uint8_t> rangee(static_cast<size_t>(ligne));
  for (int64_t y = 0; y < h; ++y) {
    std::memset(rangee.data(), 0, rangee.size());
    for (int64_t x = 0; x < l; ++x) {
      uint8_t r, g, b;
      Couleur(x, y, l, h, r, g, b);
      switch (f.nbBpp) {
        case 1: if (((x / 8) + (y / 8)) % 2) rangee[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); break;
        case 4: rangee[size_t(x / 2)] |= uint8_t(((r >> 4) & 15) << (x % 2 ? 0 : 4)); break;
        case 8: rangee[size_t(x)] = uint8_t((r + g) / 2); break;
        case 16: {
          uint16_t v = f.masques ? uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                 : uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          rangee[size_t(2 * x)] = uint8_t(v);
          rangee[size_t(2 * x + 1)] = uint8_t(v >> 8);
          break;
        }
        case 24:
          rangee[size_t(3 * x)] = b; rangee[size_t(3 * x + 1)] = g; rangee[size_t(3 * x + 2)] = r;
          break;
        case 32:
          rangee[size_t(4 * x)] = b; rangee[size_t(4 * x + 1)] = g; rangee[size_t(4 * x + 2)] = r;
          rangee[size_t(4 * x + 3)] = 255;
          break;
      }
    }
    o.insert(o.end(), rangee.begin(), rangee.end());
  }
  FILE* fichier = std::fopen(sortie.c_str(), "wb");
  if (fichier == nullptr) {
    std::perror(sortie.c_str());
    return false;
  }
  bool ok = std::fwrite(o.data(), 1, o.size(), fichier) == o.size();
  ok = std::fclose(fichier) == 0 && ok;
  if (!ok) std::fprintf(stderr, "krova-gen : écriture impossible de %s\n", sortie.c_str());
  return ok;
}

int Usage() {
  std::fprintf(stderr,
               "usage : krova-gen image FORMAT LARGEUR HAUTEUR SORTIE.bmp\n"
               "        krova-gen echantillons DOSSIER\n"
               "FORMAT : 1, 4, 8, 16, 16-565, 24, 32, 32-masques\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "image") {
    const Format* f = TrouverFormat(argv[2]);
    char* fin1;
    char* fin2;
    long long l = std::strtoll(argv[3], &fin1, 10);
    long long h = std::strtoll(argv[4], &fin2, 10);
    if (f == nullptr || *fin1 || *fin2 || l < 0 || h < 0 || l > INT32_MAX || h > INT32_MAX) return Usage();
    return Ecrire(*f, l, h, argv[5]) ? 0 : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "echantillons") {
    const std::string dossier = argv[2];
    const struct { const char* format; const char* nom; } echantillons[] = {
        {"1", "exemple-1bit.bmp"},          {"4", "exemple-4bits.bmp"},
        {"8", "exemple-8bits.bmp"},         {"16", "exemple-16bits-555.bmp"},
        {"16-565", "exemple-16bits-565.bmp"}, {"24", "exemple-24bits.bmp"},
        {"32", "exemple-32bits.bmp"},
    };
    for (const auto& e : echantillons)
      if (!Ecrire(*TrouverFormat(e.format), 123, 77, dossier + "/" + e.nom)) return 1;
    return 0;
  }
  return Usage();
}
