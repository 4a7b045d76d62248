// Colour operations in place: negative, RGB adjustment by percentages, greyscale.
// Fractional channel arithmetic is 80-bit extended, each step rounded to
// nearest even: long double on x86-64, built without contraction or fast math.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <emmintrin.h>  // SSE2, always there on x86-64
#include <tmmintrin.h>  // SSSE3, used where the processor has it

#include "engine/FichierBitmap.h"

static_assert(std::numeric_limits<long double>::digits == 64, "the channel arithmetic needs the 80-bit extended format");

namespace {

// The image has pixels of this depth to process.
bool ALignesATraiter(const TFichierBitmap& b, int profondeur) {
  const int32_t w = b.FEnteteInfo.biWidth;
  return w > 0 && b.FEnteteInfo.biHeight > 0 && b.LignesDansTampon((int64_t(w) * profondeur + 7) / 8);
}

// Calls f(row, width) for every row when the image has pixels of this depth to process.
template <class F>
void PourChaqueLigne(TFichierBitmap& b, int profondeur, F f) {
  if (!ALignesATraiter(b, profondeur)) return;
  for (int32_t i = 0; i < b.FEnteteInfo.biHeight; ++i) f(b.FPixels + int64_t(i) * b.FTailleLigne, b.FEnteteInfo.biWidth);
}

// The colour-table entries the header block really holds.
int32_t NbEntrees(const TFichierBitmap& b) {
  if (b.FInfo == nullptr || b.FPalette == nullptr) return 0;
  return std::clamp(b.FNbCouleurs, 0, std::max(b.FTailleInfo - 40, 0) / 4);
}

uint32_t Lire32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Ecrire32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint16_t Lire16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Ecrire16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// One bit field of a 16- or 32-bit pixel.
struct Canal {
  uint32_t masque;
  uint8_t decalage;
  uint64_t plusGrand;  // 2^bits - 1
  uint32_t Lire(uint32_t mot) const { return (mot & masque) >> decalage; }
  uint32_t Ecrire(uint64_t valeur) const { return uint32_t(valeur << decalage) & masque; }
  // Largest value Lire can give for words of `largeurMot` bits.
  uint32_t PlusGrandeLecture(uint32_t largeurMot) const {
    return (masque & (largeurMot == 32 ? 0xFFFFFFFFu : (1u << largeurMot) - 1)) >> decalage;
  }
};

Canal FaireCanal(uint32_t masque) {
  return {masque, TFichierBitmap::DecalageMasque(masque),
          (uint64_t(1) << TFichierBitmap::NbBitsMasque(masque)) - 1};
}

struct Canaux {
  Canal rouge, vert, bleu;
};

// The masks of a 16-bit image; without masks, its 5-5-5 fields.
Canaux Canaux16(const TFichierBitmap& b) {
  if (!b.FMasques) return {FaireCanal(0x7C00), FaireCanal(0x03E0), FaireCanal(0x001F)};
  return {FaireCanal(b.FMasqueRouge), FaireCanal(b.FMasqueVert), FaireCanal(b.FMasqueBleu)};
}

// 32-bit pixels whose channels are exactly bytes 2, 1 and 0.
bool OctetsBgr32(const TFichierBitmap& b) {
  return !b.FMasques ||
         (b.FMasqueRouge == 0x00FF0000 && b.FMasqueVert == 0x0000FF00 && b.FMasqueBleu == 0x000000FF);
}

// A channel transfer through a table when the field is narrow enough, else computed.
template <class F>
class Transfert {
 public:
  Transfert(F calcul, uint32_t plusGrandIndex) : FCalcul(calcul) {
    if (plusGrandIndex <= 0xFFFF) {
      FTable.resize(size_t(plusGrandIndex) + 1);
      for (uint32_t v = 0; v <= plusGrandIndex; ++v) FTable[v] = FCalcul(v);
    }
  }
  uint32_t operator()(uint32_t v) const { return v < FTable.size() ? FTable[v] : FCalcul(v); }

