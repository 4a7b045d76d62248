// The wait for a lock another process holds (contract in FichiersInternes.h).
// Polled rather than F_OFD_SETLKW: a holder that never lets go (another
// program, a stopped process) must not hang the save or the read.
#include <cerrno>

#include "platform/FichiersInternes.h"

int Verrouiller(SystemeFichiers& systeme, int descripteur, short type) {
  const auto limite = systeme.Maintenant() + ATTENTE_VERROU;
  for (;;) {
    if (systeme.EssayerVerrou(descripteur, type) == 0) return 0;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return -1;
    if (systeme.Maintenant() >= limite) {
      errno = EAGAIN;  // still held by another
      return -1;
    }
    systeme.Patienter(PAUSE_VERROU);
  }
}
