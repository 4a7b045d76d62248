// The writer's choices and refusals seen through the system seam: the space
// reserved before an in-place rewrite, a file swapped under the name, a
// folder that only grows, and the wait for a lock measured on the seam's
// clock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <sys/wait.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::vector<uint8_t> ANCIEN(3000, 'a');
const std::vector<uint8_t> NOUVEAU(5000, 'n');
const std::vector<uint8_t> AUTRE(700, 'x');

// A file with two names, which only an in-place rewrite keeps whole.
std::string DeuxNoms(const std::string& dossier) {
  EcrireFichier(dossier + "/f.bmp", ANCIEN);
  fs::create_hard_link(dossier + "/f.bmp", dossier + "/g.bmp");
  return dossier + "/f.bmp";
}

bool Contient(const std::vector<std::string>& appels, const std::string& appel) {
  return std::find(appels.begin(), appels.end(), appel) != appels.end();
}

// The names in the folder, sorted.
std::vector<std::string> Noms(const std::string& dossier) {
  std::vector<std::string> noms;
  for (const fs::directory_entry& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  return noms;
}

// A disk that cannot hold the new content is refused once fallocate says
// so, before any old byte is copied or overwritten.
TEST(Reecriture, LeManqueDePlaceEstRefuseAvantDeToucherLaCible) {
  for (const int erreur : {ENOSPC, EDQUOT}) {
    SCOPED_TRACE(erreur);
    const std::string dossier = DossierTemporaire();
    const std::string cible = DeuxNoms(dossier);
    SystemeEnregistre systeme;
    systeme.erreurRefus = erreur;
    systeme.avant = [](const std::string& appel) { return appel != "reserver cible"; };
    try {
      EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
      ADD_FAILURE() << "pas refusé";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, IO_ECRITURE_DISQUE);
      EXPECT_EQ(e.Cause, CauseSysteme(erreur) + ", à la réservation de la place sur le disque");
    }
    EXPECT_TRUE(Contient(systeme.appels, "reserver cible"));
    EXPECT_FALSE(Contient(systeme.appels, "ecrire cible"));
    EXPECT_EQ(LireFichier(cible), ANCIEN);
    EXPECT_EQ(LireFichier(dossier + "/g.bmp"), ANCIEN);
    EXPECT_EQ(Noms(dossier), (std::vector<std::string>{"f.bmp", "g.bmp"}));
  }
}

// Space reserved before fallocate ran out is given back: the target holds
// no more blocks after the refused save than before it.
TEST(Reecriture, LeManqueDePlaceRendLaPlaceReservee) {
  struct SystemePlacePartielle : SystemeFichiers {
    int Reserver(int descripteur, off_t longueur) override {
      SystemeFichiers::Reserver(descripteur, longueur + (off_t(4) << 20));  // blocks past the end, then no more space
      errno = ENOSPC;
      return -1;
    }
  };
  const std::string dossier = DossierTemporaire();
  const std::string cible = DeuxNoms(dossier);
  struct stat avant, apres;
  ::stat(cible.c_str(), &avant);
  SystemePlacePartielle systeme;
  EXPECT_THROW(EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme), EInOutError);
  ::stat(cible.c_str(), &apres);
  EXPECT_EQ(apres.st_blocks, avant.st_blocks);
  EXPECT_EQ(LireFichier(cible), ANCIEN);
}