 private:
  F FCalcul;
  std::vector<uint32_t> FTable;
};

// A 16-bit pixel mapped word to word through one table of every word.
template <class F>
void TransformerMots16(TFichierBitmap& b, F mot) {
  std::vector<uint16_t> table(65536);
  for (uint32_t v = 0; v < 65536; ++v) table[v] = uint16_t(mot(v));
  PourChaqueLigne(b, 16, [&](uint8_t* row, int32_t w) {
    for (int32_t x = 0; x < w; ++x, row += 2) Ecrire16(row, table[Lire16(row)]);
  });
}

// ---- negative

void ComplementerOctets(uint8_t* p, int64_t n) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    v = ~v;
    std::memcpy(p + i, &v, 8);
  }
  for (; i < n; ++i) p[i] = uint8_t(~p[i]);
}

void InverserPalette(TFichierBitmap& b) {
  for (int32_t k = 0, n = NbEntrees(b); k < n; ++k) {
    RGBQUAD& q = b.FPalette[k];
    q.rgbRed = uint8_t(255 - q.rgbRed);
    q.rgbGreen = uint8_t(255 - q.rgbGreen);
    q.rgbBlue = uint8_t(255 - q.rgbBlue);
  }
}

// ---- adjustment
// x87 evaluates long double in its own 64-bit significand, so each operation
// below rounds once, where it is written.

// 1 + p × 0.01, each operation rounded to the extended format.
long double Facteur(int8_t pourcentage) {
  const int p = std::clamp(int(pourcentage), -100, 100);
  const long double produit = (long double)p * 0.01L;
  return 1.0L + produit;
}

// f × v rounded to the extended format, then to the nearest integer (halves to even), then limited.
uint32_t Ajuster(long double facteur, uint64_t valeur, uint64_t plusGrand) {
  const long double produit = facteur * (long double)valeur;
  const long double entier = std::nearbyintl(produit);
  return entier >= (long double)plusGrand ? uint32_t(plusGrand) : uint32_t(entier);
}

struct TableOctet {
  uint8_t t[256];
};

TableOctet TableAjustement(long double facteur) {
  TableOctet table;
  for (unsigned v = 0; v < 256; ++v) table.t[v] = uint8_t(Ajuster(facteur, v, 255));
  return table;
}

struct AjusterChamp {
  long double facteur;
  uint64_t plusGrand;
  uint32_t operator()(uint32_t v) const { return Ajuster(facteur, v, plusGrand); }
};

// Pixels whose bytes 0, 1, 2 are blue, green, red: blue and green go through
// one table of both bytes, which halves their lookups and stores.
void AjusterOctets(TFichierBitmap& b, int octetsParPixel, const TableOctet& bleu, const TableOctet& vert,
                   const TableOctet& rouge) {
  std::vector<uint16_t> bleuVert(65536);
  for (unsigned v = 0; v < 65536; ++v) bleuVert[v] = uint16_t(bleu.t[v & 255] | vert.t[v >> 8] << 8);
  PourChaqueLigne(b, 8 * octetsParPixel, [&](uint8_t* row, int32_t w) {
    if (octetsParPixel == 4) {
      for (int32_t x = 0; x < w; ++x, row += 4) {
        const uint32_t v = Lire32(row);
        Ecrire32(row, (v & 0xFF000000) | uint32_t(rouge.t[v >> 16 & 255]) << 16 | bleuVert[v & 0xFFFF]);
      }
      return;
    }
    for (int32_t x = 0; x < w; ++x, row += 3) {
      Ecrire16(row, bleuVert[Lire16(row)]);
      row[2] = rouge.t[row[2]];
    }
  });
}

// ---- greyscale

constexpr long double CENTIEME = 0.01L;
constexpr long double TIERS = 1.0L / 3;

// The grey steps: each channel × I × 0.01, red + green, + blue, × 1/3, each rounded.
long double TermeGris(uint64_t valeur, unsigned intensite) { return (long double)(valeur * intensite) * CENTIEME; }
long double MoyenneGris(long double rouge, long double vert, long double bleu) {
  const long double somme = rouge + vert;
  const long double total = somme + bleu;
  return total * TIERS;
}

// The extended grey where the exact one is k + 1/2: it lies within a hair of
// k + 1/2, which is exact in the format, so comparing rounds it.
uint32_t ArrondirDemi(long double moyenne, uint32_t k) {
  const long double demi = (long double)k + 0.5L;
  if (moyenne > demi) return k + 1;
  if (moyenne < demi) return k;
  return k % 2 == 0 ? k : k + 1;
}

