// The order of the writer's calls that makes a save durable, what a save
// that failed after replacing its file says, the temporaries of many saves
// at once interrupted at every step, and the memory of a save over a large
// file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> ANCIEN(3000, 'a');
const std::vector<uint8_t> NOUVEAU(5000, 'n');

// Where `appel` first comes in `appels`, or -1.
long Rang(const std::vector<std::string>& appels, const std::string& appel) {
  const auto trouve = std::find(appels.begin(), appels.end(), appel);
  return trouve == appels.end() ? -1 : long(trouve - appels.begin());
}
long DernierRang(const std::vector<std::string>& appels, const std::string& appel) {
  const auto trouve = std::find(appels.rbegin(), appels.rend(), appel);
  return trouve == appels.rend() ? -1 : long(appels.rend() - trouve - 1);
}

// Each step must come, after the whole of the step before it (every call of
// the same text).
std::string OrdreRespecte(const std::vector<std::string>& appels, const std::vector<std::string>& etapes) {
  std::string ecarts;
  for (std::size_t i = 0; i < etapes.size(); ++i) {
    if (Rang(appels, etapes[i]) < 0) ecarts += " pas de « " + etapes[i] + " »;";
    else if (i > 0 && Rang(appels, etapes[i]) < DernierRang(appels, etapes[i - 1]))
      ecarts += " « " + etapes[i] + " » avant la fin de « " + etapes[i - 1] + " »;";
  }
  return ecarts;
}

TEST(EcritureOrdre, LesEtapesDurablesSeSuivent) {
  struct Cas {
    const char* nom;
    bool deuxLiens;
    std::vector<std::string> etapes;
  };
  const Cas cas[] = {
      // The rename replaces the old file only once the new one is on disk,
      // and the folder is synced after it: without that sync the rename may
      // be lost in a crash after the save said it was done.
      {"remplacement", false,
       {"ecrire temporaire1", "synchroniser temporaire1", "lier temporaire1 court", "renommer court cible",
        "synchroniser dossier"}},
      // The backup is whole on disk, under its name, and the target marked
      // and synced, before the first byte of the target is written; the
      // mark, then the backup, go only once the target is synced.
      {"sur place", true,
       {"ecrire temporaire1", "ecrire temporaire2", "synchroniser temporaire2", "lier temporaire2 sauvegarde",
        "synchroniser dossier", "attribut cible", "ecrire cible", "tronquer cible", "retirer-attribut cible",
        "supprimer sauvegarde"}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string dossier = DossierTemporaire();
    const std::string cible = dossier + "/f.bmp";
    EcrireFichier(cible, ANCIEN);
    if (c.deuxLiens) fs::create_hard_link(cible, dossier + "/g.bmp");
    SystemeEnregistre systeme;
    EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    EXPECT_EQ(OrdreRespecte(systeme.appels, c.etapes), "");
    if (c.deuxLiens) {
      // A sync of the target between the mark and the first write, and
      // between the last truncation and the mark's removal.
      const auto synchroniseEntre = [&](long debut, long fin) {
        for (long i = debut + 1; i >= 1 && i < fin; ++i)
          if (systeme.appels[std::size_t(i)] == "synchroniser cible") return true;
        return false;
      };
      EXPECT_TRUE(synchroniseEntre(Rang(systeme.appels, "attribut cible"), Rang(systeme.appels, "ecrire cible")));
      EXPECT_TRUE(
          synchroniseEntre(DernierRang(systeme.appels, "tronquer cible"), Rang(systeme.appels, "retirer-attribut cible")));
    }
    EXPECT_EQ(LireFichier(cible), NOUVEAU);
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), c.deuxLiens ? 2 : 1);
  }
}

