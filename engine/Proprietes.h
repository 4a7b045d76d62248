#pragma once
// The properties of a loaded image as the editor's properties window and
// `krova-lot infos` show them: the same seven lines in both.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

class TFichierBitmap;

// "n Octets" up to 1024 bytes, then the number text of the size in Ko (up to
// 1048576 bytes) or in Mo: 3 significant digits or 1 decimal, whichever keeps
// fewer, half rounded up on the exact decimal expansion, and scientific form
// ("1,02E3") from 1000. `separateurDecimal` is the locale's decimal point.
std::string TexteTaille(int32_t taille, const std::string& separateurDecimal);

// The start of the first line, before the path.
inline constexpr const char* LIBELLE_CHEMIN = "Chemin  : ";

// Path, width, height, bits per pixel, colours in the table, then the byte
// counts of the pixel data and of the colour table, each written by
// `formaterTaille`.
using LignesProprietes = std::array<std::string, 7>;
LignesProprietes Proprietes(const TFichierBitmap& bitmap, const std::string& chemin,
                            const std::function<std::string(int32_t)>& formaterTaille);