// The exact grey is (R + G + B) × I / 300. The extended steps stray from it by
// far less than 1/300, so they can only change the rounded integer where the
// exact value is a half; only then are they run.
uint32_t Gris(uint64_t rouge, uint64_t vert, uint64_t bleu, unsigned intensite) {
  const uint64_t n = (rouge + vert + bleu) * intensite;
  if (n % 300 != 150) return uint32_t((n + 150) / 300);
  return ArrondirDemi(MoyenneGris(TermeGris(rouge, intensite), TermeGris(vert, intensite), TermeGris(bleu, intensite)),
                      uint32_t(n / 300));
}

// ---- greyscale of byte channels (24- and 32-bit pixels)
// Outside the halves the grey is the rounded (R + G + B) × I / 300, taken from
// the channel sum by table or, four pixels at a time, by exact integer
// arithmetic. At the halves it is k or k + 1, and the extended steps are not
// run per pixel. Each term T(v) = fl(v × I × 0.01) is a whole number of units
// of 2^-70 (0.01 has the exponent -7), so the exact sum fl(T(R) + T(G)) + T(B)
// is too, and every later step (rounding that sum to the extended format,
// × 1/3, rounding, rounding to an integer) is monotonic in it: one threshold
// on the exact sum, found once per call by running those steps, decides the
// halves of one channel sum. Everything is measured from the exact product of
// the channel values by the extended 0.01, S × I × c: T(v) lies within half a
// unit in its last place of v × I × c (2^13 units below 256), fl(T(R) + T(G))
// within 2^14 units of T(R) + T(G), and the thresholds within 2^19 units of
// S × I × c, so these gaps are small integers, and they are worked out in
// 64-bit arithmetic modulo 2^64, where the large parts cancel exactly.

// x, 0 or at least 2^-7 in the extended format, in units of 2^-70 modulo 2^64.
uint64_t Unites(long double x) {
  uint64_t significande;
  uint16_t exposant;
  std::memcpy(&significande, &x, 8);
  std::memcpy(&exposant, reinterpret_cast<const uint8_t*>(&x) + 8, 2);
  if (significande == 0) return 0;
  return significande << (exposant - 16383 - 63 + 70);
}

// Whether an extended sum of the three terms gives a grey above k, its exact
// value being k + 1/2.
bool ArrondiVersLeHaut(long double somme, uint32_t k) { return ArrondirDemi(somme * TIERS, k) > k; }

// The smallest exact sum of the three terms, in units, whose grey is k + 1:
// first the smallest extended sum that gives it, then the lowest exact value
// that rounds to that one.
uint64_t SeuilDemi(uint32_t k) {
  long double somme = 3.0L * k + 1.5L;
  if (ArrondiVersLeHaut(somme, k)) {
    for (long double avant = std::nextafterl(somme, 0); ArrondiVersLeHaut(avant, k);
         avant = std::nextafterl(avant, 0))
      somme = avant;
  } else {
    do somme = std::nextafterl(somme, 1000); while (!ArrondiVersLeHaut(somme, k));
  }
  // The sum lies far from a power of two, so the midpoint below it is half a
  // unit in the last place down; that midpoint rounds up to it only when its
  // significand is even.
  int exposant;
  std::frexp(somme, &exposant);
  const uint64_t demiUlp = uint64_t(1) << (exposant - 65 + 70);
  const uint64_t unites = Unites(somme);
  return unites - demiUlp + (unites / (2 * demiUlp) & 1);
}

class GrisOctets {
 public:
  // Bit 31 of a ParSomme entry marks the halves, whose bytes hold the lower grey k.
  static constexpr uint32_t DEMI = 0x80000000;

