#pragma once
// File services of the engine: exact reads that raise EInOutError on any
// failure, and one writer for every file the program writes.
//
// How a save replaces its target (FichierEcriture):
// - A target the user may not write, a missing folder or a directory is
//   refused before anything is written, and so is a target whose last
//   in-place rewrite was interrupted (it bears the mark below): its backup
//   is named. Loads refuse such a file too (FichierLecture::Ouvrir).
// - A regular file with one link whose owner, group, mode, ACL, extended
//   attributes and inode flags a new file can carry, in a folder the saver
//   may write into and that is neither append-only nor immutable, is
//   replaced by rename: the new content is written into an unnamed temporary
//   in the same folder, the metadata copied onto it, and it is linked under
//   a short name and renamed over the target.
// - Otherwise (several links, an owner, group, capability or inode flag the
//   saver cannot give a new file, a set-ID bit the system would drop, a
//   folder it may not change) the target is rewritten in place, or refused
//   before anything is written where the writes would clear set-ID bits or
//   a capability the saver cannot give back. The new content is staged in
//   an unnamed temporary (the target's folder, else a folder only the
//   saver can write: DossierPrive in FichiersInternes.h) and the target is
//   locked against other KRova processes. Before its first byte is written
//   over, the old content is copied into a backup in the same folder,
//   synced and named `.krova-ancien-<device>-<inode>-<random>` (hex), and
//   the target is marked with the backup's path (an extended attribute, or
//   its first line where there are none) and synced; the mark, then the
//   backup, go once the target is whole and synced. A failure puts the old
//   bytes back; a kill leaves the target old or new, or marked with the
//   backup whole.
// - A target that is not a regular file (a device, a FIFO) is written
//   straight through, every write checked.
// - A symbolic link is followed; a dangling one creates the file it names.
// - With CiblesAdmises::FichiersOrdinaires (the outputs of a batch, whose
//   folders others may share), an existing name must be a regular file,
//   and not another user's in a sticky folder: a symbolic link, a FIFO, a
//   device or such a file is the save's failure, never followed, written
//   through or waited on (O_NOFOLLOW, O_NONBLOCK, the owner read from the
//   opened descriptor).
//
// Durability: a save that replaces an existing file makes the new content
// reach the disk (fsync) before the rename, and the folder after it, so a
// crash leaves the old file or the new one. A failure after the rename is
// reported as such: the new file is in place, its durability unconfirmed.
// A save that creates a new file does not wait for the disk. Replacements
// given a group (GroupeRemplacements.h) share one flush before their renames
// and one per folder after them, with the same guarantee.
//
// Memory: the content given to Ecrire goes to disk as it comes; copies of
// the old content go through a fixed buffer, whatever the target's size.
//
// Signals and limits (where the program has left the default action): no
// named temporary survives a signal that ends the process (SIGKILL aside,
// which no handler sees); during an in-place rewrite, every such signal is
// held until the target is whole.
// A write past the file-size limit (SIGXFSZ) or into a closed pipe during a
// rewrite (SIGPIPE) fails with EFBIG or EPIPE instead of ending the process.
//
// Locks: readers take a shared OFD lock, the in-place writer an exclusive
// one; either waits up to 5 s for the other, then fails saying the file is
// being written.
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The system calls the file services make. Each returns what the call
// returns and sets errno on failure. The program uses SystemeReel(); tests
// derive from it to make chosen calls fail or to record them.
class SystemeFichiers {
 public:
  virtual ~SystemeFichiers() = default;
  virtual int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode);  // openat
  virtual ssize_t Lire(int descripteur, void* destination, std::size_t taille);
  virtual ssize_t LireA(int descripteur, void* destination, std::size_t taille, off_t position);  // pread
  virtual ssize_t Ecrire(int descripteur, const void* source, std::size_t taille);
  virtual ssize_t EcrireA(int descripteur, const void* source, std::size_t taille, off_t position);  // pwrite
  virtual off_t Deplacer(int descripteur, off_t position, int depart);  // lseek
  virtual int Tronquer(int descripteur, off_t taille);
  // Reserves the blocks of the first `longueur` bytes without changing the
  // size (fallocate with FALLOC_FL_KEEP_SIZE).
  virtual int Reserver(int descripteur, off_t longueur);
  virtual int Synchroniser(int descripteur);  // fsync
  // Flushes the whole file system the descriptor is on (syncfs).
  virtual int SynchroniserSysteme(int descripteur);
  // Starts writing a range of the file to the disk without waiting for it
  // (sync_file_range with SYNC_FILE_RANGE_WRITE).
  virtual int Envoyer(int descripteur, off_t debut, off_t longueur);
  virtual int Fermer(int descripteur);
  // Gives the unnamed file `descripteur` the name `nom` in `dossier`.
  virtual int Lier(int descripteur, int dossier, const char* nom);
  virtual int Renommer(int dossier, const char* ancien, const char* nouveau);  // within one folder
  virtual int Supprimer(int dossier, const char* nom);                          // unlinkat
  virtual int Etat(int descripteur, struct stat& etat);                         // fstat
  virtual int EtatNom(int dossier, const char* nom, struct stat& etat, int drapeaux);  // fstatat
  virtual ssize_t LireLien(const char* chemin, char* destination, std::size_t taille);  // readlink
  virtual int Resoudre(const char* chemin, std::string& resolu);                         // realpath
  virtual int Acceder(int dossier, const char* nom, int droits);  // faccessat with AT_EACCESS
  virtual int ChangerProprietaire(int descripteur, uid_t proprietaire, gid_t groupe);  // fchown
  virtual int ChangerMode(int descripteur, mode_t mode);                               // fchmod
  virtual ssize_t ListerAttributs(int descripteur, char* noms, std::size_t taille);    // flistxattr
  virtual ssize_t LireAttribut(int descripteur, const char* nom, void* valeur, std::size_t taille);
  virtual int EcrireAttribut(int descripteur, const char* nom, const void* valeur, std::size_t taille);
  virtual int SupprimerAttribut(int descripteur, const char* nom);
  virtual int LireDrapeaux(int descripteur, int& drapeaux);  // FS_IOC_GETFLAGS
  virtual int EcrireDrapeaux(int descripteur, int drapeaux);  // FS_IOC_SETFLAGS
  // Tries once to take an OFD lock (F_RDLCK or F_WRLCK) on the whole file
  // (F_OFD_SETLK): EAGAIN or EACCES while another holds a conflicting one.
  // The wait for it to go is the file services' own, on the clock below.
  virtual int EssayerVerrou(int descripteur, short type);
  virtual std::chrono::steady_clock::time_point Maintenant();  // CLOCK_MONOTONIC
  virtual void Patienter(std::chrono::nanoseconds duree);       // nanosleep
  virtual std::uint64_t LimiteTaille();  // RLIMIT_FSIZE, UINT64_MAX for none
};

