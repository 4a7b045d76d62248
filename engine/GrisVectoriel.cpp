// Greyscale of byte channels (24-bit pixels, 32-bit pixels whose channels are
// bytes 0, 1, 2), with the results of the extended steps colour by colour:
// sixteen pixels at a time by SSE2/SSSE3 on x86-64, one by one through the
// tables elsewhere.
//
// Outside the halves the grey is the rounded (R + G + B) × I / 300, taken from
// the channel sum by table or, four pixels at a time, by exact integer
// arithmetic. At the halves it is k or k + 1, and the extended steps are not
// run per pixel. Each term T(v) = fl(v × I × 0.01) is a whole number of units
// (the weight of the last bit of the extended 0.01, see UNITE), so the exact
// sum fl(T(R) + T(G)) + T(B) is too, and every later step (rounding that sum to
// the extended format, × 1/3, rounding, rounding to an integer) is monotonic in
// it: one threshold on the exact sum, found once per call by running those
// steps, decides the halves of one channel sum. Everything is measured from
// the exact product of the channel values by the extended 0.01, S × I × c:
// T(v) lies within half a unit in its last place of v × I × c (2^13 units
// below 256), fl(T(R) + T(G)) within 2^14 units of T(R) + T(G), and the
// thresholds within 2^19 units of S × I × c, so these gaps are small integers,
// and they are worked out in 64-bit arithmetic modulo 2^64, where the large
// parts cancel exactly.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__x86_64__)
#define KROVA_GRIS_SSE 1
#include <emmintrin.h>  // SSE2, always there on x86-64
#include <tmmintrin.h>  // SSSE3, used where the processor has it
#endif

#include "engine/GrisVectoriel.h"
#include "platform/FormatPixels.h"

namespace {

constexpr unsigned NB_VALEURS = 256;                   // of one channel
constexpr unsigned NB_SOMMES_RV = 2 * 255 + 1;          // red + green
constexpr unsigned NB_SOMMES = 3 * 255 + 1;             // red + green + blue
constexpr uint32_t TROIS_OCTETS = 0x010101;             // a grey times this fills bytes 0 to 2
constexpr unsigned RESTE_DEMI = DIVISEUR_GRIS / 2;      // S × I leaves this at a half

// The unit of the exact sums: 2^UNITE, the weight of the last bit of the
// extended 0.01, whose significand's lowest bit weighs 2^-70.
constexpr int UNITE = CENTIEME.Exposant();
static_assert(UNITE == -70);

// x, 0 or at least 2^-7, in units modulo 2^64.
uint64_t Unites(Etendu x) { return x.Nul() ? 0 : x.Significande() << (x.Exposant() - UNITE); }

// Whether an extended sum of the three terms gives a grey above k, its exact
// value being k + 1/2.
bool ArrondiVersLeHaut(Etendu somme, uint32_t k) { return ArrondirDemi(somme * TIERS, k) > k; }

// The smallest exact sum of the three terms, in units, whose grey is k + 1:
// first the smallest extended sum that gives it, then the lowest exact value
// that rounds to that one.
uint64_t SeuilDemi(uint32_t k) {
  Etendu somme = Etendu(3 * uint64_t(k)) + Etendu::Puissance(3, -1);  // three times k + 1/2
  if (ArrondiVersLeHaut(somme, k)) {
    for (Etendu avant = somme.Precedent(); ArrondiVersLeHaut(avant, k); avant = avant.Precedent()) somme = avant;
  } else {
    do somme = somme.Suivant(); while (!ArrondiVersLeHaut(somme, k));
  }
  // The sum lies far from a power of two, so the midpoint below it is half a
  // unit in the last place down; that midpoint rounds up to it only when its
  // significand is even.
  const uint64_t demiUlp = uint64_t(1) << (somme.Exposant() - 1 - UNITE);
  const uint64_t unites = Unites(somme);
  return unites - demiUlp + (unites / (2 * demiUlp) & 1);
}

class GrisOctets {
 public:
  // Bit 31 of a ParSomme entry marks the halves, whose bytes hold the lower grey k.
  static constexpr uint32_t DEMI = 0x80000000;

