#include "platform/Fichiers.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/EInOutError.h"

// ---------------------------------------------------------------- system calls

int SystemeFichiers::Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) {
  return ::openat(dossier, nom, drapeaux, mode);
}
ssize_t SystemeFichiers::Lire(int descripteur, void* destination, std::size_t taille) {
  return ::read(descripteur, destination, taille);
}
ssize_t SystemeFichiers::LireA(int descripteur, void* destination, std::size_t taille, off_t position) {
  return ::pread(descripteur, destination, taille, position);
}
ssize_t SystemeFichiers::Ecrire(int descripteur, const void* source, std::size_t taille) {
  return ::write(descripteur, source, taille);
}
ssize_t SystemeFichiers::EcrireA(int descripteur, const void* source, std::size_t taille, off_t position) {
  return ::pwrite(descripteur, source, taille, position);
}
int SystemeFichiers::Tronquer(int descripteur, off_t taille) { return ::ftruncate(descripteur, taille); }
int SystemeFichiers::Synchroniser(int descripteur) { return ::fsync(descripteur); }
int SystemeFichiers::Envoyer(int descripteur, off_t debut, off_t longueur) {
  return ::sync_file_range(descripteur, debut, longueur, SYNC_FILE_RANGE_WRITE);
}
int SystemeFichiers::Fermer(int descripteur) { return ::close(descripteur); }
int SystemeFichiers::Lier(int descripteur, int dossier, const char* nom) {
  // Through /proc, which unprivileged processes may use; AT_EMPTY_PATH needs a capability.
  const std::string lien = "/proc/self/fd/" + std::to_string(descripteur);
  if (::linkat(AT_FDCWD, lien.c_str(), dossier, nom, AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(descripteur, "", dossier, nom, AT_EMPTY_PATH);
}
int SystemeFichiers::Renommer(int dossier, const char* ancien, const char* nouveau) {
  return ::renameat(dossier, ancien, dossier, nouveau);
}

SystemeFichiers& SystemeReel() {
  static SystemeFichiers systeme;
  return systeme;
}

// ---------------------------------------------------------------- reading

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
    throw EInOutError::DepuisErrno(erreur, nom);
  }
  struct stat etat;
  if (::fstat(FDescripteur, &etat) != 0) {
    const int erreur = errno;
    Fermer();
    throw EInOutError::DepuisErrno(erreur, nom);
  }
  if (!S_ISREG(etat.st_mode)) {
    Fermer();
    return false;
  }
  FTaille = static_cast<std::uint64_t>(etat.st_size);
  return true;
}

