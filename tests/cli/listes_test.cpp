// krova-lot's lists: names mirrored under -d at their relative paths as a
// folder input's files are, --base, %r, and lists that cannot be read whole.
#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Arbres.h"
#include "Processus.h"
#include "support/FabriqueBmp.h"
#include "support/Sanitiseurs.h"

namespace fs = std::filesystem;

namespace {

// The longest name a list may hold: PATH_MAX counts the NUL that ends it.
constexpr std::size_t NOM_MAX = PATH_MAX - 1;

std::string Nuls(const std::vector<std::string>& noms) {
  std::string liste;
  for (const std::string& nom : noms) liste += nom + '\0';
  return liste;
}

// A tree with one name in two folders, a name in capitals and a file that
// is no bitmap, under `travail`/photos.
struct Arborescence {
  std::string travail = DossierTemporaire();
  std::string racine = travail + "/photos";
  Arborescence() {
    const auto bitmap = [](int32_t l, int32_t h, uint16_t bits) {
      return FabriquerBmp(Description(l, h, bits, LignesDImage(l, h, bits)));
    };
    Poser(racine + "/2024/x.bmp", bitmap(5, 3, 24));
    Poser(racine + "/2025/x.bmp", bitmap(7, 4, 8));
    Poser(racine + "/2025/c/PROFOND.BMP", bitmap(3, 2, 32));
    Poser(racine + "/haut.bmp", bitmap(13, 3, 1));
    Poser(racine + "/notes.txt", {'x'});
  }
  // What the folder form writes.
  std::map<std::string, std::vector<uint8_t>> ParDossier() const {
    const std::string sorties = DossierTemporaire() + "/par-dossier";
    const Resultat r = Lancer({racine, "negatif", "-d", sorties});
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    return Arbre(sorties);
  }
};

Resultat LancerListe(const std::string& liste, const std::vector<std::string>& arguments, const std::string& dossier) {
  Lancement lancement;
  lancement.entree = &liste;
  lancement.dossier = dossier;
  return Lancer(Concatener({"--liste", "-"}, arguments), lancement);
}

}  // namespace

// A list's names keep their relative paths under -d: one name in two folders
// is two results, byte for byte the folder form's; folders and files mix,
// "./" and CRLF lines are the same names.
TEST(LotListes, LesNomsGardentLArbre) {
  const Arborescence a;
  const auto attendus = a.ParDossier();
  ASSERT_EQ(attendus.size(), 4u);
  const std::string tous = "photos/2024/x.bmp\nphotos/2025/x.bmp\nphotos/2025/c/PROFOND.BMP\nphotos/haut.bmp\n";
  const struct {
    const char* nom;
    std::string liste;
    std::vector<std::string> options;
  } cas[] = {
      {"lignes", tous, {}},
      {"CRLF", "photos/2024/x.bmp\r\nphotos/2025/x.bmp\r\nphotos/2025/c/PROFOND.BMP\r\nphotos/haut.bmp\r\n", {}},
      {"nuls, ./",
       Nuls({"./photos/2024/x.bmp", "./photos/2025/x.bmp", "./photos//2025/c/PROFOND.BMP", "photos/haut.bmp"}),
       {"-0"}},
      {"dossiers et fichiers", "photos/2025\nphotos/2024/x.bmp\nphotos/./haut.bmp\n", {}},
      {"un dossier", "photos/\n", {}},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.nom);
    const std::string sorties = DossierTemporaire() + "/sorties";
    const Resultat r = LancerListe(k.liste, Concatener(k.options, {"negatif", "-d", sorties}), a.travail);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.erreurs, "krova-lot : 4 fichiers traités, 0 échec\n");
    EXPECT_EQ(Arbre(sorties + "/photos"), attendus);
    EXPECT_EQ(Arbre(sorties).size(), 4u);
  }
}

