// krova-lot's outputs against what is already there: results that are their
// own inputs, and files planted where a batch writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Processus.h"
#include "support/FabriqueBmp.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bitmap(int32_t largeur, int32_t hauteur, uint16_t nbBpp) {
  return FabriquerBmp(Description(largeur, hauteur, nbBpp, LignesDImage(largeur, hauteur, nbBpp)));
}

// Every regular file under `racine` (links not followed), by relative path.
std::map<std::string, std::vector<uint8_t>> Arbre(const std::string& racine) {
  std::map<std::string, std::vector<uint8_t>> fichiers;
  for (const auto& e : fs::recursive_directory_iterator(racine))
    if (e.is_regular_file() && !e.is_symlink()) fichiers[fs::relative(e.path(), racine).string()] = LireFichier(e.path());
  return fichiers;
}

std::string Remplacer(std::string texte, const std::string& motif, const std::string& par) {
  for (std::size_t i = 0; (i = texte.find(motif, i)) != std::string::npos; i += par.size()) texte.replace(i, motif.size(), par);
  return texte;
}

}  // namespace

// A result that would be written over its own input (the output folder is
// the inputs', or links to it; a result links to its input; a %f file is the
// input) is a usage error naming it, found before any file is touched.
TEST(LotSorties, UnResultatSurSonEntreeEstRefuse) {
  const struct {
    const char* nom;
    std::function<void(const std::string& racine)> preparer;
    std::vector<std::string> arguments;  // RACINE for the test's folder
    std::string raison;
  } cas[] = {
      {"-d sur le dossier des entrées", nullptr, {"RACINE/in", "negatif", "-d", "RACINE/in"},
       "la sortie « RACINE/in/a.bmp » est son entrée « RACINE/in/a.bmp » (--sur-place pour réécrire les entrées)"},
      {"-d par un lien vers le dossier des entrées", [](const std::string& r) { fs::create_directory_symlink("in", r + "/lien"); },
       {"RACINE/in", "negatif", "-d", "RACINE/lien"},
       "la sortie « RACINE/lien/a.bmp » est son entrée « RACINE/in/a.bmp » (--sur-place pour réécrire les entrées)"},
      {"un résultat lié à son entrée",
       [](const std::string& r) {
         fs::create_directory(r + "/out");
         fs::create_symlink("../in/b.bmp", r + "/out/b.bmp");
       },
       {"RACINE/in", "negatif", "-d", "RACINE/out"},
       "la sortie « RACINE/out/b.bmp » est son entrée « RACINE/in/b.bmp » (--sur-place pour réécrire les entrées)"},
      {"un seul fichier et -d", nullptr, {"RACINE/in/a.bmp", "negatif", "-d", "RACINE/in"},
       "la sortie « RACINE/in/a.bmp » est son entrée « RACINE/in/a.bmp » (--sur-place pour réécrire les entrées)"},
      {"un fichier %f qui est l'entrée", nullptr, {"RACINE/in", "enregistrer-palette", "RACINE/in/%f.bmp"},
       "la sortie « RACINE/in/a.bmp » est son entrée « RACINE/in/a.bmp »"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string racine = DossierTemporaire();
    fs::create_directory(racine + "/in");
    EcrireFichier(racine + "/in/a.bmp", Bitmap(5, 3, 8));
    EcrireFichier(racine + "/in/b.bmp", Bitmap(6, 2, 24));
    if (c.preparer) c.preparer(racine);
    const auto avant = Arbre(racine);
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(Remplacer(a, "RACINE", racine));
    const Resultat r = Lancer(arguments);
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.erreurs, "krova-lot : " + Remplacer(c.raison, "RACINE", racine) + "\nessayez « krova-lot --aide »\n");
    EXPECT_EQ(Arbre(racine), avant);
  }
}

// The single-file -o may name its input, as the editor's Sauvegarder does;
// --sur-place asks it for every input, and the summary says so.
TEST(LotSorties, SurPlaceQuandDemande) {
  const std::string racine = DossierTemporaire();
  const std::string a = racine + "/in/a.bmp", b = racine + "/in/b.bmp";
  fs::create_directory(racine + "/in");
  EcrireFichier(a, Bitmap(5, 3, 8));
  EcrireFichier(b, Bitmap(6, 2, 24));
  const auto negatif = [&](const std::string& entree) {
    const std::string sortie = racine + "/n-" + fs::path(entree).filename().string();
    EXPECT_EQ(Lancer({entree, "negatif", "-o", sortie}).statut, 0);
    return LireFichier(sortie);
  };
  const std::vector<uint8_t> negatifA = negatif(a), negatifB = negatif(b);

  Resultat r = Lancer({a, "negatif", "-o", a});
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(LireFichier(a), negatifA);
  EcrireFichier(a, Bitmap(5, 3, 8));

  r = Lancer({racine + "/in", "negatif", "--sur-place", "-j", "2"});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "krova-lot : 2 fichiers traités sur place, 0 échec\n");
  EXPECT_EQ(LireFichier(a), negatifA);
  EXPECT_EQ(LireFichier(b), negatifB);

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{a, "negatif", "--sur-place", "-d", racine},
        std::vector<std::string>{a, "negatif", "--sur-place", "-o", a}}) {
    r = Lancer(arguments);
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.erreurs, "krova-lot : --sur-place ne va ni avec -d ni avec -o\nessayez « krova-lot --aide »\n");
  }
}