  explicit GrisOctets(unsigned intensite) {
    const uint64_t c = Unites(CENTIEME);
    long double terme[256];
    for (unsigned v = 0; v < 256; ++v) {
      terme[v] = TermeGris(v, intensite);
      FEcartTerme[v] = int32_t(Unites(terme[v]) - v * intensite * c);
    }
    bool demies = false;
    for (unsigned s = 0; s < 766; ++s) {
      const unsigned n = s * intensite;
      const uint32_t k = n / 300;
      const bool demi = n % 300 == 150;
      FParSomme[s] = demi ? DEMI | k * 0x010101u : (n + 150) / 300 * 0x010101u;
      FSeuil[s] = demi ? int32_t(SeuilDemi(k) - n * c) : 0;
      demies = demies || demi;
    }
    if (!demies) return;
    FEcartRougeVert.resize(65536);
    for (unsigned r = 0; r < 256; ++r)
      for (unsigned v = 0; v < 256; ++v) {
        const long double somme = terme[r] + terme[v];
        FEcartRougeVert[r << 8 | v] = int32_t(Unites(somme) - (r + v) * intensite * c);
      }
    FDemiesAuPair = DemiesToujoursAuPair();
    if (!FDemiesAuPair) return;
    for (uint32_t& t : FParSomme)
      if (t & DEMI) t = (t & 255) % 2 == 0 ? t & ~DEMI : (t & ~DEMI) + 0x010101u;
  }
  // Whether every half goes to the even grey at this intensity, as exact
  // arithmetic would have it: then ParSomme gives the final greys.
  bool DemiesAuPair() const { return FDemiesAuPair; }
  // The grey of a channel sum in bytes 0 to 2, with DEMI at the halves.
  uint32_t ParSomme(unsigned somme) const { return FParSomme[somme]; }
  // The grey of a colour whose channel sum is a half.
  uint8_t Demi(unsigned rouge, unsigned vert, unsigned bleu) const {
    const unsigned s = rouge + vert + bleu;
    return uint8_t(FParSomme[s] + (FEcartRougeVert[rouge << 8 | vert] + FEcartTerme[bleu] >= FSeuil[s]));
  }

 private:
  // From the least and the greatest exact sum of the terms over all the
  // colours of each half's channel sum: the least one over red + green first,
  // then over blue.
  bool DemiesToujoursAuPair() const {
    int32_t bas[511], haut[511];
    std::fill(std::begin(bas), std::end(bas), std::numeric_limits<int32_t>::max());
    std::fill(std::begin(haut), std::end(haut), std::numeric_limits<int32_t>::min());
    for (unsigned r = 0; r < 256; ++r)
      for (unsigned v = 0; v < 256; ++v) {
        bas[r + v] = std::min(bas[r + v], FEcartRougeVert[r << 8 | v]);
        haut[r + v] = std::max(haut[r + v], FEcartRougeVert[r << 8 | v]);
      }
    for (unsigned s = 0; s < 766; ++s) {
      if (!(FParSomme[s] & DEMI)) continue;
      int32_t plusBas = std::numeric_limits<int32_t>::max(), plusHaut = std::numeric_limits<int32_t>::min();
      for (unsigned b = s > 510 ? s - 510 : 0; b <= std::min(s, 255u); ++b) {
        plusBas = std::min(plusBas, bas[s - b] + FEcartTerme[b]);
        plusHaut = std::max(plusHaut, haut[s - b] + FEcartTerme[b]);
      }
      const bool kImpair = FParSomme[s] & 1;
      if (kImpair ? plusBas < FSeuil[s] : plusHaut >= FSeuil[s]) return false;
    }
    return true;
  }

  uint32_t FParSomme[766];
  int32_t FSeuil[766];                   // at the halves, the threshold, from S × I × c
  int32_t FEcartTerme[256];              // T(v), from v × I × c
  std::vector<int32_t> FEcartRougeVert;  // fl(T(R) + T(G)), from (R + G) × I × c; only with halves
  bool FDemiesAuPair = false;
};

// Four greys in 32-bit lanes, as ParSomme gives them, from 16-bit pairs of
// channel values summing to each lane's S: g = floor((2 S I + 299) / 600), the
// grey or, at a half, the lower one; n / 600 is (n / 8) / 75, and n / 8 < 59074
// divides exactly as n / 8 × ceil(2^22 / 75) / 2^22. Bit j of `demies` marks
// lane j as a half, where 2 S I + 299 leaves 599; when the halves all go to
// the even grey, they are finished here and none is marked.
class GrisParQuatre {
 public:
  explicit GrisParQuatre(const GrisOctets& gris, unsigned intensite)
      : FDeuxI(_mm_set1_epi16(int16_t(2 * intensite))),
        FImpairAuPair(_mm_set1_epi32(gris.DemiesAuPair() ? 1 : 0)),
        FAMarquer(_mm_set1_epi32(gris.DemiesAuPair() ? 0 : -1)) {}
  __m128i operator()(__m128i paires, int& demies) const {
    const __m128i n = _mm_add_epi32(_mm_madd_epi16(paires, FDeuxI), _mm_set1_epi32(299));
    const __m128i g = _mm_srli_epi16(_mm_mulhi_epu16(_mm_srli_epi32(n, 3), _mm_set1_epi32(55925)), 6);
    const __m128i reste = _mm_sub_epi32(n, _mm_madd_epi16(g, _mm_set1_epi32(600)));
    const __m128i demi = _mm_cmpeq_epi32(reste, _mm_set1_epi32(599));
    demies = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(demi, FAMarquer)));
    return _mm_add_epi32(g, _mm_and_si128(demi, _mm_and_si128(g, FImpairAuPair)));
  }

 private:
  __m128i FDeuxI;
  __m128i FImpairAuPair;  // 1 where the halves go to the even grey, else 0
  __m128i FAMarquer;      // the halves to finish later: all or none
};