// --base maps absolute names (and relative ones) under -d: it is removed from
// the front of each, which must lie under it.
TEST(LotListes, BaseRetireeDuDebut) {
  const Arborescence a;
  const auto attendus = a.ParDossier();
  const std::string absolus =
      a.racine + "/2024/x.bmp\n" + a.racine + "/2025\n" + a.travail + "//photos/./haut.bmp\n";
  const struct {
    const char* nom;
    std::string liste, base, dossier;
  } cas[] = {
      {"absolus", absolus, a.racine, ""},
      {"base finie par /", absolus, a.racine + "/", ""},
      {"la base elle-même", a.racine + "\n", a.racine, ""},
      {"relatifs", "photos/2024/x.bmp\nphotos/2025\n./photos/haut.bmp\n", "photos", a.travail},
      {"relatifs, base ./", "photos/2024/x.bmp\nphotos/2025\nphotos/haut.bmp\n", "./photos/", a.travail},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.nom);
    const std::string sorties = DossierTemporaire() + "/sorties";
    const Resultat r = LancerListe(k.liste, {"negatif", "-d", sorties, "--base", k.base}, k.dossier);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(Arbre(sorties), attendus);
  }
}

// A name whose relative path would leave -d, or that no rule places, is a
// usage error before any work; without -d or %r nothing is placed and any
// name is an input.
TEST(LotListes, NomsQuiNeSePlacentPas) {
  const Arborescence a;
  const std::string sorties = a.travail + "/sorties";
  const std::string absolu = a.racine + "/haut.bmp";
  const struct {
    std::string liste;
    std::vector<std::string> arguments;
    std::string raison;
  } cas[] = {
      {absolu + "\n", {"negatif", "-d", sorties},
       "« " + absolu + " » (liste) est un chemin absolu : --base DOSSIER dit quel début retirer pour le placer"},
      {"photos/haut.bmp\n" + absolu + "\n", {"rendu", "4", "4", "v/%r.png"},
       "« " + absolu + " » (liste) est un chemin absolu : --base DOSSIER dit quel début retirer pour le placer"},
      {"photos/../photos/haut.bmp\n", {"negatif", "-d", sorties},
       "« photos/../photos/haut.bmp » (liste) contient « .. » : son chemin relatif sortirait de son dossier"},
      {"../haut.bmp\n", {"negatif", "-d", sorties},
       "« ../haut.bmp » (liste) contient « .. » : son chemin relatif sortirait de son dossier"},
      {absolu + "\n", {"negatif", "-d", sorties, "--base", a.travail + "/ailleurs"},
       "« " + absolu + " » (liste) n'est pas sous --base « " + a.travail + "/ailleurs »"},
      {"photos/haut.bmp\n", {"negatif", "-d", sorties, "--base", a.travail},
       "« photos/haut.bmp » (liste) n'est pas sous --base « " + a.travail + " »"},
      {absolu + "\n", {"negatif", "-d", sorties, "--base", a.racine + "/2024/.."},
       "« " + absolu + " » (liste) n'est pas sous --base « " + a.racine + "/2024/.. »"},
      {a.racine + "/2024/../haut.bmp\n", {"negatif", "-d", sorties, "--base", a.racine},
       "« " + a.racine + "/2024/../haut.bmp » (liste) contient « .. » : son chemin relatif sortirait de « " +
           a.racine + " »"},
      {"", {"photos/haut.bmp", "negatif", "-d", sorties, "--base", "photos"}, "--base ne va qu'avec --liste"},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.raison);
    const Resultat r = k.liste.empty() ? Lancer(k.arguments) : LancerListe(k.liste, k.arguments, a.travail);
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.erreurs, "krova-lot : " + k.raison + "\nessayez « krova-lot --aide »\n");
    EXPECT_FALSE(fs::exists(sorties));
    EXPECT_FALSE(fs::exists(a.travail + "/v"));
  }
  const Resultat infos = LancerListe(absolu + "\nphotos/../photos/2024/x.bmp\n", {"infos"}, a.travail);
  EXPECT_EQ(infos.statut, 0) << infos.erreurs;
  EXPECT_EQ(LignesDe(infos.sortie).size(), 2 * 7u);
}

