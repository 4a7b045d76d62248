#pragma once
// 8- and 4-bit rows written as BI_RLE8 / BI_RLE4 data, as Windows and boot
// loaders read it: runs and absolute runs never cross a row's end, absolute
// runs padded to 16 bits, an end of line after each row but the last, then
// the end of bitmap. A row whose runs would take more than its absolute form
// is written in absolute runs alone.
#include <cstdint>
#include <vector>

// The stream for `nbLignes` rows of `largeur` pixels, `pas` bytes apart, in
// file order (bottom row first).
std::vector<uint8_t> CoderRle(const uint8_t* pixels, int64_t largeur, int64_t nbLignes, int64_t pas, bool quatreBits);
