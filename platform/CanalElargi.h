#pragma once
// One bit field of a 16- or 32-bit pixel word, widened to a byte: 255 × c /
// (2^n − 1) rounded, n the mask's bit count (the divisor is odd, so no ties),
// kept as its low 8 bits; a mask without bits gives 0. Drawing and the depth
// conversion both widen this way, so the window shows what a conversion makes.
#include <bit>
#include <cstdint>
#include <vector>

class CanalElargi {
 public:
  CanalElargi() = default;
  // `largeurMot`: the bits a pixel word holds, 16 or 32. Fields narrow enough
  // go through a table made here, once.
  CanalElargi(uint32_t masque, uint32_t largeurMot)
      : FMasque(masque & (largeurMot == 32 ? 0xFFFFFFFFu : (1u << largeurMot) - 1)),
        FDecalage(masque != 0 ? std::countr_zero(masque) : 0),
        FBits(std::popcount(masque)) {
    const uint32_t plusGrand = FMasque >> FDecalage;
    if (plusGrand > 0xFFFF) return;
    FTable.resize(size_t(plusGrand) + 1);
    for (uint32_t c = 0; c <= plusGrand; ++c) FTable[c] = Elargir(c, FBits);
  }

  uint8_t operator()(uint32_t mot) const {
    const uint32_t c = (mot & FMasque) >> FDecalage;
    return c < FTable.size() ? FTable[c] : Elargir(c, FBits);
  }

  static uint8_t Elargir(uint64_t c, int nbBits) {
    const uint64_t maximum = (uint64_t(1) << nbBits) - 1;
    if (maximum == 0) return 0;
    return uint8_t((510 * c + maximum) / (2 * maximum));
  }

 private:
  uint32_t FMasque = 0;
  int FDecalage = 0;
  int FBits = 0;
  std::vector<uint8_t> FTable;
};
