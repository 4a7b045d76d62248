#pragma once
// Little-endian words in memory, whatever the processor's own order: every
// header field, mask and pixel word of a .bmp file is read and written
// through these. On a little-endian processor each is one plain load or store.
#include <bit>
#include <cstdint>
#include <cstring>

namespace octets_le {

template <class T>
constexpr T VersLittle(T v) {
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof(T) == 2) return T(__builtin_bswap16(uint16_t(v)));
    if constexpr (sizeof(T) == 4) return T(__builtin_bswap32(uint32_t(v)));
  }
  return v;
}

}  // namespace octets_le

inline uint16_t Lire16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return octets_le::VersLittle(v);
}
inline uint32_t Lire32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return octets_le::VersLittle(v);
}
inline void Ecrire16(uint8_t* p, uint16_t v) {
  v = octets_le::VersLittle(v);
  std::memcpy(p, &v, 2);
}
inline void Ecrire32(uint8_t* p, uint32_t v) {
  v = octets_le::VersLittle(v);
  std::memcpy(p, &v, 4);
}
// The first three bytes of the little-endian word v (blue, green, red of a pixel word).
inline void Ecrire24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
}
