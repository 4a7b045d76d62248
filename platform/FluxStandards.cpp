#include "platform/FluxStandards.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void OuvrirFluxStandardsFermes() noexcept {
  for (int descripteur = 0; descripteur <= 2; ++descripteur) {
    if (::fcntl(descripteur, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one: every lower one is open by now.
    // Without /dev/null (a bare chroot) the root folder, opened as a path
    // only, holds the number as well. Should neither open, the descriptor
    // tables are full and the number stays closed.
    const int drapeaux = (descripteur == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY;
    if (::open("/dev/null", drapeaux) < 0) ::open("/", O_PATH | O_DIRECTORY);
  }
}
