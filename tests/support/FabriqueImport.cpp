/*
 * Assembles a .bmp as bytes in four consecutive parts: file header, info header, colour area,
 * pixels. The middle parts are built first because the pixel offset and file size in the file
 * header depend on their lengths. Masks go in the info header as far as it has slots, and the
 * others open the colour area, ahead of the palette.
 */
#include "support/FabriqueImport.h"

#include <algorithm>
#include <cstring>

#include "platform/OctetsLE.h"

namespace {
void Ajouter16(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(uint8_t(v));
  o.push_back(uint8_t(v >> 8));
}
void Ajouter32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(uint8_t(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> FabriquerImport(const DescriptionImport& d) {
  std::vector<uint8_t> entete;
  if (d.biSize == 12) {
    Ajouter32(entete, 12);
    Ajouter16(entete, uint32_t(d.largeur));
    Ajouter16(entete, uint32_t(d.hauteur));
    Ajouter16(entete, 1);
    Ajouter16(entete, d.nbBpp);
  } else {
    Ajouter32(entete, d.biSize);
    Ajouter32(entete, uint32_t(d.largeur));
    Ajouter32(entete, uint32_t(d.hauteur));
    Ajouter16(entete, 1);
    Ajouter16(entete, d.nbBpp);
    Ajouter32(entete, d.compression);
    Ajouter32(entete, uint32_t(d.flux.size()));
    Ajouter32(entete, 2835);
    Ajouter32(entete, 2835);
    Ajouter32(entete, d.clrUsed);
    Ajouter32(entete, 0);
  }
  // The masks the header has room for, then the version's other fields:
  // colour-space data that the importer drops, so not zeros.
  // Mask slots the header has, when masks are given: those not given are 0.
  // An OS/2 2.x header: up to 64 bytes, zeros after the first 40.
  const bool os2 = d.biSize >= 16 && d.biSize <= 64 && d.biSize != 40 && d.biSize != 52 && d.biSize != 56;
  // Sizes from 16 to 39 keep only the leading fields written above: 16 bytes end just after the
  // bit depth.
  if (d.biSize < 40) entete.resize(d.biSize);
  const bool champsMasques = !d.masques.empty() && !os2 && d.biSize >= 52;
  // 52 bytes give 3 slots and 56 or more give 4. With three masks in a 56-byte header, the alpha
  // slot is written as 0; a fourth mask with 52 bytes goes after the header.
  const size_t places = champsMasques ? std::min<size_t>(4, (d.biSize - 40) / 4) : 0;
  const size_t dansEntete = std::min(d.masques.size(), places);
  for (size_t i = 0; i < places; ++i) Ajouter32(entete, i < d.masques.size() ? d.masques[i] : 0);
  uint8_t champ = 0x21;
  while (entete.size() < d.biSize) entete.push_back(os2 ? 0 : champ++);
  if (d.biSize == 108 || d.biSize == 124) {
    const uint32_t sRGB = 0x73524742;  // 'sRGB'
    // Overwrites the filler in the colour-space type field, which follows the 40 basic bytes and
    // four masks.
    Ecrire32(entete.data() + 56, sRGB);
  }

  std::vector<uint8_t> apres;
  for (size_t i = dansEntete; i < d.masques.size(); ++i) Ajouter32(apres, d.masques[i]);
  for (const RGBQUAD& q : d.palette) {
    apres.insert(apres.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
    if (d.biSize != 12) apres.push_back(q.rgbReserved);
  }

  std::vector<uint8_t> pixels = d.flux;
  if (pixels.empty()) {
    // Widened before negating, since the lowest int32_t has no positive counterpart.
    const int64_t nbLignes = d.hauteur < 0 ? -int64_t(d.hauteur) : d.hauteur;
    const size_t stride = size_t(TailleLigne(d.nbBpp, d.largeur));
    pixels.assign(stride * size_t(nbLignes), d.remplissage);
    for (int64_t r = 0; stride > 0 && r < nbLignes && size_t(r) < d.lignes.size(); ++r) {
      // The description lists the bottom row first, so a top-down file reverses it: with height
      // -3, row 0 lands at position 2.
      const int64_t rang = d.hauteur < 0 ? nbLignes - 1 - r : r;
      const auto& ligne = d.lignes[size_t(r)];
      // Longer rows are cut at the stride; shorter ones keep the fill byte in the rest.
      std::memcpy(pixels.data() + size_t(rang) * stride, ligne.data(), std::min(ligne.size(), stride));
    }
  }

  // 14 is the file header's size: a 40-byte header with 2 palette entries gives 14 + 40 + 8 = 62.
  const uint32_t offBits = uint32_t(14 + entete.size() + apres.size());
  std::vector<uint8_t> o;
  Ajouter16(o, BMP_SIGNATURE);
  Ajouter32(o, uint32_t(offBits + pixels.size()));
  Ajouter32(o, 0);
  Ajouter32(o, offBits);
  o.insert(o.end(), entete.begin(), entete.end());
  o.insert(o.end(), apres.begin(), apres.end());
  o.insert(o.end(), pixels.begin(), pixels.end());
  // Cut last, so the header still declares the full size; a limit beyond the end changes nothing.
  if (d.tronquerA >= 0 && size_t(d.tronquerA) < o.size()) o.resize(size_t(d.tronquerA));
  return o;
}
