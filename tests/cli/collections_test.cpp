// krova-lot on whole collections: folders and lists as inputs, streams,
// conventions of the command line, JSON infos, outputs that would reach
// another file, parts of a run, and the recipes of several processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Arbres.h"
#include "Processus.h"
#include "cli/Flux.h"
#include "cli/Lot.h"
#include "engine/FichierBitmap.h"
#include "platform/Version.h"
#include "support/FabriqueBmp.h"
#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bitmap(int32_t largeur, int32_t hauteur, uint16_t nbBpp) {
  return FabriquerBmp(Description(largeur, hauteur, nbBpp, LignesDImage(largeur, hauteur, nbBpp)));
}

// The single-file command's result for `entree`.
std::vector<uint8_t> Seul(const std::string& entree, const std::vector<std::string>& chaine) {
  const std::string sortie = DossierTemporaire() + "/seul.bmp";
  const Resultat r = Lancer(Concatener(Concatener({entree}, chaine), {"-o", sortie}));
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  return LireFichier(sortie);
}

// A tree of inputs: two folders holding the same name, a name in capitals,
// a file that is no bitmap, and a link to a folder outside the tree.
struct Collection {
  std::string racine = DossierTemporaire() + "/photos";
  std::string ailleurs = DossierTemporaire() + "/ailleurs";
  Collection() {
    Poser(racine + "/a/x.bmp", Bitmap(5, 3, 24));
    Poser(racine + "/b/x.bmp", Bitmap(7, 4, 8));
    Poser(racine + "/b/c/PROFOND.BMP", Bitmap(3, 2, 32));
    Poser(racine + "/haut.bmp", Bitmap(13, 3, 1));
    Poser(racine + "/notes.txt", {'x'});
    Poser(ailleurs + "/lointain.bmp", Bitmap(4, 4, 4));
    fs::create_directory_symlink(ailleurs, racine + "/lien");
  }
};

const std::vector<std::string> NEGATIF = {"negatif"};

}  // namespace

// The tree is mirrored under -d, each result the single command's; a link to
// a folder is walked only with -L; files and folders mix as inputs.
TEST(LotCollections, DossierEnEntreeReproduitLArbre) {
  const Collection c;
  const std::string seul = DossierTemporaire() + "/seul.bmp";
  Poser(seul, Bitmap(6, 2, 24));
  const struct {
    std::vector<std::string> options;
    std::map<std::string, std::string> attendus;  // result under -d, its input
  } cas[] = {
      {{},
       {{"a/x.bmp", c.racine + "/a/x.bmp"}, {"b/x.bmp", c.racine + "/b/x.bmp"},
        {"b/c/PROFOND.BMP", c.racine + "/b/c/PROFOND.BMP"}, {"haut.bmp", c.racine + "/haut.bmp"},
        {"seul.bmp", seul}}},
      {{"-L"},
       {{"a/x.bmp", c.racine + "/a/x.bmp"}, {"b/x.bmp", c.racine + "/b/x.bmp"},
        {"b/c/PROFOND.BMP", c.racine + "/b/c/PROFOND.BMP"}, {"haut.bmp", c.racine + "/haut.bmp"},
        {"lien/lointain.bmp", c.ailleurs + "/lointain.bmp"}, {"seul.bmp", seul}}},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(Joindre(k.options));
    const std::string sorties = DossierTemporaire() + "/sorties";
    const Resultat r = Lancer(Concatener({c.racine + "/", seul, "negatif", "-d", sorties}, k.options));
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.erreurs, "krova-lot : " + std::to_string(k.attendus.size()) + " fichiers traités, 0 échec\n");
    std::map<std::string, std::vector<uint8_t>> attendus;
    for (const auto& [relatif, entree] : k.attendus) attendus[relatif] = Seul(entree, NEGATIF);
    EXPECT_EQ(Arbre(sorties), attendus);
  }
  // A folder's files come in sorted order, as their infos show.
  const Resultat infos = Lancer({c.racine, "infos", "--json"});
  std::vector<std::string> chemins;
  for (const std::string& ligne : LignesDe(infos.sortie))
    chemins.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(ligne)).object()["chemin"].toString().toStdString());
  EXPECT_EQ(chemins, (std::vector<std::string>{c.racine + "/a/x.bmp", c.racine + "/b/c/PROFOND.BMP",
                                               c.racine + "/b/x.bmp", c.racine + "/haut.bmp"}));
}

