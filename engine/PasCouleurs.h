#pragma once
// The steps of the colour operations' channel arithmetic (the adjustment's
// factor and scaling, the grey of a colour), in the extended format, each
// rounded where it is written. The pixel loops inline them; the tests run
// them against other forms of the same arithmetic.
#include <algorithm>
#include <cstdint>

#include "engine/Etendu.h"

inline constexpr Etendu CENTIEME = Etendu::Centieme();
inline constexpr Etendu TIERS = Etendu::Tiers();
// The exact grey is (R + G + B) × I / DIVISEUR_GRIS: three channels, I in percent.
inline constexpr unsigned DIVISEUR_GRIS = 300;

// The first grey step: a channel × I × 0.01, rounded to the extended format.
inline Etendu TermeGris(uint64_t valeur, unsigned intensite) { return Etendu(valeur * intensite) * CENTIEME; }

// The extended grey whose exact value is k + 1/2, rounded to an integer: it
// lies within a hair of k + 1/2, which is exact in the format, so comparing rounds it.
inline uint32_t ArrondirDemi(Etendu moyenne, uint32_t k) {
  const Etendu demi = Etendu::Puissance(2 * uint64_t(k) + 1, -1);
  if (moyenne > demi) return k + 1;
  if (moyenne < demi) return k;
  return k % 2 == 0 ? k : k + 1;
}

// ---- adjustment

// 1 + p × 0.01, each operation rounded to the extended format.
inline Etendu FacteurCanal(int8_t pourcentage) {
  const int p = std::clamp(int(pourcentage), -100, 100);
  return Etendu(1) + Etendu(p) * CENTIEME;
}

// f × v rounded to the extended format, then to the nearest integer (halves to
// even), then limited; f lies between 0 and 2.
inline uint32_t ValeurAjustee(Etendu facteur, uint64_t valeur, uint64_t plusGrand) {
  return uint32_t(std::min((facteur * Etendu(valeur)).EntierLePlusProche(), plusGrand));
}

// ---- greyscale

// The grey steps: each channel × I × 0.01 (TermeGris), red + green, + blue, × 1/3, each rounded.
inline Etendu MoyenneGris(Etendu rouge, Etendu vert, Etendu bleu) { return ((rouge + vert) + bleu) * TIERS; }

// The extended steps stray from the exact grey by far less than 1/300, so
// they can only change the rounded integer where the exact value is a half;
// only then are they run.
// `terme`(valeur) is TermeGris(valeur, intensite), by a table for instance.
template <class Terme>
inline uint32_t GrisDeCouleur(uint64_t rouge, uint64_t vert, uint64_t bleu, unsigned intensite, Terme terme) {
  const uint64_t n = (rouge + vert + bleu) * intensite;
  if (n % DIVISEUR_GRIS != DIVISEUR_GRIS / 2) return uint32_t((n + DIVISEUR_GRIS / 2) / DIVISEUR_GRIS);
  return ArrondirDemi(MoyenneGris(terme(rouge), terme(vert), terme(bleu)), uint32_t(n / DIVISEUR_GRIS));
}
inline uint32_t GrisDeCouleur(uint64_t rouge, uint64_t vert, uint64_t bleu, unsigned intensite) {
  return GrisDeCouleur(rouge, vert, bleu, intensite, [intensite](uint64_t v) { return TermeGris(v, intensite); });
}

