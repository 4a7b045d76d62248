// krova-lot's outputs against what is already there: results that are their
// own inputs, and files planted where a batch writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Processus.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImages.h"
#include "support/Privileges.h"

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

// A PNG or JPEG read through the importer keeps its bytes: its result would be
// a bitmap under the picture's name. The bitmaps beside it are rewritten.
TEST(LotSorties, SurPlaceNeRemplacePasUneImagePngOuJpeg) {
  const std::string racine = DossierTemporaire();
  const std::string a = racine + "/a.bmp", png = racine + "/photo.png", jpeg = racine + "/photo.jpg";
  EcrireFichier(a, Bitmap(5, 3, 24));
  const std::string negatifA = racine + "/n.bmp";
  ASSERT_EQ(Lancer({a, "negatif", "-o", negatifA}).statut, 0);
  DescriptionPng p;
  p.largeur = 2, p.hauteur = 1, p.echantillons = {1, 2, 3, 4, 5, 6};
  const std::vector<uint8_t> octetsPng = FabriquerPng(p);
  DescriptionJpeg j;
  j.largeur = 2, j.hauteur = 1, j.echantillons = {10, 20, 30, 40, 50, 60};
  const std::vector<uint8_t> octetsJpeg = FabriquerJpeg(j);
  EcrireFichier(png, octetsPng);
  EcrireFichier(jpeg, octetsJpeg);

  const Resultat r = Lancer({"importer", png, a, jpeg, "negatif", "--sur-place"});
  EXPECT_EQ(r.statut, 1) << r.erreurs;
  for (const std::string& image : {png, jpeg})
    EXPECT_NE(r.erreurs.find("« " + image + " » est une image PNG ou JPEG : --sur-place ne la remplace pas"),
              std::string::npos) << r.erreurs;
  EXPECT_NE(r.erreurs.find("1 fichier traité sur place, 2 échecs"), std::string::npos) << r.erreurs;
  EXPECT_EQ(LireFichier(png), octetsPng);
  EXPECT_EQ(LireFichier(jpeg), octetsJpeg);
  EXPECT_EQ(LireFichier(a), LireFichier(negatifA));
}

namespace {

constexpr uid_t AUTRE = 65534;  // nobody

// A name planted where a batch writes its results, in a folder every user
// may write in, as /tmp (sticky).
struct Piege {
  const char* nom;
  std::function<bool(const std::string& chemin, const std::string& victime)> poser;  // false: not here
  std::string cause;
};

const std::string CAUSE_LIEN = "c'est un lien symbolique, qu'un lot ne suit pas";
const std::string CAUSE_PAS_ORDINAIRE = "ce n'est pas un fichier ordinaire (tube nommé, périphérique...), qu'un lot n'écrit pas";
const std::string CAUSE_AUTRE = "le fichier est à un autre utilisateur dans un dossier partagé (sticky) : un lot ne l'écrit pas";

// Each trap under the name of a -d result and of a %f drawing: that file's
// failure with its cause, within a time bound (a FIFO is never waited on),
// nothing written through it, the trap and the victim's file as they were,
// and the other file done.
std::string EcartsDesPieges(const std::vector<Piege>& pieges) {
  std::string rapport;
  for (const Piege& p : pieges) {
    for (const bool dessin : {false, true}) {
      const std::string racine = DossierTemporaire();
      const std::string partage = racine + "/partage", victime = racine + "/victime.bmp";
      fs::create_directory(partage);
      ::chmod(partage.c_str(), 01777);
      EcrireFichier(racine + "/a.bmp", Bitmap(5, 3, 24));
      EcrireFichier(racine + "/b.bmp", Bitmap(4, 2, 8));
      EcrireFichier(victime, {'v'});
      const std::string piege = partage + (dessin ? "/a.png" : "/a.bmp");
      if (!p.poser(piege, victime)) {
        rapport += std::string(p.nom) + " : ne peut être posé ici\n";
        continue;
      }
      struct stat avant {};
      ::lstat(piege.c_str(), &avant);
      Lancement lancement;
      lancement.delai = 20;
      const Resultat r =
          Lancer(dessin ? std::vector<std::string>{racine + "/a.bmp", racine + "/b.bmp", "rendu", "2", "2", partage + "/%f.png"}
                        : std::vector<std::string>{racine + "/a.bmp", racine + "/b.bmp", "negatif", "-d", partage},
                 lancement);
      const std::string attendu =
          racine + "/a.bmp : krova-lot : " + piege +
          (dessin ? " : écriture impossible (" : " : Erreur de lecture (") + p.cause +
          ")\nkrova-lot : 1 fichier traité, 1 échec\n";
      std::string ecart;
      if (r.statut != 3) ecart += " statut " + std::to_string(r.statut) + ";";
      if (r.erreurs != attendu) ecart += " messages « " + r.erreurs + " »;";
      struct stat apres {};
      ::lstat(piege.c_str(), &apres);
      if (apres.st_ino != avant.st_ino || apres.st_size != avant.st_size || apres.st_uid != avant.st_uid)
        ecart += " piège changé;";
      if (LireFichier(victime) != std::vector<uint8_t>{'v'}) ecart += " fichier de la victime changé;";
      if (!fs::exists(partage + (dessin ? "/b.png" : "/b.bmp"))) ecart += " l'autre fichier manque;";
      if (!ecart.empty()) rapport += std::string(p.nom) + (dessin ? " (dessin) :" : " :") + ecart + "\n";
    }
  }
  return rapport;
}

}  // namespace