// Lists by line and by NUL (a name holding a newline), from a file or from
// standard input: the same results as the inputs named on the command line
// (absolute names, placed under -d by --base).
TEST(LotCollections, ListesDEntrees) {
  const std::string dossier = DossierTemporaire();
  const std::vector<std::string> noms = {dossier + "/un.bmp", dossier + "/deux espaces.bmp",
                                         dossier + "/ligne\nsuivante.bmp"};
  for (std::size_t i = 0; i < noms.size(); ++i) Poser(noms[i], Bitmap(int32_t(3 + i), 2, 24));
  std::string parLignes, parNuls;
  for (std::size_t i = 0; i < noms.size(); ++i) {
    if (i < 2) parLignes += noms[i] + "\n\n";  // empty lines are skipped
    parNuls += noms[i] + '\0';
  }
  const std::string fichierLignes = dossier + "/liste.txt", fichierNuls = dossier + "/liste.0";
  EcrireFichier(fichierLignes, {parLignes.begin(), parLignes.end()});
  EcrireFichier(fichierNuls, {parNuls.begin(), parNuls.end()});
  const struct {
    const char* nom;
    std::vector<std::string> options;
    const std::string* entree;
    std::size_t nombre;
  } cas[] = {
      {"lignes", {"--liste", fichierLignes}, nullptr, 2},
      {"nuls", {"--liste", fichierNuls, "-0"}, nullptr, 3},
      {"lignes sur l'entrée standard", {"--liste", "-"}, &parLignes, 2},
      {"nuls sur l'entrée standard", {"-0", "--liste", "-"}, &parNuls, 3},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(k.nom);
    const std::string sorties = DossierTemporaire() + "/sorties";
    Lancement lancement;
    lancement.entree = k.entree;
    const Resultat r = Lancer(Concatener(k.options, {"negatif", "-d", sorties, "-j", "2", "--base", dossier}), lancement);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    std::map<std::string, std::vector<uint8_t>> attendus;
    for (std::size_t i = 0; i < k.nombre; ++i) attendus[fs::path(noms[i]).filename().string()] = Seul(noms[i], NEGATIF);
    EXPECT_EQ(Arbre(sorties), attendus);
  }
}

// Inputs put after the operations, as xargs appends them: a usage error that
// names the cause, before anything is read or written.
TEST(LotCollections, PiegeDeXargs) {
  const std::string a = DossierTemporaire() + "/a.bmp", b = DossierTemporaire() + "/b.bmp";
  Poser(a, Bitmap(5, 3, 24));
  Poser(b, Bitmap(5, 3, 24));
  const std::string sorties = DossierTemporaire() + "/sorties";
  const struct {
    std::vector<std::string> arguments;
    std::string raison;
  } cas[] = {
      {{"negatif", "-d", sorties, a, b}, "entrée manquante avant « negatif »"},
      {{"-d", sorties, "griser", "50", a, b}, "entrée manquante avant « griser »"},
      {{"importer", "rendu", "8", "8", sorties + "/%f.png", a}, "entrée manquante avant « rendu »"},
      {{a, "negatf", "-d", sorties}, "opération inconnue « negatf »"},
  };
  for (const auto& k : cas) {
    SCOPED_TRACE(Joindre(k.arguments));
    const Resultat r = Lancer(k.arguments);
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.erreurs, "krova-lot : " + k.raison + "\nessayez « krova-lot --aide »\n");
    EXPECT_FALSE(fs::exists(sorties));
  }
}

// Several inputs without -d and a chain that does not change the image: the
// operations' own files and the infos, and nothing else.
TEST(LotCollections, LotEnLectureSeuleSansCopie) {
  const Collection c;
  const std::string palettes = DossierTemporaire();
  const auto avant = Arbre(c.racine);
  const Resultat r = Lancer({c.racine + "/b/x.bmp", c.racine + "/haut.bmp", c.racine + "/b/c/PROFOND.BMP", "infos",
                             "enregistrer-palette", palettes + "/%f.krv"});
  // Only the 1- and 8-bit pictures have a table; the 32-bit one refuses the step.
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(LignesDe(r.erreurs).back(), "krova-lot : 2 fichiers traités, 1 échec");
  EXPECT_EQ(FichiersDe(palettes), (std::vector<std::string>{"haut.krv", "x.krv"}));
  EXPECT_EQ(Arbre(c.racine), avant);
  EXPECT_EQ(LignesDe(r.sortie).size(), 3 * 7u);
  // In a tree, one stem in two folders would write one palette twice.
  EXPECT_EQ(LignesDe(Lancer({c.racine, "enregistrer-palette", palettes + "/%f.krv"}).erreurs).front(),
            "krova-lot : « " + palettes + "/x.krv » serait écrit deux fois");
  // As a list too, and with no operation at all: every file is read, none written.
  const std::string liste = c.racine + "/a/x.bmp\n" + c.racine + "/haut.bmp\n";
  Lancement lancement;
  lancement.entree = &liste;
  const Resultat seulementLus = Lancer({"--liste", "-"}, lancement);
  EXPECT_EQ(seulementLus.statut, 0) << seulementLus.erreurs;
  EXPECT_EQ(Arbre(c.racine), avant);
}

