// The nearest-entry search, the colour histogram and the choice of an optimal table.
#include "engine/Quantification.h"

#include <algorithm>
#include <cstddef>

namespace {

// Marks a free slot in FTable. The slots hold positions in FCouleurs, which stay below FLimite, so
// no stored index can be mistaken for it.
constexpr uint32_t VIDE = 0xFFFFFFFFu;

int64_t Carre(int64_t v) { return v * v; }

// Squared distances from v to the nearest and the farthest point of [bas, haut].
int64_t DistanceMin(int v, int bas, int haut) { return v < bas ? Carre(bas - v) : v > haut ? Carre(v - haut) : 0; }
int64_t DistanceMax(int v, int bas, int haut) { return Carre(std::max(v - bas, haut - v)); }

// Rounds to nearest, halves up, in integers: a sum of 5 over 2 pixels gives (10 + 2) / 4 = 3. n
// must not be zero.
uint8_t Moyenne(uint64_t somme, uint64_t n) { return uint8_t((2 * somme + n) / (2 * n)); }

}  // namespace

// The table needs 1 to 256 entries: Index reads a first candidate unconditionally, and candidates
// are stored as bytes. No list is built here; -1 in FDebut makes Index build a cell on its first
// use.
PlusProche::PlusProche(const std::vector<RGBQUAD>& table, int bits)
    : FBits(bits), FDecalage(8 - bits), FDebut(size_t(1) << (3 * bits), -1), FNombre(FDebut.size(), 0) {
  for (const RGBQUAD& q : table) {
    FR.push_back(q.rgbRed);
    FG.push_back(q.rgbGreen);
    FB.push_back(q.rgbBlue);
  }
}

// Two passes over the table. The first finds the smallest farthest-corner distance, within which
// some entry lies for any colour of the cell; the second keeps the entries whose nearest point is
// no farther than that. The entry that set the bound passes its own test, so the list is never
// empty.
void PlusProche::ConstruireCellule(uint32_t cellule) {
  const uint32_t masque = (1u << FBits) - 1;
  const int r0 = int(cellule >> (2 * FBits)) << FDecalage, g0 = int((cellule >> FBits) & masque) << FDecalage,
            b0 = int(cellule & masque) << FDecalage;
  const int pas = 1 << FDecalage;
  const int r1 = r0 + pas - 1, g1 = g0 + pas - 1, b1 = b0 + pas - 1;
  const size_t n = FR.size();
  int64_t borne = INT64_MAX;
  for (size_t i = 0; i < n; ++i)
    borne = std::min(borne, DistanceMax(FR[i], r0, r1) + DistanceMax(FG[i], g0, g1) + DistanceMax(FB[i], b0, b1));
  FDebut[cellule] = int32_t(FCandidats.size());
  // Equality is kept because such an entry can still tie, and ascending i lets Index settle ties
  // on the lowest index.
  for (size_t i = 0; i < n; ++i)
    if (DistanceMin(FR[i], r0, r1) + DistanceMin(FG[i], g0, g1) + DistanceMin(FB[i], b0, b1) <= borne)
      FCandidats.push_back(uint8_t(i));
  FNombre[cellule] = uint16_t(size_t(FCandidats.size()) - size_t(FDebut[cellule]));
}

// Channels must be within 0..255, as they select the cell directly. With 5 bits, (200, 100, 50)
// falls in 25 << 10 | 12 << 5 | 6 = 25990.
int PlusProche::Index(int r, int g, int b) {
  const uint32_t cellule = uint32_t(r >> FDecalage) << (2 * FBits) | uint32_t(g >> FDecalage) << FBits |
                           uint32_t(b >> FDecalage);
  if (FDebut[cellule] < 0) ConstruireCellule(cellule);
  // Taken only after the build, since appending candidates may reallocate FCandidats; that is also
  // why cells store offsets and not pointers.
  const uint8_t* c = FCandidats.data() + FDebut[cellule];
  int meilleur = c[0];
  int32_t distance = INT32_MAX;
  for (uint16_t k = 0; k < FNombre[cellule]; ++k) {
    const int i = c[k];
    const int32_t d = (FR[size_t(i)] - r) * (FR[size_t(i)] - r) + (FG[size_t(i)] - g) * (FG[size_t(i)] - g) +
                      (FB[size_t(i)] - b) * (FB[size_t(i)] - b);
    if (d < distance) distance = d, meilleur = i;
  }
  return meilleur;
}

