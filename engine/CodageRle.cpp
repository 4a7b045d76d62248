#include "engine/CodageRle.h"

#include <algorithm>

namespace {

constexpr int64_t RUN_MAX = 255;
constexpr int64_t ABSOLU_MIN = 3;  // counts 0 to 2 after a 0 byte are escapes

// One row's indexes, read from its packed bytes.
struct Ligne {
  const uint8_t* octets;
  bool quatre;
  uint8_t operator[](int64_t x) const {
    return quatre ? uint8_t((octets[x >> 1] >> ((~x & 1) << 2)) & 0x0F) : octets[x];
  }
};

// How far from x the pixels repeat their run's pattern: one value (8 bits),
// or two alternating values (4 bits, a run byte holds two).
int64_t LongueurRun(const Ligne& l, int64_t x, int64_t largeur) {
  const int64_t fin = std::min(largeur, x + RUN_MAX);
  int64_t n = 1;
  if (!l.quatre) {
    while (x + n < fin && l[x + n] == l[x]) ++n;
  } else {
    while (x + n < fin && l[x + n] == l[x + (n & 1)]) ++n;
  }
  return n;
}

void Run(std::vector<uint8_t>& s, const Ligne& l, int64_t x, int64_t n) {
  s.push_back(uint8_t(n));
  s.push_back(l.quatre ? uint8_t(l[x] << 4 | (n > 1 ? l[x + 1] : 0)) : l[x]);
}

// An absolute run of n (3..255) pixels, padded to a 16-bit boundary.
void Absolu(std::vector<uint8_t>& s, const Ligne& l, int64_t x, int64_t n) {
  s.push_back(0);
  s.push_back(uint8_t(n));
  int64_t octets = 0;
  if (!l.quatre) {
    for (int64_t k = 0; k < n; ++k) s.push_back(l[x + k]);
    octets = n;
  } else {
    for (int64_t k = 0; k < n; k += 2) s.push_back(uint8_t(l[x + k] << 4 | (k + 1 < n ? l[x + k + 1] : 0)));
    octets = (n + 1) / 2;
  }
  if (octets % 2 == 1) s.push_back(0);
}

// Pixels [x, x + n) that do not repeat, as absolute runs and, for a tail too
// short for one, single runs.
void Litteral(std::vector<uint8_t>& s, const Ligne& l, int64_t x, int64_t n) {
  while (n >= ABSOLU_MIN) {
    const int64_t k = std::min(n, RUN_MAX);
    // Never leave a tail of 1 or 2 when splitting would spare it.
    const int64_t pris = n - k > 0 && n - k < ABSOLU_MIN && k > ABSOLU_MIN + 2 ? k - ABSOLU_MIN : k;
    Absolu(s, l, x, pris);
    x += pris, n -= pris;
  }
  while (n > 0) {
    const int64_t k = l.quatre ? std::min<int64_t>(n, 2) : 1;
    Run(s, l, x, k);
    x += k, n -= k;
  }
}

void CoderLigne(std::vector<uint8_t>& s, const Ligne& l, int64_t largeur) {
  int64_t x = 0, debutLitteral = 0;
  while (x < largeur) {
    const int64_t n = LongueurRun(l, x, largeur);
    // A run is worth its two bytes from three pixels on (4 bits: from four,
    // as two pixels fit in one absolute byte).
    if (n >= (l.quatre ? 4 : 3)) {
      Litteral(s, l, debutLitteral, x - debutLitteral);
      Run(s, l, x, n);
      x += n;
      debutLitteral = x;
    } else {
      ++x;
    }
  }
  Litteral(s, l, debutLitteral, largeur - debutLitteral);
}

}  // namespace

std::vector<uint8_t> CoderRle(const uint8_t* pixels, int64_t largeur, int64_t nbLignes, int64_t pas, bool quatreBits) {
  std::vector<uint8_t> flux;
  // A row takes at most its absolute form: about its bytes, plus its codes.
  flux.reserve(size_t(nbLignes * (pas + 4 + 2 * (largeur / RUN_MAX + 1)) + 2));
  std::vector<uint8_t> runs, absolus;
  for (int64_t y = 0; y < nbLignes; ++y) {
    const Ligne l{pixels + y * pas, quatreBits};
    runs.clear();
    absolus.clear();
    CoderLigne(runs, l, largeur);
    Litteral(absolus, l, 0, largeur);
    const std::vector<uint8_t>& choisi = runs.size() <= absolus.size() ? runs : absolus;
    flux.insert(flux.end(), choisi.begin(), choisi.end());
    flux.push_back(0);
    flux.push_back(y + 1 < nbLignes ? 0 : 1);
  }
  if (nbLignes == 0) flux.insert(flux.end(), {0, 1});
  return flux;
}
