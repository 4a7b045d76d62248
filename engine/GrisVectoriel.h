#pragma once
// Greyscale of byte pixels, between the colour operations (Couleurs.cpp) and
// their vector kernel (GrisVectoriel.cpp). The extended steps are defined here
// so that the pixel loops inline them; the two files that run them are built
// without contraction or fast math, each step rounded where it is written.
#include <cstdint>

class TFichierBitmap;

inline constexpr long double CENTIEME = 0.01L;
inline constexpr long double TIERS = 1.0L / 3;
// The exact grey is (R + G + B) × I / DIVISEUR_GRIS: three channels, I in percent.
inline constexpr unsigned DIVISEUR_GRIS = 300;

// The first grey step: a channel × I × 0.01, rounded to the extended format.
inline long double TermeGris(uint64_t valeur, unsigned intensite) {
  return (long double)(valeur * intensite) * CENTIEME;
}

// The extended grey whose exact value is k + 1/2, rounded to an integer: it
// lies within a hair of k + 1/2, which is exact in the format, so comparing rounds it.
inline uint32_t ArrondirDemi(long double moyenne, uint32_t k) {
  const long double demi = (long double)k + 0.5L;
  if (moyenne > demi) return k + 1;
  if (moyenne < demi) return k;
  return k % 2 == 0 ? k : k + 1;
}

// How rows of byte pixels are greyed: by the vector kernel, or colour by
// colour through the extended steps, the reference the kernel has to match.
enum class CheminGris { Vectoriel, ParPixel };

// ConvertirEnGris with its rows of byte pixels greyed along `chemin`.
void GriserImage(TFichierBitmap& b, uint8_t intensite, CheminGris chemin);

// Whether this processor runs the kernel for pixels of `octetsParPixel` bytes.
bool NoyauGrisDisponible(int octetsParPixel);

// The kernel: greys `largeur` pixels of `octetsParPixel` (3 or 4) bytes, blue,
// green, red first, on each of `nbLignes` rows `pas` bytes apart, at intensity
// 0 to 100; fourth bytes are kept.
void GriserLignesOctets(uint8_t* pixels, int32_t nbLignes, int64_t pas, int32_t largeur, int octetsParPixel,
                        unsigned intensite);
