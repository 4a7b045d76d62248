#include "platform/EInOutError.h"

#include <cerrno>

EInOutError::EInOutError(int code, const std::string& texte)
    : std::runtime_error(texte), ErrorCode(code) {}

std::string TexteErreurES(int code) {
  switch (code) {
    case IO_FICHIER_INTROUVABLE: return "fichier introuvable";
    case IO_CHEMIN_INTROUVABLE: return "chemin introuvable";
    case IO_ACCES_REFUSE: return "accès refusé";
    case IO_LECTURE_FIN_FICHIER: return "lecture au-delà de la fin du fichier";
    case IO_ECRITURE_DISQUE: return "erreur d'écriture sur le disque";
    case IO_FORMAT_NUMERIQUE: return "format numérique invalide";
    default: return "erreur d'entrée-sortie";
  }
}

EInOutError EInOutError::DepuisErrno(int numeroErreur, const std::string& nomFichier) {
  int code;
  switch (numeroErreur) {
    case ENOENT: code = IO_FICHIER_INTROUVABLE; break;
    case ENOTDIR: code = IO_CHEMIN_INTROUVABLE; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: code = IO_ACCES_REFUSE; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: code = IO_ECRITURE_DISQUE; break;
    default: code = IO_ERREUR_SYSTEME + numeroErreur; break;
  }
  std::string texte = TexteErreurES(code);
  if (!nomFichier.empty()) texte += " (" + nomFichier + ")";
  return EInOutError(code, texte);
}