  explicit GrisOctets(unsigned intensite) {
    const uint64_t c = Unites(CENTIEME);
    Etendu terme[NB_VALEURS];
    for (unsigned v = 0; v < NB_VALEURS; ++v) {
      terme[v] = TermeGris(v, intensite);
      FEcartTerme[v] = int32_t(Unites(terme[v]) - v * intensite * c);
    }
    bool demies = false;
    for (unsigned s = 0; s < NB_SOMMES; ++s) {
      const unsigned n = s * intensite;
      const uint32_t k = n / DIVISEUR_GRIS;
      const bool demi = n % DIVISEUR_GRIS == RESTE_DEMI;
      FParSomme[s] = demi ? DEMI | k * TROIS_OCTETS : (n + RESTE_DEMI) / DIVISEUR_GRIS * TROIS_OCTETS;
      FSeuil[s] = demi ? int32_t(SeuilDemi(k) - n * c) : 0;
      demies = demies || demi;
    }
    if (!demies) return;
    FEcartRougeVert.resize(NB_VALEURS * NB_VALEURS);
    for (unsigned r = 0; r < NB_VALEURS; ++r)
      for (unsigned v = 0; v < NB_VALEURS; ++v) {
        const Etendu somme = terme[r] + terme[v];
        FEcartRougeVert[r << 8 | v] = int32_t(Unites(somme) - (r + v) * intensite * c);
      }
    FDemiesAuPair = DemiesToujoursAuPair();
    if (!FDemiesAuPair) return;
    for (uint32_t& t : FParSomme)
      if (t & DEMI) t = (t & 255) % 2 == 0 ? t & ~DEMI : (t & ~DEMI) + TROIS_OCTETS;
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
    int32_t bas[NB_SOMMES_RV], haut[NB_SOMMES_RV];
    std::fill(std::begin(bas), std::end(bas), std::numeric_limits<int32_t>::max());
    std::fill(std::begin(haut), std::end(haut), std::numeric_limits<int32_t>::min());
    for (unsigned r = 0; r < NB_VALEURS; ++r)
      for (unsigned v = 0; v < NB_VALEURS; ++v) {
        bas[r + v] = std::min(bas[r + v], FEcartRougeVert[r << 8 | v]);
        haut[r + v] = std::max(haut[r + v], FEcartRougeVert[r << 8 | v]);
      }
    for (unsigned s = 0; s < NB_SOMMES; ++s) {
      if (!(FParSomme[s] & DEMI)) continue;
      int32_t plusBas = std::numeric_limits<int32_t>::max(), plusHaut = std::numeric_limits<int32_t>::min();
      for (unsigned b = s >= NB_SOMMES_RV ? s - (NB_SOMMES_RV - 1) : 0; b <= std::min(s, NB_VALEURS - 1); ++b) {
        plusBas = std::min(plusBas, bas[s - b] + FEcartTerme[b]);
        plusHaut = std::max(plusHaut, haut[s - b] + FEcartTerme[b]);
      }
      const bool kImpair = FParSomme[s] & 1;
      if (kImpair ? plusBas < FSeuil[s] : plusHaut >= FSeuil[s]) return false;
    }
    return true;
  }

