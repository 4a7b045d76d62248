// The in-place rewrite against every fault a save can meet: for each kind of
// target that is rewritten in place, a limit, a full disk at every step, each
// held signal, a kill at every step, a second writer and a reader; each run
// ends with the old or the new content on every name, or with the backup
// holding the old content whole.
#include <gtest/gtest.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/Attente.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"
#include "support/Privileges.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Motif(std::size_t taille, uint8_t graine) {
  std::vector<uint8_t> octets(taille);
  for (std::size_t i = 0; i < taille; ++i) octets[i] = uint8_t(i * 7 + graine + (i >> 8));
  return octets;
}
const std::vector<uint8_t> ANCIEN = Motif(3000, 1);
const std::vector<uint8_t> NOUVEAU = Motif(5000, 2);

constexpr uid_t PERSONNE = 65534;
constexpr uid_t AUTRE_PROPRIETAIRE = 4242;
constexpr gid_t GROUPE_PARTAGE = 4343;

// $TMPDIR and $XDG_STATE_HOME pointed at a folder of the test's, for the
// backups that go to the saver's private folder.
class TmpdirDuTest {
 public:
  explicit TmpdirDuTest(const std::string& dossier) {
    for (std::size_t i = 0; i < 2; ++i) {
      if (const char* actuel = std::getenv(VARIABLES[i])) FAnciens[i] = actuel;
      ::setenv(VARIABLES[i], dossier.c_str(), 1);
    }
  }
  ~TmpdirDuTest() {
    for (std::size_t i = 0; i < 2; ++i)
      if (FAnciens[i])
        ::setenv(VARIABLES[i], FAnciens[i]->c_str(), 1);
      else
        ::unsetenv(VARIABLES[i]);
  }

 private:
  static constexpr const char* VARIABLES[2] = {"TMPDIR", "XDG_STATE_HOME"};
  std::optional<std::string> FAnciens[2];
};

constexpr const char* MARQUE = "user.krova.ancien";

// The backup the mark of an interrupted rewrite names, or empty.
std::string Marque(const std::string& chemin) {
  char valeur[4096];
  const ssize_t n = ::getxattr(chemin.c_str(), MARQUE, valeur, sizeof valeur);
  return n > 0 ? std::string(valeur, std::size_t(n)) : std::string();
}

// The files under `dossier` and the private folders made in it (krova,
// krova-XXXXXX), by path.
std::vector<fs::path> Laisses(const std::string& dossier) {
  std::vector<fs::path> chemins;
  for (const fs::directory_entry& e : fs::directory_iterator(dossier)) {
    if (e.is_directory() && e.path().filename().string().rfind("krova", 0) == 0) {
      for (const fs::directory_entry& f : fs::directory_iterator(e.path())) chemins.push_back(f.path());
      // The persistent private folder may stay, empty; one made for a save
      // goes with it.
      if (e.path().filename() != "krova" && fs::is_empty(e.path())) chemins.push_back(e.path());
    } else {
      chemins.push_back(e.path());
    }
  }
  return chemins;
}

// One kind of target rewritten in place, arranged in `dossier`.
struct CasSurPlace {
  const char* nom;
  bool utilisateurOrdinaire;  // the save runs as user 65534
  std::vector<gid_t> groupes;
  // Arranges the target; returns its names, or a reason to skip.
  std::function<std::vector<std::string>(const std::string& dossier, std::string& raison)> preparer;
  std::function<void(const std::string& dossier)> defaire = [](const std::string&) {};
};

int DrapeauxDe(const std::string& chemin) {
  const int d = ::open(chemin.c_str(), O_RDONLY | O_DIRECTORY);
  int drapeaux = 0;
  if (d >= 0) ::ioctl(d, FS_IOC_GETFLAGS, &drapeaux);
  ::close(d);
  return drapeaux;
}

bool ChangerDrapeaux(const std::string& chemin, int drapeaux) {
  const int d = ::open(chemin.c_str(), O_RDONLY | O_DIRECTORY);
  const bool fait = d >= 0 && ::ioctl(d, FS_IOC_SETFLAGS, &drapeaux) == 0;
  ::close(d);
  return fait;
}