// "-" reads the bitmap from a pipe, "-o -" writes it to standard output: the
// bytes of the command on files.
TEST(LotCollections, FluxStandard) {
  const std::string entree = DossierTemporaire() + "/entree.bmp";
  Poser(entree, Bitmap(9, 5, 8));
  const std::vector<uint8_t> octets = LireFichier(entree);
  std::string flux(octets.begin(), octets.end());
  const std::string suite = flux + "suite que le flux ne doit pas rendre";
  const std::vector<std::string> chaine = {"horizontal", "24bits"};
  Lancement lancement;
  lancement.entree = &suite;
  const Resultat r = Lancer(Concatener(Concatener({"-"}, chaine), {"-o", "-"}), lancement);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  const std::vector<uint8_t> attendu = Seul(entree, chaine);
  EXPECT_EQ(std::vector<uint8_t>(r.sortie.begin(), r.sortie.end()), attendu);
  // A file with bytes after its rows, which its size counts: the layout
  // written, and its size, are those of a save to a file.
  DescriptionBmp suivi = Description(3, 2, 24, LignesDImage(3, 2, 24));
  suivi.apres = {1, 2, 3, 4, 5, 6, 7};
  const std::string avecSuite = DossierTemporaire() + "/suivi.bmp";
  Poser(avecSuite, FabriquerBmp(suivi));
  const Resultat versSortie = Lancer({avecSuite, "-o", "-"});
  EXPECT_EQ(std::vector<uint8_t>(versSortie.sortie.begin(), versSortie.sortie.end()), Seul(avecSuite, {}));
  // To a file, from a stream cut short, to a full device.
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  EXPECT_EQ(Lancer(Concatener(Concatener({"-"}, chaine), {"-o", sortie}), lancement).statut, 0);
  EXPECT_EQ(LireFichier(sortie), attendu);
  const std::string coupe = flux.substr(0, flux.size() - 3);
  lancement.entree = &coupe;
  const Resultat court = Lancer({"-", "-o", "-"}, lancement);
  EXPECT_EQ(court.statut, 3);
  EXPECT_EQ(court.sortie, "");
  lancement.entree = &flux;
  lancement.sortieVers = "/dev/full";
  EXPECT_EQ(Lancer({"-", "negatif", "-o", "-"}, lancement).statut, 3);
  lancement.sortieVers = nullptr;
  lancement.sortieFermee = true;
  const Resultat ferme = Lancer({"-", "-o", "-"}, lancement);
  EXPECT_EQ(ferme.statut, 3);
  EXPECT_EQ(ferme.erreurs, "krova-lot : écriture sur la sortie standard impossible (descripteur de fichier invalide)\n");
}

