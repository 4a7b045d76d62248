// The record of named temporaries and the signal handler (contract in
// Gardien.h). The handler touches nothing but atomics, unlinkat, nanosleep
// and the calls that end the process.
#include "platform/Gardien.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr std::size_t LONGUEUR_NOM = 14;  // ".krova-" and 6 letters

}  // namespace

struct Entree {
  std::atomic<int> dossier{-1};
  char nom[LONGUEUR_NOM + 1] = {};
  Entree* suivante = nullptr;  // set before the entry is published, never changed
  Entree* libreSuivante = nullptr;  // in the free entries of the thread that let it go
};

namespace {

std::atomic<Entree*> gEntrees{nullptr};

// The state of the process in one word changed as a whole: rewrites and
// namings under way, the signal held for the rewrites, and the end once
// begun. A signal ends the process once the last rewrite is done; no
// rewrite starts once a signal is held, no naming once the end has begun,
// and the end waits for the namings under way, so that no file is left half
// old, half new and no name is created after the handler has removed the
// recorded ones.
constexpr std::uint64_t UNE_REECRITURE = 1;
constexpr std::uint64_t MASQUE_REECRITURES = (std::uint64_t(1) << 20) - 1;
constexpr std::uint64_t UN_NOMMAGE = std::uint64_t(1) << 20;
constexpr std::uint64_t MASQUE_NOMMAGES = MASQUE_REECRITURES << 20;
constexpr int DECALAGE_SIGNAL = 40;  // the held signal's number, 0 for none
constexpr std::uint64_t MASQUE_SIGNAL = std::uint64_t(0xFF) << DECALAGE_SIGNAL;
constexpr std::uint64_t FIN_ENGAGEE = std::uint64_t(1) << 63;
std::atomic<std::uint64_t> gEtat{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

sigset_t gGardes;  // the signals the handler was given, filled once before any naming

[[noreturn]] void Attendre() {
  for (;;) ::pause();
}

[[noreturn]] void NettoyerPuisTerminer(int signal) {
  while ((gEtat.load() & MASQUE_NOMMAGES) != 0) {
    const struct timespec pause = {0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
  for (Entree* e = gEntrees.load(); e != nullptr; e = e->suivante) {
    const int dossier = e->dossier.load();
    if (dossier >= 0) ::unlinkat(dossier, e->nom, 0);
  }
  // With the default action back, the signal ends the process as it would
  // have; it may be blocked in the thread that ends the last rewrite.
  struct sigaction defaut {};
  defaut.sa_handler = SIG_DFL;
  sigemptyset(&defaut.sa_mask);
  ::sigaction(signal, &defaut, nullptr);
  sigset_t seul;
  sigemptyset(&seul);
  sigaddset(&seul, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &seul, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached
}

void SignalRecu(int signal) {
  // The write past the limit returns EFBIG: the writer rolls back and says so.
  if (signal == SIGXFSZ) return;
  const int erreur = errno;
  std::uint64_t etat = gEtat.load();
  for (;;) {
    if ((etat & FIN_ENGAGEE) != 0) break;  // another thread is ending the process
    const bool attendre = (etat & MASQUE_REECRITURES) != 0;
    if (attendre && signal == SIGPIPE) break;  // the write into the pipe fails with EPIPE
    std::uint64_t nouvel = FIN_ENGAGEE | (etat & MASQUE_NOMMAGES);
    if (attendre) {
      nouvel = etat;
      if ((etat & MASQUE_SIGNAL) == 0) nouvel |= std::uint64_t(signal) << DECALAGE_SIGNAL;
    }
    if (gEtat.compare_exchange_weak(etat, nouvel)) {
      if (attendre) break;
      NettoyerPuisTerminer(signal);
    }
  }
  errno = erreur;
}

// The names' letters come from a generator each thread seeds once from the
// system (a call per name would be one more system call per save); a name
// taken already, by another process that drew the same, is tried again.
thread_local std::uint64_t tGraine = 0;  // 0: not seeded yet

std::uint64_t Hasard() {
  if (tGraine == 0) {
    if (::getrandom(&tGraine, sizeof tGraine, GRND_NONBLOCK) != ssize_t(sizeof tGraine)) {
      struct timespec t;
      ::clock_gettime(CLOCK_MONOTONIC, &t);
      tGraine = std::uint64_t(t.tv_nsec) ^ (std::uint64_t(::getpid()) << 20) ^ std::uint64_t(t.tv_sec);
    }
    tGraine |= 1;
  }
  // splitmix64
  std::uint64_t z = tGraine += 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::string NomAleatoire() {
  static const char LETTRES[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t v = Hasard();
  std::string nom = ".krova-";
  for (int i = 0; i < 6; ++i, v >>= 8) nom += LETTRES[(v & 0xFF) % (sizeof LETTRES - 1)];
  return nom;
}

// The entries this thread let go, taken again first: no thread scans the
// record, whose length is that of the most temporaries alive at once.
thread_local Entree* tLibres = nullptr;

// A free entry of the record, taken, or a new one added to it.
Entree* Prendre() {
  if (Entree* e = tLibres) {
    tLibres = e->libreSuivante;
    return e;
  }
  auto* e = new Entree;
  e->suivante = gEntrees.load();
  while (!gEntrees.compare_exchange_weak(e->suivante, e)) {
  }
  return e;
}

void Rendre(Entree* e) noexcept {
  e->libreSuivante = tLibres;
  tLibres = e;
}

// The time of one naming: the handled signals blocked in this thread and
// the naming counted, so that no handler removes names meanwhile.
class Nommage {
 public:
  Nommage() {
    ::pthread_sigmask(SIG_BLOCK, &gGardes, &FMasque);
    std::uint64_t etat = gEtat.load();
    for (;;) {
      if ((etat & FIN_ENGAGEE) != 0) Attendre();  // the process is ending
      if (gEtat.compare_exchange_weak(etat, etat + UN_NOMMAGE)) return;
    }
  }
  ~Nommage() {
    gEtat.fetch_sub(UN_NOMMAGE);
    ::pthread_sigmask(SIG_SETMASK, &FMasque, nullptr);
  }
  Nommage(const Nommage&) = delete;
  Nommage& operator=(const Nommage&) = delete;

 private:
  sigset_t FMasque;
};

}  // namespace

void InstallerGardien() {
  static std::once_flag fait;
  std::call_once(fait, [] {
    sigemptyset(&gGardes);
    int signaux[] = {SIGHUP, SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,  SIGUSR2,
                     SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
    auto garder = [](int signal) {
      struct sigaction actuelle {};
      if (::sigaction(signal, nullptr, &actuelle) != 0 || actuelle.sa_handler != SIG_DFL) return;
      struct sigaction action {};
      action.sa_handler = SignalRecu;
      sigemptyset(&action.sa_mask);
      // The handler may return (a signal held for a rewrite): calls it
      // interrupts in other threads start again.
      action.sa_flags = SA_NODEFER | SA_RESTART;
      if (::sigaction(signal, &action, nullptr) == 0) sigaddset(&gGardes, signal);
    };
    for (int signal : signaux) garder(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) garder(signal);
  });
}

bool FinEngagee() { return (gEtat.load() & FIN_ENGAGEE) != 0; }

void AttendreLaFin() { Attendre(); }

int NomGarde::Nommer(int dossier, const std::function<int(const char* nom)>& creer) {
  InstallerGardien();
  Oublier();
  const Nommage nommage;
  Entree* entree = Prendre();
  for (int essai = 0; essai < 100; ++essai) {
    const std::string nom = NomAleatoire();
    std::memcpy(entree->nom, nom.c_str(), nom.size() + 1);
    entree->dossier.store(dossier);
    if (creer(entree->nom) == 0) {
      FEntree = entree;
      return 0;
    }
    const int erreur = errno;
    entree->dossier.store(-1);
    if (erreur != EEXIST) {
      Rendre(entree);
      return erreur;
    }
  }
  Rendre(entree);
  return EEXIST;
}

const char* NomGarde::Nom() const { return FEntree != nullptr ? FEntree->nom : ""; }

void NomGarde::Oublier() noexcept {
  if (FEntree == nullptr) return;
  FEntree->dossier.store(-1);
  Rendre(FEntree);
  FEntree = nullptr;
}

ReecritureEnCours::ReecritureEnCours() {
  InstallerGardien();
  std::uint64_t etat = gEtat.load();
  for (;;) {
    // The process is ending, or will once the rewrites under way are done:
    // this one must not begin, nor keep the end waiting.
    if ((etat & (FIN_ENGAGEE | MASQUE_SIGNAL)) != 0) Attendre();
    if (gEtat.compare_exchange_weak(etat, etat + UNE_REECRITURE)) return;
  }
}

ReecritureEnCours::~ReecritureEnCours() {
  std::uint64_t etat = gEtat.load();
  for (;;) {
    const std::uint64_t reste = (etat & MASQUE_REECRITURES) - 1;
    const int signal = int((etat & MASQUE_SIGNAL) >> DECALAGE_SIGNAL);
    const bool finir = reste == 0 && signal != 0;
    const std::uint64_t nouvel =
        finir ? FIN_ENGAGEE | (etat & MASQUE_NOMMAGES) : (etat & ~MASQUE_REECRITURES) | reste;
    if (gEtat.compare_exchange_weak(etat, nouvel)) {
      if (finir) NettoyerPuisTerminer(signal);
      return;
    }
  }
}