std::vector<CasSurPlace> Cas() {
  return {
      {"deux liens physiques", false, {},
       [](const std::string& d, std::string&) {
         EcrireFichier(d + "/f.bmp", ANCIEN);
         fs::create_hard_link(d + "/f.bmp", d + "/g.bmp");
         return std::vector<std::string>{"f.bmp", "g.bmp"};
       }},
      {"fichier d'un autre propriétaire", true, {GROUPE_PARTAGE},
       [](const std::string& d, std::string& raison) {
         ::chmod(d.c_str(), 0777);
         EcrireFichier(d + "/f.bmp", ANCIEN);
         if (::chown((d + "/f.bmp").c_str(), AUTRE_PROPRIETAIRE, GROUPE_PARTAGE) != 0) raison = "chown refused";
         ::chmod((d + "/f.bmp").c_str(), 0664);
         return std::vector<std::string>{"f.bmp"};
       }},
      {"dossier en lecture seule", true, {},
       [](const std::string& d, std::string& raison) {
         ::chmod(d.c_str(), 0755);
         EcrireFichier(d + "/f.bmp", ANCIEN);
         if (::chown((d + "/f.bmp").c_str(), PERSONNE, PERSONNE) != 0) raison = "chown refused";
         return std::vector<std::string>{"f.bmp"};
       }},
      {"dossier en ajout seul", false, {},
       [](const std::string& d, std::string& raison) {
         EcrireFichier(d + "/f.bmp", ANCIEN);
         if (!ChangerDrapeaux(d, DrapeauxDe(d) | FS_APPEND_FL))
           raison = "the file system or the user cannot make a folder append-only (chattr +a)";
         return std::vector<std::string>{"f.bmp"};
       },
       [](const std::string& d) { ChangerDrapeaux(d, DrapeauxDe(d) & ~FS_APPEND_FL); }},
  };
}

// How a run may end.
enum class Fin { Ancien, Nouveau, AncienOuNouveau };

// The content of every name and what else is in the folder and $TMPDIR:
// the description of every difference with `fin`, or an empty string. A
// backup is allowed only with AncienOuNouveau, and must then hold the old
// content whole; with it, the names may hold anything.
std::string Verifier(const std::string& dossier, const std::string& tmpdir, const std::vector<std::string>& noms, Fin fin) {
  std::string ecarts;
  bool sauvegardeEntiere = false;
  for (const std::string& d : {dossier, tmpdir})
    for (const fs::path& chemin : Laisses(d)) {
      const std::string nom = chemin.filename().string();
      if (std::find(noms.begin(), noms.end(), nom) != noms.end() && d == dossier) continue;
      if (fin == Fin::AncienOuNouveau && nom.rfind(".krova-ancien-", 0) == 0 && LireFichier(chemin) == ANCIEN)
        sauvegardeEntiere = true;
      else
        ecarts += " laissé « " + nom + " »;";
    }
  for (const std::string& nom : noms) {
    const std::vector<uint8_t> contenu = LireFichier(dossier + "/" + nom);
    const bool ancien = contenu == ANCIEN, nouveau = contenu == NOUVEAU;
    if ((fin == Fin::Ancien && !ancien) || (fin == Fin::Nouveau && !nouveau) ||
        (fin == Fin::AncienOuNouveau && !ancien && !nouveau && !sauvegardeEntiere))
      ecarts += " « " + nom + " » " + (ancien ? "ancien" : nouveau ? "nouveau" : "mêlé") + ";";
  }
  return ecarts;
}

// A save of NOUVEAU in a child that stops before its first call `etape`
// until told to go on.
struct SauvegardeEnPause {
  pid_t pid = -1;
  int versTest[2] = {-1, -1}, versEnfant[2] = {-1, -1};

