// Replacements committed as a group: the order of their calls (all the
// data, one flush, all the renames, one flush per folder), what each failure
// does to each member, and a signal at every call of a group leaving every
// target old or new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/GroupeRemplacements.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> ANCIEN(3000, 'a');
const std::vector<uint8_t> NOUVEAU(5000, 'n');

// Two folders, three targets in the first and one in the second, each old.
std::vector<std::string> Cibles() {
  const std::string un = DossierTemporaire(), deux = DossierTemporaire();
  std::vector<std::string> cibles = {un + "/a.bmp", un + "/b.bmp", un + "/c.bmp", deux + "/d.bmp"};
  for (const std::string& c : cibles) EcrireFichier(c, ANCIEN);
  return cibles;
}

// Each target saved into one group, then the group committed.
std::vector<std::optional<EInOutError>> SauverEnGroupe(const std::vector<std::string>& cibles,
                                                       SystemeFichiers& systeme) {
  GroupeRemplacements groupe(systeme);
  for (const std::string& c : cibles) {
    FichierEcriture fichier(c, systeme, CiblesAdmises::Toutes, &groupe);
    fichier.Ecrire(NOUVEAU.data(), NOUVEAU.size());
    fichier.Valider();
  }
  EXPECT_EQ(groupe.Taille(), cibles.size());
  return groupe.Valider();
}

bool Commence(const std::string& texte, const std::string& debut) { return texte.rfind(debut, 0) == 0; }

// Where the first and the last call beginning with `debut` come, -1 for none.
std::pair<long, long> Rangs(const std::vector<std::string>& appels, const std::string& debut) {
  long premier = -1, dernier = -1;
  for (std::size_t i = 0; i < appels.size(); ++i)
    if (Commence(appels[i], debut)) {
      if (premier < 0) premier = long(i);
      dernier = long(i);
    }
  return {premier, dernier};
}

long Nombre(const std::vector<std::string>& appels, const std::string& debut) {
  return std::count_if(appels.begin(), appels.end(), [&](const std::string& a) { return Commence(a, debut); });
}

std::vector<std::string> NomsLaisses(const std::vector<std::string>& cibles) {
  std::vector<std::string> laisses;
  for (const fs::path& dossier : {fs::path(cibles.front()).parent_path(), fs::path(cibles.back()).parent_path()})
    for (const fs::directory_entry& e : fs::directory_iterator(dossier))
      if (Commence(e.path().filename().string(), ".krova-")) laisses.push_back(e.path().string());
  return laisses;
}

TEST(EcritureGroupe, ToutesLesDonneesUnVidageTousLesRenommagesPuisLesDossiers) {
  const std::vector<std::string> cibles = Cibles();
  SystemeEnregistre systeme;
  for (const auto& echec : SauverEnGroupe(cibles, systeme)) EXPECT_FALSE(echec) << echec->Cause;
  const auto& appels = systeme.appels;
  const auto donnees = Rangs(appels, "ecrire temporaire");
  const auto noms = Rangs(appels, "lier temporaire");
  const auto vidage = Rangs(appels, "synchroniser-systeme ");
  const auto renommages = Rangs(appels, "renommer court cible");
  const auto dossiers = Rangs(appels, "synchroniser dossier");
  // One flush of the file system both folders are on, after every byte and
  // name; the renames after it; each folder flushed once, after them.
  EXPECT_EQ(Nombre(appels, "synchroniser-systeme "), 1);
  EXPECT_EQ(Nombre(appels, "synchroniser temporaire"), 0);
  EXPECT_EQ(Nombre(appels, "renommer court cible"), 4);
  EXPECT_EQ(Nombre(appels, "synchroniser dossier"), 2);
  EXPECT_LT(std::max(donnees.second, noms.second), vidage.first);
  EXPECT_LT(vidage.first, renommages.first);
  EXPECT_LT(renommages.second, dossiers.first);
  // The metadata is copied once per file (no set-ID bit for the writes to clear).
  EXPECT_EQ(Nombre(appels, "mode temporaire"), 4);
  for (const std::string& c : cibles) EXPECT_EQ(LireFichier(c), NOUVEAU) << c;
  EXPECT_EQ(NomsLaisses(cibles), std::vector<std::string>());
}

