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

// The exception of a failed file operation: its I/O code and a French text,
// and for a failed system call the file's name and the system's reason.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(int code, const std::string& texte);
  // Builds the error of a failed system call from its errno.
  static EInOutError DepuisErrno(int numeroErreur, const std::string& nomFichier);
  // The error of an I/O code met in the file `nomFichier` (an early end, a
  // bad number): its text, the file named, no system reason.
  static EInOutError DansFichier(int code, const std::string& nomFichier);

  int ErrorCode;
  std::string Fichier;  // empty when the error names no file
  std::string Cause;    // the system's reason in French, empty when there is none
};

// French text of an I/O code.
std::string TexteErreurES(int code);
// The system's reason for an errno value, in French.
std::string CauseSysteme(int numeroErreur);
