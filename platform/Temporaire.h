#pragma once
// A temporary file of the writer: unnamed where the file system allows it,
// else under a short name recorded for the signal handler (Gardien.h).
//
// Contract: every call goes through the seam; errors are returned as errno
// values, never thrown, so that each way of saving says what they mean;
// destroyed, it is closed and its recorded name, if any, removed.
#include <sys/types.h>

#include <cstddef>

#include "platform/Fichiers.h"
#include "platform/Gardien.h"

class Temporaire {
 public:
  explicit Temporaire(SystemeFichiers& systeme) : FSysteme(systeme) {}
  ~Temporaire() { Abandonner(); }
  Temporaire(const Temporaire&) = delete;
  Temporaire& operator=(const Temporaire&) = delete;

  // Creates it in `dossier`, which must outlive it, open with `acces`
  // (O_WRONLY or O_RDWR): 0 or errno.
  int Creer(int dossier, mode_t mode, int acces);
  int Descripteur() const { return FDescripteur; }
  bool Nomme() const { return FNom.Pris(); }
  // Gives an unnamed one a recorded short name (nothing for a named one): 0 or errno.
  int Nommer();
  // Links an unnamed one under `nom`, which must not exist: 0 or errno.
  int Lier(const char* nom);
  // Renames a named one over `nom`: 0 or errno.
  int Renommer(const char* nom);
  // Closes it, keeping its recorded name: 0 or errno.
  int Fermer();
  // Closes it and removes its recorded name.
  void Abandonner() noexcept;

 private:
  SystemeFichiers& FSysteme;
  int FDossier = -1;
  int FDescripteur = -1;
  NomGarde FNom;
};
