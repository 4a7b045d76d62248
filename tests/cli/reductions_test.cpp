// krova-lot's depth reductions: their words read, the usage errors found
// before any input is read, and a chain from a PNG to an RLE-compressed
// 8-bit file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Lot.h"
#include "engine/FichierBitmap.h"
#include "platform/OctetsLE.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImages.h"

namespace {

// Writes a CRLF text palette of n entries and returns its path. Entry i is red i * 15, green 0,
// blue 255 - i, so entry 2 is (30, 0, 253). Red stays within a byte up to n = 18, where the last
// entry reaches 255.
std::string Palette(const std::string& dossier, const std::string& nom, int n) {
  std::string texte = "Krova Palettes [KRova]\r\n" + std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i) texte += std::to_string(i * 15) + "  0  " + std::to_string(255 - i) + "\r\n";
  const std::string chemin = dossier + "/" + nom;
  EcrireFichier(chemin, std::vector<uint8_t>(texte.begin(), texte.end()));
  return chemin;
}

TEST(LotReductions, MotsLus) {
  const std::string dossier = DossierTemporaire();
  const std::string krv = Palette(dossier, "trois.krv", 3);
  // The words are split into six operations: each depth takes the options that follow it, up to
  // the next operation.
  const CommandeLot c = AnalyserArguments({"x.bmp", "8bits", "64", "sans-tramage", "4bits", "palette", krv, "1bit",
                                           "gris", "16bits", "555", "8bits", "palette", "10", "12", "p.png"});
  // Fatal on mismatch, because the lines below index up to operations[5].
  ASSERT_EQ(c.operations.size(), 6u);
  EXPECT_EQ(c.operations[0].reduction.profondeur, 8);
  EXPECT_EQ(c.operations[0].reduction.nbCouleurs, 64);
  EXPECT_FALSE(c.operations[0].reduction.tramage);
  EXPECT_EQ(c.operations[1].reduction.palette, GenrePalette::Donnee);
  ASSERT_EQ(c.operations[1].reduction.couleurs.size(), 3u);
  EXPECT_EQ(c.operations[1].reduction.couleurs[2].rgbRed, 30);
  EXPECT_EQ(c.operations[2].reduction.palette, GenrePalette::Gris);
  EXPECT_EQ(c.operations[2].reduction.profondeur, 1);
  EXPECT_FALSE(c.operations[3].masques565);
  // "sans-tramage" belongs to the first reduction alone; a later one that does not say it keeps
  // its dithering.
  EXPECT_TRUE(c.operations[3].reduction.tramage);
  // "palette L H F.png" after a reduction is the drawing that follows it.
  EXPECT_EQ(c.operations[4].reduction.palette, GenrePalette::Optimale);
  EXPECT_EQ(c.operations[5].type, TypeOperation::Palette);
}

TEST(LotReductions, ErreursDUsageAvantToutFichier) {
  const std::string dossier = DossierTemporaire();
  // One entry more than the 16 a 4-bit pixel can index.
  const std::string dixSept = Palette(dossier, "dix-sept.krv", 17);
  // Each row is one refusal: counts outside the depth's range (257 for 8 bits, 17 for 4, 3 for 1),
  // unknown, missing or conflicting words, and palette files too large or absent.
  const std::vector<std::vector<std::string>> refus = {
      {"8bits", "0"},     {"8bits", "257"},        {"4bits", "17"},         {"1bit", "3"},
      {"1bit", "vga"},    {"8bits", "bleu"},       {"16bits"},              {"16bits", "565", "555"},
      {"16bits", "64"},   {"4bits", "vga", "12"},  {"8bits", "gris", "1"},  {"8bits", "gris", "gris"},
      {"4bits", "palette", dixSept},               {"8bits", "palette", dossier + "/absente.krv"},
      {"8bits", "sans-tramage", "sans-tramage"},
  };
  for (const auto& mots : refus) {
    // The input is named but never created, and only the parser is called.
    std::vector<std::string> arguments = {dossier + "/entree-absente.bmp"};
    arguments.insert(arguments.end(), mots.begin(), mots.end());
    arguments.insert(arguments.end(), {"-o", dossier + "/sortie.bmp"});
    std::string texte;
    // The joined words label a failure with its row.
    for (const std::string& m : mots) texte += m + " ";
    EXPECT_THROW(AnalyserArguments(arguments), ErreurUsage) << texte;
  }
}

TEST(LotReductions, DuPngAuBitmapRle) {
  const std::string dossier = DossierTemporaire();
  DescriptionPng d;
  d.largeur = 31;
  d.hauteur = 9;
  // Pixel i is column i % 31, row i / 31: pixel 32 gives (8, 20, 90). All 279 pixels differ, more
  // than 8 bits can index, so the reduction must merge colours.
  for (uint32_t i = 0; i < d.largeur * d.hauteur; ++i)
    d.echantillons.insert(d.echantillons.end(), {uint16_t(i % 31 * 8), uint16_t(i / 31 * 20), 90});
  const std::string png = dossier + "/logo.png", bmp = dossier + "/logo.bmp";
  EcrireFichier(png, FabriquerPng(d));
  std::ostringstream sortie, erreurs;
  EXPECT_EQ(ExecuterLot(AnalyserArguments({"importer", png, "8bits", "--rle", "-o", bmp}), ".", sortie, erreurs), 0)
      << erreurs.str();
  const std::vector<uint8_t> octets = LireFichier(bmp);
  ASSERT_GE(octets.size(), 54u);
  // biCompression sits 16 bytes into the info header, which follows the 14-byte file header; the
  // size check above covers both headers (14 + 40).
  const uint32_t compression = Lire32(octets.data() + 30);
  EXPECT_EQ(compression, BI_RLE8);
  TFichierBitmap relu;
  relu.ImporterFichier(bmp);
  // The header fields are only worth checking once the file has loaded.
  ASSERT_TRUE(relu.FCharge);
  EXPECT_EQ(relu.FEnteteInfo.biBitCount, 8);
  // 279 colours kept to 256 entries at most, all of them used by some pixel or not.
  EXPECT_LE(relu.FNbCouleurs, 256);
}

}  // namespace