Histogramme::Histogramme() : FCases(size_t(COTE) * COTE * COTE) {}

namespace {

// Must equal Histogramme::COTE, because Moments walks the cells laid out by Histogramme::Indice.
constexpr int COTE = 65;

// A box of cells: (r0, r1] x (g0, g1] x (b0, b1] in the margin-indexed cube.
struct Boite {
  int bas[3], haut[3];
  double variance = 0;
};

// The cells' moments cumulated from the origin, so that any box's sums come from eight corners.
class Moments {
 public:
  explicit Moments(std::vector<Case>& cases) : FCases(cases) {
    const size_t axe[3] = {size_t(COTE) * COTE, size_t(COTE), 1};
    // One running sum per axis, in place. Ascending i means the cell one step back is already
    // cumulated, and plane 0 is skipped as it has no predecessor. Afterwards each cell holds the
    // sums of all cells at or below it on the three axes, so the individual counts are gone.
    for (const size_t pas : axe)
      for (size_t i = 0; i < FCases.size(); ++i)
        if ((i / pas) % COTE != 0) Ajouter(FCases[i], FCases[i - pas]);
  }

  Case Somme(const Boite& b) const {
    Case s;
    for (int coin = 0; coin < 8; ++coin) {
      const int r = coin & 4 ? b.haut[0] : b.bas[0], g = coin & 2 ? b.haut[1] : b.bas[1],
                h = coin & 1 ? b.haut[2] : b.bas[2];
      const Case& c = FCases[(size_t(r) * COTE + size_t(g)) * COTE + size_t(h)];
      // Corners with an odd number of lower bounds are taken away (unsigned wrap-around cancels).
      const bool plus = (((coin >> 2) ^ (coin >> 1) ^ coin) & 1) == 1;
      if (plus) Ajouter(s, c); else Retirer(s, c);
    }
    return s;
  }

