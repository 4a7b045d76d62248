// The sliced reader: exact reads of a regular file under a shared lock,
// every failure an EInOutError naming the file.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/FichiersInternes.h"

FichierLecture::FichierLecture(SystemeFichiers& systeme) : FSysteme(systeme) {}

FichierLecture::~FichierLecture() { Fermer(); }

bool FichierLecture::Ouvrir(const std::string& nom) {
  Fermer();
  FNom = nom;
  FPosition = 0;
  FTaille = 0;
  // O_NONBLOCK: a FIFO or device put in place of the file must not hang the
  // open; what was opened is judged on the descriptor, not on the name.
  FDescripteur = nom.empty() ? -1 : FSysteme.Ouvrir(AT_FDCWD, nom.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (FDescripteur < 0) {
    const int erreur = nom.empty() ? ENOENT : errno;
    if (erreur == ENOENT || erreur == ENOTDIR || erreur == ENAMETOOLONG || erreur == ELOOP) return false;
    throw EInOutError::DepuisErrno(erreur, nom, EtapeES::Ouverture);
  }
  // Shared: readers do not wait for each other, only for an in-place
  // rewrite; the kind and the size are taken once the lock is held, in one
  // call. A file system without locks is read as it is; what is not a
  // regular file is refused as such whatever the lock gave.
  const bool verrouille = Verrouiller(FSysteme, FDescripteur, F_RDLCK) == 0 || errno != EAGAIN;
  struct stat etat;
  if (FSysteme.Etat(FDescripteur, etat) != 0) {
    const int erreur = errno;
    Fermer();
    throw EInOutError::DepuisErrno(erreur, nom, EtapeES::Proprietes);
  }
  if (!S_ISREG(etat.st_mode)) {
    Fermer();
    return false;
  }
  if (!verrouille) {
    Fermer();
    throw ErreurFichier(EAGAIN, nom, EtapeES::Verrouillage, CAUSE_VERROU);
  }
  // A file an in-place rewrite left torn is not read as if it were whole.
  try {
    RefuserSiMarque(FSysteme, FDescripteur, nom);
  } catch (...) {
    Fermer();
    throw;
  }
  FTaille = static_cast<std::uint64_t>(etat.st_size);
  return true;
}

std::size_t FichierLecture::LireAuPlus(void* destination, std::size_t taille) {
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(EBADF, FNom, EtapeES::Lecture);
  for (;;) {
    // At the position kept here: a seek is never a call of its own.
    const ssize_t n = FSysteme.LireA(FDescripteur, destination, taille, off_t(FPosition));
    if (n >= 0) {
      FPosition += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) throw EInOutError::DepuisErrno(errno, FNom, EtapeES::Lecture);
  }
}

namespace {

// Reads this large are shared out in slices of at least TRANCHE_MIN bytes,
// between at most NB_TRANCHES_MAX threads: the 144 MB of an 8000 x 6000 24-bit
// file take 24 ms from one thread and 15 ms from four; more gain nothing.
constexpr std::size_t LECTURE_EN_TRANCHES_MIN = std::size_t(32) << 20;
constexpr std::size_t TRANCHE_MIN = std::size_t(16) << 20;
constexpr std::size_t NB_TRANCHES_MAX = 4;

// How the read of one slice ended: whole, on an error, or at the end of the file.
struct IssueTranche {
  int erreur = 0;
  bool finFichier = false;
};

void LireTranche(SystemeFichiers& systeme, int descripteur, unsigned char* destination, std::size_t taille,
                 std::uint64_t position, IssueTranche& issue) noexcept {
  std::size_t lus = 0;
  while (lus < taille) {
    const ssize_t n = systeme.LireA(descripteur, destination + lus, taille - lus, off_t(position + lus));
    if (n > 0) {
      lus += std::size_t(n);
    } else if (n == 0) {
      issue.finFichier = true;
      return;
    } else if (errno != EINTR) {
      issue.erreur = errno;
      return;
    }
  }
}

}  // namespace

void FichierLecture::LireEnTranches(unsigned char* destination, std::size_t taille) {
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(EBADF, FNom, EtapeES::Lecture);
  const std::size_t nbTranches =
      std::min({NB_TRANCHES_MAX, std::size_t(std::thread::hardware_concurrency()), taille / TRANCHE_MIN});
  const std::size_t tranche = (taille + nbTranches - 1) / nbTranches;
  std::vector<IssueTranche> issues(nbTranches);
  const auto lire = [&](std::size_t i) {
    const std::size_t debut = i * tranche;
    LireTranche(FSysteme, FDescripteur, destination + debut, std::min(tranche, taille - debut), FPosition + debut,
                issues[i]);
  };
  {
    std::vector<std::jthread> lecteurs;
    lecteurs.reserve(nbTranches - 1);
    std::size_t suivante = 1;
    try {
      for (; suivante < nbTranches; ++suivante) lecteurs.emplace_back(lire, suivante);
    } catch (const std::system_error&) {
      // No more threads to be had: this one reads the slices left.
    }
    lire(0);
    for (; suivante < nbTranches; ++suivante) lire(suivante);
  }
  // The first slice that failed holds the failure a read from the start would have met.
  for (const IssueTranche& issue : issues) {
    if (issue.erreur != 0) throw EInOutError::DepuisErrno(issue.erreur, FNom, EtapeES::Lecture);
    if (issue.finFichier) throw EInOutError::DansFichier(IO_LECTURE_FIN_FICHIER, FNom);
  }
  Positionner(FPosition + taille);
}

void FichierLecture::Lire(void* destination, std::size_t taille) {
  auto* octets = static_cast<unsigned char*>(destination);
  if (taille >= LECTURE_EN_TRANCHES_MIN && std::thread::hardware_concurrency() > 1) {
    LireEnTranches(octets, taille);
    return;
  }
  std::size_t lus = 0;
  while (lus < taille) {
    const std::size_t n = LireAuPlus(octets + lus, taille - lus);
    if (n == 0) throw EInOutError::DansFichier(IO_LECTURE_FIN_FICHIER, FNom);
    lus += n;
  }
}

void FichierLecture::Positionner(std::uint64_t position) {
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(EBADF, FNom, EtapeES::Positionnement);
  if (position > static_cast<std::uint64_t>(LLONG_MAX))
    throw EInOutError::DepuisErrno(EINVAL, FNom, EtapeES::Positionnement);
  FPosition = position;
}

void FichierLecture::Fermer() {
  if (FDescripteur >= 0) FSysteme.Fermer(FDescripteur);
  FDescripteur = -1;
}
