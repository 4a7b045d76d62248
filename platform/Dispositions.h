#pragma once
// Where each field of the .bmp headers stands, in bytes from the start of
// its header, for the code that reads or writes them as bytes rather than
// through the records of BitmapTypes.h (which these offsets are checked
// against). The info header grew by versions; each one keeps the fields of
// the one before at the same offsets.
#include <cstddef>
#include <cstdint>

#include "platform/BitmapTypes.h"

// BITMAPFILEHEADER: 14 bytes, then the info header.
namespace EnteteFichier {
inline constexpr uint32_t TYPE = 0;      // "BM"
inline constexpr uint32_t TAILLE = 2;    // bfSize
inline constexpr uint32_t DECALAGE = 10; // bfOffBits: where the rows start
inline constexpr uint32_t OCTETS = 14;
}  // namespace EnteteFichier

// BITMAPCOREHEADER (OS/2 1.x): 12 bytes, unsigned 16-bit sides.
namespace EnteteCore {
inline constexpr uint32_t TAILLE = 0;
inline constexpr uint32_t LARGEUR = 4;
inline constexpr uint32_t HAUTEUR = 6;
inline constexpr uint32_t PLANS = 8;
inline constexpr uint32_t PROFONDEUR = 10;
inline constexpr uint32_t OCTETS = 12;
}  // namespace EnteteCore

// BITMAPINFOHEADER (40 bytes) and the versions that extend it; an OS/2 2.x
// header shares its first 40 bytes.
namespace EnteteInfo {
inline constexpr uint32_t TAILLE = 0;        // biSize: the version
inline constexpr uint32_t LARGEUR = 4;
inline constexpr uint32_t HAUTEUR = 8;       // negative: rows stored top-down
inline constexpr uint32_t PLANS = 12;
inline constexpr uint32_t PROFONDEUR = 14;   // biBitCount
inline constexpr uint32_t COMPRESSION = 16;
inline constexpr uint32_t TAILLE_IMAGE = 20; // biSizeImage
inline constexpr uint32_t X_PIXELS_PAR_METRE = 24;
inline constexpr uint32_t Y_PIXELS_PAR_METRE = 28;
inline constexpr uint32_t COULEURS = 32;     // biClrUsed
inline constexpr uint32_t IMPORTANTES = 36;  // biClrImportant
// V2 on: the red, green, blue masks, then (V3 on) the alpha mask, each 4 bytes.
inline constexpr uint32_t MASQUES = 40;
// BI_BITFIELDS after a 40-byte header: the three masks follow it.
inline constexpr uint32_t OCTETS_MASQUES = 12;
inline constexpr uint32_t OCTETS = 40;
inline constexpr uint32_t OCTETS_V2 = 52;
inline constexpr uint32_t OCTETS_V3 = 56;
inline constexpr uint32_t OCTETS_OS2_2 = 64;
inline constexpr uint32_t OCTETS_V4 = 108;
inline constexpr uint32_t OCTETS_V5 = 124;
}  // namespace EnteteInfo

static_assert(offsetof(BITMAPFILEHEADER, bfType) == EnteteFichier::TYPE);
static_assert(offsetof(BITMAPFILEHEADER, bfSize) == EnteteFichier::TAILLE);
static_assert(offsetof(BITMAPFILEHEADER, bfOffBits) == EnteteFichier::DECALAGE);
static_assert(sizeof(BITMAPFILEHEADER) == EnteteFichier::OCTETS);
static_assert(offsetof(BITMAPINFOHEADER, biWidth) == EnteteInfo::LARGEUR);
static_assert(offsetof(BITMAPINFOHEADER, biHeight) == EnteteInfo::HAUTEUR);
static_assert(offsetof(BITMAPINFOHEADER, biPlanes) == EnteteInfo::PLANS);
static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == EnteteInfo::PROFONDEUR);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == EnteteInfo::COMPRESSION);
static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == EnteteInfo::TAILLE_IMAGE);
static_assert(offsetof(BITMAPINFOHEADER, biXPelsPerMeter) == EnteteInfo::X_PIXELS_PAR_METRE);
static_assert(offsetof(BITMAPINFOHEADER, biYPelsPerMeter) == EnteteInfo::Y_PIXELS_PAR_METRE);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == EnteteInfo::COULEURS);
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == EnteteInfo::IMPORTANTES);
static_assert(sizeof(BITMAPINFOHEADER) == EnteteInfo::OCTETS);
