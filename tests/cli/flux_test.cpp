// krova-lot reading bitmaps from standard input one call at a time: each
// call reads its bitmap and not a byte more, and gives what the same bytes
// give as a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Processus.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImport.h"

namespace {

void Poser32(std::vector<uint8_t>& octets, std::size_t position, uint32_t valeur) {
  for (int i = 0; i < 4; ++i) octets[position + std::size_t(i)] = uint8_t(valeur >> (8 * i));
}

std::string Cite(const std::string& texte) {
  std::string cite = "'";
  for (const char c : texte) cite += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return cite + "'";
}

// The JSON infos line without its "chemin", which names the input.
std::string SansChemin(const std::string& ligne) {
  const std::size_t virgule = ligne.find(',');
  return virgule == std::string::npos ? ligne : ligne.substr(virgule);
}

// An RLE8 picture whose file size says less than its data and whose
// biSizeImage is 0: its data ends at its end-of-picture code.
std::vector<uint8_t> RleSansTaille(bool quatreBits) {
  DescriptionImport d;
  d.largeur = 6;
  d.hauteur = 3;
  d.nbBpp = quatreBits ? 4 : 8;
  d.compression = quatreBits ? BI_RLE4 : BI_RLE8;
  d.palette = PaletteRampe(quatreBits ? 16 : 256);
  // A run, an end of line, literal pixels (padded), a delta, the end.
  d.flux = {3, 0x12, 0, 0, 0, 3, 0x21, 0x32, 0x43, 0, 0, 2, 1, 0, 2, 0x05, 0, 1};
  std::vector<uint8_t> octets = FabriquerImport(d);
  Poser32(octets, 2, 60);
  Poser32(octets, 14 + 20, 0);
  return octets;
}

}  // namespace

// Two bitmaps and a tail in one stream, read by two calls in a row: the
// first gives the infos and the second the picture the same bytes give as a
// file, and the tail is left to the next reader.
TEST(LotFlux, BitmapsConcatenesLusUnAUn) {
  DescriptionBmp suivi = Description(3, 2, 24, LignesDImage(3, 2, 24));
  suivi.apres = {1, 2, 3, 4, 5, 6, 7};  // bytes after the rows, counted by the file size
  DescriptionImport v5;
  v5.biSize = 124;
  v5.largeur = 4;
  v5.hauteur = -3;
  v5.lignes = LignesDImage(4, 3, 24);
  const struct {
    const char* nom;
    std::vector<uint8_t> bitmap;
    bool importer;
  } cas[] = {
      {"24 bits", FabriquerBmp(Description(5, 3, 24, LignesDImage(5, 3, 24))), false},
      {"8 bits", FabriquerBmp(Description(7, 2, 8, LignesDImage(7, 2, 8))), false},
      {"octets après les lignes", FabriquerBmp(suivi), false},
      {"V5 de haut en bas", FabriquerImport(v5), true},
      {"RLE8 sans taille", RleSansTaille(false), true},
      {"RLE4 sans taille", RleSansTaille(true), true},
  };
  const std::string reste = "la suite du flux";
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string dossier = DossierTemporaire();
    const std::string fichier = dossier + "/f.bmp", flux = dossier + "/flux";
    EcrireFichier(fichier, c.bitmap);
    std::vector<uint8_t> octets = c.bitmap;
    octets.insert(octets.end(), c.bitmap.begin(), c.bitmap.end());
    octets.insert(octets.end(), reste.begin(), reste.end());
    EcrireFichier(flux, octets);
    const std::string lot = Cite(KROVA_LOT) + (c.importer ? " importer" : "");
    const std::string commande = "timeout 20 sh -c " +
                                 Cite("{ " + lot + " - infos --json && " + lot + " - -o " + Cite(dossier + "/de-flux.bmp") +
                                      " && wc -c; } < " + Cite(flux) + " > " + Cite(dossier + "/sortie") + " 2> " +
                                      Cite(dossier + "/erreurs"));
    EXPECT_EQ(std::system(commande.c_str()), 0) << LireTexte(dossier + "/erreurs");
    const std::vector<std::string> lignes = LignesDe(LireTexte(dossier + "/sortie"));
    ASSERT_EQ(lignes.size(), 2u);
    const Resultat infosFichier = c.importer ? Lancer({"importer", fichier, "infos", "--json"}) : Lancer({fichier, "infos", "--json"});
    EXPECT_EQ(SansChemin(lignes[0]), SansChemin(LignesDe(infosFichier.sortie).at(0)));
    EXPECT_EQ(std::stoul(lignes[1]), reste.size());
    const Resultat deFichier = c.importer ? Lancer({"importer", fichier, "-o", dossier + "/de-fichier.bmp"})
                                          : Lancer({fichier, "-o", dossier + "/de-fichier.bmp"});
    EXPECT_EQ(deFichier.statut, 0) << deFichier.erreurs;
    EXPECT_EQ(LireFichier(dossier + "/de-flux.bmp"), LireFichier(dossier + "/de-fichier.bmp"));
  }
}

// What is no bitmap is refused on its first bytes, nothing more read.
TEST(LotFlux, PasUnBitmapRefuseSurSesPremiersOctets) {
  const std::string dossier = DossierTemporaire();
  std::string oui;
  for (int i = 0; i < 100000; ++i) oui += "y\n";
  EcrireFichier(dossier + "/flux", std::vector<uint8_t>(oui.begin(), oui.end()));
  const std::string commande =
      "timeout 20 sh -c " + Cite("{ " + Cite(KROVA_LOT) + " - infos; echo $?; wc -c; } < " + Cite(dossier + "/flux") +
                                 " > " + Cite(dossier + "/sortie") + " 2> " + Cite(dossier + "/erreurs"));
  EXPECT_EQ(std::system(commande.c_str()), 0);
  EXPECT_EQ(LireTexte(dossier + "/erreurs"), "KRova : Mauvais format de bitmap.\n");
  EXPECT_EQ(LignesDe(LireTexte(dossier + "/sortie")), (std::vector<std::string>{"1", std::to_string(oui.size() - 18)}));
}