  SauvegardeEnPause(const std::string& cible, const std::string& etape) {
    if (::pipe(versTest) != 0 || ::pipe(versEnfant) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      SystemeEnregistre systeme;
      bool arrete = false;
      systeme.avant = [&](const std::string& appel) {
        if (arrete || appel != etape) return true;
        arrete = true;
        if (::write(versTest[1], "x", 1) != 1) ::_exit(3);
        if (LireOctetAvant(versEnfant[0]) < 0) ::_exit(3);
        return true;
      };
      try {
        EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
      } catch (const EInOutError&) {
        ::_exit(5);
      }
      ::_exit(0);
    }
    ::close(std::exchange(versTest[1], -1));
    ::close(std::exchange(versEnfant[0], -1));
  }
  // True once the child has reached the step.
  bool Arrivee() { return pid > 0 && LireOctetAvant(versTest[0]) >= 0; }
  // Lets the child go on; its wait status.
  int Reprendre() {
    int etat = 0;
    // A child already gone must not end the test with SIGPIPE.
    sigset_t tube, masque;
    sigemptyset(&tube);
    sigaddset(&tube, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &tube, &masque);
    const bool repris = ::write(versEnfant[1], "x", 1) == 1;
    const struct timespec aussitot = {0, 0};
    ::sigtimedwait(&tube, nullptr, &aussitot);
    ::pthread_sigmask(SIG_SETMASK, &masque, nullptr);
    etat = AttendreEnfant(pid);
    for (int d : {versTest[0], versEnfant[1]}) ::close(d);
    if (!repris) return -1;
    return etat;
  }
};