 private:
  static void Ajouter(Case& a, const Case& b) { a.n += b.n, a.r += b.r, a.g += b.g, a.b += b.b, a.q += b.q; }
  static void Retirer(Case& a, const Case& b) { a.n -= b.n, a.r -= b.r, a.g -= b.g, a.b -= b.b, a.q -= b.q; }
  std::vector<Case>& FCases;
};

double Carres(const Case& s) {
  return double(s.r) * double(s.r) + double(s.g) * double(s.g) + double(s.b) * double(s.b);
}

// The summed squared error around the mean, not divided by the count: reds 0 and 10 give 100 - 10
// * 10 / 2 = 50.
double Variance(const Case& s) { return s.n == 0 ? 0 : double(s.q) - Carres(s) / double(s.n); }

// Cuts `b` where the two halves' squared error is least; false when no cut divides its pixels.
bool Couper(const Moments& m, Boite& b, Boite& autre) {
  const Case tout = m.Somme(b);
  double meilleur = -1;
  int axeChoisi = -1, positionChoisie = 0;
  for (int axe = 0; axe < 3; ++axe) {
    // Lower bounds are exclusive, so c stops short of both ends to leave each half at least one
    // layer; a box one cell thick has no cut on that axis.
    for (int c = b.bas[axe] + 1; c < b.haut[axe]; ++c) {
      Boite dessous = b;
      dessous.haut[axe] = c;
      const Case d = m.Somme(dessous);
      const uint64_t reste = tout.n - d.n;
      if (d.n == 0 || reste == 0) continue;
      const Case h{reste, tout.r - d.r, tout.g - d.g, tout.b - d.b, 0};
      // The sum of squares is the same for every cut, so the largest value here means the least
      // total error. That is why h can leave its q at 0.
      const double gain = Carres(d) / double(d.n) + Carres(h) / double(h.n);
      if (gain > meilleur) meilleur = gain, axeChoisi = axe, positionChoisie = c;
    }
  }
  if (axeChoisi < 0) return false;
  autre = b;
  b.haut[axeChoisi] = positionChoisie;
  autre.bas[axeChoisi] = positionChoisie;
  b.variance = Variance(m.Somme(b));
  autre.variance = Variance(m.Somme(autre));
  return true;
}

RGBQUAD Centre(const Case& s) { return RGBQUAD{Moyenne(s.b, s.n), Moyenne(s.g, s.n), Moyenne(s.r, s.n), 0}; }

bool Egales(const RGBQUAD& a, const RGBQUAD& b) {
  return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
}

int64_t Ecart(const RGBQUAD& a, const RGBQUAD& b) {
  return Carre(int64_t(a.rgbRed) - b.rgbRed) + Carre(int64_t(a.rgbGreen) - b.rgbGreen) +
         Carre(int64_t(a.rgbBlue) - b.rgbBlue);
}

// Lloyd iterations over the points (each at its mean, weighted by its
// pixels) until the table stops moving. An entry left without points, and
// each one the table lacks to reach `nombre`, goes to the point whose pixels
// are worst served (the first of equals).
void Affiner(const std::vector<Case>& points, std::vector<RGBQUAD>& table, size_t nombre) {
  constexpr int ITERATIONS = 16;
  std::vector<uint64_t> erreurs(points.size());
  std::vector<uint32_t> ordre;
  for (int iteration = 0; iteration < ITERATIONS; ++iteration) {
    // Coarse cells: the table changes at each iteration, and building fine
    // ones for the points spread over the cube would cost more than searching.
    PlusProche proche(table, 4);
    std::vector<Case> groupes(table.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const Case& c = points[i];
      const RGBQUAD m = Centre(c);
      const size_t k = size_t(proche.Index(m.rgbRed, m.rgbGreen, m.rgbBlue));
      Case& g = groupes[k];
      g.n += c.n, g.r += c.r, g.g += c.g, g.b += c.b;
      // Measured against the table before this iteration moves it; these errors then rank the
      // points that may fill missing entries.
      erreurs[i] = c.n * uint64_t(Ecart(m, table[k]));
    }
    bool bouge = false;
    std::vector<size_t> vides;
    for (size_t i = 0; i < table.size(); ++i) {
      if (groupes[i].n == 0) {
        vides.push_back(i);
        continue;
      }
      const RGBQUAD nouvelle = Centre(groupes[i]);
      bouge = bouge || !Egales(nouvelle, table[i]);
      table[i] = nouvelle;
    }
    const size_t manquants = vides.size() + (nombre - table.size());
    if (manquants > 0) {
      // Points already matched exactly are left out, since giving them an entry would only
      // duplicate a colour. The table may therefore stay shorter than `nombre`.
      ordre.clear();
      for (uint32_t i = 0; i < uint32_t(points.size()); ++i)
        if (erreurs[i] > 0) ordre.push_back(i);
      const size_t pris = std::min(manquants, ordre.size());
      // The index breaks ties, so the order is total and the result repeatable.
      std::partial_sort(ordre.begin(), ordre.begin() + long(pris), ordre.end(), [&erreurs](uint32_t a, uint32_t b) {
        return erreurs[a] != erreurs[b] ? erreurs[a] > erreurs[b] : a < b;
      });
      for (size_t k = 0; k < pris; ++k) {
        const RGBQUAD c = Centre(points[ordre[k]]);
        if (k < vides.size()) table[vides[k]] = c;
        else table.push_back(c);
        bouge = true;
      }
    }
    if (!bouge) break;
  }
}

}  // namespace

