#pragma once
// File services of the engine: exact reads that raise EInOutError on any
// failure, and one writer for every file the program writes.
//
// How a save replaces its target (FichierEcriture):
// - A target the user may not write, a missing folder or a directory is
//   refused before anything is written.
// - A regular file with one link whose owner, group, mode, ACL and extended
//   attributes a new file can carry is replaced by rename: the new content is
//   written into an unnamed temporary in the same folder, the metadata copied
//   onto it, and it is linked under a short name and renamed over the target.
// - Otherwise (several links, an owner or group the saver cannot give, a
//   folder the saver cannot write into) the target is rewritten in place: the
//   new content is first held whole in memory, then written over the old
//   bytes, which are kept in memory and written back if that fails.
// - A target that is not a regular file (a device, a FIFO) is written
//   straight through, every write checked.
// - A symbolic link is followed; a dangling one creates the file it names.
//
// Durability: a save that replaces an existing file makes the new content
// reach the disk (fsync) before the rename, and the folder after it, so a
// crash leaves the old file or the new one; its pages are handed to the disk
// as they are written, so the fsync only waits for the last of them. A save
// that creates a new file does not wait for the disk: a crash can only lose
// the new file.
//
// No temporary is left behind on failure. Unnamed temporaries need no
// clean-up; a named one (the short link name just before the rename, or the
// temporary of a file system without unnamed files) is removed by a handler
// of SIGINT, SIGTERM and SIGHUP where the program has not set its own. The
// same handler holds these signals back while a file is rewritten in place,
// and ends the process once the rewrite is done.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The system calls the file services make. Each returns what the call
// returns and sets errno on failure. The program uses SystemeReel(); tests
// derive from it to make chosen calls fail.
class SystemeFichiers {
 public:
  virtual ~SystemeFichiers() = default;
  virtual int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode);  // openat
  virtual ssize_t Lire(int descripteur, void* destination, std::size_t taille);
  virtual ssize_t LireA(int descripteur, void* destination, std::size_t taille, off_t position);  // pread
  virtual ssize_t Ecrire(int descripteur, const void* source, std::size_t taille);
  virtual ssize_t EcrireA(int descripteur, const void* source, std::size_t taille, off_t position);  // pwrite
  virtual int Tronquer(int descripteur, off_t taille);
  virtual int Synchroniser(int descripteur);  // fsync
  // Starts writing a range of the file to the disk without waiting for it
  // (sync_file_range with SYNC_FILE_RANGE_WRITE).
  virtual int Envoyer(int descripteur, off_t debut, off_t longueur);
  virtual int Fermer(int descripteur);
  // Gives the unnamed file `descripteur` the name `nom` in `dossier`.
  virtual int Lier(int descripteur, int dossier, const char* nom);
  virtual int Renommer(int dossier, const char* ancien, const char* nouveau);
};

SystemeFichiers& SystemeReel();

class FichierLecture {
 public:
  explicit FichierLecture(SystemeFichiers& systeme = SystemeReel());
  ~FichierLecture();
  FichierLecture(const FichierLecture&) = delete;
  FichierLecture& operator=(const FichierLecture&) = delete;

  // Opens `nom` without waiting on a FIFO or a device. False when there is no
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

// The writer described at the top of this file. Destroyed without Valider(),
// it leaves the target as it was and no temporary behind.
class FichierEcriture {
 public:
  explicit FichierEcriture(const std::string& cible, SystemeFichiers& systeme = SystemeReel());
  ~FichierEcriture();
  FichierEcriture(const FichierEcriture&) = delete;
  FichierEcriture& operator=(const FichierEcriture&) = delete;

  void Ecrire(const void* source, std::size_t taille);
  void Valider();

 private:
  enum class Maniere { Creation, Remplacement, SurPlace, Direct };

  void Preparer(const std::string& cible);
  void OuvrirDossier(const std::string& chemin);
  bool CreerTemporaire(mode_t mode);
  int CopierAttributs(const struct stat& etat);
  void OuvrirSurPlace(const struct stat& etat);
  void EnvoyerAuDisque() noexcept;
  void NommerTemporaire();
  void RemplacerSurPlace();
  [[noreturn]] void Echec(int numeroErreur) const;
  void Abandonner() noexcept;

  SystemeFichiers& FSysteme;
  Maniere FManiere = Maniere::Creation;
  std::string FNomDonne;    // the name as given, for messages
  std::string FChemin;      // the file actually written (links followed)
  std::string FNomCible;    // its last component
  int FDossier = -1;        // its folder
  int FDescripteur = -1;
  std::string FTemporaire;  // name of a named temporary in the folder, or empty
  int FEmplacement = -1;    // its entry in the signal handler's table
  struct stat FEtatCible {};  // the replaced file as it was
  std::uint64_t FEcrits = 0;   // bytes written so far to a replacement's temporary
  std::uint64_t FEnvoyes = 0;  // of which handed to the disk
  std::vector<unsigned char> FContenu;  // the new content of an in-place rewrite
};

// Writes `taille` bytes from `source` as the whole content of `cible`.
void EcrireFichierEntier(const std::string& cible, const void* source, std::size_t taille,
                         SystemeFichiers& systeme = SystemeReel());
