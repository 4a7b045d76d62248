#pragma once
// Bounded waits for the tests that talk to a child through pipes: a child
// that hangs or dies early fails the test instead of blocking it.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

// One byte from `descripteur` within `delai`: the byte, or -1 on timeout,
// end of file or error.
inline int LireOctetAvant(int descripteur, std::chrono::milliseconds delai = std::chrono::seconds(30)) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  for (;;) {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (reste.count() < 0) return -1;
    struct pollfd attente = {descripteur, POLLIN, 0};
    const int pret = ::poll(&attente, 1, int(reste.count()));
    if (pret < 0 && errno == EINTR) continue;
    if (pret <= 0) return -1;
    unsigned char octet;
    const ssize_t n = ::read(descripteur, &octet, 1);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 ? octet : -1;
  }
}

// The wait status of `enfant` once it ends within `delai`; past it, the
// child is killed (SIGKILL) and its status, which then says so, returned.
inline int AttendreEnfant(pid_t enfant, std::chrono::milliseconds delai = std::chrono::seconds(60)) {
  const auto limite = std::chrono::steady_clock::now() + delai;
  int etat = 0;
  for (;;) {
    const pid_t fini = ::waitpid(enfant, &etat, WNOHANG);
    if (fini == enfant || (fini < 0 && errno != EINTR)) return etat;
    if (std::chrono::steady_clock::now() >= limite) {
      ::kill(enfant, SIGKILL);
      while (::waitpid(enfant, &etat, 0) < 0 && errno == EINTR) {
      }
      return etat;
    }
    const struct timespec pause = {0, 2'000'000};
    ::nanosleep(&pause, nullptr);
  }
}
