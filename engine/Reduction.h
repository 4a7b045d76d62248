#pragma once
// What a depth reduction makes: the result depth, where its colour table
// comes from, and whether the rounding error is diffused. The operations
// themselves are TFichierBitmap::ReduireProfondeur and ConvertirEn16Bits.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/BitmapTypes.h"
#include "platform/Fichiers.h"

enum class GenrePalette {
  Optimale,     // chosen for the image: at most nbCouleurs entries (0: as many as the depth takes)
  Gris,         // nbCouleurs evenly spaced grey levels from black to white (0: as many as the depth takes)
  Vga,          // the 16 standard colours (4 bits and 8 bits)
  NoirEtBlanc,  // black, then white
  Donnee,       // `couleurs` as given, in their order
};

struct OptionsReduction {
  int profondeur = 8;  // 8, 4 or 1 bits per pixel
  GenrePalette palette = GenrePalette::Optimale;
  int nbCouleurs = 0;
  std::vector<RGBQUAD> couleurs;  // GenrePalette::Donnee
  bool tramage = true;            // Floyd-Steinberg error diffusion; without it, the nearest entry
};

// The 16 standard colours (Windows/VGA order: black, dark red, dark green, ...).
extern const RGBQUAD PALETTE_VGA[16];

// The message refusing options that cannot give a result (a depth other than
// 8, 4, 1; a count outside 1..2^depth; the VGA colours in 1 bit; a given table
// empty or longer than the depth takes), or null. The reduction checks this
// itself; callers that gather options (a command line, a dialog) ask first.
const char* RefusReduction(const OptionsReduction& options);

// The entries of a .krv palette file, after its message (the file's reading
// refusals) when it cannot be read: then empty. File failures throw EInOutError.
std::vector<RGBQUAD> LireFichierPalette(const std::string& chemin, SystemeFichiers& systeme = SystemeReel());