// The folder's sync failing after the rename: the new file is in place and
// the message says so, in the editor's "Erreur de lecture" box too.
TEST(EcritureOrdre, UnEchecApresLeRenommageDitQueLeNouveauEstEnPlace) {
  const std::string cible = DossierTemporaire() + "/f.bmp";
  const auto systemeEnPanne = [] {
    auto systeme = std::make_unique<SystemeEnregistre>();
    systeme->erreurRefus = EIO;
    SystemeEnregistre* s = systeme.get();
    systeme->avant = [s](const std::string& appel) {
      return !(appel == "synchroniser dossier" && Rang(s->appels, "renommer court cible") >= 0);
    };
    return systeme;
  };
  EcrireFichier(cible, ANCIEN);
  try {
    const auto systeme = systemeEnPanne();
    EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), *systeme);
    ADD_FAILURE() << "pas d'erreur";
  } catch (const EInOutError& erreur) {
    EXPECT_EQ(erreur.Fichier, cible);
    EXPECT_EQ(erreur.Cause,
              "le nouveau fichier est en place, mais son arrivée sur le disque n'est pas confirmée "
              "(erreur d'entrée-sortie du périphérique, à l'envoi du dossier sur le disque)");
  }
  EXPECT_EQ(LireFichier(cible), NOUVEAU);

  TFichierBitmap bitmap;
  ChargerDescription(bitmap, Description(4, 3, 24, LignesDImage(4, 3, 24)));
  EnregistreurMessages messages;
  const auto systeme = systemeEnPanne();
  EXPECT_FALSE(bitmap.SauvegarderFichier(cible, *systeme));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].texte, "Erreur de lecture");
  EXPECT_NE(messages.messages[0].cause.find("le nouveau fichier est en place"), std::string::npos);
  EXPECT_NE(LireFichier(cible), NOUVEAU);  // the image's own bytes replaced it
}

// Counts the calls of every thread and ends the process with SIGTERM at one.
struct SystemeInterrompuA : SystemeEnPanne {
  std::atomic<long> appels{0};
  long signalA = -1;
  using SystemeEnPanne::SystemeEnPanne;
  void Compter() {
    if (appels++ == signalA) ::kill(::getpid(), SIGTERM);
  }
  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
    Compter();
    return SystemeEnPanne::Ouvrir(dossier, nom, drapeaux, mode);
  }
  ssize_t Ecrire(int d, const void* source, std::size_t taille) override {
    Compter();
    return SystemeEnPanne::Ecrire(d, source, taille);
  }
  int Synchroniser(int d) override {
    Compter();
    return SystemeEnPanne::Synchroniser(d);
  }
  int Lier(int d, int dossier, const char* nom) override {
    Compter();
    return SystemeEnPanne::Lier(d, dossier, nom);
  }
  int Renommer(int dossier, const char* ancien, const char* nouveau) override {
    Compter();
    return SystemeEnPanne::Renommer(dossier, ancien, nouveau);
  }
  int Fermer(int d) override {
    Compter();
    return SystemeEnPanne::Fermer(d);
  }
};

// Saves of several threads over existing files, as a folder run makes them,
// on a file system without unnamed temporaries: SIGTERM at any of their
// calls leaves no temporary and every file old or new.
TEST(EcritureOrdre, UneSerieInterrompueAChaqueEtapeNeLaissePasDeTemporaire) {
  constexpr int FILS = 4, FICHIERS = 3;
  PannesFichiers sansAnonyme;
  sansAnonyme.sansFichierAnonyme = true;
  const auto sauver = [&](SystemeFichiers& systeme, const std::string& dossier) {
    std::vector<std::thread> fils;
    for (int f = 0; f < FILS; ++f)
      fils.emplace_back([&, f] {
        for (int i = 0; i < FICHIERS; ++i) {
          const std::string cible = dossier + "/" + std::to_string(f * FICHIERS + i) + ".bmp";
          EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
        }
      });
    for (std::thread& t : fils) t.join();
  };
  const auto preparer = [&] {
    const std::string dossier = DossierTemporaire();
    for (int n = 0; n < FILS * FICHIERS; ++n) EcrireFichier(dossier + "/" + std::to_string(n) + ".bmp", ANCIEN);
    return dossier;
  };
  long total;
  {
    SystemeInterrompuA systeme(sansAnonyme);
    sauver(systeme, preparer());
    total = systeme.appels;
  }
  for (long k = 0; k < total; ++k) {
    const std::string dossier = preparer();
    const pid_t enfant = ::fork();
    if (enfant == 0) {
      SystemeInterrompuA systeme(sansAnonyme);
      systeme.signalA = k;
      sauver(systeme, dossier);
      ::_exit(0);
    }
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    std::string ecarts;
    if (!WIFSIGNALED(etat) || WTERMSIG(etat) != SIGTERM) ecarts += " pas terminé par le signal;";
    for (const fs::directory_entry& e : fs::directory_iterator(dossier)) {
      const std::string nom = e.path().filename().string();
      if (nom.rfind(".krova-", 0) == 0) ecarts += " laissé « " + nom + " »;";
      else if (const auto contenu = LireFichier(e.path()); contenu != ANCIEN && contenu != NOUVEAU)
        ecarts += " « " + nom + " » mêlé;";
    }
    EXPECT_EQ(ecarts, "") << "signal à l'appel " << k << " sur " << total;
  }
}