// A stream is kept up to what its headers announce: its file size, or more
// when its rows or colour table reach further, never past what a loader
// could accept; headers a loader refuses ask for nothing past themselves.
TEST(LotCollections, FluxBorneParLesEntetes) {
  const struct {
    int32_t largeur, hauteur;
    uint16_t bits;
    uint32_t compression, tailleImage, tailleFichier, decalage;
    uint64_t annonce;
  } cas[] = {
      {10, 10, 24, BI_RGB, 0, 0, 54, 54 + 320},
      {10, 10, 24, BI_RGB, 0, 54 + 320 + 7, 54, 54 + 320 + 7},
      {10, 10, 8, BI_RGB, 0, 0, 1078, 1078 + 120},
      {10, 10, 8, BI_RGB, 0, 0, 54, 54 + 1024},
      {10, 10, 24, BI_RGB, 0, UINT32_MAX, UINT32_MAX, UINT32_MAX},
      {60000, 60000, 32, BI_RGB, 0, 0, 54, 54},
      {INT32_MAX, INT32_MIN + 1, 32, BI_RGB, 0, 0, 54, 54},
      {-4, 4, 24, BI_RGB, 0, 0, 54, 54},
      {INT32_MAX, INT32_MAX, 8, BI_RLE8, 0, 0, 1078, 54},
      {100, 100, 8, BI_RLE8, 5000, 0, 1078, 1078 + 5000},
      {100, 100, 8, BI_RLE8, 0, 0, 1078, 1078 + 4 * 100 * 101 + 2},
  };
  for (const auto& c : cas) {
    unsigned char entetes[54] = {'B', 'M'};
    const auto mot = [&](std::size_t position, uint32_t valeur, int octets) {
      for (int i = 0; i < octets; ++i) entetes[position + std::size_t(i)] = uint8_t(valeur >> (8 * i));
    };
    mot(2, c.tailleFichier, 4);
    mot(10, c.decalage, 4);
    mot(14, 40, 4);
    mot(18, uint32_t(c.largeur), 4);
    mot(22, uint32_t(c.hauteur), 4);
    mot(28, c.bits, 2);
    mot(30, c.compression, 4);
    mot(34, c.tailleImage, 4);
    EXPECT_EQ(TailleAnnoncee(entetes, sizeof entetes), c.annonce) << c.largeur << " x " << c.hauteur;
  }
  // No signature, or an info header of no known size: nothing past them.
  unsigned char autre[54] = {'y', '\n', 'y', '\n'};
  EXPECT_EQ(TailleAnnoncee(autre, sizeof autre), 54u);
  unsigned char version[54] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 41};
  EXPECT_EQ(TailleAnnoncee(version, sizeof version), 54u);
}

TEST(LotCollections, ConventionsDeLaLigneDeCommande) {
  for (const char* option : {"-h", "--help", "--aide"}) {
    const Resultat r = Lancer({option});
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie.rfind("Usage : krova-lot ", 0), 0u);  // what it says: LotGaranties
  }
  const Resultat version = Lancer({"--version"});
  EXPECT_EQ(version.statut, 0);
  EXPECT_EQ(version.sortie, std::string("krova-lot (KRova) ") + KROVA_VERSION + "\n");
  Lancement plein;
  plein.sortieVers = "/dev/full";
  for (const char* option : {"--aide", "--version"}) EXPECT_EQ(Lancer({option}, plein).statut, 3) << option;
  // After "--", a name that starts with "-" is an input.
  const std::string dossier = DossierTemporaire();
  Poser(dossier + "/-x.bmp", Bitmap(5, 3, 24));
  Lancement ici;
  ici.dossier = dossier;
  const Resultat r = Lancer({"-o", "sortie.bmp", "--", "-x.bmp", "negatif"}, ici);
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(LireFichier(dossier + "/sortie.bmp"), Seul(dossier + "/-x.bmp", NEGATIF));
  EXPECT_EQ(Lancer({"-x.bmp", "negatif"}, ici).erreurs, "krova-lot : option inconnue « -x.bmp »\nessayez « krova-lot --aide »\n");
  const struct {
    std::vector<std::string> arguments;
    std::string raison;
  } usages[] = {
      {{"-", "-d", dossier}, "« - » (l'entrée standard) ne va qu'en entrée unique, sans -d, --tranche ni --liste -"},
      {{"--liste", "-", "-"}, "« - » (l'entrée standard) ne va qu'en entrée unique, sans -d, --tranche ni --liste -"},
      {{"-", "infos", "-o", "-"}, "infos et -o - écriraient tous deux sur la sortie standard"},
      {{"a.bmp", "-0"}, "-0 ne va qu'avec --liste"},
      {{"a.bmp", "--tranche", "3/2"}, "--tranche : tranche K/N « 3 » invalide (entier de 1 à 2 attendu)"},
      {{"a.bmp", "--tranche", "1"}, "--tranche : « 1 » invalide (K/N attendu, 1 ≤ K ≤ N)"},
      {{"a.bmp", "infos", "importer"}, "importer ne vient qu'avant les entrées"},
  };
  for (const auto& u : usages) {
    SCOPED_TRACE(Joindre(u.arguments));
    const Resultat e = Lancer(u.arguments);
    EXPECT_EQ(e.statut, 2);
    EXPECT_EQ(e.erreurs, "krova-lot : " + u.raison + "\nessayez « krova-lot --aide »\n");
  }
}

