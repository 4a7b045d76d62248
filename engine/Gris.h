#pragma once
// Greyscale internals shared by the colour operations (Couleurs.cpp) and the
// kernel for byte pixels (GrisVectoriel.cpp). Both files are built without
// contraction or fast math: the steps below are 80-bit extended, each rounded.
#include <cstdint>

class TFichierBitmap;

inline constexpr long double CENTIEME = 0.01L;
inline constexpr long double TIERS = 1.0L / 3;
// The exact grey is (R + G + B) × I / DIVISEUR_GRIS: three channels, I in percent.
inline constexpr unsigned DIVISEUR_GRIS = 300;

// The grey steps: each channel × I × 0.01, red + green, + blue, × 1/3, each rounded.
long double TermeGris(uint64_t valeur, unsigned intensite);
// The extended grey whose exact value is k + 1/2, rounded to an integer.
uint32_t ArrondirDemi(long double moyenne, uint32_t k);
// The grey of one colour, as the extended steps give it.
uint32_t Gris(uint64_t rouge, uint64_t vert, uint64_t bleu, unsigned intensite);

// How rows of byte pixels are greyed: by the vector kernel, or colour by
// colour through Gris, the reference the kernel has to match and the path of
// processors without SSSE3 for 3-byte pixels.
enum class CheminGris { Vectoriel, ParPixel };

// Greys `largeur` pixels of `octetsParPixel` (3 or 4) bytes, blue, green, red
// first, on each of `nbLignes` rows `pas` bytes apart; fourth bytes are kept.
void GriserLignesOctets(uint8_t* pixels, int32_t nbLignes, int64_t pas, int32_t largeur, int octetsParPixel,
                        unsigned intensite, CheminGris chemin);

// ConvertirEnGris with its rows of byte pixels greyed along `chemin`.
void GriserImage(TFichierBitmap& b, uint8_t intensite, CheminGris chemin);
