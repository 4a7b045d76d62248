// Standard descriptors closed at start-up: each is held by /dev/null, in the
// direction that makes its use fail as before, so that no file the program
// opens takes its number. Each case closes descriptors in a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/FluxStandards.h"
#include "support/FabriqueBmp.h"

namespace {

bool EstDevNull(int descripteur) {
  struct stat etat, devNull;
  return ::fstat(descripteur, &etat) == 0 && ::stat("/dev/null", &devNull) == 0 && S_ISCHR(etat.st_mode) &&
         etat.st_rdev == devNull.st_rdev;
}

// The file a descriptor is open on, or 0 when it is closed.
ino_t Fichier(int descripteur) {
  struct stat etat;
  return ::fstat(descripteur, &etat) == 0 ? etat.st_ino : 0;
}

// Closes `fermes` in a child, then runs the call there: the status is 0 when
// each closed descriptor is /dev/null in the direction that fails, the open
// ones are as they were, and a file opened afterwards takes a higher number.
int StatutApresFermeture(const std::set<int>& fermes, const std::string& fichier) {
  std::fflush(nullptr);
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    ino_t avant[3];
    for (int d = 0; d < 3; ++d) avant[d] = Fichier(d);
    for (int d : fermes) ::close(d);
    OuvrirFluxStandardsFermes();
    for (int d = 0; d < 3; ++d) {
      if (!fermes.count(d)) {
        if (Fichier(d) != avant[d]) ::_exit(1);
        continue;
      }
      if (!EstDevNull(d)) ::_exit(2);
      char octet = 'x';
      const bool echoue = d == 0 ? ::read(d, &octet, 1) < 0 : ::write(d, &octet, 1) < 0;
      if (!echoue || errno != EBADF) ::_exit(3);
    }
    const int ouvert = ::open(fichier.c_str(), O_RDONLY);
    ::_exit(ouvert > 2 ? 0 : 4);
  }
  int etat = 0;
  if (enfant < 0 || ::waitpid(enfant, &etat, 0) != enfant) return -1;
  return WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
}

}  // namespace

TEST(FluxStandards, ChaqueDescripteurFermeEstTenuParDevNull) {
  const std::string fichier = DossierTemporaire() + "/image.bmp";
  EcrireFichier(fichier, FabriquerBmp(DescriptionBmp{}));
  const std::set<int> cas[] = {{}, {0}, {1}, {2}, {1, 2}, {0, 2}, {0, 1, 2}};
  for (const std::set<int>& fermes : cas) {
    std::string nom;
    for (int d : fermes) nom += std::to_string(d) + " ";
    EXPECT_EQ(StatutApresFermeture(fermes, fichier), 0) << "fermés : " << nom;
  }
}

// KROVA_LOT is the path of the command built with the tests. It runs with
// standard input and output closed and its errors into a pipe too small for
// them, so that it is still running, blocked, when its descriptors are read.
TEST(FluxStandards, KrovaLotTientSesDescripteursFermes) {
  const std::string dossier = DossierTemporaire();
  std::vector<std::string> arguments = {"krova-lot"};
  for (int i = 0; i < 4; ++i) {
    arguments.push_back(dossier + "/image-" + std::to_string(i) + ".bmp");
    EcrireFichier(arguments.back(), FabriquerBmp(Description(9, 7, 24, LignesDImage(9, 7, 24))));
  }
  // Each a line of error, far more than the pipe holds.
  for (int i = 0; i < 200; ++i) {
    arguments.push_back(dossier + "/pas-un-bitmap-" + std::to_string(i) + ".bmp");
    EcrireFichier(arguments.back(), std::vector<uint8_t>(64, 'n'));
  }
  for (const char* suite : {"infos", "negatif", "-d"}) arguments.emplace_back(suite);
  const auto executer = [&](const std::string& sortie, bool fermer) {
    int tube[2];
    if (::pipe(tube) != 0 || ::fcntl(tube[0], F_SETPIPE_SZ, 4096) < 0) return std::string("tube impossible");
    std::vector<std::string> args = arguments;
    args.push_back(sortie);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t enfant = ::fork();
    if (enfant == 0) {
      ::dup2(tube[1], 2);
      ::close(tube[0]);
      ::close(tube[1]);
      if (fermer) {
        ::close(0);
        ::close(1);
      } else {
        ::dup2(::open("/dev/null", O_RDWR), 1);
      }
      ::execv(KROVA_LOT, argv.data());
      ::_exit(127);
    }
    ::close(tube[1]);
    // A first byte of error: the command is past its start-up, and cannot
    // end before the rest is read.
    std::string erreurs(1, '\0');
    const bool lu = ::read(tube[0], erreurs.data(), 1) == 1;
    std::string constat = lu ? "" : "aucune erreur";
    for (int d = 0; fermer && lu && d < 2; ++d) {
      const std::string lien = "/proc/" + std::to_string(enfant) + "/fd/" + std::to_string(d);
      std::error_code code;
      const std::filesystem::path cible = std::filesystem::read_symlink(lien, code);
      if (cible != "/dev/null") constat += "descripteur " + std::to_string(d) + " : « " + cible.string() + " » ";
    }
    char tampon[4096];
    for (ssize_t n; (n = ::read(tube[0], tampon, sizeof tampon)) > 0;) erreurs.append(tampon, size_t(n));
    ::close(tube[0]);
    int etat = 0;
    ::waitpid(enfant, &etat, 0);
    if (erreurs.find("pas-un-bitmap-199.bmp") == std::string::npos)
      constat += "erreurs : " + erreurs.substr(0, 200);
    return constat;
  };
  EXPECT_EQ(executer(dossier + "/fermes", true), "");
  EXPECT_EQ(executer(dossier + "/ouverts", false), "");
  // No text went into a result.
  for (int i = 0; i < 4; ++i) {
    const std::string nom = "/image-" + std::to_string(i) + ".bmp";
    EXPECT_EQ(LireFichier(dossier + "/fermes" + nom), LireFichier(dossier + "/ouverts" + nom)) << nom;
  }
}
