#pragma once
// File services of the engine: exact reads and writes that raise EInOutError
// on any failure, and a writer that replaces its target only once complete.
#include <cstddef>
#include <cstdint>
#include <string>

// True when a regular file of that name exists.
bool FichierExiste(const std::string& nom);

class FichierLecture {
 public:
  explicit FichierLecture(const std::string& nom);
  ~FichierLecture();
  FichierLecture(const FichierLecture&) = delete;
  FichierLecture& operator=(const FichierLecture&) = delete;

  // Reads exactly `taille` bytes; a short read raises IO_LECTURE_FIN_FICHIER.
  void Lire(void* destination, std::size_t taille);
  void Positionner(std::uint64_t position);
  std::uint64_t Position() const { return FPosition; }
  std::uint64_t Taille() const { return FTaille; }
  void Fermer();

 private:
  int FDescripteur = -1;
  std::uint64_t FPosition = 0;
  std::uint64_t FTaille = 0;
  std::string FNom;
};

// Writes into a temporary file beside the target; Valider() renames it over
// the target. Destroyed without Valider(), it removes the temporary file, so
// a failed write leaves the target as it was. An existing target keeps its
// permissions.
class FichierEcriture {
 public:
  explicit FichierEcriture(const std::string& cible);
  ~FichierEcriture();
  FichierEcriture(const FichierEcriture&) = delete;
  FichierEcriture& operator=(const FichierEcriture&) = delete;

  void Ecrire(const void* source, std::size_t taille);
  void Valider();

 private:
  void Abandonner() noexcept;

  int FDescripteur = -1;
  std::string FCible;
  std::string FTemporaire;
};

// Fault injection for tests: each limit counts bytes from the start of the
// file; -1 means no fault.
struct PannesFichiers {
  std::int64_t lectureApresOctets = -1;  // a read that would go past this byte fails
  std::int64_t ecritureApresOctets = -1; // a write that would go past this byte fails
  bool fermeture = false;                // closing the written file fails
  bool renommage = false;                // renaming it over the target fails
};
PannesFichiers& Pannes();
