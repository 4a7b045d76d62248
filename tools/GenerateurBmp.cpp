// krova-gen: writes .bmp files with a deterministic pattern, for the sample
// folder, benchmarks and fuzzing seeds.
//   krova-gen image FORMAT LARGEUR HAUTEUR SORTIE.bmp
//   krova-gen echantillons DOSSIER
//   krova-gen corpus DOSSIER            fuzzing seeds: every depth and layout
//   krova-gen corpus-palette DOSSIER    fuzzing seeds of palette files
//   krova-gen corpus-import DOSSIER     fuzzing seeds of the importer: other
//                                       header versions, RLE, bit fields
// FORMAT: 1, 4, 8, 16 (5-5-5), 16-565 (bit fields), 24, 32, 32-masques (bit fields);
// rle8 (8 bits in RLE8) and v5-24 (24 bits under a V5 header) for the importer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/BitmapTypes.h"
#include "platform/FormatPixels.h"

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

// Layouts the seeds need beyond the plain file: a short colour table (or one
// on a true-colour image), rows stored top-down, bytes before the rows.
struct Variante {
  uint32_t clrUsed = 0;
  bool hautEnBas = false;
  uint32_t ecart = 0;
};

bool EcrireOctets(const std::vector<uint8_t>& o, const std::string& sortie) {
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

// The file's bytes; empty when its sizes do not fit a .bmp file.
std::vector<uint8_t> Fabriquer(const Format& f, int64_t l, int64_t h, const Variante& v = {}) {
  const int64_t ligne = TailleLigne(f.nbBpp, l);
  const int64_t image = ligne * h;
  const int nbCouleurs = v.clrUsed != 0 ? int(v.clrUsed) : f.nbBpp <= 8 ? 1 << f.nbBpp : 0;
  const int64_t zone = (f.masques ? 12 : 4 * nbCouleurs) + v.ecart;
  if (l < 0 || h < 0 || image > INT32_MAX - 54 - zone) {
    std::fprintf(stderr, "krova-gen : dimensions trop grandes\n");
    return {};
  }
  std::vector<uint8_t> o;
  o.reserve(size_t(54 + zone + image));
  Ajouter(o, BMP_SIGNATURE, 2);
  Ajouter(o, uint64_t(54 + zone + image), 4);
  Ajouter(o, 0, 4);
  Ajouter(o, uint64_t(54 + zone), 4);
  Ajouter(o, 40, 4);
  Ajouter(o, uint64_t(l), 4);
  Ajouter(o, uint64_t(v.hautEnBas ? -h : h), 4);
  Ajouter(o, 1, 2);
  Ajouter(o, f.nbBpp, 2);
  Ajouter(o, f.masques ? BI_BITFIELDS : BI_RGB, 4);
  Ajouter(o, uint64_t(image), 4);
  Ajouter(o, 2835, 4);
  Ajouter(o, 2835, 4);
  Ajouter(o, v.clrUsed, 4);
  Ajouter(o, 0, 4);
  if (f.masques) {
    Ajouter(o, f.rouge, 4);
    Ajouter(o, f.vert, 4);
    Ajouter(o, f.bleu, 4);
  }
  // Palette images: a colour ramp, so that every index shows.
  for (int i = 0; i < nbCouleurs; ++i) {
    const int n = nbCouleurs > 1 ? nbCouleurs - 1 : 1;
    o.push_back(uint8_t(255 - i * 255 / n));
    o.push_back(uint8_t((i * 510 / n) % 256));
    o.push_back(uint8_t(i * 255 / n));
    o.push_back(0);
  }
  o.insert(o.end(), v.ecart, 0xEC);
  std::vector<uint8_t> rangee(static_cast<size_t>(ligne));
  for (int64_t rang = 0; rang < h; ++rang) {
    const int64_t y = v.hautEnBas ? h - 1 - rang : rang;
    std::fill(rangee.begin(), rangee.end(), uint8_t(0));
    for (int64_t x = 0; x < l; ++x) {
      uint8_t r, g, b;
      Couleur(x, y, l, h, r, g, b);
      switch (f.nbBpp) {
        case 1: if (((x / 8) + (y / 8)) % 2) rangee[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); break;
        case 4: rangee[size_t(x / 2)] |= uint8_t(((r >> 4) & 15) << (x % 2 ? 0 : 4)); break;
        case 8: rangee[size_t(x)] = uint8_t((r + g) / 2); break;
        case 16: {
          const uint16_t mot = f.masques ? uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
                                         : uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
          rangee[size_t(2 * x)] = uint8_t(mot);
          rangee[size_t(2 * x + 1)] = uint8_t(mot >> 8);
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
  return o;
}

bool Ecrire(const Format& f, int64_t l, int64_t h, const std::string& sortie, const Variante& v = {}) {
  const std::vector<uint8_t> o = Fabriquer(f, l, h, v);
  return !o.empty() && EcrireOctets(o, sortie);
}

uint32_t Lire32(const std::vector<uint8_t>& o, size_t position) {
  return uint32_t(o[position]) | uint32_t(o[position + 1]) << 8 | uint32_t(o[position + 2]) << 16 |
         uint32_t(o[position + 3]) << 24;
}

void Ecrire32(std::vector<uint8_t>& o, size_t position, uint32_t valeur) {
  for (int i = 0; i < 4; ++i) o[position + size_t(i)] = uint8_t(valeur >> (8 * i));
}

// A classic file made by Fabriquer under another info-header version: 12
// (OS/2 1.x, 3-byte table entries), 52 or 56 (masks inside), 64 (OS/2 2.x),
// 108 or 124 (V4, V5, with colour-space data); `compression` replaces the
// file's (BI_ALPHABITFIELDS with a fourth, zero, mask after 40 bytes).
std::vector<uint8_t> AutreEntete(const std::vector<uint8_t>& classique, uint32_t biSize,
                                 uint32_t compression = 0xFFFFFFFF) {
  const uint32_t offBits = Lire32(classique, 10);
  const bool masques = Lire32(classique, 30) == BI_BITFIELDS;
  std::vector<uint8_t> entete(classique.begin() + 14, classique.begin() + 54);
  std::vector<uint8_t> zone(classique.begin() + 54, classique.begin() + offBits);
  if (compression != 0xFFFFFFFF) Ecrire32(entete, 16, compression);
  if (biSize == 12) {
    entete = {12, 0, 0, 0, entete[4], entete[5], entete[8], entete[9], 1, 0, entete[14], entete[15]};
    std::vector<uint8_t> table;
    for (size_t i = 0; i + 4 <= zone.size(); i += 4) table.insert(table.end(), &zone[i], &zone[i] + 3);
    zone = table;
  } else {
    Ecrire32(entete, 0, biSize);
    entete.resize(biSize, 0);
    if (masques && biSize >= 52 && biSize != 64) {
      std::copy(zone.begin(), zone.begin() + 12, entete.begin() + 40);
      zone.erase(zone.begin(), zone.begin() + 12);
    }
    if (compression == BI_ALPHABITFIELDS && biSize == 40) zone.insert(zone.begin() + 12, 4, 0);
    if (biSize >= 108) Ecrire32(entete, 56, 0x73524742);  // 'sRGB'
  }
  std::vector<uint8_t> o(classique.begin(), classique.begin() + 14);
  o.insert(o.end(), entete.begin(), entete.end());
  o.insert(o.end(), zone.begin(), zone.end());
  Ecrire32(o, 10, uint32_t(o.size()));
  o.insert(o.end(), classique.begin() + offBits, classique.end());
  Ecrire32(o, 2, uint32_t(o.size()));
  return o;
}

// A classic bottom-up 8- or 4-bit file made by Fabriquer with its rows in
// RLE8 or RLE4: runs of equal bytes, an absolute run where bytes differ, an
// end of line per row, a delta over the last row's first pixels, the end of
// picture.
std::vector<uint8_t> EnRle(const std::vector<uint8_t>& classique) {
  const uint32_t offBits = Lire32(classique, 10);
  const int64_t l = int32_t(Lire32(classique, 18)), h = int32_t(Lire32(classique, 22));
  const bool quatre = classique[28] == 4;
  const int64_t ligne = TailleLigne(quatre ? 4 : 8, l);
  const int64_t octets = quatre ? (l + 1) / 2 : l;
  std::vector<uint8_t> flux;
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* r = classique.data() + offBits + y * ligne;
    int64_t x = 0;
    if (y == h - 1 && octets > 2) {
      flux.insert(flux.end(), {0, 2, uint8_t(quatre ? 2 : 1), 0});
      x = 1;
    }
    while (x < octets) {
      int64_t n = 1;
      while (x + n < octets && n < 127 && r[x + n] == r[x]) ++n;
      const int64_t pixels = quatre ? std::min<int64_t>(2 * n, l - 2 * x) : n;
      if (n >= 2 || x + 3 > octets) {
        flux.insert(flux.end(), {uint8_t(pixels), r[x]});
      } else {
        // Three bytes differing from their neighbours: an odd absolute run and its padding.
        const int64_t absolus = quatre ? std::min<int64_t>(6, l - 2 * x) : 3;
        flux.insert(flux.end(), {0, uint8_t(absolus), r[x], r[x + 1], r[x + 2], 0});
        n = 3;
      }
      x += n;
    }
    flux.insert(flux.end(), {0, 0});
  }
  flux.insert(flux.end(), {0, 1});
  std::vector<uint8_t> o(classique.begin(), classique.begin() + offBits);
  Ecrire32(o, 30, quatre ? BI_RLE4 : BI_RLE8);
  Ecrire32(o, 34, uint32_t(flux.size()));
  o.insert(o.end(), flux.begin(), flux.end());
  Ecrire32(o, 2, uint32_t(o.size()));
  return o;
}

// Seeds for the importer: each header version, RLE of both depths, masks
// inside and after the header.
bool EcrireCorpusImport(const std::string& dossier) {
  const std::vector<uint8_t> huit = Fabriquer(*TrouverFormat("8"), 9, 4);
  const std::vector<uint8_t> quatre = Fabriquer(*TrouverFormat("4"), 7, 5);
  const std::vector<uint8_t> un = Fabriquer(*TrouverFormat("1"), 13, 3);
  const std::vector<uint8_t> vingtQuatre = Fabriquer(*TrouverFormat("24"), 5, 3);
  const std::vector<uint8_t> hautEnBas = Fabriquer(*TrouverFormat("24"), 3, 3, {0, true, 0});
  const std::vector<uint8_t> masques16 = Fabriquer(*TrouverFormat("16-565"), 5, 3);
  const std::vector<uint8_t> masques32 = Fabriquer(*TrouverFormat("32-masques"), 4, 3);
  const struct {
    const char* nom;
    std::vector<uint8_t> octets;
  } graines[] = {
      {"os2-1-8bits", AutreEntete(huit, 12)},
      {"os2-1-1bit", AutreEntete(un, 12)},
      {"os2-2-4bits", AutreEntete(quatre, 64)},
      {"v4-24bits", AutreEntete(vingtQuatre, 108)},
      {"v5-24bits-haut-en-bas", AutreEntete(hautEnBas, 124)},
      {"52-masques-565", AutreEntete(masques16, 52)},
      {"56-masques-565", AutreEntete(masques16, 56)},
      {"v5-masques-32", AutreEntete(masques32, 124)},
      {"40-alphabitfields", AutreEntete(masques32, 40, BI_ALPHABITFIELDS)},
      {"rle8", EnRle(huit)},
      {"rle4", EnRle(quatre)},
      {"v5-rle8", AutreEntete(EnRle(huit), 124)},
  };
  for (const auto& g : graines)
    if (!EcrireOctets(g.octets, dossier + "/" + g.nom + ".bmp")) return false;
  return true;
}

// Small seeds of every depth and compression, and the layouts that hostile
// files play on: short tables, top-down rows, a gap before the rows, width or
// height 0, widths that leave bits or bytes unused in a row.
bool EcrireCorpus(const std::string& dossier) {
  const struct {
    const char* format;
    int64_t l, h;
    Variante v;
    const char* nom;
  } graines[] = {
      {"1", 13, 5, {}, "1bit"},
      {"1", 33, 2, {}, "1bit-33"},
      {"1", 1, 1, {}, "1bit-1x1"},
      {"1", 9, 3, {1, false, 0}, "1bit-table-1"},
      {"4", 7, 5, {}, "4bits-impair"},
      {"4", 9, 2, {5, false, 0}, "4bits-table-5"},
      {"8", 9, 4, {}, "8bits"},
      {"8", 6, 3, {3, false, 0}, "8bits-table-3"},
      {"8", 5, 4, {0, true, 0}, "8bits-haut-en-bas"},
      {"8", 5, 2, {0, false, 10}, "8bits-ecart"},
      {"8", 7, 0, {}, "8bits-hauteur-0"},
      {"16", 5, 3, {}, "16bits-555"},
      {"16-565", 5, 3, {}, "16bits-565"},
      {"16-565", 3, 2, {0, true, 6}, "16bits-565-haut-en-bas-ecart"},
      {"24", 5, 3, {}, "24bits"},
      {"24", 3, 2, {}, "24bits-3"},
      {"24", 0, 5, {}, "24bits-largeur-0"},
      {"24", 4, 2, {2, false, 0}, "24bits-table-2"},
      {"24", 3, 3, {0, true, 0}, "24bits-haut-en-bas"},
      {"24", 2, 2, {0, false, 6}, "24bits-ecart"},
      {"32", 4, 3, {}, "32bits"},
      {"32-masques", 4, 3, {}, "32bits-masques"},
  };
  for (const auto& g : graines)
    if (!Ecrire(*TrouverFormat(g.format), g.l, g.h, dossier + "/" + g.nom + ".bmp", g.v)) return false;
  return true;
}

// Palette files: the written form, and each reading rule a file can play on.
bool EcrireCorpusPalette(const std::string& dossier) {
  const std::string s = "Krova Palettes [KRova]\r\n";
  std::string seize = s + "16\r\n", complete = s + "256\r\n";
  for (int i = 0; i < 16; ++i) seize += std::to_string(i * 17) + "  " + std::to_string(255 - i * 17) + "  " + std::to_string(i) + "\r\n";
  for (int i = 0; i < 256; ++i) complete += std::to_string(i) + "  " + std::to_string(i / 2) + "  " + std::to_string(255 - i) + "\r\n";
  const struct {
    const char* nom;
    std::string texte;
  } graines[] = {
      {"2", s + "2\r\n0  0  0\r\n255  255  255\r\n"},
      {"16", seize},
      {"256", complete},
      {"minuscules", "krova palettes [krova]\r\n1\r\n1  2  3\r\n"},
      {"signature-espace", "Krova Palettes [KRova] \r\n1\r\n1  2  3\r\n"},
      {"lf", "Krova Palettes [KRova]\n1\n1  2  3\n"},
      {"compte-300", s + "300\r\n1  2  3\r\n"},
      {"compte-moins-1", s + "-1\r\n1  2  3\r\n"},
      {"compte-0", s + "0\r\n"},
      {"sans-compte", s},
      {"hors-octet", s + "3\r\n256  300  -1\r\n$FF  $0  +7\r\n1  2  3  4  5\r\n"},
      {"sur-plusieurs-lignes", s + "2\r\n1\r\n2\r\n3\r\n4  5  6\r\n"},
      {"court", s + "4\r\n10  20  30\r\n40"},
      {"jeton-invalide", s + "2\r\n1  2  3\r\n4  5x  6\r\n"},
      {"trop-grand", s + "1\r\n2147483648  $100000000  -2147483648\r\n"},
  };
  for (const auto& g : graines)
    if (!EcrireOctets(std::vector<uint8_t>(g.texte.begin(), g.texte.end()), dossier + "/" + g.nom + ".krv"))
      return false;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage : krova-gen image FORMAT LARGEUR HAUTEUR SORTIE.bmp\n"
               "        krova-gen echantillons DOSSIER\n"
               "        krova-gen corpus DOSSIER\n"
               "        krova-gen corpus-palette DOSSIER\n"
               "        krova-gen corpus-import DOSSIER\n"
               "FORMAT : 1, 4, 8, 16, 16-565, 24, 32, 32-masques, rle8, v5-24\n");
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
    // Two layouts for the importer's benchmark: RLE8 rows, and 24 bits under a V5 header.
    const std::string nom = argv[2];
    if (nom == "rle8") f = TrouverFormat("8");
    if (nom == "v5-24") f = TrouverFormat("24");
    if (f == nullptr || *fin1 || *fin2 || l < 0 || h < 0 || l > INT32_MAX || h > INT32_MAX) return Usage();
    if (nom == "rle8" || nom == "v5-24") {
      const std::vector<uint8_t> classique = Fabriquer(*f, l, h);
      if (classique.empty()) return 1;
      return EcrireOctets(nom == "rle8" ? EnRle(classique) : AutreEntete(classique, 124), argv[5]) ? 0 : 1;
    }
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
  if (argc == 3 && std::string(argv[1]) == "corpus") return EcrireCorpus(argv[2]) ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "corpus-palette") return EcrireCorpusPalette(argv[2]) ? 0 : 1;
  if (argc == 3 && std::string(argv[1]) == "corpus-import") return EcrireCorpusImport(argv[2]) ? 0 : 1;
  return Usage();
}