std::size_t FichierLecture::LireAuPlus(void* destination, std::size_t taille) {
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(EBADF, FNom);
  for (;;) {
    const ssize_t n = FSysteme.Lire(FDescripteur, destination, taille);
    if (n >= 0) {
      FPosition += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) throw EInOutError::DepuisErrno(errno, FNom);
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
  if (FDescripteur < 0) throw EInOutError::DepuisErrno(EBADF, FNom);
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
    if (issue.erreur != 0) throw EInOutError::DepuisErrno(issue.erreur, FNom);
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
  if (position > static_cast<std::uint64_t>(LLONG_MAX) ||
      ::lseek(FDescripteur, static_cast<off_t>(position), SEEK_SET) < 0)
    throw EInOutError::DepuisErrno(errno ? errno : EINVAL, FNom);
  FPosition = position;
}

void FichierLecture::Fermer() {
  if (FDescripteur >= 0) FSysteme.Fermer(FDescripteur);
  FDescripteur = -1;
}

// ---------------------------------------------------------------- named temporaries and signals

namespace {

// Named temporaries alive in the process, removed by the signal handler.
// Fixed slots, so the handler touches nothing but atomics and unlinkat.
constexpr int NB_EMPLACEMENTS = 64;
constexpr std::size_t LONGUEUR_NOM_TEMPORAIRE = 14;  // ".krova-" and 6 letters
struct Emplacement {
  std::atomic<bool> pris{false};
  std::atomic<int> dossier{-1};
  char nom[LONGUEUR_NOM_TEMPORAIRE + 1] = {};
};
Emplacement gEmplacements[NB_EMPLACEMENTS];

// In-place rewrites under way, a signal that came meanwhile and the end of
// the process once begun, in one word changed as a whole: a signal ends the
// process once the last rewrite is done, and no rewrite starts once the end
// has begun, so that no file is left half old, half new.
constexpr std::uint32_t MASQUE_REECRITURES = 0xFFFF;
constexpr int DECALAGE_SIGNAL = 16;  // the held signal's number, 0 for none
constexpr std::uint32_t FIN_ENGAGEE = std::uint32_t(1) << 31;
std::atomic<std::uint32_t> gReecritures{0};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

[[noreturn]] void NettoyerPuisTerminer(int signal) {
  for (Emplacement& e : gEmplacements) {
    const int dossier = e.dossier.load();
    if (dossier >= 0) ::unlinkat(dossier, e.nom, 0);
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
  std::uint32_t etat = gReecritures.load();
  for (;;) {
    if ((etat & FIN_ENGAGEE) != 0) return;  // another thread is ending the process
    const bool attendre = (etat & MASQUE_REECRITURES) != 0;
    const std::uint32_t nouvel = attendre ? (etat & MASQUE_REECRITURES) | (std::uint32_t(signal) << DECALAGE_SIGNAL)
                                          : FIN_ENGAGEE;
    if (gReecritures.compare_exchange_weak(etat, nouvel)) {
      if (attendre) return;
      NettoyerPuisTerminer(signal);
    }
  }
}

// Holds back the signals for the time of an in-place rewrite.
class ReecritureEnCours {
 public:
  ReecritureEnCours() {
    std::uint32_t etat = gReecritures.load();
    for (;;) {
      // The process is ending: this rewrite must not begin.
      if ((etat & FIN_ENGAGEE) != 0) {
        for (;;) ::pause();
      }
      if (gReecritures.compare_exchange_weak(etat, etat + 1)) return;
    }
  }
  ~ReecritureEnCours() {
    std::uint32_t etat = gReecritures.load();
    for (;;) {
      const std::uint32_t reste = (etat & MASQUE_REECRITURES) - 1;
      const int signal = int(etat >> DECALAGE_SIGNAL) & 0xFF;
      const bool finir = reste == 0 && signal != 0;
      const std::uint32_t nouvel = finir ? FIN_ENGAGEE : (etat & ~MASQUE_REECRITURES) | reste;
      if (gReecritures.compare_exchange_weak(etat, nouvel)) {
        if (finir) NettoyerPuisTerminer(signal);
        return;
      }
    }
  }
  ReecritureEnCours(const ReecritureEnCours&) = delete;
  ReecritureEnCours& operator=(const ReecritureEnCours&) = delete;
};

void InstallerNettoyage() {
  static std::once_flag fait;
  std::call_once(fait, [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction actuelle {};
      if (::sigaction(signal, nullptr, &actuelle) != 0 || actuelle.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = SignalRecu;
      sigemptyset(&action.sa_mask);
      // The handler may return (a signal held for a rewrite): calls it
      // interrupts in other threads start again.
      action.sa_flags = SA_NODEFER | SA_RESTART;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

// Records a named temporary for the handler; -1 when every slot is taken.
int Reserver(int dossier, const std::string& nom) {
  InstallerNettoyage();
  for (int i = 0; i < NB_EMPLACEMENTS; ++i) {
    bool libre = false;
    if (!gEmplacements[i].pris.compare_exchange_strong(libre, true)) continue;
    std::memcpy(gEmplacements[i].nom, nom.c_str(), nom.size() + 1);
    gEmplacements[i].dossier.store(dossier);
    return i;
  }
  return -1;
}

void Liberer(int emplacement) {
  if (emplacement < 0) return;
  gEmplacements[emplacement].dossier.store(-1);
  gEmplacements[emplacement].pris.store(false);
}

std::string NomTemporaire() {
  static const char LETTRES[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char hasard[6];
  if (::getrandom(hasard, sizeof hasard, GRND_NONBLOCK) != ssize_t(sizeof hasard)) {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    std::uint64_t v = std::uint64_t(t.tv_nsec) ^ (std::uint64_t(::getpid()) << 20) ^ std::uint64_t(t.tv_sec);
    for (unsigned char& h : hasard) h = static_cast<unsigned char>(v), v >>= 8;
  }
  std::string nom = ".krova-";
  for (unsigned char h : hasard) nom += LETTRES[h % (sizeof LETTRES - 1)];
  return nom;
}

std::string DossierDe(const std::string& chemin) {
  const std::size_t barre = chemin.find_last_of('/');
  if (barre == std::string::npos) return ".";
  if (barre == 0) return "/";
  return chemin.substr(0, barre);
}

std::string NomDe(const std::string& chemin) {
  const std::size_t barre = chemin.find_last_of('/');
  return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

// The name a save creates when `chemin` does not exist: a dangling symbolic
// link gives the file it names. Fails with ELOOP on a loop of links.
std::string NomACreer(std::string chemin) {
  for (int liens = 0; liens < 40; ++liens) {
    struct stat etat;
    if (::lstat(chemin.c_str(), &etat) != 0 || !S_ISLNK(etat.st_mode)) return chemin;
    std::vector<char> cible(std::size_t(PATH_MAX) + 1);
    const ssize_t n = ::readlink(chemin.c_str(), cible.data(), cible.size());
    if (n < 0 || std::size_t(n) >= cible.size()) return chemin;
    std::string suivant(cible.data(), std::size_t(n));
    chemin = suivant.front() == '/' ? suivant : DossierDe(chemin) + "/" + suivant;
  }
  errno = ELOOP;
  return {};
}

std::vector<char> NomsAttributs(ssize_t (*lister)(const void*, char*, size_t), const void* objet) {
  for (;;) {
    const ssize_t taille = lister(objet, nullptr, 0);
    if (taille <= 0) return {};
    std::vector<char> noms(std::size_t(taille) + 1);
    const ssize_t n = lister(objet, noms.data(), noms.size());
    if (n >= 0) return std::vector<char>(noms.begin(), noms.begin() + n);
    if (errno != ERANGE) return {};
  }
}

ssize_t ListerChemin(const void* chemin, char* noms, size_t taille) {
  return ::listxattr(static_cast<const char*>(chemin), noms, taille);
}
ssize_t ListerDescripteur(const void* descripteur, char* noms, size_t taille) {
  return ::flistxattr(*static_cast<const int*>(descripteur), noms, taille);
}

// The value of one attribute through `lire` (a getxattr call given the buffer
// and its size); false when it cannot be read.
template <class Lire>
bool LireAttribut(Lire lire, std::vector<char>& valeur) {
  for (;;) {
    const ssize_t taille = lire(nullptr, 0);
    if (taille < 0) return false;
    valeur.resize(std::size_t(taille));
    const ssize_t n = lire(valeur.data(), valeur.size());
    if (n >= 0) {
      valeur.resize(std::size_t(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- writing

namespace {
// A replacement's pages are handed to the disk by stretches of this size,
// ending on a multiple of ALIGNEMENT_ENVOI (of every page size), so that no
// page is sent while it is still being filled.
constexpr std::size_t ECRITURE_ANTICIPEE = std::size_t(8) << 20;
constexpr std::uint64_t ALIGNEMENT_ENVOI = std::uint64_t(64) << 10;
constexpr const char* ATTRIBUT_CAPACITE = "security.capability";
}  // namespace

FichierEcriture::FichierEcriture(const std::string& cible, SystemeFichiers& systeme)
    : FSysteme(systeme), FNomDonne(cible) {
  // A constructor that throws runs no destructor: what was opened is released here.
  try {
    Preparer(cible);
  } catch (...) {
    Abandonner();
    throw;
  }
}

void FichierEcriture::Preparer(const std::string& cible) {
  if (cible.empty()) Echec(ENOENT);
  struct stat etat;
  if (::stat(cible.c_str(), &etat) != 0) {
    if (errno != ENOENT) Echec(errno);
    FChemin = NomACreer(cible);
    if (FChemin.empty()) Echec(errno);
    OuvrirDossier(FChemin);
    FManiere = Maniere::Creation;
    // The usual creation mode: the umask and the folder's default ACL apply.
    if (!CreerTemporaire(0666)) Echec(errno);
    return;
  }
  if (S_ISDIR(etat.st_mode)) Echec(EISDIR);
  if (!S_ISREG(etat.st_mode)) {
    FManiere = Maniere::Direct;
    FDescripteur = FSysteme.Ouvrir(AT_FDCWD, cible.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (FDescripteur < 0) Echec(errno);
    return;
  }

  // A regular file: the one the name leads to is replaced.
  if (char* resolu = ::realpath(cible.c_str(), nullptr)) {
    FChemin = resolu;
    std::free(resolu);
  } else {
    Echec(errno);
  }
  if (::faccessat(AT_FDCWD, FChemin.c_str(), W_OK, AT_EACCESS) != 0) Echec(errno);
  OuvrirDossier(FChemin);

  const bool dossierInscriptible = ::faccessat(FDossier, ".", W_OK | X_OK, AT_EACCESS) == 0;
  if (etat.st_nlink == 1 && dossierInscriptible) {
    FManiere = Maniere::Remplacement;
    FEtatCible = etat;
    if (!CreerTemporaire(0600)) Echec(errno);
    if (CopierAttributs(etat) == 0) return;
    Abandonner();
    OuvrirDossier(FChemin);
  }
  OuvrirSurPlace(etat);
}

FichierEcriture::~FichierEcriture() { Abandonner(); }

void FichierEcriture::Echec(int numeroErreur) const { throw EInOutError::DepuisErrno(numeroErreur, FNomDonne); }

void FichierEcriture::OuvrirDossier(const std::string& chemin) {
  FNomCible = NomDe(chemin);
  FDossier = ::open(DossierDe(chemin).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FDossier < 0) Echec(errno);
}

// An unnamed temporary in the target's folder, or, where the file system has
// none, a short named one recorded for the signal handler.
bool FichierEcriture::CreerTemporaire(mode_t mode) {
  FDescripteur = FSysteme.Ouvrir(FDossier, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (FDescripteur >= 0) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  for (int essai = 0; essai < 100; ++essai) {
    const std::string nom = NomTemporaire();
    FDescripteur = FSysteme.Ouvrir(FDossier, nom.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
    if (FDescripteur >= 0) {
      FTemporaire = nom;
      FEmplacement = Reserver(FDossier, nom);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Gives the temporary the owner, group, mode, ACL and extended attributes of
// the file it replaces: 0, or the error of the first it cannot carry.
int FichierEcriture::CopierAttributs(const struct stat& etat) {
  if (::fchown(FDescripteur, etat.st_uid, etat.st_gid) != 0) return errno;
  if (::fchmod(FDescripteur, etat.st_mode & 07777) != 0) return errno;
  const std::vector<char> noms = NomsAttributs(ListerChemin, FChemin.c_str());
  std::set<std::string_view> anciens;
  for (std::size_t i = 0; i < noms.size(); i += std::strlen(&noms[i]) + 1) anciens.insert(&noms[i]);
  // Attributes the folder gave the new file that the old one has not (a
  // default ACL) go; the others take the old values. A security label is
  // never removed (the system refuses it), only given the old value.
  const std::vector<char> recus = NomsAttributs(ListerDescripteur, &FDescripteur);
  for (std::size_t i = 0; i < recus.size(); i += std::strlen(&recus[i]) + 1)
    if (!anciens.count(&recus[i]) && ::fremovexattr(FDescripteur, &recus[i]) != 0 && errno != ENODATA) return errno;
  std::vector<char> valeur, actuelle;
  for (const std::string_view nom : anciens) {
    const char* c = nom.data();
    if (!LireAttribut([&](char* v, std::size_t t) { return ::getxattr(FChemin.c_str(), c, v, t); }, valeur))
      return errno;
    if (LireAttribut([&](char* v, std::size_t t) { return ::fgetxattr(FDescripteur, c, v, t); }, actuelle) &&
        actuelle == valeur)
      continue;
    if (::fsetxattr(FDescripteur, c, valeur.data(), valeur.size(), 0) != 0) return errno;
  }
  // A set-group-ID bit the saver may not give is cleared silently.
  struct stat copie;
  if (::fstat(FDescripteur, &copie) != 0) return errno;
  return copie.st_mode == etat.st_mode && copie.st_uid == etat.st_uid && copie.st_gid == etat.st_gid ? 0 : EPERM;
}

void FichierEcriture::OuvrirSurPlace(const struct stat& etat) {
  FManiere = Maniere::SurPlace;
  FDescripteur = FSysteme.Ouvrir(AT_FDCWD, FChemin.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC, 0);
  if (FDescripteur < 0) Echec(errno);
  struct stat ouvert;
  if (::fstat(FDescripteur, &ouvert) != 0) Echec(errno);
  // The name must still lead to the file whose rights were checked.
  if (ouvert.st_dev != etat.st_dev || ouvert.st_ino != etat.st_ino || !S_ISREG(ouvert.st_mode)) Echec(EBUSY);
}

void FichierEcriture::Abandonner() noexcept {
  if (FDescripteur >= 0) FSysteme.Fermer(FDescripteur);
  FDescripteur = -1;
  if (!FTemporaire.empty()) ::unlinkat(FDossier, FTemporaire.c_str(), 0);
  FTemporaire.clear();
  Liberer(FEmplacement);
  FEmplacement = -1;
  if (FDossier >= 0) ::close(FDossier);
  FDossier = -1;
  FContenu = {};
}

void FichierEcriture::Ecrire(const void* source, std::size_t taille) {
  if (FDescripteur < 0) Echec(EBADF);
  const auto* octets = static_cast<const unsigned char*>(source);
  if (FManiere == Maniere::SurPlace) {
    FContenu.insert(FContenu.end(), octets, octets + taille);
    return;
  }
  // A replacement is synced before its rename: its pages are handed to the
  // disk a stretch at a time as they are written, so that the sync only
  // waits for the last ones.
  const std::size_t morceau = FManiere == Maniere::Remplacement ? ECRITURE_ANTICIPEE : taille;
  std::size_t ecrits = 0;
  while (ecrits < taille) {
    const ssize_t n = FSysteme.Ecrire(FDescripteur, octets + ecrits, std::min(morceau, taille - ecrits));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Echec(n < 0 ? errno : ENOSPC);
    ecrits += static_cast<std::size_t>(n);
    if (FManiere == Maniere::Remplacement) {
      FEcrits += std::uint64_t(n);
      EnvoyerAuDisque();
    }
  }
}

void FichierEcriture::EnvoyerAuDisque() noexcept {
  const std::uint64_t fin = FEcrits / ALIGNEMENT_ENVOI * ALIGNEMENT_ENVOI;
  if (fin < FEnvoyes + ECRITURE_ANTICIPEE) return;
  // Only a hint: where it is refused, the sync does all the work.
  FSysteme.Envoyer(FDescripteur, off_t(FEnvoyes), off_t(fin - FEnvoyes));
  FEnvoyes = fin;
}

// Links the unnamed temporary under a short name, recorded for the signal
// handler until the rename takes it.
void FichierEcriture::NommerTemporaire() {
  for (int essai = 0; essai < 100 && FTemporaire.empty(); ++essai) {
    // Recorded once it is ours: the handler must never remove another's file.
    const std::string nom = NomTemporaire();
    if (FSysteme.Lier(FDescripteur, FDossier, nom.c_str()) == 0) {
      FTemporaire = nom;
      FEmplacement = Reserver(FDossier, nom);
      return;
    }
    if (errno != EEXIST) Echec(errno);
  }
  if (FTemporaire.empty()) Echec(EEXIST);
}

void FichierEcriture::Valider() {
  if (FDescripteur < 0) Echec(EBADF);
  switch (FManiere) {
    case Maniere::Direct: {
      const int descripteur = std::exchange(FDescripteur, -1);
      if (FSysteme.Fermer(descripteur) != 0) Echec(errno);
      break;
    }
    case Maniere::Creation:
      if (FTemporaire.empty()) {
        if (FSysteme.Lier(FDescripteur, FDossier, FNomCible.c_str()) != 0) Echec(errno);
        const int descripteur = std::exchange(FDescripteur, -1);
        if (FSysteme.Fermer(descripteur) != 0) {
          const int erreur = errno;
          ::unlinkat(FDossier, FNomCible.c_str(), 0);
          Echec(erreur);
        }
      } else {
        const int descripteur = std::exchange(FDescripteur, -1);
        if (FSysteme.Fermer(descripteur) != 0) Echec(errno);
        if (FSysteme.Renommer(FDossier, FTemporaire.c_str(), FNomCible.c_str()) != 0) Echec(errno);
        FTemporaire.clear();
      }
      break;
    case Maniere::Remplacement: {
      // Writing cleared the set-user-ID and set-group-ID bits and a file
      // capability, as the system does for every write: they are given back.
      if (const int erreur = CopierAttributs(FEtatCible); erreur != 0) Echec(erreur);
      if (FSysteme.Synchroniser(FDescripteur) != 0) Echec(errno);
      if (FTemporaire.empty()) NommerTemporaire();
      const int descripteur = std::exchange(FDescripteur, -1);
      if (FSysteme.Fermer(descripteur) != 0) Echec(errno);
      if (FSysteme.Renommer(FDossier, FTemporaire.c_str(), FNomCible.c_str()) != 0) Echec(errno);
      FTemporaire.clear();
      // The old file is gone for good: its folder entry must reach the disk too.
      if (FSysteme.Synchroniser(FDossier) != 0 && errno != EINVAL) Echec(errno);
      break;
    }
    case Maniere::SurPlace:
      RemplacerSurPlace();
      break;
  }
  Abandonner();
}

// Writes the new content over the old, which is read first and written back
// should any step fail, so the file ends with its old bytes or its new ones.
void FichierEcriture::RemplacerSurPlace() {
  struct stat etat;
  if (::fstat(FDescripteur, &etat) != 0) Echec(errno);
  std::vector<unsigned char> ancien(static_cast<std::size_t>(etat.st_size));
  for (std::size_t lus = 0; lus < ancien.size();) {
    const ssize_t n = ::pread(FDescripteur, ancien.data() + lus, ancien.size() - lus, off_t(lus));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Echec(n < 0 ? errno : EIO);
    lus += std::size_t(n);
  }
  // The writes clear the set-ID bits and a file capability; they are given
  // back where the saver may (the owner, a privileged user).
  std::vector<char> capacite;
  const bool aCapacite = LireAttribut(
      [&](char* v, std::size_t t) { return ::fgetxattr(FDescripteur, ATTRIBUT_CAPACITE, v, t); }, capacite);
  auto ecrireTout = [&](const std::vector<unsigned char>& octets) {
    for (std::size_t ecrits = 0; ecrits < octets.size();) {
      const ssize_t n = FSysteme.EcrireA(FDescripteur, octets.data() + ecrits, octets.size() - ecrits, off_t(ecrits));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      ecrits += std::size_t(n);
    }
    int resultat;
    while ((resultat = FSysteme.Tronquer(FDescripteur, off_t(octets.size()))) != 0 && errno == EINTR) {
    }
    if (resultat != 0) return errno;
    if ((etat.st_mode & (S_ISUID | S_ISGID)) != 0) ::fchmod(FDescripteur, etat.st_mode & 07777);
    if (aCapacite) ::fsetxattr(FDescripteur, ATTRIBUT_CAPACITE, capacite.data(), capacite.size(), 0);
    while ((resultat = FSysteme.Synchroniser(FDescripteur)) != 0 && errno == EINTR) {
    }
    return resultat != 0 ? errno : 0;
  };
  int erreur;
  {
    InstallerNettoyage();
    const ReecritureEnCours reecriture;
    erreur = ecrireTout(FContenu);
    if (erreur != 0) ecrireTout(ancien);
  }
  if (erreur != 0) Echec(erreur);
}

void EcrireFichierEntier(const std::string& cible, const void* source, std::size_t taille, SystemeFichiers& systeme) {
  FichierEcriture fichier(cible, systeme);
  fichier.Ecrire(source, taille);
  fichier.Valider();
}