// Another file renamed over the name between the writer's checks and its
// opening for the rewrite: refused (EBUSY), and neither file is changed.
TEST(Reecriture, UnFichierEchangeSousLeNomEstRefuse) {
  struct SystemeEchangeur : SystemeEnPanne {
    std::string cible, autre;
    bool echange = false;
    int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
      if (!echange && (drapeaux & O_ACCMODE) == O_RDWR && cible == nom) {
        echange = true;
        ::rename(autre.c_str(), cible.c_str());
      }
      return SystemeEnPanne::Ouvrir(dossier, nom, drapeaux, mode);
    }
  } systeme;
  const std::string dossier = DossierTemporaire();
  systeme.cible = DeuxNoms(dossier);
  systeme.autre = dossier + "/autre.bmp";
  EcrireFichier(systeme.autre, AUTRE);
  try {
    EcrireFichierEntier(systeme.cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    ADD_FAILURE() << "pas refusé";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Cause, "périphérique ou ressource occupé, à la vérification du fichier sous ce nom");
  }
  EXPECT_TRUE(systeme.echange);
  EXPECT_EQ(LireFichier(systeme.cible), AUTRE);
  EXPECT_EQ(LireFichier(dossier + "/g.bmp"), ANCIEN);
  EXPECT_EQ(Noms(dossier), (std::vector<std::string>{"f.bmp", "g.bmp"}));
}

// A folder that only grows (chattr +a) or cannot change (+i), as the seam
// tells it: no rename is tried there, the file is rewritten in place, and
// nothing is left in the folder.
TEST(Reecriture, UnDossierEnAjoutSeulEstReecritSurPlace) {
  struct SystemeDossierFige : SystemeEnregistre {
    int drapeauDossier = 0;
    int LireDrapeaux(int descripteur, int& drapeaux) override {
      struct stat etat;
      if (SystemeEnregistre::Etat(descripteur, etat) != 0 || !S_ISDIR(etat.st_mode))
        return SystemeEnregistre::LireDrapeaux(descripteur, drapeaux);
      drapeaux = drapeauDossier;
      return 0;
    }
  };
  for (const int drapeau : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
    SCOPED_TRACE(drapeau);
    const std::string dossier = DossierTemporaire(), tmpdir = DossierTemporaire();
    const std::string cible = dossier + "/f.bmp";
    EcrireFichier(cible, ANCIEN);
    SystemeDossierFige systeme;
    systeme.drapeauDossier = drapeau;
    // The backup goes to $TMPDIR, as the folder takes no name it could remove.
    const char* ancien = std::getenv("TMPDIR");
    const std::string tmpdirAvant = ancien != nullptr ? ancien : "";
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    if (ancien != nullptr) ::setenv("TMPDIR", tmpdirAvant.c_str(), 1); else ::unsetenv("TMPDIR");
    EXPECT_TRUE(Contient(systeme.appels, "ecrire cible"));
    for (const std::string& appel : systeme.appels) EXPECT_EQ(appel.rfind("renommer", 0), std::string::npos) << appel;
    EXPECT_EQ(LireFichier(cible), NOUVEAU);
    EXPECT_EQ(Noms(dossier), std::vector<std::string>{"f.bmp"});
    EXPECT_TRUE(Noms(tmpdir).empty());
  }
}

// A lock held by another until `liberation` on the seam's clock (never,
// with a negative one), each try failing with `erreur`.
struct SystemeVerrouTenu : SystemeSansAttente {
  std::chrono::nanoseconds liberation = -1ns;
  int erreur = EAGAIN;
  int essais = 0;
  int EssayerVerrou(int descripteur, short type) override {
    ++essais;
    if (liberation < 0ns || attendu < liberation) {
      errno = erreur;
      return -1;
    }
    return SystemeSansAttente::EssayerVerrou(descripteur, type);
  }
};