  uint32_t FParSomme[NB_SOMMES];
  int32_t FSeuil[NB_SOMMES];             // at the halves, the threshold, from S × I × c
  int32_t FEcartTerme[NB_VALEURS];       // T(v), from v × I × c
  std::vector<int32_t> FEcartRougeVert;  // fl(T(R) + T(G)), from (R + G) × I × c; only with halves
  bool FDemiesAuPair = false;
};

// A row is greyed in runs of at most TRONCON pixels, each from its own copy
// while the run is in the first-level cache: the pixels in groups of sixteen
// by vector where there is one, the rest one by one through the table, each
// half left with the lower grey and its bit set in `demies` (pixel x: bit
// x % 64 of word x / 64); then the halves are finished.
constexpr int32_t TRONCON = 512;
constexpr int32_t GROUPE = 16;

template <class FinirDemi>
void FinirDemies(const uint64_t* demies, int32_t n, FinirDemi finir) {
  for (int32_t i = 0; i < (n + 63) / 64; ++i)
    for (uint64_t m = demies[i]; m != 0; m &= m - 1) finir(64 * i + std::countr_zero(m));
}


#if KROVA_GRIS_SSE
// Four greys in 32-bit lanes from (blue + green, red) pairs of 16-bit lanes:
// g = floor((2 S I + ARRONDI) / DEUX_DIVISEURS), the rounded grey or, at a
// half, where the remainder is RESTE_DEMI_DOUBLE, the lower one.
constexpr unsigned DEUX_DIVISEURS = 2 * DIVISEUR_GRIS;
constexpr unsigned ARRONDI = DIVISEUR_GRIS - 1;
constexpr unsigned RESTE_DEMI_DOUBLE = DEUX_DIVISEURS - 1;
// The division by 600 is a shift by 3 then a division by 75, that one a
// multiplication by INVERSE_75 keeping bits 22 and up: exact for every
// numerator (it fits 16 bits, as the 16-bit multiplication needs).
constexpr unsigned DECALAGE_HUIT = 3;
constexpr unsigned INVERSE_75 = ((1u << 22) + 74) / 75;  // ceil(2^22 / 75)
constexpr unsigned PLUS_GRAND_NUMERATEUR = 2 * (NB_SOMMES - 1) * 100 + ARRONDI;
static_assert(DEUX_DIVISEURS == (1u << DECALAGE_HUIT) * 75);
static_assert((PLUS_GRAND_NUMERATEUR >> DECALAGE_HUIT) <= 0xFFFF);
constexpr bool DivisionPar75Exacte() {
  for (unsigned q = 0; q <= PLUS_GRAND_NUMERATEUR >> DECALAGE_HUIT; ++q)
    if ((q * INVERSE_75) >> 22 != q / 75) return false;
  return true;
}
static_assert(DivisionPar75Exacte());

// Bit j of `demies` marks lane j as a half; when the halves all go to the
// even grey, they are finished here and none is marked.
class GrisParQuatre {
 public:
  explicit GrisParQuatre(const GrisOctets& gris, unsigned intensite)
      : FDeuxI(_mm_set1_epi16(int16_t(2 * intensite))),
        FImpairAuPair(_mm_set1_epi32(gris.DemiesAuPair() ? 1 : 0)),
        FAMarquer(_mm_set1_epi32(gris.DemiesAuPair() ? 0 : -1)) {}
  __m128i operator()(__m128i paires, int& demies) const {
    const __m128i n = _mm_add_epi32(_mm_madd_epi16(paires, FDeuxI), _mm_set1_epi32(int(ARRONDI)));
    // The high 16 bits of each lane are 0: bits 16 and up of the product give >> 22 after >> 6.
    const __m128i g = _mm_srli_epi16(
        _mm_mulhi_epu16(_mm_srli_epi32(n, DECALAGE_HUIT), _mm_set1_epi32(int(INVERSE_75))), 22 - 16);
    const __m128i reste = _mm_sub_epi32(n, _mm_madd_epi16(g, _mm_set1_epi32(int(DEUX_DIVISEURS))));
    const __m128i demi = _mm_cmpeq_epi32(reste, _mm_set1_epi32(int(RESTE_DEMI_DOUBLE)));
    demies = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(demi, FAMarquer)));
    return _mm_add_epi32(g, _mm_and_si128(demi, _mm_and_si128(g, FImpairAuPair)));
  }

 private:
  __m128i FDeuxI;
  __m128i FImpairAuPair;  // 1 where the halves go to the even grey, else 0
  __m128i FAMarquer;      // the halves to finish later: all or none
};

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
  for (; x + GROUPE <= n; x += GROUPE) {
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
    demies[x / 64] |= uint64_t(d0 | d1 << 4 | d2 << 8 | d3 << 12) << x % 64;
  }
  return x;
}