// The signal's bit in the process's pending set, as /proc shows it.
bool EnAttente(pid_t processus, int signal) {
  std::ifstream etat("/proc/" + std::to_string(processus) + "/status");
  for (std::string ligne; std::getline(etat, ligne);)
    if (ligne.rfind("ShdPnd:", 0) == 0) return (std::stoull(ligne.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
  return false;
}

std::string Etat(int etat) {
  if (WIFSIGNALED(etat)) return "signal " + std::to_string(WTERMSIG(etat));
  return "statut " + std::to_string(WEXITSTATUS(etat));
}

// The calls of a save without fault, to be failed or killed one by one.
std::vector<std::string> AppelsDUneSauvegarde(const std::string& cible) {
  SystemeEnregistre systeme;
  EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
  return systeme.appels;
}

// One fault against one case: the target is `cible`, its names `noms`.
struct Essai {
  std::string dossier, tmpdir, cible;
  std::vector<std::string> noms;
  std::string Verifier(Fin fin) const { return ::Verifier(dossier, tmpdir, noms, fin); }
  void Restaurer() const {
    for (const fs::directory_entry& e : fs::directory_iterator(tmpdir))
      if (e.path().filename() == "krova")
        for (const fs::directory_entry& f : fs::directory_iterator(e.path())) fs::remove(f.path());
      else
        fs::remove_all(e.path());
    for (const fs::directory_entry& e : fs::directory_iterator(dossier))
      if (e.path().filename().string().rfind(".krova-ancien-", 0) == 0) fs::remove(e.path());
    ::removexattr(cible.c_str(), MARQUE);
    EcrireFichier(cible, ANCIEN);
  }
};

const int SIGNAUX_TENUS[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                             SIGPIPE, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGRTMIN, SIGRTMAX};

// Every fault against one case, run as the case's user: the differences found.
std::string ToutesLesPannes(const Essai& e) {
  std::string ecarts;
  const auto noter = [&](const std::string& panne, const std::string& ecart) {
    if (!ecart.empty()) ecarts += "\n  " + panne + " :" + ecart;
  };

  // Without a fault, the new content on every name and nothing left.
  const std::vector<std::string> appels = AppelsDUneSauvegarde(e.cible);
  noter("sans panne", e.Verifier(Fin::Nouveau));
  if (std::find(appels.begin(), appels.end(), "ecrire cible") == appels.end()) noter("sans panne", " pas réécrit sur place");
  e.Restaurer();

  // A file-size limit below the new size: refused before any byte is touched,
  // and not ended by SIGXFSZ.
  noter("limite de taille", DansUnEnfant([&] {
          const rlim_t limite = ANCIEN.size() + 10;
          const struct rlimit r = {limite, limite};
          ::setrlimit(RLIMIT_FSIZE, &r);
          try {
            EcrireFichierEntier(e.cible, NOUVEAU.data(), NOUVEAU.size());
            return std::string(" pas d'erreur;");
          } catch (const EInOutError& erreur) {
            return erreur.ErrorCode == IO_ECRITURE_DISQUE ? std::string() : " code " + std::to_string(erreur.ErrorCode);
          }
        }) + e.Verifier(Fin::Ancien));
  e.Restaurer();

  // A limit the writer did not foresee: the write past it fails (SIGXFSZ
  // turned into EFBIG) in the middle of the rewrite, and the old bytes go back.
  noter("limite franchie pendant la réécriture", DansUnEnfant([&] {
          struct SansLimite : SystemeFichiers {
            std::uint64_t LimiteTaille() override { return UINT64_MAX; }
          } systeme;
          const rlim_t limite = ANCIEN.size() + 10;
          const struct rlimit r = {limite, limite};
          ::setrlimit(RLIMIT_FSIZE, &r);
          try {
            EcrireFichierEntier(e.cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
            return std::string(" pas d'erreur;");
          } catch (const EInOutError& erreur) {
            return erreur.ErrorCode == IO_ECRITURE_DISQUE ? std::string() : " code " + std::to_string(erreur.ErrorCode);
          }
        }) + e.Verifier(Fin::Ancien));
  e.Restaurer();

  // Each call failing in turn (a full disk, a failed sync...): the old content
  // and an error, or the new one where the error says it is in place.
  for (std::size_t k = 0; k < appels.size(); ++k) {
    SystemeEnregistre systeme;
    std::size_t n = 0;
    systeme.avant = [&](const std::string&) { return n++ != k; };
    systeme.erreurRefus = appels[k].rfind("synchroniser", 0) == 0 ? EIO : ENOSPC;
    Fin fin = Fin::Nouveau;
    std::string ecart;
    try {
      EcrireFichierEntier(e.cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
    } catch (const EInOutError& erreur) {
      fin = erreur.Cause.find("reste dans") != std::string::npos ? Fin::AncienOuNouveau
            : erreur.Cause.find("en place") != std::string::npos ? Fin::Nouveau
                                                                  : Fin::Ancien;
      if (erreur.Cause.find("endommagé") != std::string::npos) ecart += " endommagé;";
    }
    // A call that changes nothing may fail without consequence.
    if (fin == Fin::Nouveau && e.Verifier(Fin::Nouveau).empty()) {
      e.Restaurer();
      continue;
    }
    noter("échec de « " + appels[k] + " »", ecart + e.Verifier(fin));
    e.Restaurer();
  }

  // A kill before each call: the old or the new content, or the backup whole,
  // which the next save then names.
  for (std::size_t k = 0; k < appels.size(); ++k) {
    const pid_t enfant = ::fork();
    if (enfant == 0) {
      SystemeEnregistre systeme;
      std::size_t n = 0;
      systeme.avant = [&](const std::string&) {
        if (n++ == k) ::raise(SIGKILL);
        return true;
      };
      EcrireFichierEntier(e.cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
      ::_exit(0);
    }
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    std::string ecart = WIFSIGNALED(etat) && WTERMSIG(etat) == SIGKILL ? "" : " " + Etat(etat) + ";";
    ecart += e.Verifier(Fin::AncienOuNouveau);
    // A target left torn bears the mark, which names the backup whole; the
    // next load and save refuse it, naming that backup.
    const std::string marque = Marque(e.cible);
    for (const std::string& nom : e.noms) {
      const std::vector<uint8_t> contenu = LireFichier(e.dossier + "/" + nom);
      if (marque.empty() && contenu != ANCIEN && contenu != NOUVEAU) ecart += " « " + nom + " » mêlé sans marque;";
    }
    if (!marque.empty()) {
      if (!fs::exists(marque) || LireFichier(marque) != ANCIEN) ecart += " la marque ne nomme pas l'ancien contenu;";
      try {
        EcrireFichierEntier(e.cible, NOUVEAU.data(), NOUVEAU.size());
        ecart += " fichier marqué réécrit;";
      } catch (const EInOutError& erreur) {
        if (erreur.Cause.find(marque) == std::string::npos) ecart += " « " + erreur.Cause + " »;";
      }
      try {
        FichierLecture lecture;
        lecture.Ouvrir(e.cible);
        ecart += " fichier marqué lu;";
      } catch (const EInOutError& erreur) {
        if (erreur.Cause.find(marque) == std::string::npos) ecart += " « " + erreur.Cause + " »;";
      }
    }
    noter("tué avant « " + appels[k] + " »", ecart);
    e.Restaurer();
  }

  // Each signal that ends the process, sent during the rewrite, waits for its
  // end; SIGPIPE and SIGXFSZ do not end it.
  for (const int signal : SIGNAUX_TENUS) {
    SauvegardeEnPause sauvegarde(e.cible, "ecrire cible");
    if (!sauvegarde.Arrivee()) {
      noter("signal " + std::to_string(signal), " pas arrivé à la réécriture");
      continue;
    }
    ::kill(sauvegarde.pid, signal);
    for (int i = 0; i < 5000 && EnAttente(sauvegarde.pid, signal); ++i) ::usleep(1000);
    const int etat = sauvegarde.Reprendre();
    const bool finit = signal != SIGPIPE && signal != SIGXFSZ;
    std::string ecart = e.Verifier(Fin::Nouveau);
    if (finit ? !(WIFSIGNALED(etat) && WTERMSIG(etat) == signal) : !(WIFEXITED(etat) && WEXITSTATUS(etat) == 0))
      ecart += " " + Etat(etat) + ";";
    noter("signal " + std::to_string(signal), ecart);
    e.Restaurer();
  }

  // A second writer while the first rewrites: told the file is busy, or let
  // in once the first is done; never mixed.
  {
    SauvegardeEnPause premier(e.cible, "ecrire cible");
    std::string ecart = premier.Arrivee() ? "" : " pas arrivé à la réécriture;";
    const std::vector<uint8_t> autre = Motif(4000, 9);
    try {
      SystemeSansAttente systeme;
      EcrireFichierEntier(e.cible, autre.data(), autre.size(), systeme);
      ecart += " second écrivain admis;";
    } catch (const EInOutError& erreur) {
      if (erreur.Cause.find("en cours d'écriture") == std::string::npos) ecart += " « " + erreur.Cause + " »;";
    }
    if (premier.Reprendre() != 0) ecart += " premier en échec;";
    noter("second écrivain refusé", ecart + e.Verifier(Fin::Nouveau));
    e.Restaurer();
  }
  // A reader while a save rewrites: told the file is busy, or given the new
  // content whole once it waited.
  {
    SauvegardeEnPause ecrivain(e.cible, "ecrire cible");
    std::string ecart = ecrivain.Arrivee() ? "" : " pas arrivé à la réécriture;";
    try {
      SystemeSansAttente systeme;
      FichierLecture lecture(systeme);
      lecture.Ouvrir(e.cible);
      ecart += " lecteur admis;";
    } catch (const EInOutError& erreur) {
      if (erreur.Cause.find("en cours d'écriture") == std::string::npos) ecart += " « " + erreur.Cause + " »;";
    }
    std::vector<uint8_t> lu;
    std::thread lecteur([&] {
      FichierLecture lecture;
      if (!lecture.Ouvrir(e.cible)) return;
      lu.resize(std::size_t(lecture.Taille()));
      lecture.Lire(lu.data(), lu.size());
    });
    if (ecrivain.Reprendre() != 0) ecart += " écrivain en échec;";
    lecteur.join();
    if (lu != NOUVEAU) ecart += " lecture qui a attendu : " + std::string(lu == ANCIEN ? "ancien" : "mêlé") + ";";
    noter("lecteur", ecart + e.Verifier(Fin::Nouveau));
    e.Restaurer();
  }
  return ecarts;
}

// Every in-place case against every fault: what went otherwise, case by case.
std::string EcartsDesCas() {
  std::string rapport;
  for (const CasSurPlace& c : Cas()) {
    const std::string racine = DossierTemporaire();
    ::chmod(racine.c_str(), 0755);
    const std::string dossier = racine + "/d", tmpdir = racine + "/tmp";
    fs::create_directory(dossier);
    fs::create_directory(tmpdir);
    ::chmod(tmpdir.c_str(), 01777);
    std::string raison;
    const std::vector<std::string> noms = c.preparer(dossier, raison);
    if (!raison.empty()) {
      std::cout << "[ SKIPPED  ] " << c.nom << " : " << raison << "\n";
      continue;
    }
    const TmpdirDuTest tmp(tmpdir);
    const Essai essai{dossier, tmpdir, dossier + "/" + noms.front(), noms};
    const std::string ecarts = c.utilisateurOrdinaire
                                   ? CommeUtilisateur(PERSONNE, PERSONNE, c.groupes, [&] { return ToutesLesPannes(essai); })
                                   : ToutesLesPannes(essai);
    c.defaire(dossier);
    if (!ecarts.empty()) rapport += std::string(c.nom) + " :" + ecarts + "\n";
  }
  return rapport;
}

// Run as root, or as root of a user namespace for an ordinary user.
TEST(EcritureSurPlace, ChaqueCasResisteAChaquePanne) {
  std::string raison;
  const std::optional<std::string> ecarts = AvecLesDroitsDeRoot(EcartsDesCas, raison);
  if (!ecarts) GTEST_SKIP() << raison;
  EXPECT_EQ(*ecarts, "");
}

// What a rename cannot keep chooses the in-place rewrite, and what neither
// can keep refuses the save before anything is written: each case ends
// with its content and its mode, flags and capability as expected.
std::string EcartsDeCeQueLeRenommageNeGardePas() {
  struct Cas {
    const char* nom;
    bool refus;                 // the save must be refused
    bool utilisateurOrdinaire;   // user 65534 saves, else root
    std::vector<gid_t> groupes;  // that user's groups
    uid_t uid;
    gid_t gid;
    mode_t mode;
    int drapeaux;     // inode flags to give the file
    bool capacite;    // a file capability
  };
  const Cas cas[] = {
      {"set-user-ID et set-group-ID d'un autre", true, true, {GROUPE_PARTAGE}, AUTRE_PROPRIETAIRE, GROUPE_PARTAGE, 06775, 0, false},
      {"set-group-ID d'un groupe dont l'enregistreur n'est pas", true, true, {}, PERSONNE, GROUPE_PARTAGE, 02775, 0, false},
      // Writes drop that bit too where the saver is not in the group.
      {"set-group-ID d'un groupe étranger, sans exécution par le groupe", true, true, {}, PERSONNE, GROUPE_PARTAGE, 02745,
       0, false},
      {"set-user-ID de l'enregistreur", false, true, {}, PERSONNE, PERSONNE, 04755, 0, false},
      {"capacité d'un fichier d'un autre", true, true, {GROUPE_PARTAGE}, AUTRE_PROPRIETAIRE, GROUPE_PARTAGE, 0775, 0, true},
      {"drapeaux d'inode (chattr +d +A +S)", false, false, {}, 0, 0, 0644, FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL, false},
  };
  std::string rapport;
  for (const Cas& c : cas) {
    std::string ecarts;
    const std::string dossier = DossierTemporaire();
    ::chmod(dossier.c_str(), 0777);
    const std::string cible = dossier + "/f.bmp";
    EcrireFichier(cible, ANCIEN);
    if (::chown(cible.c_str(), c.uid, c.gid) != 0 || ::chmod(cible.c_str(), c.mode) != 0) {
      rapport += std::string(c.nom) + " : préparation impossible\n";
      continue;
    }
    if (c.capacite) {
      const uint32_t capacite[5] = {0x02000000, 1u << 13, 0, 0, 0};
      if (::setxattr(cible.c_str(), "security.capability", capacite, sizeof capacite, 0) != 0) {
        std::cout << "[ SKIPPED  ] " << c.nom << " : the file system keeps no capability here\n";
        continue;
      }
    }
    if (c.drapeaux != 0) {
      const int d = ::open(cible.c_str(), O_RDONLY);
      int drapeaux = c.drapeaux;
      const bool fait = ::ioctl(d, FS_IOC_SETFLAGS, &drapeaux) == 0;
      ::close(d);
      if (!fait) {
        std::cout << "[ SKIPPED  ] " << c.nom << " : the file system keeps no such inode flags (chattr)\n";
        continue;
      }
    }
    struct stat avant;
    ::stat(cible.c_str(), &avant);
    std::vector<char> capaciteAvant(64);
    capaciteAvant.resize(std::size_t(std::max<ssize_t>(
        ::getxattr(cible.c_str(), "security.capability", capaciteAvant.data(), capaciteAvant.size()), 0)));
    const auto sauver = [&] {
      try {
        EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size());
        return std::string(c.refus ? " pas refusé;" : "");
      } catch (const EInOutError& erreur) {
        return c.refus && erreur.Cause.find("perdrait") != std::string::npos ? std::string() : " « " + erreur.Cause + " »;";
      }
    };
    ecarts += c.utilisateurOrdinaire ? CommeUtilisateur(PERSONNE, PERSONNE, c.groupes, sauver) : sauver();
    struct stat apres;
    if (::stat(cible.c_str(), &apres) != 0) apres = {};
    if (apres.st_mode != avant.st_mode) ecarts += " mode;";
    if (apres.st_uid != avant.st_uid || apres.st_gid != avant.st_gid) ecarts += " propriétaire;";
    if (LireFichier(cible) != (c.refus ? ANCIEN : NOUVEAU)) ecarts += " contenu;";
    std::vector<char> capaciteApres(64);
    capaciteApres.resize(std::size_t(std::max<ssize_t>(
        ::getxattr(cible.c_str(), "security.capability", capaciteApres.data(), capaciteApres.size()), 0)));
    if (capaciteApres != capaciteAvant) ecarts += " capacité;";
    if (c.drapeaux != 0) {
      const int d = ::open(cible.c_str(), O_RDONLY);
      int drapeaux = 0;
      ::ioctl(d, FS_IOC_GETFLAGS, &drapeaux);
      ::close(d);
      if ((drapeaux & c.drapeaux) != c.drapeaux) ecarts += " drapeaux;";
    }
    if (std::distance(fs::directory_iterator(dossier), {}) != 1) ecarts += " fichier laissé;";
    if (!ecarts.empty()) rapport += std::string(c.nom) + " :" + ecarts + "\n";
  }
  return rapport;
}

TEST(EcritureSurPlace, CeQueLeRenommageNeGardePasChoisitLaReecriture) {
  std::string raison;
  const std::optional<std::string> ecarts = AvecLesDroitsDeRoot(EcartsDeCeQueLeRenommageNeGardePas, raison);
  if (!ecarts) GTEST_SKIP() << raison;
  EXPECT_EQ(*ecarts, "");
}

// Files put in advance under the names a backup could take (the old fixed
// name, of the saver or of another user, a link): never taken for a backup,
// never in the way, never touched.
std::string EcartsDesNomsDeSauvegardePris() {
  std::string rapport;
  const struct {
    const char* nom;
    uid_t proprietaire;
    bool lien;
  } cas[] = {
      {"fichier de l'enregistreur", 0, false},
      {"fichier d'un autre utilisateur", AUTRE_PROPRIETAIRE, false},
      {"lien symbolique", 0, true},
  };
  for (const auto& c : cas) {
    const std::string dossier = DossierTemporaire();
    const std::string cible = dossier + "/f.bmp";
    EcrireFichier(cible, ANCIEN);
    fs::create_hard_link(cible, dossier + "/g.bmp");  // rewritten in place
    struct stat etat;
    ::stat(cible.c_str(), &etat);
    char nom[64];
    std::snprintf(nom, sizeof nom, ".krova-ancien-%llx-%llx", static_cast<unsigned long long>(etat.st_dev),
                  static_cast<unsigned long long>(etat.st_ino));
    const std::string pris = dossier + "/" + nom;
    if (c.lien)
      fs::create_symlink("ailleurs", pris);
    else
      EcrireFichier(pris, {'p', 'i', 'e', 'g', 'e'});
    if (!c.lien && ::chown(pris.c_str(), c.proprietaire, c.proprietaire) != 0) {
      rapport += std::string(c.nom) + " : chown refusé\n";
      continue;
    }
    std::string ecart;
    try {
      EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size());
    } catch (const EInOutError& erreur) {
      ecart += " « " + erreur.Cause + " »;";
    }
    if (LireFichier(cible) != NOUVEAU) ecart += " cible pas réécrite;";
    if (!c.lien && LireFichier(pris) != std::vector<uint8_t>{'p', 'i', 'e', 'g', 'e'}) ecart += " nom pris changé;";
    if (std::distance(fs::directory_iterator(dossier), {}) != 3) ecart += " fichiers laissés;";
    if (!ecart.empty()) rapport += std::string(c.nom) + " :" + ecart + "\n";
  }
  return rapport;
}

TEST(EcritureSurPlace, UnNomDeSauvegardePrisNeGeneRien) {
  std::string raison;
  const std::optional<std::string> ecarts = AvecLesDroitsDeRoot(EcartsDesNomsDeSauvegardePris, raison);
  if (!ecarts) GTEST_SKIP() << raison;
  EXPECT_EQ(*ecarts, "");
}

// A rewrite killed in its middle, by root with a $TMPDIR of its own: every
// later load and save of the torn file refuses it, naming the backup, which
// holds the old content whole; so does another user's, with no $TMPDIR.
std::string EcartsDUnFichierDechire() {
  const std::string racine = DossierTemporaire(), prive = DossierTemporaire();
  ::chmod(racine.c_str(), 0755);
  ::chmod(prive.c_str(), 01777);
  const std::string cible = racine + "/f.bmp";
  EcrireFichier(cible, ANCIEN);
  ::chmod(cible.c_str(), 0666);
  fs::create_hard_link(cible, racine + "/g.bmp");
  {
    const TmpdirDuTest tmp(prive);
    SauvegardeEnPause sauvegarde(cible, "tronquer cible");
    if (!sauvegarde.Arrivee()) return " pas arrivé à la réécriture";
    ::kill(sauvegarde.pid, SIGKILL);
    sauvegarde.Reprendre();
  }
  const std::string marque = Marque(cible);
  if (marque.empty()) return " pas de marque";
  if (LireFichier(marque) != ANCIEN) return " la marque ne nomme pas l'ancien contenu";
  const auto essayer = [&cible, &marque] {
    std::string ecart;
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_STATE_HOME");
    try {
      FichierLecture lecture;
      lecture.Ouvrir(cible);
      ecart += " lu;";
    } catch (const EInOutError& erreur) {
      if (erreur.Cause.find(marque) == std::string::npos) ecart += " « " + erreur.Cause + " »;";
    }
    try {
      EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size());
      ecart += " réécrit;";
    } catch (const EInOutError& erreur) {
      if (erreur.Cause.find(marque) == std::string::npos) ecart += " « " + erreur.Cause + " »;";
    }
    return ecart;
  };
  std::string ecarts = DansUnEnfant(essayer);
  if (const std::string autre = CommeUtilisateur(PERSONNE, PERSONNE, {}, essayer); !autre.empty())
    ecarts += " autre utilisateur :" + autre;
  return ecarts;
}

TEST(EcritureSurPlace, UnFichierDechireEstReconnuParTousLesUtilisateurs) {
  std::string raison;
  const std::optional<std::string> ecarts = AvecLesDroitsDeRoot(EcartsDUnFichierDechire, raison);
  if (!ecarts) GTEST_SKIP() << raison;
  EXPECT_EQ(*ecarts, "");
}

}  // namespace