// A row is greyed in runs of at most TRONCON pixels, each from its own copy
// while the run is in the first-level cache: the pixels in groups of sixteen
// by vector, the rest one by one through the table, each half left with the
// lower grey and its bit set in `demies` (pixel x: bit x % 64 of word x / 64);
// then the halves are finished.
constexpr int32_t TRONCON = 512;

template <class FinirDemi>
void FinirDemies(const uint64_t* demies, int32_t n, FinirDemi finir) {
  for (int32_t i = 0; i < (n + 63) / 64; ++i)
    for (uint64_t m = demies[i]; m != 0; m &= m - 1) finir(64 * i + std::countr_zero(m));
}

void MarquerSeizeDemies(uint64_t* demies, int32_t x, int bits) {
  const uint16_t seize = uint16_t(bits);
  std::memcpy(reinterpret_cast<uint8_t*>(demies) + x / 8, &seize, 2);
}

// 3-byte pixels: sixteen are three vectors, spread to four lanes of four
// pixels (blue, green, red, 0) and packed back three bytes per grey.
__attribute__((target("ssse3"))) int32_t GriserSeizaines24(uint8_t* p, const uint8_t* copie, int32_t n,
                                                            const GrisParQuatre& parQuatre, uint64_t* demies) {
  const __m128i etaler = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i etalerHaut = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m128i tripler0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i tripler1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i tripler2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  const __m128i un = _mm_set1_epi8(1);
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    const uint8_t* s = copie + 3 * x;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    // (blue + green, red) pairs of four pixels
    const __m128i q0 = _mm_maddubs_epi16(_mm_shuffle_epi8(v0, etaler), un);
    const __m128i q1 = _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), etaler), un);
    const __m128i q2 = _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), etaler), un);
    const __m128i q3 = _mm_maddubs_epi16(_mm_shuffle_epi8(v2, etalerHaut), un);
    int d0, d1, d2, d3;
    const __m128i g01 = _mm_packs_epi32(parQuatre(q0, d0), parQuatre(q1, d1));
    const __m128i g23 = _mm_packs_epi32(parQuatre(q2, d2), parQuatre(q3, d3));
    const __m128i g = _mm_packus_epi16(g01, g23);
    uint8_t* o = p + 3 * x;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(g, tripler0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_shuffle_epi8(g, tripler1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_shuffle_epi8(g, tripler2));
    MarquerSeizeDemies(demies, x, d0 | d1 << 4 | d2 << 8 | d3 << 12);
  }
  return x;
}

void GriserTroncon24(uint8_t* p, int32_t n, const GrisOctets& gris, const GrisParQuatre& parQuatre) {
  uint8_t copie[3 * TRONCON];
  uint64_t demies[TRONCON / 64] = {};
  std::memcpy(copie, p, size_t(3 * n));
  int32_t x = __builtin_cpu_supports("ssse3") ? GriserSeizaines24(p, copie, n, parQuatre, demies) : 0;
  for (; x < n; ++x) {
    const uint8_t* s = copie + 3 * x;
    const uint32_t t = gris.ParSomme(s[0] + s[1] + s[2]);
    std::memset(p + 3 * x, int(t & 255), 3);
    demies[x / 64] |= uint64_t(t >> 31) << x % 64;
  }
  FinirDemies(demies, n, [&](int32_t demi) {
    const uint8_t* s = copie + 3 * demi;
    std::memset(p + 3 * demi, gris.Demi(s[2], s[1], s[0]), 3);
  });
}

