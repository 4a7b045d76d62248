#include "support/Privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/FabriqueBmp.h"
#include "support/Temporaires.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned long IDS_MAPPES = 65536;  // 0 to 65535 inside, nobody (65534) included

// Exit statuses of the child besides its report.
constexpr int ENFANT_SANS_ESPACE = 3;

void Ecrire(int descripteur, const std::string& texte) {
  for (std::size_t fait = 0; fait < texte.size();) {
    const ssize_t n = ::write(descripteur, texte.data() + fait, texte.size() - fait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(2);
    fait += std::size_t(n);
  }
}

std::string LireTout(int descripteur) {
  std::string texte;
  char morceau[512];
  for (ssize_t n; (n = ::read(descripteur, morceau, sizeof morceau)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    texte.append(morceau, std::size_t(n));
  }
  return texte;
}

// The body of a child: its report, or what it threw; the folders it made
// go with it, since it ends without the exit handlers.
[[noreturn]] void FinirEnfant(int rapport, const std::function<std::string()>& corps) {
  const std::size_t marque = MarqueDossiersTemporaires();
  std::string texte;
  try {
    texte = corps();
  } catch (const std::exception& e) {
    texte = std::string(" exception : ") + e.what();
  }
  RetirerDossiersTemporaires(marque);
  Ecrire(rapport, texte);
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(0);
}

// Forks; the child runs `entrer` then `corps`, while this process runs
// `pendant`. The child's report, with how it ended when not by itself;
// `statut` gets its exit status.
std::string DansUnEnfant(const std::function<void(int rapport)>& entrer, const std::function<std::string()>& corps,
                         int* statut = nullptr, const std::function<void(pid_t)>& pendant = {}) {
  int tube[2];
  if (::pipe(tube) != 0) return " tube";
  std::cout.flush();
  std::fflush(nullptr);
  const pid_t enfant = ::fork();
  if (enfant < 0) return " fork";
  if (enfant == 0) {
    ::close(tube[0]);
    entrer(tube[1]);
    FinirEnfant(tube[1], corps);
  }
  ::close(tube[1]);
  if (pendant) pendant(enfant);
  std::string rapport = LireTout(tube[0]);
  ::close(tube[0]);
  int etat = 0;
  while (::waitpid(enfant, &etat, 0) < 0 && errno == EINTR) {
  }
  if (statut) *statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : -1;
  if (!WIFEXITED(etat) || (WEXITSTATUS(etat) != 0 && WEXITSTATUS(etat) != ENFANT_SANS_ESPACE))
    rapport += " enfant terminé anormalement (" + std::to_string(etat) + ")";
  return rapport;
}

// The start of the first range of the user's subordinate ids in /etc/subuid
// or /etc/subgid that holds ids 1 to 65535; empty when there is none.
std::string Subordonnes(const char* fichier, unsigned long id) {
  const passwd* compte = ::getpwuid(::getuid());
  std::ifstream liste(fichier);
  for (std::string ligne; std::getline(liste, ligne);) {
    std::istringstream champs(ligne);
    std::string nom, debut, nombre;
    if (!std::getline(champs, nom, ':') || !std::getline(champs, debut, ':') || !std::getline(champs, nombre)) continue;
    if (nom != std::to_string(id) && !(compte && nom == compte->pw_name)) continue;
    try {
      if (std::stoul(nombre) >= IDS_MAPPES - 1) return debut;
    } catch (const std::exception&) {
    }
  }
  return {};
}

// Runs newuidmap or newgidmap for the child: 0 is the user, 1 and up its
// subordinate ids. Empty, or why it failed.
std::string Mapper(const char* outil, pid_t enfant, unsigned long id, const std::string& debut) {
  const std::string pid = std::to_string(enfant), propre = std::to_string(id),
                    nombre = std::to_string(IDS_MAPPES - 1);
  const pid_t p = ::fork();
  if (p == 0) {
    ::execlp(outil, outil, pid.c_str(), "0", propre.c_str(), "1", "1", debut.c_str(), nombre.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int etat = 0;
  if (p < 0 || ::waitpid(p, &etat, 0) < 0) return std::string(outil) + " could not be started";
  if (WIFEXITED(etat) && WEXITSTATUS(etat) == 127) return std::string(outil) + " is missing (package uidmap)";
  if (!WIFEXITED(etat) || WEXITSTATUS(etat) != 0) return std::string(outil) + " failed";
  return {};
}

// Whether every user can write in `dossier`, as in /tmp (a rewrite stages
// its files in $TMPDIR where the target's folder does not allow it), and
// cross every folder from the root down to it.
bool OuvertATous(const fs::path& dossier) {
  struct stat etat;
  if (::stat(dossier.c_str(), &etat) != 0 || (etat.st_mode & S_IWOTH) == 0) return false;
  for (fs::path p = fs::absolute(dossier);; p = p.parent_path()) {
    if (::stat(p.c_str(), &etat) != 0 || (etat.st_mode & S_IXOTH) == 0) return false;
    if (p == p.parent_path()) return true;
  }
}

}  // namespace

std::optional<std::string> AvecLesDroitsDeRoot(const std::function<std::string()>& corps, std::string& raison) {
  const bool root = ::geteuid() == 0;
  std::string uids, gids;
  if (!root) {
    uids = Subordonnes("/etc/subuid", ::getuid());
    gids = Subordonnes("/etc/subgid", ::getgid());
    if (uids.empty() || gids.empty()) {
      raison = "other owners need root, or subordinate ids for this user in /etc/subuid and /etc/subgid "
               "(65535 of each) for a user namespace";
      return std::nullopt;
    }
  }
  // Seen as /tmp by the child, so that other users reach it and write in it,
  // whatever the rights on the folders above $TMPDIR.
  const std::string dossier = DossierTemporaire();
  if (::chmod(dossier.c_str(), 01777) != 0) return " chmod " + dossier;
  // The child makes its namespaces, waits for its maps and takes root in them.
  int versParent[2], versEnfant[2];
  if (::pipe(versParent) != 0 || ::pipe(versEnfant) != 0) return " tube";
  const auto refuser = [](int rapport, const std::string& quoi) {
    Ecrire(rapport, quoi + " : " + std::strerror(errno));
    ::_exit(ENFANT_SANS_ESPACE);
  };
  const auto entrer = [&](int rapport) {
    ::close(versParent[0]);
    ::close(versEnfant[1]);
    if (::unshare(root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) refuser(rapport, "unshare");
    if (!root) {
      char feu = 0;
      if (::write(versParent[1], "u", 1) != 1 || ::read(versEnfant[0], &feu, 1) != 1 || feu != 'g')
        refuser(rapport, "no id maps");
      if (::setgroups(0, nullptr) != 0 || ::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0)
        refuser(rapport, "root in the namespace");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(dossier.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0)
      refuser(rapport, "mount");
    ::setenv("TMPDIR", "/tmp", 1);
  };
  std::string echecMappage;
  const auto mapper = [&](pid_t enfant) {
    ::close(versParent[1]);
    ::close(versEnfant[0]);
    char pret = 0;
    if (!root && ::read(versParent[0], &pret, 1) == 1) {
      echecMappage = Mapper("newuidmap", enfant, ::getuid(), uids);
      if (echecMappage.empty()) echecMappage = Mapper("newgidmap", enfant, ::getgid(), gids);
      if (::write(versEnfant[1], echecMappage.empty() ? "g" : "x", 1) != 1) echecMappage = "tube";
    }
    ::close(versParent[0]);
    ::close(versEnfant[1]);
  };
  int statut = 0;
  std::string rapport = DansUnEnfant(entrer, corps, &statut, mapper);
  if (statut != ENFANT_SANS_ESPACE) return rapport;
  // Root without namespaces (a container's) still runs it where $TMPDIR is
  // open to everyone, as /tmp is.
  if (root && OuvertATous(fs::temp_directory_path())) return corps();
  raison = std::string(root ? "no mount namespace here, and $TMPDIR is not open to other users: "
                            : "no user namespace here: ") +
           (echecMappage.empty() ? rapport : echecMappage);
  return std::nullopt;
}

std::string DansUnEnfant(const std::function<std::string()>& corps) {
  return DansUnEnfant([](int) {}, corps);
}

std::string CommeUtilisateur(uid_t uid, gid_t gid, const std::vector<gid_t>& groupes,
                             const std::function<std::string()>& corps) {
  const auto entrer = [&](int rapport) {
    if (::setgroups(groupes.size(), groupes.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
      Ecrire(rapport, " changement d'utilisateur impossible");
      ::_exit(0);
    }
  };
  return DansUnEnfant(entrer, corps);
}
