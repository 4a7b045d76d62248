#pragma once
#include <stdexcept>
#include <string>

// Codes of the failed file operations, as the run time numbers them.
inline constexpr int IO_FICHIER_INTROUVABLE = 2;
inline constexpr int IO_CHEMIN_INTROUVABLE = 3;
inline constexpr int IO_ACCES_REFUSE = 5;
inline constexpr int IO_LECTURE_FIN_FICHIER = 100;
inline constexpr int IO_ECRITURE_DISQUE = 101;
inline constexpr int IO_FORMAT_NUMERIQUE = 106;
inline constexpr int IO_ERREUR_SYSTEME = 1000;

// The step of a file operation that failed, named in the cause a user reads.
enum class EtapeES {
  Aucune,              // an early end or a bad number met in the file: no call failed
  Ouverture,           // opening the file or its folder
  Proprietes,          // reading what the file or folder is (fstat, access)
  Verrouillage,        // taking the file's lock
  Verification,        // the file under the name is not the one opened
  Lecture,             // reading the file's bytes
  Positionnement,      // moving in the file
  CreationTemporaire,  // creating the temporary file or the private folder
  CopieAttributs,      // copying the file's owner, rights and attributes
  Reservation,         // reserving the file's room on the disk (fallocate)
  Ecriture,            // writing the file's bytes
  Troncature,          // setting the file's length (ftruncate)
  Synchronisation,     // flushing the file to the disk (fsync)
  SynchronisationDossier,  // flushing the folder entry to the disk (fsync)
  SynchronisationSysteme,  // flushing the whole file system (syncfs)
  Fermeture,           // closing the file (close)
  Nommage,             // giving the new file its name (linkat)
  Remplacement,        // putting the new file in place of the old (renameat)
  Sauvegarde,          // copying the old content aside before a rewrite
};

// The French phrase for a step, as it follows the system's reason: "à
// l'écriture du fichier". Empty for EtapeES::Aucune.
std::string TexteEtape(EtapeES etape);
// The system's reason for `numeroErreur`, with the step that met it:
// "plus de place sur le périphérique, à l'écriture du fichier".
std::string CauseALEtape(int numeroErreur, EtapeES etape);

// The exception of a failed file operation: its I/O code and a French text,
// and for a failed system call the file's name, the system's reason and the
// step that failed.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(int code, const std::string& texte);
  // Builds the error of a failed system call at `etape` from its errno.
  static EInOutError DepuisErrno(int numeroErreur, const std::string& nomFichier, EtapeES etape);
  // The error of an I/O code met in the file `nomFichier` (an early end, a
  // bad number): its text, the file named, no system reason.
  static EInOutError DansFichier(int code, const std::string& nomFichier);

  int ErrorCode;
  std::string Fichier;  // empty when the error names no file
  std::string Cause;    // the system's reason in French and its step, empty when there is none
  EtapeES Etape = EtapeES::Aucune;
};

// French text of an I/O code.
std::string TexteErreurES(int code);
// The system's reason for an errno value, in French.
std::string CauseSysteme(int numeroErreur);