// 4-byte pixels, the fourth bytes kept.
void GriserTroncon32(uint8_t* p, int32_t n, const GrisOctets& gris, const GrisParQuatre& parQuatre) {
  uint8_t copie[4 * TRONCON];
  uint64_t demies[TRONCON / 64] = {};
  std::memcpy(copie, p, size_t(4 * n));
  const __m128i quatriemes = _mm_set1_epi32(int(0xFF000000));
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    int bits = 0;
    for (int j = 0; j < 16; j += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copie + 4 * (x + j)));
      // (blue + green, red) pairs
      const __m128i paires = _mm_add_epi32(_mm_and_si128(v, _mm_set1_epi32(0x00FF00FF)),
                                           _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xFF)));
      int d;
      const __m128i g = parQuatre(paires, d);
      const __m128i ggg = _mm_or_si128(_mm_or_si128(g, _mm_slli_epi32(g, 8)), _mm_slli_epi32(g, 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * (x + j)), _mm_or_si128(_mm_and_si128(v, quatriemes), ggg));
      bits |= d << j;
    }
    MarquerSeizeDemies(demies, x, bits);
  }
  for (; x < n; ++x) {
    const uint32_t v = Lire32(copie + 4 * x);
    const uint32_t t = gris.ParSomme((v & 255) + (v >> 8 & 255) + (v >> 16 & 255));
    Ecrire32(p + 4 * x, (v & 0xFF000000) | (t & 0x00FFFFFF));
    demies[x / 64] |= uint64_t(t >> 31) << x % 64;
  }
  FinirDemies(demies, n, [&](int32_t demi) {
    const uint32_t v = Lire32(copie + 4 * demi);
    Ecrire32(p + 4 * demi, (v & 0xFF000000) | gris.Demi(v >> 16 & 255, v >> 8 & 255, v & 255) * 0x010101u);
  });
}

void GriserOctets(TFichierBitmap& b, int octetsParPixel, unsigned intensite) {
  if (!ALignesATraiter(b, 8 * octetsParPixel)) return;
  const GrisOctets gris(intensite);
  const GrisParQuatre parQuatre(gris, intensite);
  PourChaqueLigne(b, 8 * octetsParPixel, [&](uint8_t* row, int32_t w) {
    for (int32_t x = 0; x < w; x += TRONCON) {
      const int32_t n = std::min(TRONCON, w - x);
      if (octetsParPixel == 4)
        GriserTroncon32(row + 4 * int64_t(x), n, gris, parQuatre);
      else
        GriserTroncon24(row + 3 * int64_t(x), n, gris, parQuatre);
    }
  });
}

// Each channel's own field receives h limited to that field's largest value.
uint32_t GrisDansChamps(const Canaux& c, uint64_t h) {
  return c.rouge.Ecrire(std::min(h, c.rouge.plusGrand)) | c.vert.Ecrire(std::min(h, c.vert.plusGrand)) |
         c.bleu.Ecrire(std::min(h, c.bleu.plusGrand));
}

}  // namespace

void TFichierBitmap::Inverser() {
  if (!ContientImage()) return;
  const uint16_t profondeur = FEnteteInfo.biBitCount;
  switch (profondeur) {
    case 1: case 4: case 8: InverserPalette(*this); break;
    case 16: case 24: case 32:
      // Every bit of every pixel flips, so the used bytes of a row flip as a whole.
      PourChaqueLigne(*this, profondeur,
                      [&](uint8_t* row, int32_t w) { ComplementerOctets(row, int64_t(w) * (profondeur / 8)); });
      break;
    default: break;
  }
}