// A failed flush fails every member, each target as it was; a failed rename
// fails its own member alone; a failed folder flush says the new file is in
// place, for the members of that folder only.
TEST(EcritureGroupe, ChaqueEchecDitCeQuIlEstAdvenuDeChaqueFichier) {
  struct Cas {
    const char* nom;
    std::string refuse;  // the call refused, with EIO
    int rang;            // which of those calls (0 for the first)
    std::vector<std::string> causes;  // each member's, empty for none
    std::vector<bool> nouveaux;       // each target new afterwards
  };
  const std::string VIDAGE = "erreur d'entrée-sortie du périphérique, à l'envoi du système de fichiers sur le disque";
  const std::string RENOMMAGE = "erreur d'entrée-sortie du périphérique, au remplacement de l'ancien fichier";
  const std::string EN_PLACE = "le nouveau fichier est en place, mais son arrivée sur le disque n'est pas confirmée "
                               "(erreur d'entrée-sortie du périphérique, à l'envoi du dossier sur le disque)";
  const Cas cas[] = {
      {"vidage", "synchroniser-systeme ", 0, {VIDAGE, VIDAGE, VIDAGE, VIDAGE}, {false, false, false, false}},
      {"un renommage", "renommer court cible", 1, {"", RENOMMAGE, "", ""}, {true, false, true, true}},
      {"premier dossier", "synchroniser dossier", 0, {EN_PLACE, EN_PLACE, EN_PLACE, ""}, {true, true, true, true}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::vector<std::string> cibles = Cibles();
    SystemeEnregistre systeme;
    systeme.erreurRefus = EIO;
    int vus = 0;
    systeme.avant = [&](const std::string& appel) { return !(Commence(appel, c.refuse) && vus++ == c.rang); };
    const auto echecs = SauverEnGroupe(cibles, systeme);
    ASSERT_EQ(echecs.size(), cibles.size());
    for (std::size_t i = 0; i < cibles.size(); ++i) {
      EXPECT_EQ(echecs[i] ? echecs[i]->Cause : "", c.causes[i]) << cibles[i];
      EXPECT_EQ(echecs[i] ? echecs[i]->Fichier : cibles[i], cibles[i]);
      EXPECT_EQ(LireFichier(cibles[i]), c.nouveaux[i] ? NOUVEAU : ANCIEN) << cibles[i];
    }
    EXPECT_EQ(NomsLaisses(cibles), std::vector<std::string>());
  }
}

// Waits up to 20 s for `enfant`; kills it past that.
int Attendre(pid_t enfant) {
  int etat = 0;
  for (int i = 0; i < 2000; ++i) {
    if (::waitpid(enfant, &etat, WNOHANG) == enfant) return etat;
    const struct timespec pause = {0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  ::kill(enfant, SIGKILL);
  ::waitpid(enfant, &etat, 0);
  return etat;
}

// A signal at each call of a group, on file systems with and without
// unnamed temporaries: every target old or new; after SIGTERM, no
// temporary either (SIGKILL leaves its named ones, never under a target's name).
TEST(EcritureGroupe, UnSignalAChaqueAppelLaisseChaqueFichierAncienOuNouveau) {
  for (const bool anonyme : {true, false}) {
    PannesFichiers pannes;
    pannes.sansFichierAnonyme = !anonyme;
    long total = 0;
    {
      SystemeEnregistre systeme(pannes);
      SauverEnGroupe(Cibles(), systeme);
      total = long(systeme.appels.size());
    }
    ASSERT_GT(total, 20);
    for (const int signal : {SIGTERM, SIGKILL})
      for (long k = 0; k < total; ++k) {
        const std::vector<std::string> cibles = Cibles();
        const pid_t enfant = ::fork();
        if (enfant == 0) {
          SystemeEnregistre systeme(pannes);
          long n = 0;
          systeme.avant = [&](const std::string&) {
            if (n++ == k) ::kill(::getpid(), signal);
            return true;
          };
          SauverEnGroupe(cibles, systeme);
          ::_exit(0);
        }
        const int etat = Attendre(enfant);
        std::string ecarts;
        if (!WIFSIGNALED(etat) || WTERMSIG(etat) != signal) ecarts += " pas terminé par le signal;";
        for (const std::string& c : cibles)
          if (const auto contenu = LireFichier(c); contenu != ANCIEN && contenu != NOUVEAU) ecarts += " " + c + " mêlé;";
        if (signal == SIGTERM)
          for (const std::string& laisse : NomsLaisses(cibles)) ecarts += " laissé " + laisse + ";";
        EXPECT_EQ(ecarts, "") << "signal " << signal << " à l'appel " << k << " sur " << total
                              << (anonyme ? "" : ", sans fichier anonyme");
      }
  }
}

}  // namespace
