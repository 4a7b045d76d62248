// krova-lot infos in this process: the file described is the one loaded,
// whatever takes its name meanwhile, and describing it reads its headers,
// not its pixels.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Lot.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImport.h"

namespace {

// Counts the bytes read; once `chemin` is opened, puts `remplacant` under its name.
struct SystemeTemoin : SystemeFichiers {
  std::string chemin, remplacant;
  std::atomic<long long> lus{0};
  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
    const int d = SystemeFichiers::Ouvrir(dossier, nom, drapeaux, mode);
    if (d >= 0 && !remplacant.empty() && nom == chemin) {
      std::rename(remplacant.c_str(), chemin.c_str());
      remplacant.clear();
    }
    return d;
  }
  ssize_t Lire(int d, void* destination, std::size_t taille) override {
    return Compter(SystemeFichiers::Lire(d, destination, taille));
  }
  ssize_t LireA(int d, void* destination, std::size_t taille, off_t position) override {
    return Compter(SystemeFichiers::LireA(d, destination, taille, position));
  }
  ssize_t Compter(ssize_t n) {
    if (n > 0) lus += n;
    return n;
  }
};

std::string Json(const std::vector<std::string>& arguments, SystemeFichiers& systeme) {
  std::ostringstream sortie, erreurs;
  EXPECT_EQ(ExecuterLot(AnalyserArguments(arguments), ".", sortie, erreurs, false, systeme), STATUT_SUCCES)
      << erreurs.str();
  return sortie.str();
}

}  // namespace

// Another file put under the name once the input is open (a longer one,
// of another header version, top-down): the fields are the loaded file's.
TEST(LotInfos, DecritLeFichierCharge) {
  const std::string dossier = DossierTemporaire();
  const std::string entree = dossier + "/entree.bmp", autre = dossier + "/autre.bmp";
  const std::vector<uint8_t> octets = FabriquerBmp(Description(5, 3, 24, LignesDImage(5, 3, 24)));
  DescriptionBmp d = Description(7, -2, 24, LignesDImage(7, 2, 24));
  d.apres = std::vector<uint8_t>(500, 0);
  for (const bool importer : {false, true}) {
    SCOPED_TRACE(importer ? "importer" : "chargement");
    EcrireFichier(entree, octets);
    EcrireFichier(autre, FabriquerBmp(d));
    SystemeTemoin systeme;
    systeme.chemin = entree;
    systeme.remplacant = autre;
    std::vector<std::string> arguments = {entree, "infos", "--json"};
    if (importer) arguments.insert(arguments.begin(), "importer");
    const std::string json = Json(arguments, systeme);
    EXPECT_NE(json.find("\"largeur\":5,\"hauteur\":3,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"taille_entete\":40,\"de_haut_en_bas\":false,\"octets_fichier\":" +
                        std::to_string(octets.size()) + ","),
              std::string::npos)
        << json;
  }
}

// A picture of 6 MB is described from its first bytes, in both forms; a
// file too short for its rows still fails as its load does.
TEST(LotInfos, LitLesEntetesSeulement) {
  const std::string dossier = DossierTemporaire();
  const std::string entree = dossier + "/grande.bmp";
  DescriptionBmp d = Description(2000, 1000, 24, {});
  EcrireFichier(entree, FabriquerBmp(d));
  for (const bool importer : {false, true})
    for (const bool json : {false, true}) {
      SystemeTemoin systeme;
      std::vector<std::string> arguments = {entree, "infos"};
      if (json) arguments.push_back("--json");
      if (importer) arguments.insert(arguments.begin(), "importer");
      const std::string sortie = Json(arguments, systeme);
      EXPECT_NE(sortie.find(json ? "\"octets_pixels\":6000000" : "Largeur : 2000 px"), std::string::npos) << sortie;
      EXPECT_LT(systeme.lus, 4096) << (json ? "--json" : "") << (importer ? " importer" : "");
    }
  // Compressed rows are decoded all the same: only that tells a damaged picture.
  DescriptionImport rle;
  rle.largeur = 4;
  rle.hauteur = 2;
  rle.nbBpp = 8;
  rle.compression = BI_RLE8;
  rle.palette = PaletteRampe(256);
  rle.flux = {0x04, 0x01};  // one row's run, then the data ends
  const std::string compresse = dossier + "/rle.bmp";
  EcrireFichier(compresse, FabriquerImport(rle));
  {
    SystemeTemoin systeme;
    const std::string json = Json({"importer", compresse, "infos", "--json"}, systeme);
    EXPECT_NE(json.find("\"endommage\":true"), std::string::npos) << json;
  }
  d.tronquerA = 54 + 5999999;
  EcrireFichier(entree, FabriquerBmp(d));
  SystemeTemoin systeme;
  std::ostringstream sortie, erreurs;
  EXPECT_EQ(ExecuterLot(AnalyserArguments({entree, "infos"}), ".", sortie, erreurs, false, systeme), STATUT_ES);
  EXPECT_EQ(sortie.str(), "");
  EXPECT_NE(erreurs.str().find("erreur d'entrée-sortie 100"), std::string::npos) << erreurs.str();
}