void TFichierBitmap::AjusterCanaux(int8_t rouge, int8_t vert, int8_t bleu) {
  if (!ContientImage()) return;
  const long double fr = Facteur(rouge), fv = Facteur(vert), fb = Facteur(bleu);
  switch (FEnteteInfo.biBitCount) {
    case 1: case 4: case 8: {
      const TableOctet tr = TableAjustement(fr), tv = TableAjustement(fv), tb = TableAjustement(fb);
      for (int32_t k = 0, n = NbEntrees(*this); k < n; ++k) {
        RGBQUAD& q = FPalette[k];
        q.rgbRed = tr.t[q.rgbRed];
        q.rgbGreen = tv.t[q.rgbGreen];
        q.rgbBlue = tb.t[q.rgbBlue];
      }
      break;
    }
    case 16: {
      // Bits outside the three fields become 0.
      const Canaux c = Canaux16(*this);
      const Transfert r(AjusterChamp{fr, c.rouge.plusGrand}, c.rouge.PlusGrandeLecture(16));
      const Transfert v(AjusterChamp{fv, c.vert.plusGrand}, c.vert.PlusGrandeLecture(16));
      const Transfert bl(AjusterChamp{fb, c.bleu.plusGrand}, c.bleu.PlusGrandeLecture(16));
      TransformerMots16(*this, [&](uint32_t mot) {
        return c.rouge.Ecrire(r(c.rouge.Lire(mot))) | c.vert.Ecrire(v(c.vert.Lire(mot))) |
               c.bleu.Ecrire(bl(c.bleu.Lire(mot)));
      });
      break;
    }
    case 24: AjusterOctets(*this, 3, TableAjustement(fb), TableAjustement(fv), TableAjustement(fr)); break;
    case 32: {
      if (OctetsBgr32(*this)) {
        AjusterOctets(*this, 4, TableAjustement(fb), TableAjustement(fv), TableAjustement(fr));
        break;
      }
      // Other masks: each result goes back into its own field, other bits kept.
      const Canaux c{FaireCanal(FMasqueRouge), FaireCanal(FMasqueVert), FaireCanal(FMasqueBleu)};
      const uint32_t autres = ~(c.rouge.masque | c.vert.masque | c.bleu.masque);
      const Transfert r(AjusterChamp{fr, c.rouge.plusGrand}, c.rouge.PlusGrandeLecture(32));
      const Transfert v(AjusterChamp{fv, c.vert.plusGrand}, c.vert.PlusGrandeLecture(32));
      const Transfert bl(AjusterChamp{fb, c.bleu.plusGrand}, c.bleu.PlusGrandeLecture(32));
      PourChaqueLigne(*this, 32, [&](uint8_t* row, int32_t w) {
        for (int32_t x = 0; x < w; ++x, row += 4) {
          const uint32_t mot = Lire32(row);
          Ecrire32(row, (mot & autres) | c.rouge.Ecrire(r(c.rouge.Lire(mot))) | c.vert.Ecrire(v(c.vert.Lire(mot))) |
                            c.bleu.Ecrire(bl(c.bleu.Lire(mot))));
        }
      });
      break;
    }
    default: break;
  }
}

void TFichierBitmap::ConvertirEnGris(uint8_t intensite) {
  if (!ContientImage()) return;
  const unsigned I = std::min<unsigned>(intensite, 100);
  switch (FEnteteInfo.biBitCount) {
    case 1: case 4: case 8: {
      for (int32_t k = 0, n = NbEntrees(*this); k < n; ++k) {
        RGBQUAD& q = FPalette[k];
        const uint8_t g = uint8_t(Gris(q.rgbRed, q.rgbGreen, q.rgbBlue, I));
        q.rgbRed = g;
        q.rgbGreen = g;
        q.rgbBlue = g;
      }
      break;
    }
    case 16: {
      const Canaux c = Canaux16(*this);
      // 5-6-5 takes the grey in its 5-bit fields and twice it in the 6-bit green.
      const bool cinqSixCinq =
          FMasques && FMasqueRouge == 0xF800 && FMasqueVert == 0x07E0 && FMasqueBleu == 0x001F;
      TransformerMots16(*this, [&](uint32_t mot) {
        const uint32_t h = Gris(c.rouge.Lire(mot), c.vert.Lire(mot), c.bleu.Lire(mot), I);
        if (!cinqSixCinq) return GrisDansChamps(c, h);
        const uint32_t g = std::min<uint32_t>(h, 31);
        return g * 2048 + g * 64 + g;
      });
      break;
    }
    case 24: GriserOctets(*this, 3, I); break;
    case 32: {
      if (OctetsBgr32(*this)) {
        GriserOctets(*this, 4, I);
        break;
      }
      const Canaux c{FaireCanal(FMasqueRouge), FaireCanal(FMasqueVert), FaireCanal(FMasqueBleu)};
      const uint32_t autres = ~(c.rouge.masque | c.vert.masque | c.bleu.masque);
      PourChaqueLigne(*this, 32, [&](uint8_t* row, int32_t w) {
        for (int32_t x = 0; x < w; ++x, row += 4) {
          const uint32_t mot = Lire32(row);
          const uint32_t h = Gris(c.rouge.Lire(mot), c.vert.Lire(mot), c.bleu.Lire(mot), I);
          Ecrire32(row, (mot & autres) | GrisDansChamps(c, h));
        }
      });
      break;
    }
    default: break;
  }
}