namespace {

// A JSON string's bytes: a lone surrogate U+DC80 + b stands for the byte b.
std::string OctetsDe(const QString& texte) {
  std::string octets;
  for (QChar c : texte) {
    if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
      octets += char(c.unicode() - 0xDC00);
    else
      octets += QString(c).toStdString();
  }
  return octets;
}

}  // namespace

// One JSON object a file, parsed back: the engine's figures and the file's
// own header fields; a name that is not UTF-8 comes back byte for byte.
TEST(LotCollections, InfosJsonLines) {
  const std::string dossier = DossierTemporaire();
  DescriptionBmp haut = Description(6, -4, 24, LignesDImage(6, 4, 24));
  const struct {
    std::string nom;
    std::vector<uint8_t> octets;
    const char* compression;
    bool deHautEnBas;
  } cas[] = {
      {dossier + "/palette.bmp", Bitmap(7, 4, 8), "BI_RGB", false},
      {dossier + "/masques.bmp", FabriquerBmp(Description(5, 3, 16, LignesDImage(5, 3, 16), {0xF800, 0x07E0, 0x001F})),
       "BI_BITFIELDS", false},
      {dossier + "/haut en bas.bmp", FabriquerBmp(haut), "BI_RGB", true},
      {dossier + "/non-utf8-\xff\xc3(\"\\\n.bmp", Bitmap(3, 2, 1), "BI_RGB", false},
  };
  std::vector<std::string> arguments;
  for (const auto& c : cas) {
    Poser(c.nom, c.octets);
    arguments.push_back(c.nom);
  }
  for (const bool importer : {false, true}) {
    SCOPED_TRACE(importer ? "importer" : "");
    const Resultat r = Lancer(Concatener(Concatener(importer ? std::vector<std::string>{"importer"}
                                                             : std::vector<std::string>{}, arguments),
                                         {"infos", "--json"}));
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    const std::vector<std::string> lignes = LignesDe(r.sortie);
    ASSERT_EQ(lignes.size(), std::size(cas));
    for (std::size_t i = 0; i < lignes.size(); ++i) {
      SCOPED_TRACE(cas[i].nom);
      QJsonParseError erreur{};
      const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(lignes[i]), &erreur).object();
      ASSERT_EQ(erreur.error, QJsonParseError::NoError) << lignes[i];
      TFichierBitmap b;
      b.ChargerFichier(cas[i].nom);
      ASSERT_TRUE(b.FCharge);
      EXPECT_EQ(OctetsDe(o["chemin"].toString()), cas[i].nom);
      EXPECT_EQ(o["largeur"].toInt(), b.FLargeur);
      EXPECT_EQ(o["hauteur"].toInt(), b.FHauteur);
      EXPECT_EQ(o["bits_par_pixel"].toInt(), b.FNbBpp);
      EXPECT_EQ(o["couleurs"].toInt(), b.FNbCouleurs);
      EXPECT_EQ(o["compression"].toString().toStdString(), cas[i].compression);
      EXPECT_EQ(o["taille_entete"].toInt(), 40);
      EXPECT_EQ(o["de_haut_en_bas"].toBool(), cas[i].deHautEnBas);
      EXPECT_EQ(o["octets_fichier"].toInteger(), qint64(cas[i].octets.size()));
      EXPECT_EQ(o["octets_pixels"].toInteger(), b.FTailleImage);
      EXPECT_EQ(o["octets_palette"].toInteger(), 4 * b.FNbCouleurs);
      EXPECT_EQ(o.contains("endommage"), importer);
      EXPECT_EQ(o["abandonne"].isArray(), importer);
    }
  }
}