// %r is the input's relative path without extension: under its folder
// input, in the list, or a command-line file's name; its folders are made.
TEST(LotListes, MotifRelatif) {
  const Arborescence a;
  const std::string haut = a.racine + "/haut.bmp";
  const struct {
    const char* nom;
    std::string liste;  // empty: the inputs on the command line
    std::vector<std::string> arguments;
    std::vector<std::string> attendus;
  } cas[] = {
      {"dossier", "", {"photos", "rendu", "4", "4", "v/%r.png"},
       {"2024/x.png", "2025/c/PROFOND.png", "2025/x.png", "haut.png"}},
      {"liste", "photos/2025\nphotos/haut.bmp\n", {"rendu", "4", "4", "v/%r-%f.png"},
       {"photos/2025/c/PROFOND-PROFOND.png", "photos/2025/x-x.png", "photos/haut-haut.png"}},
      {"fichiers", "", {"photos/2024/x.bmp", haut, "rendu", "4", "4", "v/%r.png"}, {"haut.png", "x.png"}},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.nom);
    fs::remove_all(a.travail + "/v");
    Lancement lancement;
    lancement.dossier = a.travail;
    const Resultat r =
        k.liste.empty() ? Lancer(k.arguments, lancement) : LancerListe(k.liste, k.arguments, a.travail);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    std::vector<std::string> faits;
    for (const auto& [relatif, octets] : Arbre(a.travail + "/v")) faits.push_back(relatif);
    EXPECT_EQ(faits, k.attendus);
  }
}

// A list that cannot be read whole is the list's failure and none of its
// names is worked on; a name that cannot be one is that name's failure.
// Both are counted in the summary, with status 3; the other inputs go on.
TEST(LotListes, ListesQuiNeSeLisentPasEntieres) {
  const Arborescence a;
  const std::string trop(NOM_MAX + 1, 'a');
  const std::string limite = std::string(NOM_MAX - 4, 'b') + ".bmp";
  const std::string suite = "\nphotos/haut.bmp\n";
  const std::string cause = "le nom 1 a plus de " + std::to_string(NOM_MAX) + " octets";
  const struct {
    const char* nom;
    std::string liste;  // on standard input, else the file `fichier`
    std::string fichier;
    std::vector<std::string> options;
    std::string message;
    std::size_t traites, echecs;
  } cas[] = {
      {"octet nul sans -0", std::string("photos/2024/x.bmp\0photos/2025/x.bmp", 35) + suite, "", {},
       "liste « - » : le nom « photos/2024/x.bmp\\0photos/2025/x.bmp » contient un octet nul (une liste de find "
       "-print0 se lit avec -0)",
       1, 1},
      {"nom plus long que PATH_MAX", trop + suite, "", {},
       "liste « - » : " + cause + " ; une liste de find -print0 se lit avec -0 : aucun de ses noms n'est traité", 0,
       1},
      {"nom plus long que PATH_MAX, -0", Nuls({"photos/haut.bmp", trop}), "", {"-0"},
       "liste « - » : le nom 2 a plus de " + std::to_string(NOM_MAX) + " octets : aucun de ses noms n'est traité", 0,
       1},
      {"ligne sans fin", "", "/dev/zero", {},
       "liste « /dev/zero » : " + cause + " ; une liste de find -print0 se lit avec -0 : aucun de ses noms n'est traité",
       0, 1},
      {"erreur de lecture", "", a.racine, {},
       "liste « " + a.racine + " » : lecture impossible (c'est un dossier) : aucun de ses noms n'est traité", 0, 1},
      {"liste absente", "", a.travail + "/absente", {},
       "liste « " + a.travail + "/absente » : lecture impossible (aucun fichier ou dossier de ce nom)", 0, 1},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.nom);
    const std::string sorties = DossierTemporaire() + "/sorties";
    // A file on the command line beside the list goes on.
    const std::vector<std::string> arguments =
        Concatener({"photos/2024/x.bmp", "--liste", k.fichier.empty() ? "-" : k.fichier},
                   Concatener(k.options, {"negatif", "-d", sorties}));
    Lancement lancement;
    lancement.dossier = a.travail;
    if (k.fichier.empty()) lancement.entree = &k.liste;
    const Resultat r = Lancer(arguments, lancement);
    EXPECT_EQ(r.statut, 3);
    EXPECT_EQ(r.erreurs, "krova-lot : " + k.message + "\nkrova-lot : " + std::to_string(k.traites + 1) +
                             (k.traites + 1 > 1 ? " fichiers traités, " : " fichier traité, ") +
                             std::to_string(k.echecs) + (k.echecs > 1 ? " échecs\n" : " échec\n"));
    EXPECT_EQ(Arbre(sorties).size(), k.traites + 1);
  }
  // The longest name the system takes is read as one: its load says it is missing.
  const std::string juste = limite + "\nphotos/haut.bmp\n";
  const Resultat r = LancerListe(juste, {"infos"}, a.travail);
  EXPECT_EQ(r.statut, 1) << r.erreurs;
  EXPECT_EQ(LignesDe(r.erreurs).back(), "krova-lot : 1 fichier traité, 1 échec");
}

