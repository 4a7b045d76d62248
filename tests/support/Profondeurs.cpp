/*
 * Lists pixel formats by depth, then adds cases with a short palette, top-down rows or a gap, and
 * turns a case into the description of an image five pixels wide.
 */
#include "support/Profondeurs.h"

const std::vector<CasProfondeur> PROFONDEURS = {
    {"1 bit", 1, BI_RGB, {}, 2},
    {"4 bits", 4, BI_RGB, {}, 16},
    {"8 bits", 8, BI_RGB, {}, 256},
    {"16 bits 5-5-5", 16, BI_RGB, {}, 0},
    {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0},
    {"24 bits", 24, BI_RGB, {}, 0},
    {"32 bits", 32, BI_RGB, {}, 0},
    {"32 bits masques", 32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0},
};

const std::vector<CasProfondeur> PROFONDEURS_ET_DISPOSITIONS = [] {
  // This copy needs PROFONDEURS built already, which its earlier definition in the same file
  // ensures.
  std::vector<CasProfondeur> cas = PROFONDEURS;
  cas.push_back({"8 bits, table courte, haut en bas", 8, BI_RGB, {}, 3, -3});
  cas.push_back({"24 bits, écart avant les lignes", 24, BI_RGB, {}, 0, 3, 6});
  cas.push_back({"32 bits masques, haut en bas", 32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0, -3});
  return cas;
}();

DescriptionBmp ImageDeProfondeur(const CasProfondeur& cas) {
  DescriptionBmp d;
  d.largeur = 5;
  d.hauteur = cas.hauteur;
  d.nbBpp = cas.nbBpp;
  d.compression = cas.compression;
  d.masques = cas.masques;
  d.palette = PaletteRampe(cas.nbCouleurs);
  // A full palette leaves the count at 0; 3 colours at 8 bits differ from 256, so 3 is written.
  if (cas.nbCouleurs != 0 && cas.nbCouleurs != (1 << cas.nbBpp)) d.clrUsed = uint32_t(cas.nbCouleurs);
  d.ecart = cas.ecart;
  d.remplissage = 0xA5;
  for (int r = 0; r < 3; ++r) {
    std::vector<uint8_t> ligne;
    // 20 bytes fill a row at 32 bits (5 × 4), the widest case; sums past 255 wrap.
    for (int i = 0; i < 20; ++i) ligne.push_back(uint8_t(r * 53 + i * 11));
    d.lignes.push_back(ligne);
  }
  return d;
}