// A reader waits five seconds for the writer's lock, polling, then says the
// file is being written; a lock let go within the wait is taken.
TEST(Reecriture, UnLecteurAttendCinqSecondesLeVerrou) {
  const std::string dossier = DossierTemporaire();
  EcrireFichier(dossier + "/f.bmp", ANCIEN);
  struct Cas {
    std::chrono::nanoseconds liberation;
    int erreur;
    bool ouvert;
  };
  for (const Cas& c : {Cas{-1ns, EAGAIN, false}, Cas{-1ns, EACCES, false}, Cas{-1ns, EINTR, false},
                       Cas{4900ms, EAGAIN, true}, Cas{0ns, EAGAIN, true}}) {
    SCOPED_TRACE(std::to_string(c.liberation.count()) + " ns, errno " + std::to_string(c.erreur));
    SystemeVerrouTenu systeme;
    systeme.liberation = c.liberation;
    systeme.erreur = c.erreur;
    FichierLecture lecture(systeme);
    if (c.ouvert) {
      EXPECT_TRUE(lecture.Ouvrir(dossier + "/f.bmp"));
      EXPECT_EQ(systeme.attendu, std::max(c.liberation, 0ns));
      continue;
    }
    try {
      lecture.Ouvrir(dossier + "/f.bmp");
      ADD_FAILURE() << "pas refusé";
    } catch (const EInOutError& e) {
      EXPECT_NE(e.Cause.find("en cours d'écriture"), std::string::npos) << e.Cause;
    }
    EXPECT_GE(systeme.attendu, 5s);
    EXPECT_LE(systeme.attendu, 5s + 10ms);
    EXPECT_GE(systeme.essais, 100);  // polled, not slept through at once
  }
}

// The in-place writer too; a try interrupted up to the end of the wait
// counts as a lock still held: no rewrite goes on without its lock.
TEST(Reecriture, UneReecritureSansSonVerrouNeCommencePas) {
  for (const int erreur : {EAGAIN, EINTR}) {
    SCOPED_TRACE(erreur);
    const std::string dossier = DossierTemporaire();
    const std::string cible = DeuxNoms(dossier);
    SystemeVerrouTenu systeme;
    systeme.erreur = erreur;
    try {
      EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
      ADD_FAILURE() << "pas refusé";
    } catch (const EInOutError& e) {
      EXPECT_NE(e.Cause.find("en cours d'écriture"), std::string::npos) << e.Cause;
    }
    EXPECT_GE(systeme.attendu, 5s);
    EXPECT_EQ(LireFichier(cible), ANCIEN);
    EXPECT_EQ(Noms(dossier), (std::vector<std::string>{"f.bmp", "g.bmp"}));
  }
}

// A reader that merely holds its shared lock is named as a reader.
TEST(Reecriture, UnLecteurQuiTientLeFichierEstNomme) {
  const std::string dossier = DossierTemporaire();
  const std::string cible = DeuxNoms(dossier);
  FichierLecture lecture;
  ASSERT_TRUE(lecture.Ouvrir(cible));
  SystemeSansAttente systeme;
  try {
    EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    ADD_FAILURE() << "pas refusé";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Cause, "le fichier est en cours de lecture par un autre programme");
  }
  EXPECT_EQ(LireFichier(cible), ANCIEN);
}

// A file system without extended attributes, as the seam tells it.
struct SystemeSansAttributs : SystemeEnregistre {
  ssize_t LireAttribut(int, const char*, void*, std::size_t) override { return Refuser(); }
  int EcrireAttribut(int, const char*, const void*, std::size_t) override { return int(Refuser()); }
  int SupprimerAttribut(int, const char*) override { return int(Refuser()); }
  static ssize_t Refuser() {
    errno = ENOTSUP;
    return -1;
  }
};

