// Names as krova-lot prints them (contract in cli/Visible.h).
#include "cli/Visible.h"

// Escapes a name byte by byte; backslashes and bytes from 0x80 up pass unchanged, so UTF-8 stays
// intact.
std::string Visible(std::string_view nom) {
  std::string texte;
  for (const char c : nom) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20 and be escaped.
    const auto octet = static_cast<unsigned char>(c);
    if (octet == 0) {
      texte += "\\0";
    } else if (octet == '\n') {
      texte += "\\n";
    } else if (octet < 0x20 || octet == 0x7F) {
      const char chiffres[] = "0123456789abcdef";
      texte += "\\x";
      // High digit first: 0x1B gives 1, then b.
      texte += chiffres[octet >> 4];
      texte += chiffres[octet & 15];
    } else {
      texte += c;
    }
  }
  return texte;
}