// Links and FIFOs anyone could plant under an output name.
TEST(LotSorties, UnLotNEcritNiParUnLienNiDansUnTube) {
  const std::vector<Piege> pieges = {
      {"lien vers un fichier de la victime",
       [](const std::string& chemin, const std::string& victime) { return ::symlink(victime.c_str(), chemin.c_str()) == 0; },
       CAUSE_LIEN},
      {"lien pendant vers un nom de la victime",
       [](const std::string& chemin, const std::string& victime) {
         return ::symlink((victime + ".nouveau").c_str(), chemin.c_str()) == 0;
       },
       CAUSE_LIEN},
      {"tube nommé", [](const std::string& chemin, const std::string&) { return ::mkfifo(chemin.c_str(), 0666) == 0; },
       CAUSE_PAS_ORDINAIRE},
  };
  EXPECT_EQ(EcartsDesPieges(pieges), "");
}

// Another user's file, or a device, at an output name in a shared folder.
TEST(LotSorties, UnLotNEcritNiLeFichierDUnAutreNiUnPeripherique) {
  const auto corps = [] {
    const std::vector<Piege> pieges = {
        {"fichier vide d'un autre utilisateur",
         [](const std::string& chemin, const std::string&) {
           EcrireFichier(chemin, {});
           return ::chown(chemin.c_str(), AUTRE, AUTRE) == 0 && ::chmod(chemin.c_str(), 0666) == 0;
         },
         CAUSE_AUTRE},
        {"périphérique", [](const std::string& chemin, const std::string&) {
           return ::mknod(chemin.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         }, CAUSE_PAS_ORDINAIRE},
    };
    std::string rapport = EcartsDesPieges(pieges);
    // A user namespace may not make devices: that row (for a result and for
    // a drawing) is only run as root.
    const std::string sansPeripherique = "périphérique : ne peut être posé ici\n";
    for (std::size_t i; (i = rapport.find(sansPeripherique)) != std::string::npos;) rapport.erase(i, sansPeripherique.size());
    return rapport;
  };
  std::string raison;
  const std::optional<std::string> ecarts = AvecLesDroitsDeRoot(corps, raison);
  if (!ecarts) GTEST_SKIP() << raison;
  EXPECT_EQ(*ecarts, "");
}

// Control characters of names are printed escaped, each message one line:
// in infos, in usage errors, in a file's failure.
TEST(LotSorties, NomsAvecCaracteresDeControleSurUneLigne) {
  const std::string dossier = DossierTemporaire();
  const std::string nom = dossier + "/a\nb\x1b.bmp", vu = dossier + "/a\\nb\\x1b.bmp";
  EcrireFichier(nom, Bitmap(5, 3, 8));
  const Resultat infos = Lancer({nom, "infos"});
  EXPECT_EQ(infos.statut, 0);
  EXPECT_EQ(LignesDe(infos.sortie).at(0), "Chemin  : " + vu);
  const Resultat usage = Lancer({nom, "neg\natif"});
  EXPECT_EQ(usage.statut, 2);
  EXPECT_EQ(usage.erreurs, "krova-lot : opération inconnue « neg\\natif »\nessayez « krova-lot --aide »\n");
  const std::string absent = dossier + "/x\ny.bmp";
  const Resultat echec = Lancer({nom, absent, "infos"});
  EXPECT_EQ(echec.statut, 1);
  EXPECT_EQ(echec.erreurs, dossier + "/x\\ny.bmp : KRova : Fichier innexistant.\nkrova-lot : 1 fichier traité, 1 échec\n");
}

// A folder that cannot be read is that folder's failure: the others are
// done, and the summary counts it (run as another user: root reads all).
TEST(LotSorties, UnDossierIllisibleEstSonPropreEchec) {
  const auto corps = [] {
    const std::string racine = DossierTemporaire();
    ::chmod(racine.c_str(), 0755);
    for (const char* dossier : {"/a", "/b", "/c"}) {
      fs::create_directory(racine + dossier);
      EcrireFichier(racine + dossier + "/x.bmp", Bitmap(5, 3, 8));
    }
    ::chmod((racine + "/b").c_str(), 0);
    fs::create_directory(racine + "/sorties");
    if (::chown((racine + "/sorties").c_str(), AUTRE, AUTRE) != 0) return std::string(" chown refusé");
    const std::string rapport = CommeUtilisateur(AUTRE, AUTRE, {}, [&] {
      const Resultat r = Lancer({racine, "negatif", "-d", racine + "/sorties"});
      std::string ecart;
      if (r.statut != 3) ecart += " statut " + std::to_string(r.statut) + ";";
      if (r.erreurs != "krova-lot : dossier « " + racine + "/b » : lecture impossible (permission refusée)\n"
                       "krova-lot : 2 fichiers traités, 1 échec\n")
        ecart += " « " + r.erreurs + " »;";
      return ecart;
    });
    ::chmod((racine + "/b").c_str(), 0755);
    std::string ecarts = rapport;
    for (const char* dossier : {"/a", "/c"})
      if (!fs::exists(racine + "/sorties" + dossier + "/x.bmp")) ecarts += std::string(" ") + dossier + " pas fait;";
    return ecarts;
  };
  std::string raison;
  const std::optional<std::string> ecarts = AvecLesDroitsDeRoot(corps, raison);
  if (!ecarts) GTEST_SKIP() << raison;
  EXPECT_EQ(*ecarts, "");
}
