#include "platform/Fichiers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/EInOutError.h"

PannesFichiers& Pannes() {
  static PannesFichiers pannes;
  return pannes;
}

bool FichierExiste(const std::string& nom) {
  struct stat etat;
  return !nom.empty() && ::stat(nom.c_str(), &etat) == 0 && S_ISREG(etat.st_mode);
}

FichierLecture::FichierLecture(const std::string& nom) : FNom(nom) {
  FDescripteur = ::open(nom.c_str(), O_RDONLY | O_CLOEXEC);
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(errno, nom);
  struct stat etat;
  if (::fstat(FDescripteur, &etat) != 0) {
    int erreur = errno;
    Fermer();
    throw EInOutError::DepuisErrno(erreur, nom);
  }
  FTaille = static_cast<std::uint64_t>(etat.st_size);
}

FichierLecture::~FichierLecture() { Fermer(); }

void FichierLecture::Lire(void* destination, std::size_t taille) {
  const std::int64_t limite = Pannes().lectureApresOctets;
  if (limite >= 0 && FPosition + taille > static_cast<std::uint64_t>(limite))
    throw EInOutError::DepuisErrno(EIO, FNom);
  auto* octets = static_cast<unsigned char*>(destination);
  std::size_t lus = 0;
  while (lus < taille) {
    ssize_t n = ::read(FDescripteur, octets + lus, taille - lus);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::DepuisErrno(errno, FNom);
    }
    if (n == 0) {
      FPosition += lus;
      throw EInOutError(IO_LECTURE_FIN_FICHIER, TexteErreurES(IO_LECTURE_FIN_FICHIER));
    }
    lus += static_cast<std::size_t>(n);
  }
  FPosition += lus;
}

void FichierLecture::Positionner(std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(LLONG_MAX) ||
      ::lseek(FDescripteur, static_cast<off_t>(position), SEEK_SET) < 0)
    throw EInOutError::DepuisErrno(errno ? errno : EINVAL, FNom);
  FPosition = position;
}

void FichierLecture::Fermer() {
  if (FDescripteur >= 0) ::close(FDescripteur);
  FDescripteur = -1;
}

namespace {
std::string DossierDe(const std::string& chemin) {
  std::size_t barre = chemin.find_last_of('/');
  if (barre == std::string::npos) return ".";
  if (barre == 0) return "/";
  return chemin.substr(0, barre);
}

std::string NomDe(const std::string& chemin) {
  std::size_t barre = chemin.find_last_of('/');
  return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

// The process's file-creation mask, read once before main: reading it means
// setting it for a moment, which must not happen while other threads create
// files (krova-lot saves from several threads).
const mode_t MASQUE_CREATION = [] {
  const mode_t masque = ::umask(0);
  ::umask(masque);
  return masque;
}();

mode_t ModeParDefaut() { return 0666 & ~MASQUE_CREATION; }
}  // namespace

FichierEcriture::FichierEcriture(const std::string& cible) : FCible(cible) {
  // A symbolic link is followed, so the file it names is the one replaced.
  if (char* resolu = ::realpath(cible.c_str(), nullptr)) {
    FCible = resolu;
    std::free(resolu);
  }
  std::string modele = DossierDe(FCible) + "/." + NomDe(FCible) + ".XXXXXX";
  std::vector<char> nom(modele.begin(), modele.end());
  nom.push_back('\0');
  FDescripteur = ::mkostemp(nom.data(), O_CLOEXEC);
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(errno, cible);
  FTemporaire = nom.data();

  struct stat etat;
  if (::stat(FCible.c_str(), &etat) == 0) {
    if (::fchown(FDescripteur, etat.st_uid, etat.st_gid) != 0) {
      // Not the owner: the replacement belongs to us, with the same mode.
    }
    ::fchmod(FDescripteur, etat.st_mode & 07777);
  } else {
    ::fchmod(FDescripteur, ModeParDefaut());
  }
}

FichierEcriture::~FichierEcriture() { Abandonner(); }

void FichierEcriture::Abandonner() noexcept {
  if (FDescripteur >= 0) ::close(FDescripteur);
  FDescripteur = -1;
  if (!FTemporaire.empty()) ::unlink(FTemporaire.c_str());
  FTemporaire.clear();
}

void FichierEcriture::Ecrire(const void* source, std::size_t taille) {
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(EBADF, FCible);
  const auto* octets = static_cast<const unsigned char*>(source);
  std::size_t aEcrire = taille;
  const std::int64_t limite = Pannes().ecritureApresOctets;
  off_t position = ::lseek(FDescripteur, 0, SEEK_CUR);
  bool panne = limite >= 0 && position + static_cast<std::int64_t>(taille) > limite;
  if (panne) aEcrire = static_cast<std::size_t>(limite > position ? limite - position : 0);
  std::size_t ecrits = 0;
  while (ecrits < aEcrire) {
    ssize_t n = ::write(FDescripteur, octets + ecrits, aEcrire - ecrits);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::DepuisErrno(errno, FCible);
    }
    ecrits += static_cast<std::size_t>(n);
  }
  if (panne) throw EInOutError::DepuisErrno(ENOSPC, FCible);
}

void FichierEcriture::Valider() {
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(EBADF, FCible);
  // Only a replaced file waits for its new content to reach the disk before
  // the rename, so that a crash leaves the old file or the new one; a new
  // file can only lose itself, as with cp.
  struct stat etat;
  const bool remplace = ::stat(FCible.c_str(), &etat) == 0;
  if (remplace && ::fsync(FDescripteur) != 0 && errno != EINVAL) throw EInOutError::DepuisErrno(errno, FCible);
  int resultat = ::close(FDescripteur);
  FDescripteur = -1;
  if (resultat != 0 || Pannes().fermeture) throw EInOutError::DepuisErrno(resultat != 0 ? errno : EIO, FCible);
  if (Pannes().renommage || ::rename(FTemporaire.c_str(), FCible.c_str()) != 0)
    throw EInOutError::DepuisErrno(Pannes().renommage ? EACCES : errno, FCible);
  FTemporaire.clear();
}