SystemeFichiers& SystemeReel();

class FichierLecture {
 public:
  explicit FichierLecture(SystemeFichiers& systeme = SystemeReel());
  ~FichierLecture();
  FichierLecture(const FichierLecture&) = delete;
  FichierLecture& operator=(const FichierLecture&) = delete;

  // Opens `nom` without waiting on a FIFO or a device, under a shared lock
  // so that no KRova save rewrites it meanwhile. False when there is no
  // regular file of that name (missing, or a directory, FIFO, device...);
  // every other failure raises EInOutError.
  bool Ouvrir(const std::string& nom);
  // Reads exactly `taille` bytes; a short read raises IO_LECTURE_FIN_FICHIER.
  // A large read is shared out in slices between a few threads: filling a
  // fresh buffer is mostly the kernel clearing and copying its pages, which
  // one core does at a fraction of the memory's speed.
  void Lire(void* destination, std::size_t taille);
  // Reads up to `taille` bytes; 0 at the end of the file.
  std::size_t LireAuPlus(void* destination, std::size_t taille);
  void Positionner(std::uint64_t position);
  std::uint64_t Position() const { return FPosition; }
  std::uint64_t Taille() const { return FTaille; }
  const std::string& Nom() const { return FNom; }  // the name it was opened with
  void Fermer();

 private:
  void LireEnTranches(unsigned char* destination, std::size_t taille);

  SystemeFichiers& FSysteme;
  int FDescripteur = -1;
  std::uint64_t FPosition = 0;
  std::uint64_t FTaille = 0;
  std::string FNom;
};

class GroupeRemplacements;
class StrategieEcriture;

// What a save accepts under the target's name (the rules above).
enum class CiblesAdmises { Toutes, FichiersOrdinaires };

// The writer described at the top of this file. Destroyed without Valider(),
// it leaves the target as it was and no temporary behind. Its errors name
// the target as given; their cause says what became of the file when that
// is not "as it was" (new but unconfirmed, damaged with its backup named).
// Given a group, a replacement by rename is left to the group's commit
// (GroupeRemplacements.h): Valider() then returns with the new content in
// its temporary, and the target still old.
class FichierEcriture {
 public:
  explicit FichierEcriture(const std::string& cible, SystemeFichiers& systeme = SystemeReel(),
                           CiblesAdmises admises = CiblesAdmises::Toutes, GroupeRemplacements* groupe = nullptr);
  ~FichierEcriture();
  FichierEcriture(const FichierEcriture&) = delete;
  FichierEcriture& operator=(const FichierEcriture&) = delete;

  void Ecrire(const void* source, std::size_t taille);
  void Valider();

 private:
  std::unique_ptr<StrategieEcriture> FStrategie;
};

// Writes `taille` bytes from `source` as the whole content of `cible`.
void EcrireFichierEntier(const std::string& cible, const void* source, std::size_t taille,
                         SystemeFichiers& systeme = SystemeReel(), CiblesAdmises admises = CiblesAdmises::Toutes);
