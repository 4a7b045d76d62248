// krova-lot in this process: the results that replace outputs of an earlier
// run commit in groups, a long run as it goes, and a failed flush fails each
// file of its group with the message of a lone save.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Processus.h"
#include "cli/Lot.h"
#include "platform/GroupeRemplacements.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace {

// Runs the batch over a folder of small bitmaps whose outputs already exist, passing in a file
// system that counts calls or makes flushes fail. Preparer lays out the inputs and the stale
// outputs, ExecuterLot does the work, and the checks then read the flush and folder-open counts,
// the error text and what lies in the output folder. Stale outputs hold known bytes, so a result
// left untouched can be told from a replaced one.
const std::vector<uint8_t> ANCIEN(100, 'a');

// `nombre` inputs in a folder and, beside them, an output of each from an earlier run.
std::vector<std::string> Preparer(const std::string& dossier, int nombre) {
  std::vector<std::string> entrees;
  std::filesystem::create_directory(dossier + "/entrees");
  std::filesystem::create_directory(dossier + "/sorties");
  for (int i = 0; i < nombre; ++i) {
    // Counting from 1000 keeps the names at one width, so creation order is also sorted order; the
    // failure test compares its expected lines with sorted ones.
    const std::string nom = "f" + std::to_string(1000 + i) + ".bmp";
    entrees.push_back(dossier + "/entrees/" + nom);
    EcrireFichier(entrees.back(), FabriquerBmp(Description(5, 3, 24, LignesDImage(5, 3, 24))));
    EcrireFichier(dossier + "/sorties/" + nom, ANCIEN);
  }
  return entrees;
}

// Each call is counted before it is forwarded, so one that fails counts too. The counters are
// atomic because workers may call from several threads.
struct SystemeCompte : SystemeEnPanne {
  using SystemeEnPanne::SystemeEnPanne;
  std::atomic<int> vidages{0};
  std::atomic<int> dossiers{0};  // folders opened under "sorties"
  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
    if ((drapeaux & O_DIRECTORY) != 0 && std::string(nom).find("/sorties") != std::string::npos) ++dossiers;
    return SystemeEnPanne::Ouvrir(dossier, nom, drapeaux, mode);
  }
  int SynchroniserSysteme(int d) override {
    ++vidages;
    return SystemeEnPanne::SynchroniserSysteme(d);
  }
};

}  // namespace

TEST(LotGroupe, UnLongLotValideEnCheminEtChaqueSortieEstNouvelle) {
  const std::string dossier = DossierTemporaire();
  // Three files past a full group leave a partial one, which must be flushed as well.
  const int nombre = int(GroupeRemplacements::FICHIERS_MAX) + 3;
  const std::vector<std::string> entrees = Preparer(dossier, nombre);
  SystemeCompte systeme;
  std::ostringstream sortie, erreurs;
  EXPECT_EQ(ExecuterLot(AnalyserArguments({dossier + "/entrees", "negatif", "-d", dossier + "/sorties", "-j", "1"}), ".", sortie,
                        erreurs, false, systeme),
            STATUT_SUCCES)
      << erreurs.str();
  EXPECT_EQ(systeme.vidages, 2);  // one full group, then the rest
  for (const std::string& e : entrees) {
    const std::string s = dossier + "/sorties/" + std::filesystem::path(e).filename().string();
    // The size tells new from old: a 5 x 3 picture at 24 bits has rows of 15 bytes padded to 16,
    // so 54 + 3 * 16 = 102 bytes against the 100 of ANCIEN.
    EXPECT_EQ(LireFichier(s).size(), LireFichier(e).size()) << s;
  }
  // An extra entry, such as a leftover temporary file, would change this count.
  EXPECT_EQ(FichiersDe(dossier + "/sorties").size(), std::size_t(nombre));
}

TEST(LotGroupe, UnVidageEchoueFaitEchouerChaqueFichierDuGroupe) {
  const std::string dossier = DossierTemporaire();
  const std::vector<std::string> entrees = Preparer(dossier, 5);
  PannesFichiers pannes;
  pannes.synchronisation = true;
  SystemeEnPanne systeme(pannes);
  std::ostringstream sortie, erreurs;
  EXPECT_EQ(ExecuterLot(AnalyserArguments({dossier + "/entrees", "negatif", "-d", dossier + "/sorties", "-j", "2"}), ".", sortie,
                        erreurs, false, systeme),
            STATUT_ES);
  std::vector<std::string> lignes = LignesDe(erreurs.str());
  ASSERT_FALSE(lignes.empty());
  EXPECT_EQ(lignes.back(), "krova-lot : 0 fichier traité, 5 échecs");
  // The summary comes off before the sort, which is needed because two workers may report their
  // failures in any order.
  lignes.pop_back();
  std::sort(lignes.begin(), lignes.end());
  std::vector<std::string> attendues;
  for (const std::string& e : entrees) {
    const std::string s = dossier + "/sorties/" + std::filesystem::path(e).filename().string();
    attendues.push_back(e + " : krova-lot : " + s +
                        " : Erreur de lecture (erreur d'entrée-sortie du périphérique, à l'envoi du système de "
                        "fichiers sur le disque)");
    // A failed flush must leave the earlier output byte for byte as it was.
    EXPECT_EQ(LireFichier(s), ANCIEN) << s;
  }
  EXPECT_EQ(lignes, attendues);
  EXPECT_EQ(FichiersDe(dossier + "/sorties").size(), entrees.size());
}

// A worker opens each output folder once for all its files, new or replaced.
TEST(LotGroupe, ChaqueDossierDeSortieOuvertUneFois) {
  const std::string dossier = DossierTemporaire();
  const std::vector<std::string> entrees = Preparer(dossier, 40);
  // With the folder gone, the first pass creates the outputs and the second replaces them;
  // `remplacer` only labels a failure, so the order of the two values matters.
  std::filesystem::remove_all(dossier + "/sorties");
  for (const bool remplacer : {false, true}) {
    // A new counter for each pass, so that the second does not add to the first's count.
    SystemeCompte systeme;
    std::ostringstream sortie, erreurs;
    EXPECT_EQ(ExecuterLot(AnalyserArguments({dossier + "/entrees", "negatif", "-d", dossier + "/sorties", "-j", "1"}),
                          ".", sortie, erreurs, false, systeme),
              STATUT_SUCCES)
        << erreurs.str();
    EXPECT_EQ(systeme.dossiers, 1) << (remplacer ? "remplacement" : "création");
    EXPECT_EQ(FichiersDe(dossier + "/sorties").size(), entrees.size());
  }
}
