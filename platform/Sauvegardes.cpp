// Where an in-place rewrite keeps the old content, and the mark that tells
// every later save and load that a rewrite was cut short (contract in
// FichiersInternes.h).
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/Attributs.h"
#include "platform/FichiersInternes.h"

namespace {

// A folder only the saver may change: its own, not writable by others.
bool APartLui(const struct stat& etat) {
  return S_ISDIR(etat.st_mode) && etat.st_uid == ::geteuid() && (etat.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A folder above it that no one else can swap: root's or the saver's,
// writable by no one else unless sticky (as /tmp).
bool AscendantSur(const struct stat& etat) {
  return S_ISDIR(etat.st_mode) && (etat.st_uid == 0 || etat.st_uid == ::geteuid()) &&
         ((etat.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (etat.st_mode & S_ISVTX) != 0);
}

// Opens the absolute folder `chemin` component by component, links never
// followed, making what is missing (0700); every folder above it must be
// safe from others and the last one the saver's alone. -1 when it is not.
int OuvrirSansDetour(const std::string& chemin) {
  if (chemin.empty() || chemin[0] != '/') return -1;
  int dossier = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t debut = 1; dossier >= 0 && debut < chemin.size();) {
    std::size_t fin = chemin.find('/', debut);
    if (fin == std::string::npos) fin = chemin.size();
    const std::string nom = chemin.substr(debut, fin - debut);
    debut = fin + 1;
    if (nom.empty() || nom == ".") continue;
    struct stat etat;
    if (nom == ".." || ::fstat(dossier, &etat) != 0 || !AscendantSur(etat)) {
      ::close(dossier);
      return -1;
    }
    ::mkdirat(dossier, nom.c_str(), 0700);
    const int suivant = ::openat(dossier, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dossier);
    dossier = suivant;
  }
  struct stat etat;
  if (dossier >= 0 && (::fstat(dossier, &etat) != 0 || !APartLui(etat))) {
    ::close(dossier);
    return -1;
  }
  return dossier;
}

// A power cut keeps what is on a disk, not what is in memory.
bool SurUnDisque(int dossier) {
  struct statfs etat;
  return ::fstatfs(dossier, &etat) == 0 && etat.f_type != TMPFS_MAGIC && etat.f_type != RAMFS_MAGIC;
}

std::string DossierDEtat() {
  const char* etat = std::getenv("XDG_STATE_HOME");
  if (etat != nullptr && etat[0] == '/') return std::string(etat) + "/krova";
  // The saver's own home, not $HOME: under sudo that may be another user's.
  std::vector<char> tampon(16384);
  passwd entree{}, *trouvee = nullptr;
  if (::getpwuid_r(::geteuid(), &entree, tampon.data(), tampon.size(), &trouvee) != 0 || trouvee == nullptr ||
      trouvee->pw_dir == nullptr || trouvee->pw_dir[0] != '/')
    return {};
  return std::string(trouvee->pw_dir) + "/.local/state/krova";
}

}  // namespace

std::string NomSauvegarde(const struct stat& etat) {
  static const char LETTRES[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char hasard[8];
  if (::getrandom(hasard, sizeof hasard, GRND_NONBLOCK) != ssize_t(sizeof hasard)) {
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME, &t);
    std::uint64_t v = std::uint64_t(t.tv_nsec) ^ (std::uint64_t(::getpid()) << 30) ^ std::uint64_t(t.tv_sec);
    for (unsigned char& h : hasard) h = static_cast<unsigned char>(v), v = v >> 8 | v << 56;
  }
  char nom[80];
  std::snprintf(nom, sizeof nom, ".krova-ancien-%llx-%llx-", static_cast<unsigned long long>(etat.st_dev),
                static_cast<unsigned long long>(etat.st_ino));
  std::string texte = nom;
  for (unsigned char h : hasard) texte += LETTRES[h % (sizeof LETTRES - 1)];
  return texte;
}

DossierPrive::~DossierPrive() {
  if (descripteur >= 0) ::close(descripteur);
  if (aRetirer) ::rmdir(chemin.c_str());  // only once empty: a backup left in it keeps it
}

int DossierPrive::Ouvrir() {
  const std::string etat = DossierDEtat();
  if (!etat.empty()) {
    descripteur = OuvrirSansDetour(etat);
    if (descripteur >= 0 && SurUnDisque(descripteur)) {
      chemin = etat;
      return 0;
    }
    if (descripteur >= 0) ::close(descripteur);
  }
  // No folder of the saver's own on a disk: one made for this save alone,
  // under a name no one held before.
  std::string modele = DossierTemporaireSysteme() + "/krova-XXXXXX";
  if (::mkdtemp(modele.data()) == nullptr) return errno;
  descripteur = OuvrirSansDetour(modele);
  if (descripteur < 0) {
    ::rmdir(modele.c_str());
    return EACCES;
  }
  chemin = modele;
  aRetirer = true;
  return 0;
}

std::string SauvegardeMarquee(SystemeFichiers& systeme, int descripteur) {
  std::vector<char> valeur;
  if (LireAttribut(systeme, descripteur, ATTRIBUT_MARQUE, valeur))
    return valeur.empty() ? std::string("?") : std::string(valeur.begin(), valeur.end());
  if (errno != ENOTSUP && errno != EOPNOTSUPP) return {};
  // No extended attributes here: the mark, if any, is the first line.
  char tete[512];
  const ssize_t n = systeme.LireA(descripteur, tete, sizeof tete, 0);
  const std::string_view lu(tete, n > 0 ? std::size_t(n) : 0);
  if (lu.substr(0, MARQUE_EN_TETE.size()) != MARQUE_EN_TETE) return {};
  const std::size_t fin = lu.find('\n', MARQUE_EN_TETE.size());
  return fin == std::string_view::npos ? std::string("?")
                                       : std::string(lu.substr(MARQUE_EN_TETE.size(), fin - MARQUE_EN_TETE.size()));
}

void RefuserSiMarque(SystemeFichiers& systeme, int descripteur, const std::string& nom) {
  const std::string sauvegarde = SauvegardeMarquee(systeme, descripteur);
  if (!sauvegarde.empty()) throw ErreurFichier(EEXIST, nom, EtapeES::Verification, CauseInterrompue(sauvegarde, nom));
}

std::string CauseInterrompue(const std::string& sauvegarde, const std::string& nom) {
  return "une sauvegarde interrompue l'a laissé à moitié écrit ; son ancien contenu est dans « " + sauvegarde +
         " » : copiez-le sur le fichier (cp -- '" + sauvegarde + "' '" + nom + "') puis supprimez-le ; pour garder le "
         "fichier tel quel, retirez sa marque (setfattr -x " + ATTRIBUT_MARQUE + " '" + nom + "')";
}