// Out of memory while the list is read is the list's failure, never its end:
// under an address-space limit, none of a long list's names is worked on.
TEST(LotListes, MemoireEpuiseePendantLaListe) {
#ifdef KROVA_ASAN
  GTEST_SKIP() << "AddressSanitizer réserve plus d'espace d'adresses que la limite";
#endif
  std::string liste;
  for (int i = 0; i < 2000000; ++i) liste += "n" + std::to_string(i) + '\n';
  const std::string fichier = DossierTemporaire() + "/longue.txt";
  EcrireFichier(fichier, {liste.begin(), liste.end()});
  Lancement lancement;
  lancement.limiteMemoire = rlim_t(64) << 20;
  const Resultat r = Lancer({"--liste", fichier, "infos"}, lancement);
  EXPECT_EQ(r.statut, 3);
  EXPECT_EQ(r.erreurs, "krova-lot : liste « " + fichier +
                           " » : mémoire insuffisante pour la tenir entière : aucun de ses noms n'est traité\n"
                           "krova-lot : 0 fichier traité, 1 échec\n");
}

// A list of over 2,048 names, looked up by several threads: the folder
// form's results, again over them, and an existing result that is another
// input found among them.
TEST(LotListes, LongueListe) {
  const std::string travail = DossierTemporaire();
  const std::vector<uint8_t> bitmap = FabriquerBmp(Description(2, 1, 24, LignesDImage(2, 1, 24)));
  std::string liste;
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i < 700; ++i) {
      const std::string nom = "photos/d" + std::to_string(d) + "/x" + std::to_string(i) + ".bmp";
      Poser(travail + "/" + nom, bitmap);
      liste += nom + '\n';
    }
  const Resultat dossier = Lancer({travail + "/photos", "negatif", "-d", travail + "/par-dossier"});
  ASSERT_EQ(dossier.statut, 0) << dossier.erreurs;
  const auto attendus = Arbre(travail + "/par-dossier");
  ASSERT_EQ(attendus.size(), 2100u);
  for (const char* fois : {"nouveaux", "remplacés"}) {
    SCOPED_TRACE(fois);
    const Resultat r = LancerListe(liste, {"negatif", "-d", "sorties", "--base", "photos"}, travail);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.erreurs, "krova-lot : 2100 fichiers traités, 0 échec\n");
    EXPECT_EQ(Arbre(travail + "/sorties"), attendus);
  }
  fs::remove(travail + "/sorties/d2/x699.bmp");
  fs::create_hard_link(travail + "/photos/d0/x0.bmp", travail + "/sorties/d2/x699.bmp");
  const Resultat r = LancerListe(liste, {"negatif", "-d", "sorties", "--base", "photos"}, travail);
  EXPECT_EQ(r.statut, 2);
  EXPECT_EQ(r.erreurs, "krova-lot : la sortie « sorties/d2/x699.bmp » est l'entrée « photos/d0/x0.bmp »\n"
                       "essayez « krova-lot --aide »\n");
}