// Every collision with an existing file is refused before any work, with
// the inputs untouched and no result written.
TEST(LotCollections, SortiesQuiAtteindraientUnAutreFichier) {
  const std::string entrees = DossierTemporaire();
  const std::string a = entrees + "/a.bmp", b = entrees + "/b.bmp";
  const struct {
    const char* nom;
    std::function<void(const std::string& sorties)> preparer;
    std::vector<std::string> suite;  // after the inputs
    std::string raison;              // SORTIES for the output folder
  } cas[] = {
      {"lien vers une autre entrée", [&](const std::string& s) { fs::create_symlink(b, s + "/a.bmp"); },
       {"negatif", "-d", "SORTIES"}, "la sortie « SORTIES/a.bmp » est l'entrée « " + b + " »"},
      {"lien physique d'une autre entrée", [&](const std::string& s) { fs::create_hard_link(a, s + "/b.bmp"); },
       {"negatif", "-d", "SORTIES"}, "la sortie « SORTIES/b.bmp » est l'entrée « " + a + " »"},
      {"deux sorties, un fichier",
       [](const std::string& s) {
         EcrireFichier(s + "/a.bmp", {'v'});
         fs::create_hard_link(s + "/a.bmp", s + "/b.bmp");
       },
       {"negatif", "-d", "SORTIES"}, "les sorties « SORTIES/a.bmp » et « SORTIES/b.bmp » sont un même fichier"},
      {"rendu sur une autre entrée", [&](const std::string& s) { fs::create_symlink(a, s + "/b.png"); },
       {"rendu", "4", "4", "SORTIES/%f.png"}, "la sortie « SORTIES/b.png » est l'entrée « " + a + " »"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    Poser(a, Bitmap(5, 3, 24));
    Poser(b, Bitmap(6, 2, 8));
    const auto avant = Arbre(entrees);
    const std::string sorties = DossierTemporaire();
    c.preparer(sorties);
    const auto sortiesAvant = Arbre(sorties);
    std::vector<std::string> arguments = Concatener({a, b}, c.suite);
    for (std::string& m : arguments)
      if (m.rfind("SORTIES", 0) == 0) m.replace(0, 7, sorties);
    std::string raison = c.raison;
    for (std::size_t i; (i = raison.find("SORTIES")) != std::string::npos;) raison.replace(i, 7, sorties);
    const Resultat r = Lancer(arguments);
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.erreurs, "krova-lot : " + raison + "\nessayez « krova-lot --aide »\n");
    EXPECT_EQ(Arbre(entrees), avant);
    EXPECT_EQ(Arbre(sorties), sortiesAvant);
  }
}

// A result never replaces one the run wrote under another name: here a
// link made to a result that does not exist yet before the run.
TEST(LotCollections, UnResultatNEstJamaisReecrit) {
  const std::string entrees = DossierTemporaire();
  const std::string a = entrees + "/a.bmp", b = entrees + "/b.bmp";
  Poser(a, Bitmap(5, 3, 24));
  Poser(b, Bitmap(6, 2, 24));
  const std::string sorties = DossierTemporaire();
  fs::create_symlink("a.bmp", sorties + "/b.bmp");
  const Resultat r = Lancer({a, b, "negatif", "-d", sorties, "-j", "1"});
  EXPECT_EQ(r.statut, 3);
  EXPECT_EQ(r.erreurs, b + " : krova-lot : « " + sorties +
                           "/b.bmp » est apparu pendant le traitement : non remplacé\n"
                           "krova-lot : 1 fichier traité, 1 échec\n");
  EXPECT_EQ(LireFichier(sorties + "/a.bmp"), Seul(a, NEGATIF));
}

// Infos that cannot reach standard output make their files failures.
TEST(LotCollections, SortieStandardEnEchecCompte) {
  const Collection c;
  Lancement plein;
  plein.sortieVers = "/dev/full";
  const Resultat r = Lancer({c.racine, "infos", "-j", "2"}, plein);
  EXPECT_EQ(r.statut, 3);
  const std::vector<std::string> lignes = LignesDe(r.erreurs);
  EXPECT_EQ(lignes.front(), "krova-lot : écriture sur la sortie standard impossible");
  EXPECT_EQ(lignes.back(), "krova-lot : 0 fichier traité, 4 échecs");
  // Past the file-size limit of a shell's ulimit -f, on a file or as the bitmap of "-o -".
  Lancement limite;
  // The limit leaves room for the messages, which go to a file as well, and
  // none for a line of infos.
  limite.limiteFichier = 120;
  limite.limiteTue = true;
  const std::string dossier = DossierTemporaire(), fichier = dossier + "/sortie", grand = dossier + "/grand.bmp";
  limite.sortieVers = fichier.c_str();
  const Resultat infos = Lancer({c.racine, "infos", "--json", "-j", "1"}, limite);
  EXPECT_EQ(infos.statut, 3);
  EXPECT_EQ(LignesDe(infos.erreurs).back(), "krova-lot : 0 fichier traité, 4 échecs");
  Poser(grand, Bitmap(64, 64, 24));
  const Resultat flux = Lancer({grand, "-o", "-"}, limite);
  EXPECT_EQ(flux.statut, 3);
  EXPECT_EQ(flux.erreurs, "krova-lot : écriture sur la sortie standard impossible (fichier trop volumineux)\n");
}

