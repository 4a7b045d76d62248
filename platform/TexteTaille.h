#pragma once
// The properties window's byte-count text, written the same way by the editor
// and by krova-lot.
#include <cstdint>
#include <string>

// "n Octets" up to 1024 bytes, then the number text of the size in Ko (up to
// 1048576 bytes) or in Mo: 3 significant digits or 1 decimal, whichever keeps
// fewer, half rounded up on the exact decimal expansion, and scientific form
// ("1,02E3") from 1000. `separateurDecimal` is the locale's decimal point.
std::string TexteTaille(int32_t taille, const std::string& separateurDecimal);
