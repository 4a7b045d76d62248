// Every krova-lot example of the README and of the manual page, run as
// written, each in a folder holding the files it names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Processus.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImages.h"
#include "support/FabriqueImport.h"

namespace fs = std::filesystem;

namespace {

std::string Lire(const std::string& chemin) {
  std::ifstream flux(chemin);
  std::stringstream texte;
  texte << flux.rdbuf();
  return texte.str();
}

bool Commence(const std::string& ligne, const char* debut) { return ligne.rfind(debut, 0) == 0; }

// A command that runs here: not the synopsis, nor a recipe for several hosts
// or a scheduler, whose folders are shared between machines.
bool Executable(const std::string& commande) {
  return commande.find("[importer]") == std::string::npos && commande.find("/partage") == std::string::npos;
}

// The README's shell examples: the indented blocks' lines that start a
// command, with the lines a pipe or a backslash carries on to.
std::vector<std::string> ExemplesDuReadme() {
  std::vector<std::string> exemples;
  std::istringstream texte(Lire(std::string(KROVA_SOURCES) + "/README.md"));
  std::string commande;
  for (std::string ligne; std::getline(texte, ligne);) {
    const bool suite = !commande.empty() && (commande.back() == '|' || commande.back() == '\\');
    if (suite && Commence(ligne, "    ")) {
      commande += "\n" + ligne;
      continue;
    }
    if (!commande.empty() && Executable(commande)) exemples.push_back(commande);
    commande.clear();
    for (const char* debut : {"    krova-lot ", "    cat ", "    find ", "    seq ", "    parallel "})
      if (Commence(ligne, debut)) commande = ligne.substr(4);
  }
  return exemples;
}

// The manual page's: its .EX blocks, roff escapes undone.
std::vector<std::string> ExemplesDuManuel() {
  std::vector<std::string> exemples;
  std::istringstream texte(Lire(std::string(KROVA_SOURCES) + "/docs/man/krova-lot.1.in"));
  bool dedans = false;
  std::string commande;
  for (std::string ligne; std::getline(texte, ligne);) {
    if (ligne == ".EX" || ligne == ".EE") {
      dedans = ligne == ".EX";
      continue;
    }
    if (!dedans) continue;
    std::string clair;
    for (std::size_t i = 0; i < ligne.size(); ++i) {
      if (ligne.compare(i, 2, "\\-") == 0) clair += '-', ++i;
      else if (ligne.compare(i, 2, "\\e") == 0) clair += '\\', ++i;
      else if (ligne.compare(i, 4, "\\(aq") == 0) clair += '\'', i += 3;
      else clair += ligne[i];
    }
    const bool suite = !commande.empty() && (commande.back() == '|' || commande.back() == '\\');
    if (suite) {
      commande += "\n" + clair;
    } else {
      if (!commande.empty() && Executable(commande)) exemples.push_back(commande);
      commande = clair;
    }
  }
  if (!commande.empty() && Executable(commande)) exemples.push_back(commande);
  return exemples;
}

std::vector<uint8_t> Bitmap(int32_t largeur, int32_t hauteur, uint16_t nbBpp) {
  return FabriquerBmp(Description(largeur, hauteur, nbBpp, LignesDImage(largeur, hauteur, nbBpp)));
}

// Every file `exemple` names, in `dossier`.
void Preparer(const std::string& dossier, const std::string& exemple) {
  const auto poser = [&](const std::string& nom, const std::vector<uint8_t>& octets) {
    fs::create_directories(fs::path(dossier + "/" + nom).parent_path());
    EcrireFichier(dossier + "/" + nom, octets);
  };
  // `find -newer repere` takes the files changed after it.
  poser("repere", {});
  const struct timespec avant[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (dossier + "/repere").c_str(), avant, 0);
  for (const char* nom : {"photo.bmp", "scan.bmp", "logo.bmp", "a.bmp", "scans/s1.bmp", "scans/s2.bmp",
                          "photos/p.bmp", "photos/2024/a.bmp", "plat/x.bmp", "plat/y.bmp", "dessins/d.bmp"})
    poser(nom, Bitmap(7, 5, 24));
  poser("icone.bmp", Bitmap(6, 4, 8));
  poser("image.bmp", Bitmap(9, 3, 8));
  poser("seize.bmp", Bitmap(4, 4, 4));
  DescriptionImport v5;
  v5.biSize = 124;
  v5.largeur = 4;
  v5.hauteur = -3;
  v5.lignes = LignesDImage(4, 3, 24);
  // Beside the others only for the example that imports it: the editor's
  // operations refuse a V5 header.
  if (exemple.find("depuis-gimp") != std::string::npos) poser("depuis-gimp.bmp", FabriquerImport(v5));
  poser("recus/v5.bmp", FabriquerImport(v5));
  poser("recus/classique.bmp", Bitmap(5, 2, 24));
  DescriptionPng png;
  png.largeur = 6;
  png.hauteur = 5;
  for (uint32_t i = 0; i < 6 * 5 * 3; ++i) png.echantillons.push_back(uint16_t(i * 37 % 256));
  for (const char* nom : {"logo.png", "scan.png", "icones/a.png", "icones/b.png"}) poser(nom, FabriquerPng(png));
  DescriptionJpeg jpeg;
  jpeg.largeur = 8;
  jpeg.hauteur = 8;
  for (uint32_t i = 0; i < 8 * 8 * 3; ++i) jpeg.echantillons.push_back(uint8_t(i * 11 % 256));
  poser("photo.jpg", FabriquerJpeg(jpeg));
  // The palettes: one of 256 entries, one of 16.
  const Resultat palettes = Lancer({dossier + "/image.bmp", "enregistrer-palette", dossier + "/autre.krv"});
  const Resultat seize = Lancer({dossier + "/seize.bmp", "enregistrer-palette", dossier + "/maison.krv"});
  ASSERT_EQ(palettes.statut + seize.statut, 0) << palettes.erreurs << seize.erreurs;
}

// Runs `commande` with bash in `dossier`, krova-lot first in the PATH, and
// `autre-programme` a reader of what it is given: its status and output.
Resultat Executer(const std::string& commande, const std::string& dossier, const std::string& programmes) {
  const std::string script = dossier + "/.exemple.sh";
  std::ofstream(script) << "set -eo pipefail\nautre-programme() { cat > /dev/null; }\n" << commande << "\n";
  const std::string sorties = DossierTemporaire();
  const std::string ligne = "cd '" + dossier + "' && PATH='" + programmes + "':\"$PATH\" timeout 60 bash '" + script +
                            "' > '" + sorties + "/sortie' 2> '" + sorties + "/erreurs'";
  const int etat = std::system(ligne.c_str());
  Resultat r;
  r.statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
  r.sortie = LireTexte(sorties + "/sortie");
  r.erreurs = LireTexte(sorties + "/erreurs");
  return r;
}

}  // namespace

TEST(LotExemples, ChaqueExempleFonctionneTelQuEcrit) {
  std::vector<std::string> exemples = ExemplesDuReadme();
  const std::size_t duReadme = exemples.size();
  for (const std::string& e : ExemplesDuManuel()) exemples.push_back(e);
  ASSERT_GE(duReadme, 20u);
  ASSERT_GE(exemples.size() - duReadme, 20u);
  // krova-lot by its name, as the examples call it.
  const std::string programmes = DossierTemporaire();
  fs::create_symlink(KROVA_LOT, programmes + "/krova-lot");
  const bool avecParallel = std::system("command -v parallel > /dev/null 2>&1") == 0;
  for (const std::string& exemple : exemples) {
    SCOPED_TRACE(exemple);
    if (!avecParallel && exemple.find("parallel") != std::string::npos) {
      std::cout << "[ SKIPPED  ] parallel manque : " << exemple << "\n";
      continue;
    }
    const std::string dossier = DossierTemporaire();
    Preparer(dossier, exemple);
    const Resultat r = Executer(exemple, dossier, programmes);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
  }
}