// 4-byte pixels: four to a vector.
int32_t GriserSeizaines32(uint8_t* p, const uint8_t* copie, int32_t n, const GrisParQuatre& parQuatre,
                          uint64_t* demies) {
  const __m128i quatriemes = _mm_set1_epi32(int(0xFF000000));
  int32_t x = 0;
  for (; x + GROUPE <= n; x += GROUPE) {
    int bits = 0;
    for (int j = 0; j < GROUPE; j += 4) {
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
    demies[x / 64] |= uint64_t(bits) << x % 64;
  }
  return x;
}

#else
class GrisParQuatre;
#endif

void GriserTroncon24(uint8_t* p, int32_t n, const GrisOctets& gris,
                     [[maybe_unused]] const GrisParQuatre* parQuatre) {
  uint8_t copie[3 * TRONCON];
  uint64_t demies[TRONCON / 64] = {};
  std::memcpy(copie, p, size_t(3 * n));
  int32_t x = 0;
#if KROVA_GRIS_SSE
  if (parQuatre != nullptr) x = GriserSeizaines24(p, copie, n, *parQuatre, demies);
#endif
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
void GriserTroncon32(uint8_t* p, int32_t n, const GrisOctets& gris,
                     [[maybe_unused]] const GrisParQuatre* parQuatre) {
  uint8_t copie[4 * TRONCON];
  uint64_t demies[TRONCON / 64] = {};
  std::memcpy(copie, p, size_t(4 * n));
  int32_t x = 0;
#if KROVA_GRIS_SSE
  if (parQuatre != nullptr) x = GriserSeizaines32(p, copie, n, *parQuatre, demies);
#endif
  for (; x < n; ++x) {
    const uint32_t v = Lire32(copie + 4 * x);
    const uint32_t t = gris.ParSomme((v & 255) + (v >> 8 & 255) + (v >> 16 & 255));
    Ecrire32(p + 4 * x, (v & 0xFF000000) | (t & 0x00FFFFFF));
    demies[x / 64] |= uint64_t(t >> 31) << x % 64;
  }
  FinirDemies(demies, n, [&](int32_t demi) {
    const uint32_t v = Lire32(copie + 4 * demi);
    Ecrire32(p + 4 * demi, (v & 0xFF000000) | gris.Demi(v >> 16 & 255, v >> 8 & 255, v & 255) * TROIS_OCTETS);
  });
}

}  // namespace

bool NoyauGrisVectoriel(int octetsParPixel) {
#if KROVA_GRIS_SSE
  // 4-byte pixels need SSE2 only, always there on x86-64.
  return octetsParPixel == 4 || __builtin_cpu_supports("ssse3");
#else
  (void)octetsParPixel;
  return false;
#endif
}

void GriserLignesOctets(uint8_t* pixels, int32_t nbLignes, int64_t pas, int32_t largeur, int octetsParPixel,
                        unsigned intensite) {
  const GrisOctets gris(intensite);
#if KROVA_GRIS_SSE
  const GrisParQuatre vectoriel(gris, intensite);
  const GrisParQuatre* parQuatre = NoyauGrisVectoriel(octetsParPixel) ? &vectoriel : nullptr;
#else
  const GrisParQuatre* parQuatre = nullptr;
#endif
  for (int32_t i = 0; i < nbLignes; ++i) {
    uint8_t* row = pixels + i * pas;
    for (int32_t x = 0; x < largeur; x += TRONCON) {
      const int32_t n = std::min(TRONCON, largeur - x);
      if (octetsParPixel == 4)
        GriserTroncon32(row + 4 * int64_t(x), n, gris, parQuatre);
      else
        GriserTroncon24(row + 3 * int64_t(x), n, gris, parQuatre);
    }
  }
}
