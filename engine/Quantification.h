#pragma once
// The colour search of the depth reductions: the nearest entry of a colour
// table, the colours an image holds, and the table chosen for them.
#include <cstdint>
#include <vector>

#include "platform/BitmapTypes.h"

// Colours are words blue | green << 8 | red << 16, as the row decoder gives them.
inline int Rouge(uint32_t c) { return int((c >> 16) & 0xFF); }
inline int Vert(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int Bleu(uint32_t c) { return int(c & 0xFF); }

// The entry of a table nearest to a colour (squared distance in red, green,
// blue; the lowest index among equals). The colour cube is cut into cells of
// `bits` bits per channel (32^3 by default), and each cell keeps, once first
// met, the entries that can be nearest to any colour inside it: an entry
// farther from the whole cell than another entry's farthest corner never can.
// At most 32^3 x 256 bytes of lists.
class PlusProche {
 public:
  explicit PlusProche(const std::vector<RGBQUAD>& table, int bits = 5);
  int Index(int r, int g, int b);

 private:
  void ConstruireCellule(uint32_t cellule);

  int FBits, FDecalage;
  std::vector<int32_t> FR, FG, FB;
  std::vector<int32_t> FDebut;    // per cell: first candidate in FCandidats, -1 until built
  std::vector<uint16_t> FNombre;  // per cell: number of candidates
  std::vector<uint8_t> FCandidats;
};

// Pixels counted by colour: a count and the sums of the channels and of
// their squares.
struct Case {
  uint64_t n = 0, r = 0, g = 0, b = 0, q = 0;
};

// The colours of an image gathered in 64^3 cells of 6 bits per channel, each
// with its pixel count and sums (about 11 MiB, whatever the image size).
class Histogramme {
 public:
  Histogramme();
  void Ajouter(uint32_t couleur, uint64_t nombre = 1) {
    Case& c = FCases[Indice(couleur)];
    const uint64_t r = uint64_t(Rouge(couleur)), g = uint64_t(Vert(couleur)), b = uint64_t(Bleu(couleur));
    c.n += nombre;
    c.r += nombre * r;
    c.g += nombre * g;
    c.b += nombre * b;
    c.q += nombre * (r * r + g * g + b * b);
  }
  // At most `nombre` (1..256) entries for the colours added: a variance-based
  // cut of the cells (each box cut where it most lowers the summed squared
  // error), refined by a weighted k-means over `points` (the exact colours
  // when they are known, else the cells), entries left without pixels moved
  // to the pixels worst served. Deterministic. Uses up the histogram.
  std::vector<RGBQUAD> Palette(int nombre, const std::vector<Case>* points);

 private:
  // Cells are indexed with a margin plane of zeros at 0 on each axis, for the cumulated moments.
  static constexpr int COTE = 65;
  static uint32_t Indice(uint32_t c) {
    return (uint32_t(Rouge(c) >> 2) + 1) * COTE * COTE + (uint32_t(Vert(c) >> 2) + 1) * COTE + uint32_t(Bleu(c) >> 2) + 1;
  }
  std::vector<Case> FCases;
};

// The distinct colours of an image and their counts, while there are at most
// `limite` of them.
class CouleursDistinctes {
 public:
  explicit CouleursDistinctes(int limite);
  // False once the image has more than `limite` colours.
  bool Ajouter(uint32_t couleur);
  bool Depasse() const { return FDepasse; }
  // The colours met, in increasing order of their word.
  std::vector<RGBQUAD> Palette() const;
  // Each colour met with its count, in increasing order of their word.
  std::vector<Case> Points() const;

 private:
  int FLimite;
  bool FDepasse = false;
  std::vector<uint32_t> FTable;  // open addressing: indexes into FCouleurs, VIDE for a free slot
  std::vector<uint32_t> FCouleurs;
  std::vector<uint64_t> FNombres;
  uint32_t FDerniere = 0xFFFFFFFFu;
  uint32_t FIndexDerniere = 0;
};
