// The guard against signals beside a host program: handlers it installed
// itself are left alone, and a signal held for several rewrites at once
// waits for the last of them, whichever thread runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/Attente.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::vector<uint8_t> ANCIEN(3000, 'a');
const std::vector<uint8_t> NOUVEAU(5000, 'n');

// A file with two names, which only an in-place rewrite keeps whole.
std::string DeuxNoms(const std::string& dossier, const std::string& nom) {
  EcrireFichier(dossier + "/" + nom, ANCIEN);
  fs::create_hard_link(dossier + "/" + nom, dossier + "/lien-" + nom);
  return dossier + "/" + nom;
}

// The signal's bit in the process's pending set, as /proc shows it.
bool EnAttente(pid_t processus, int signal) {
  std::ifstream etat("/proc/" + std::to_string(processus) + "/status");
  for (std::string ligne; std::getline(etat, ligne);)
    if (ligne.rfind("ShdPnd:", 0) == 0) return (std::stoull(ligne.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
  return false;
}

std::atomic<int> gRecus{0};
void GestionnaireDuProgramme(int) { ++gRecus; }

// A program that handles SIGTERM and SIGUSR1 itself keeps its handlers
// through saves of every kind, and they still run.
TEST(Gardien, LesGestionnairesDuProgrammeSontGardes) {
  const std::string dossier = DossierTemporaire();
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    struct sigaction action {};
    action.sa_handler = GestionnaireDuProgramme;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGUSR1}) {
      struct sigaction avant {};
      ::sigaction(signal, nullptr, &avant);
      if (avant.sa_handler != SIG_DFL) ::_exit(77);  // the guard is in place already
      ::sigaction(signal, &action, nullptr);
    }
    try {
      EcrireFichierEntier(dossier + "/nouveau.bmp", NOUVEAU.data(), NOUVEAU.size());  // created
      EcrireFichierEntier(dossier + "/nouveau.bmp", ANCIEN.data(), ANCIEN.size());    // replaced
      const std::string deux = DeuxNoms(dossier, "f.bmp");
      EcrireFichierEntier(deux, NOUVEAU.data(), NOUVEAU.size());  // rewritten in place
    } catch (const EInOutError&) {
      ::_exit(2);
    }
    for (const int signal : {SIGTERM, SIGUSR1}) {
      struct sigaction apres {};
      ::sigaction(signal, nullptr, &apres);
      if (apres.sa_handler != GestionnaireDuProgramme) ::_exit(3);
      ::raise(signal);
    }
    ::_exit(gRecus == 2 ? 0 : 4);
  }
  const int etat = AttendreEnfant(enfant);
  if (WIFEXITED(etat) && WEXITSTATUS(etat) == 77) GTEST_SKIP() << "the guard was installed before the test";
  EXPECT_TRUE(WIFEXITED(etat) && WEXITSTATUS(etat) == 0) << etat;
  EXPECT_EQ(LireFichier(dossier + "/lien-f.bmp"), NOUVEAU);
}

// Two threads rewrite two files in place; SIGTERM comes while both are at
// it. The first to finish does not end the process: the second rewrite
// ends whole, then the signal ends the process, leaving no backup.
TEST(Gardien, UnSignalAttendLaDerniereDePlusieursReecritures) {
  const std::string dossier = DossierTemporaire();
  const std::string premier = DeuxNoms(dossier, "a.bmp"), second = DeuxNoms(dossier, "b.bmp");
  int versTest[2], versPremier[2], versSecond[2];
  ASSERT_EQ(::pipe(versTest), 0);
  ASSERT_EQ(::pipe(versPremier), 0);
  ASSERT_EQ(::pipe(versSecond), 0);
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    // Each thread stops before its first write over its target, says so
    // with its letter, and goes on once told; the first says when it is done.
    const auto sauver = [&](const std::string& cible, char lettre, int reprise) {
      SystemeEnregistre systeme;
      bool arrete = false;
      systeme.avant = [&](const std::string& appel) {
        if (arrete || appel != "ecrire cible") return true;
        arrete = true;
        if (::write(versTest[1], &lettre, 1) != 1) ::_exit(3);
        if (LireOctetAvant(reprise, 60s) < 0) ::_exit(3);
        return true;
      };
      try {
        EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
      } catch (const EInOutError&) {
        ::_exit(5);
      }
    };
    std::thread a([&] {
      sauver(premier, 'a', versPremier[0]);
      if (::write(versTest[1], "A", 1) != 1) ::_exit(3);
    });
    std::thread b([&] { sauver(second, 'b', versSecond[0]); });
    a.join();
    b.join();
    ::_exit(4);  // the held signal should have ended the process
  }
  for (int d : {versTest[1], versPremier[0], versSecond[0]}) ::close(d);
  // A child already gone must not end the test with SIGPIPE.
  struct sigaction ignorer {}, avant {};
  ignorer.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignorer, &avant);
  std::string arrives;
  for (int i = 0; i < 2; ++i) arrives += char(LireOctetAvant(versTest[0]));
  std::sort(arrives.begin(), arrives.end());
  EXPECT_EQ(arrives, "ab");
  ::kill(enfant, SIGTERM);
  for (int i = 0; i < 5000 && EnAttente(enfant, SIGTERM); ++i) ::usleep(1000);
  // The first rewrite goes on to its end; the process must outlive it.
  EXPECT_EQ(::write(versPremier[1], "x", 1), 1);
  EXPECT_EQ(LireOctetAvant(versTest[0]), 'A') << "le processus a fini avec la première réécriture";
  EXPECT_EQ(::write(versSecond[1], "x", 1), 1);
  const int etat = AttendreEnfant(enfant);
  ::sigaction(SIGPIPE, &avant, nullptr);
  for (int d : {versTest[0], versPremier[1], versSecond[1]}) ::close(d);
  EXPECT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == SIGTERM) << etat;
  for (const std::string nom : {"a.bmp", "lien-a.bmp", "b.bmp", "lien-b.bmp"})
    EXPECT_EQ(LireFichier(dossier + "/" + nom), NOUVEAU) << nom;
  std::vector<std::string> noms;
  for (const fs::directory_entry& e : fs::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
  std::sort(noms.begin(), noms.end());
  EXPECT_EQ(noms, (std::vector<std::string>{"a.bmp", "b.bmp", "lien-a.bmp", "lien-b.bmp"}));
}

}  // namespace