// A small save over a large sparse file rewritten in place holds neither
// the old content nor a copy of the new one in memory.
TEST(EcritureOrdre, LaMemoireDUneSauvegardeNeDependPasDuFichierRemplace) {
  constexpr off_t GRAND = off_t(2) << 30;
  const std::string dossier = DossierTemporaire();
  const std::string cible = dossier + "/grand.bmp";
  EcrireFichier(cible, ANCIEN);
  if (::truncate(cible.c_str(), GRAND) != 0) GTEST_SKIP() << "the file system cannot hold a 2 GiB sparse file";
  fs::create_hard_link(cible, dossier + "/lien.bmp");
  const std::vector<uint8_t> petit(9000, 'p');
  int tube[2];
  ASSERT_EQ(::pipe(tube), 0);
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    struct rusage avant, apres;
    ::getrusage(RUSAGE_SELF, &avant);
    long croissance = -1;
    try {
      EcrireFichierEntier(cible, petit.data(), petit.size());
      ::getrusage(RUSAGE_SELF, &apres);
      croissance = apres.ru_maxrss - avant.ru_maxrss;  // KiB
    } catch (const EInOutError&) {
    }
    ::_exit(::write(tube[1], &croissance, sizeof croissance) == sizeof croissance ? 0 : 1);
  }
  ::close(tube[1]);
  long croissance = -2;
  EXPECT_EQ(::read(tube[0], &croissance, sizeof croissance), ssize_t(sizeof croissance));
  ::close(tube[0]);
  ::waitpid(enfant, nullptr, 0);
  EXPECT_GE(croissance, 0) << "la sauvegarde a échoué";
  EXPECT_LT(croissance, 16 * 1024) << "Kio de plus";
  EXPECT_TRUE(LireFichier(dossier + "/lien.bmp") == petit);
  EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), 2);
}

// A rewrite that fails and cannot put the old bytes back either: the
// message says the file is damaged and names the backup, which holds the
// old content whole.
TEST(EcritureOrdre, UneReecritureQuiNePeutRevenirEnArriereNommeLaSauvegarde) {
  const std::string dossier = DossierTemporaire();
  const std::string cible = dossier + "/f.bmp";
  EcrireFichier(cible, ANCIEN);
  fs::create_hard_link(cible, dossier + "/g.bmp");
  SystemeEnregistre systeme;
  systeme.erreurRefus = EIO;
  // Once the new content is written, the target's sync fails, and after it
  // every write over the target.
  bool enPanne = false;
  systeme.avant = [&](const std::string& appel) {
    enPanne |= appel == "tronquer cible";
    return !enPanne || (appel != "synchroniser cible" && appel != "ecrire cible");
  };
  std::string sauvegarde;
  try {
    EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    ADD_FAILURE() << "pas d'erreur";
  } catch (const EInOutError& erreur) {
    const std::string debut = "le fichier est endommagé ; son ancien contenu est gardé dans « ";
    ASSERT_EQ(erreur.Cause.rfind(debut, 0), 0u) << erreur.Cause;
    sauvegarde = erreur.Cause.substr(debut.size(), erreur.Cause.find(" »", debut.size()) - debut.size());
  }
  EXPECT_EQ(fs::path(sauvegarde).parent_path(), fs::path(dossier));
  EXPECT_EQ(LireFichier(sauvegarde), ANCIEN);
  // The next save names it rather than write over what may be the only good copy.
  try {
    EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size());
    ADD_FAILURE() << "pas d'erreur";
  } catch (const EInOutError& erreur) {
    EXPECT_NE(erreur.Cause.find(sauvegarde), std::string::npos) << erreur.Cause;
  }
  EXPECT_EQ(LireFichier(sauvegarde), ANCIEN);
}

// The record of named temporaries has no bound: with 200 alive at once,
// SIGTERM removes every one.
TEST(EcritureOrdre, DeuxCentsTemporairesNommesSontTousRetires) {
  const std::string dossier = DossierTemporaire();
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    PannesFichiers sansAnonyme;
    sansAnonyme.sansFichierAnonyme = true;
    SystemeEnPanne systeme(sansAnonyme);
    std::vector<std::unique_ptr<FichierEcriture>> fichiers;
    for (int i = 0; i < 200; ++i) {
      fichiers.push_back(std::make_unique<FichierEcriture>(dossier + "/" + std::to_string(i) + ".bmp", systeme));
      fichiers.back()->Ecrire(NOUVEAU.data(), NOUVEAU.size());
    }
    ::kill(::getpid(), SIGTERM);
    ::_exit(0);
  }
  int etat = 0;
  ::waitpid(enfant, &etat, 0);
  EXPECT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == SIGTERM);
  EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), 0);
}

}  // namespace
