// The system seam of the file services: each member makes its one call and
// nothing else, so that a test's override sees every call a save makes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Fichiers.h"

// Passes file operations straight to Linux, handing back each call's result and leaving errno for
// the caller to read. Short reads, short writes and interrupted calls are not retried here, so
// loops belong to the callers. A few members do more than forward: linking has a second route,
// path resolution copies a string, and the pause and the size limit convert their values.
// SystemeReel supplies the shared instance that makes the real calls.
int SystemeFichiers::Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) {
  return ::openat(dossier, nom, drapeaux, mode);
}
ssize_t SystemeFichiers::Lire(int descripteur, void* destination, std::size_t taille) {
  return ::read(descripteur, destination, taille);
}
// Leaves the descriptor's offset where it was, so SauvegardeMarquee can look at the head of a file
// without disturbing a sequential Lire.
ssize_t SystemeFichiers::LireA(int descripteur, void* destination, std::size_t taille, off_t position) {
  return ::pread(descripteur, destination, taille, position);
}
ssize_t SystemeFichiers::Ecrire(int descripteur, const void* source, std::size_t taille) {
  return ::write(descripteur, source, taille);
}
ssize_t SystemeFichiers::EcrireA(int descripteur, const void* source, std::size_t taille, off_t position) {
  return ::pwrite(descripteur, source, taille, position);
}
off_t SystemeFichiers::Deplacer(int descripteur, off_t position, int depart) {
  return ::lseek(descripteur, position, depart);
}
int SystemeFichiers::Tronquer(int descripteur, off_t taille) { return ::ftruncate(descripteur, taille); }
// KEEP_SIZE reserves the blocks without changing the file's length, so unwritten space never shows
// as trailing zeros.
int SystemeFichiers::Reserver(int descripteur, off_t longueur) {
  return ::fallocate(descripteur, FALLOC_FL_KEEP_SIZE, 0, longueur);
}
int SystemeFichiers::Synchroniser(int descripteur) { return ::fsync(descripteur); }
int SystemeFichiers::SynchroniserSysteme(int descripteur) { return ::syncfs(descripteur); }
// Starts writing the range's dirty pages but gives no durability: metadata and the disk's cache
// are not flushed, so Synchroniser is still needed.
int SystemeFichiers::Envoyer(int descripteur, off_t debut, off_t longueur) {
  return ::sync_file_range(descripteur, debut, longueur, SYNC_FILE_RANGE_WRITE);
}
// Not to be retried on EINTR: Linux has already released the number, which another thread may have
// reused.
int SystemeFichiers::Fermer(int descripteur) { return ::close(descripteur); }
int SystemeFichiers::Lier(int descripteur, int dossier, const char* nom) {
  // From the descriptor, which recent systems allow whoever opened the file;
  // elsewhere it needs a capability, and the link goes through /proc, which
  // costs a path walk of its own.
  if (::linkat(descripteur, "", dossier, nom, AT_EMPTY_PATH) == 0) return 0;
  // Only these two errors lead to the second route; another, such as EEXIST for a name already
  // taken, goes back at once.
  if (errno != ENOENT && errno != EPERM) return -1;
  const std::string lien = "/proc/self/fd/" + std::to_string(descripteur);
  // Descriptor 7 gives /proc/self/fd/7, a symbolic link: without AT_SYMLINK_FOLLOW the call would
  // try to link that entry instead of the open file.
  return ::linkat(AT_FDCWD, lien.c_str(), dossier, nom, AT_SYMLINK_FOLLOW);
}
int SystemeFichiers::Renommer(int dossier, const char* ancien, const char* nouveau) {
  return ::renameat(dossier, ancien, dossier, nouveau);
}
int SystemeFichiers::Supprimer(int dossier, const char* nom) { return ::unlinkat(dossier, nom, 0); }
int SystemeFichiers::Etat(int descripteur, struct stat& etat) { return ::fstat(descripteur, &etat); }
int SystemeFichiers::EtatNom(int dossier, const char* nom, struct stat& etat, int drapeaux) {
  return ::fstatat(dossier, nom, &etat, drapeaux);
}
// readlink adds no terminating zero and cuts silently, so a result equal to taille may be
// incomplete.
ssize_t SystemeFichiers::LireLien(const char* chemin, char* destination, std::size_t taille) {
  return ::readlink(chemin, destination, taille);
}
int SystemeFichiers::Resoudre(const char* chemin, std::string& resolu) {
  char* nom = ::realpath(chemin, nullptr);
  if (nom == nullptr) return -1;
  resolu = nom;
  // realpath allocated the string with malloc; on failure resolu keeps its old value.
  std::free(nom);
  return 0;
}
int SystemeFichiers::Acceder(int dossier, const char* nom, int droits) {
  return ::faccessat(dossier, nom, droits, AT_EACCESS);
}
int SystemeFichiers::ChangerProprietaire(int descripteur, uid_t proprietaire, gid_t groupe) {
  return ::fchown(descripteur, proprietaire, groupe);
}
int SystemeFichiers::ChangerMode(int descripteur, mode_t mode) { return ::fchmod(descripteur, mode); }
ssize_t SystemeFichiers::ListerAttributs(int descripteur, char* noms, std::size_t taille) {
  return ::flistxattr(descripteur, noms, taille);
}
ssize_t SystemeFichiers::LireAttribut(int descripteur, const char* nom, void* valeur, std::size_t taille) {
  return ::fgetxattr(descripteur, nom, valeur, taille);
}
int SystemeFichiers::EcrireAttribut(int descripteur, const char* nom, const void* valeur, std::size_t taille) {
  return ::fsetxattr(descripteur, nom, valeur, taille, 0);
}
int SystemeFichiers::SupprimerAttribut(int descripteur, const char* nom) { return ::fremovexattr(descripteur, nom); }
int SystemeFichiers::LireDrapeaux(int descripteur, int& drapeaux) {
  return ::ioctl(descripteur, FS_IOC_GETFLAGS, &drapeaux);
}
// Replaces the whole set of flags, so a change starts from what LireDrapeaux gave.
int SystemeFichiers::EcrireDrapeaux(int descripteur, int drapeaux) {
  return ::ioctl(descripteur, FS_IOC_SETFLAGS, &drapeaux);
}

int SystemeFichiers::EssayerVerrou(int descripteur, short type) {
  // Zeroed start and length cover the whole file, and this kind of lock requires a zero l_pid.
  struct flock verrou {};
  verrou.l_type = type;
  verrou.l_whence = SEEK_SET;
  return ::fcntl(descripteur, F_OFD_SETLK, &verrou);
}
std::chrono::steady_clock::time_point SystemeFichiers::Maintenant() { return std::chrono::steady_clock::now(); }
void SystemeFichiers::Patienter(std::chrono::nanoseconds duree) {
  const auto secondes = std::chrono::duration_cast<std::chrono::seconds>(duree);
  // tv_nsec must stay below one second: 1.5 s becomes 1 s and 500000000 ns. A signal can end the
  // pause early.
  const struct timespec pause = {time_t(secondes.count()), long((duree - secondes).count())};
  ::nanosleep(&pause, nullptr);
}

std::uint64_t SystemeFichiers::LimiteTaille() {
  struct rlimit limite;
  // No limit and an unreadable one both give the maximum, so callers can compare sizes without a
  // special case.
  if (::getrlimit(RLIMIT_FSIZE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return limite.rlim_cur;
}

SystemeFichiers& SystemeReel() {
  static SystemeFichiers systeme;
  return systeme;
}