// The parts of --tranche cover the sorted inputs exactly once, in sizes
// that differ by one at most.
TEST(LotCollections, TranchesCouvrentLesEntreesUneFois) {
  const std::string dossier = DossierTemporaire();
  std::vector<std::string> tous;
  for (int i = 0; i < 11; ++i) {
    tous.push_back(dossier + "/" + std::string(1, char('k' - i)) + ".bmp");
    Poser(tous.back(), Bitmap(2, 2, 24));
  }
  std::sort(tous.begin(), tous.end());
  for (const int n : {1, 3, 11, 13}) {
    SCOPED_TRACE(n);
    std::vector<std::string> vus;
    std::set<std::size_t> tailles;
    for (int k = 1; k <= n; ++k) {
      const Resultat r = Lancer({dossier, "infos", "--json", "--tranche", std::to_string(k) + "/" + std::to_string(n)});
      EXPECT_EQ(r.statut, 0) << r.erreurs;
      const std::vector<std::string> lignes = LignesDe(r.sortie);
      tailles.insert(lignes.size());
      for (const std::string& l : lignes)
        vus.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(l)).object()["chemin"].toString().toStdString());
    }
    EXPECT_EQ(vus, tous);  // in order: part after part
    EXPECT_LE(*tailles.rbegin() - *tailles.begin(), 1u);
  }
}

namespace {

// The README's recipes for several processes, run here with `outil`: each
// gives the outputs of the one-call run. By name for a flat collection, by
// parts of the sorted inputs for a tree.
void EssayerRecettes(const std::string& outil, const char* parNom, const char* parTranches) {
  if (std::system(("command -v " + outil + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << outil << " absent : recettes non essayées";
  const Collection arbre;
  const std::string plat = DossierTemporaire() + "/plat";
  for (int i = 0; i < 7; ++i) Poser(plat + "/image " + std::to_string(i) + ".bmp", Bitmap(3 + i, 2, 24));
  // A shell script: $K the command, found on $PATH as a user has it (GNU
  // parallel hands its command line to a shell, which would split a path
  // holding spaces), $E the inputs, $S the outputs.
  for (const auto& [recette, entrees] : {std::pair{parNom, plat}, std::pair{parTranches, arbre.racine}}) {
    SCOPED_TRACE(recette);
    const std::string une = DossierTemporaire() + "/une", sorties = DossierTemporaire() + "/plusieurs";
    ASSERT_EQ(Lancer({entrees, "negatif", "-d", une}).statut, 0);
    const std::string script = DossierTemporaire() + "/recette.sh";
    const std::string texte = "export PATH=" + CiteShell(fs::path(KROVA_LOT).parent_path().string()) +
                              ":\"$PATH\" K=" + CiteShell(fs::path(KROVA_LOT).filename().string()) +
                              " E=" + CiteShell(entrees) + " S=" + CiteShell(sorties) + "\n" + recette + "\n";
    EcrireFichier(script, {texte.begin(), texte.end()});
    EXPECT_EQ(std::system(("sh " + CiteShell(script) + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_FALSE(Arbre(une).empty());
    EXPECT_EQ(Arbre(sorties), Arbre(une));
  }
}

}  // namespace

TEST(LotCollections, RecettesXargs) {
  EssayerRecettes("xargs",
                  "find \"$E\" -name '*.bmp' -print0 | xargs -0 -P 3 -n 2 sh -c 'exec \"$K\" \"$@\" negatif -d \"$S\"' krova-lot",
                  "seq 1 4 | xargs -P 4 -I{} \"$K\" \"$E\" negatif -d \"$S\" --tranche {}/4");
}

TEST(LotCollections, RecettesParallel) {
  EssayerRecettes("parallel",
                  "find \"$E\" -name '*.bmp' -print0 | parallel --will-cite -0 -X -j 3 \"$K\" {} negatif -d \"$S\"",
                  "parallel --will-cite -j 4 \"$K\" \"$E\" negatif -d \"$S\" --tranche {}/4 ::: 1 2 3 4");
}
