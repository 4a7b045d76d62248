#pragma once
// A small image of every depth the reader keeps, and of the layouts a file
// may take besides, for the tests that go over all of them.
#include <cstdint>
#include <vector>

#include "support/FabriqueBmp.h"

struct CasProfondeur {
  const char* nom;
  uint16_t nbBpp;
  uint32_t compression;
  std::vector<uint32_t> masques;
  int nbCouleurs;          // entries of the colour table
  int32_t hauteur = 3;     // negative: rows stored top-down
  uint32_t ecart = 0;      // bytes between the colour area and the rows
};

// One of each depth, rows bottom-up, a full colour table, no gap.
extern const std::vector<CasProfondeur> PROFONDEURS;
// The same, then a short table with top-down rows, a gap before the rows and
// top-down bit-field rows.
extern const std::vector<CasProfondeur> PROFONDEURS_ET_DISPOSITIONS;

// The 5 × 3 image of the case: distinct bytes on every row, padding 0xA5,
// clrUsed written when the table is short.
DescriptionBmp ImageDeProfondeur(const CasProfondeur& cas);