std::vector<RGBQUAD> Histogramme::Palette(int nombre, const std::vector<Case>* points) {
  std::vector<Case> cellules;
  // The cells must be copied before Moments is built, as it overwrites FCases with cumulated sums.
  if (points == nullptr)
    for (const Case& c : FCases)
      if (c.n != 0) cellules.push_back(c);
  const std::vector<Case>& lesPoints = points != nullptr ? *points : cellules;
  if (lesPoints.empty()) return {RGBQUAD{0, 0, 0, 0}};

  const Moments moments(FCases);
  std::vector<Boite> boites{Boite{{0, 0, 0}, {COTE - 1, COTE - 1, COTE - 1}, 0}};
  boites[0].variance = Variance(moments.Somme(boites[0]));
  while (int(boites.size()) < nombre) {
    // The box of largest error is cut next (the first of equals).
    size_t choisie = 0;
    for (size_t i = 1; i < boites.size(); ++i)
      if (boites[i].variance > boites[choisie].variance) choisie = i;
    if (boites[choisie].variance <= 0) break;
    Boite autre{};
    if (!Couper(moments, boites[choisie], autre)) {
      // Pixels sharing one cell can still differ in their low two bits, leaving an error that no
      // cut can reduce. Zeroing it stops this box from being chosen forever.
      boites[choisie].variance = 0;
      continue;
    }
    boites.push_back(autre);
  }
  std::vector<RGBQUAD> table;
  for (const Boite& b : boites) table.push_back(Centre(moments.Somme(b)));
  Affiner(lesPoints, table, size_t(nombre));
  return table;
}

CouleursDistinctes::CouleursDistinctes(int limite) : FLimite(limite) {
  // A power of two, so that a mask can wrap the probe, and at least four times the limit, so that
  // a free slot always ends the search.
  size_t taille = 64;
  while (taille < size_t(4 * limite)) taille *= 2;
  FTable.assign(taille, VIDE);
}

bool CouleursDistinctes::Ajouter(uint32_t couleur) {
  if (FDepasse) return false;
  couleur &= 0x00FFFFFF;
  // Runs of one colour skip the hash search. FDerniere starts with its high byte set, so no masked
  // colour matches it before the first insertion.
  if (couleur == FDerniere) {
    ++FNombres[FIndexDerniere];
    return true;
  }
  const size_t masque = FTable.size() - 1;
  for (size_t i = size_t((couleur * 2654435761u) >> 8) & masque;; i = (i + 1) & masque) {
    if (FTable[i] == VIDE) {
      // Only a new colour can exceed the limit; those already known are still counted when the
      // table is full.
      if (int(FCouleurs.size()) == FLimite) {
        FDepasse = true;
        return false;
      }
      FTable[i] = uint32_t(FCouleurs.size());
      FCouleurs.push_back(couleur);
      // Starts at 0 because the comparison just below now matches and counts this pixel.
      FNombres.push_back(0);
    }
    if (FCouleurs[FTable[i]] == couleur) {
      FDerniere = couleur;
      FIndexDerniere = FTable[i];
      ++FNombres[FIndexDerniere];
      return true;
    }
  }
}

std::vector<Case> CouleursDistinctes::Points() const {
  // Indexes are sorted instead of the colours, to keep each one paired with its count.
  std::vector<uint32_t> ordre(FCouleurs.size());
  for (uint32_t i = 0; i < ordre.size(); ++i) ordre[i] = i;
  std::sort(ordre.begin(), ordre.end(), [this](uint32_t a, uint32_t b) { return FCouleurs[a] < FCouleurs[b]; });
  std::vector<Case> points;
  for (const uint32_t i : ordre) {
    const uint64_t n = FNombres[i], r = uint64_t(Rouge(FCouleurs[i])), g = uint64_t(Vert(FCouleurs[i])),
                   b = uint64_t(Bleu(FCouleurs[i]));
    // Sums of a single colour, so dividing by n returns it exactly: 3 pixels of red 10 give n = 3,
    // r = 30 and a red share of 300 in q.
    points.push_back(Case{n, n * r, n * g, n * b, n * (r * r + g * g + b * b)});
  }
  return points;
}

std::vector<RGBQUAD> CouleursDistinctes::Palette() const {
  std::vector<uint32_t> triees = FCouleurs;
  std::sort(triees.begin(), triees.end());
  std::vector<RGBQUAD> table;
  for (const uint32_t c : triees) table.push_back(RGBQUAD{uint8_t(Bleu(c)), uint8_t(Vert(c)), uint8_t(Rouge(c)), 0});
  return table;
}