// Without extended attributes the mark is the file's first line: a rewrite
// killed before any of its calls leaves the old or the new content, or a
// file whose load and save refuse it, naming the backup, which holds the
// old content whole.
TEST(Reecriture, SansAttributsLaMarqueEstEnTete) {
  const std::string dossier = DossierTemporaire();
  const std::string cible = DeuxNoms(dossier);
  std::vector<std::string> appels;
  {
    SystemeSansAttributs systeme;
    EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    appels = systeme.appels;
  }
  ASSERT_EQ(LireFichier(cible), NOUVEAU);
  bool marque = false;
  for (std::size_t k = 0; k < appels.size(); ++k) {
    SCOPED_TRACE("tué avant « " + appels[k] + " » (" + std::to_string(k) + ")");
    EcrireFichier(cible, ANCIEN);
    const pid_t enfant = ::fork();
    if (enfant == 0) {
      SystemeSansAttributs systeme;
      std::size_t n = 0;
      systeme.avant = [&](const std::string&) {
        if (n++ == k) ::raise(SIGKILL);
        return true;
      };
      EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
      ::_exit(0);
    }
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    const std::vector<uint8_t> contenu = LireFichier(cible);
    if (contenu == ANCIEN || contenu == NOUVEAU) continue;
    marque = true;
    SystemeSansAttributs systeme;
    std::string sauvegarde;
    try {
      FichierLecture lecture(systeme);
      lecture.Ouvrir(cible);
      ADD_FAILURE() << "fichier mêlé lu";
    } catch (const EInOutError& e) {
      const std::string debut = "son ancien contenu est dans « ";
      const std::size_t i = e.Cause.find(debut);
      ASSERT_NE(i, std::string::npos) << e.Cause;
      sauvegarde = e.Cause.substr(i + debut.size(), e.Cause.find(" »", i + debut.size()) - i - debut.size());
    }
    EXPECT_EQ(LireFichier(sauvegarde), ANCIEN);
    EXPECT_THROW(EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme), EInOutError);
    fs::remove(sauvegarde);
  }
  EXPECT_TRUE(marque);  // some kills do leave a torn file
}

// A file system without locks (ENOLCK) is read and written all the same,
// without waiting.
TEST(Reecriture, SansVerrousPossiblesRienNAttend) {
  const std::string dossier = DossierTemporaire();
  const std::string cible = DeuxNoms(dossier);
  SystemeVerrouTenu systeme;
  systeme.erreur = ENOLCK;
  EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
  FichierLecture lecture(systeme);
  EXPECT_TRUE(lecture.Ouvrir(cible));
  EXPECT_EQ(systeme.attendu, 0ns);
  EXPECT_EQ(LireFichier(dossier + "/g.bmp"), NOUVEAU);
}

// Listing the extended attributes fails (EIO) from each listing a save
// makes on: the save is refused with the file as it was, or goes on in
// place; it never replaces the file by one without its attributes.
TEST(Reecriture, UneListeDAttributsEnEchecNePerdRien) {
  const std::string dossier = DossierTemporaire();
  const std::string cible = dossier + "/f.bmp";
  const auto preparer = [&] {
    EcrireFichier(cible, ANCIEN);
    return ::setxattr(cible.c_str(), "user.krova", "valeur", 6, 0) == 0;
  };
  if (!preparer()) GTEST_SKIP() << "the file system keeps no user attribute here";
  struct SystemeCompteur : SystemeEnPanne {
    int listes = 0;
    ssize_t ListerAttributs(int descripteur, char* noms, std::size_t taille) override {
      ++listes;
      return SystemeEnPanne::ListerAttributs(descripteur, noms, taille);
    }
  } compteur;
  EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), compteur);
  ASSERT_GT(compteur.listes, 0);
  for (int k = 0; k < compteur.listes; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(preparer());
    PannesFichiers pannes;
    pannes.listeAttributsApres = k;
    SystemeEnPanne systeme(pannes);
    bool refuse = false;
    try {
      EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    } catch (const EInOutError& e) {
      refuse = true;
      EXPECT_EQ(e.Cause, CauseSysteme(EIO));
    }
    EXPECT_EQ(LireFichier(cible), refuse ? ANCIEN : NOUVEAU);
    char valeur[16] = {};
    EXPECT_EQ(::getxattr(cible.c_str(), "user.krova", valeur, sizeof valeur), 6);
    EXPECT_EQ(std::string(valeur), "valeur");
    EXPECT_EQ(Noms(dossier), std::vector<std::string>{"f.bmp"});
  }
}

}  // namespace
