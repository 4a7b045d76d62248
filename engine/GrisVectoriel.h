#pragma once
// Greyscale of byte pixels, between the colour operations (Couleurs.cpp) and
// their kernel (GrisVectoriel.cpp).
#include <cstdint>

#include "engine/PasCouleurs.h"

class TFichierBitmap;

// How rows of byte pixels are greyed: by the kernel (its vector form where the
// processor has one), or colour by colour through the extended steps, the
// reference the kernel has to match.
enum class CheminGris { Vectoriel, ParPixel };

// ConvertirEnGris with its rows of byte pixels greyed along `chemin`.
void GriserImage(TFichierBitmap& b, uint8_t intensite, CheminGris chemin);

// Whether this processor runs the kernel's vector form for pixels of
// `octetsParPixel` bytes (the kernel runs everywhere, in plain code elsewhere).
bool NoyauGrisVectoriel(int octetsParPixel);

// The kernel: greys `largeur` pixels of `octetsParPixel` (3 or 4) bytes, blue,
// green, red first, on each of `nbLignes` rows `pas` bytes apart, at intensity
// 0 to 100; fourth bytes are kept.
void GriserLignesOctets(uint8_t* pixels, int32_t nbLignes, int64_t pas, int32_t largeur, int octetsParPixel,
                        unsigned intensite);
