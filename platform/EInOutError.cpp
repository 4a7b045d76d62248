/*
 * Turns I/O codes, errno values and operation steps into the French text a user reads, and builds
 * the exceptions that carry it. An error starts either from an errno, which is first reduced to an
 * I/O code, or from an I/O code alone, with no system reason. The code selects the short message,
 * while the errno and the step together make the longer cause. The functions share no state, so
 * they can be called in any order.
 */
#include "platform/EInOutError.h"

#include <cerrno>

// Only `texte` reaches what(). Fichier and Cause start empty and Etape as Aucune, until one of the
// static builders below fills them.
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
    // Codes made from IO_ERREUR_SYSTEME plus an errno also end here, so their detail has to come
    // from Cause.
    default: return "erreur d'entrée-sortie";
  }
}

std::string CauseSysteme(int numeroErreur) {
  switch (numeroErreur) {
    case ENOSPC: return "plus de place sur le périphérique";
    case EDQUOT: return "quota d'espace disque dépassé";
    case EFBIG: return "fichier trop volumineux";
    case EACCES: return "permission refusée";
    case EPERM: return "opération non permise";
    case EROFS: return "système de fichiers en lecture seule";
    case ENAMETOOLONG: return "nom de fichier trop long";
    case EISDIR: return "c'est un dossier";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case ENOENT: return "aucun fichier ou dossier de ce nom";
    case EEXIST: return "le fichier existe déjà";
    case ELOOP: return "trop de niveaux de liens symboliques";
    case EIO: return "erreur d'entrée-sortie du périphérique";
    case EBUSY: return "périphérique ou ressource occupé";
    case ETXTBSY: return "fichier exécutable occupé";
    case ENXIO: return "périphérique ou adresse inexistant";
    // The process's own limit and the system-wide one give the same text.
    case EMFILE:
    case ENFILE: return "trop de fichiers ouverts";
    case EMLINK: return "trop de liens";
    case EXDEV: return "lien entre périphériques différents";
    case EINVAL: return "argument invalide";
    case EPIPE: return "tube rompu";
    case EBADF: return "descripteur de fichier invalide";
    case ENOMEM: return "mémoire insuffisante";
    // The number is kept so that an errno without a phrase can still be identified.
    default: return "erreur système " + std::to_string(numeroErreur);
  }
}

// The switch has no default, which lets a compiler warn when a step added to EtapeES has no
// phrase.
std::string TexteEtape(EtapeES etape) {
  switch (etape) {
    case EtapeES::Aucune: return {};
    case EtapeES::Ouverture: return "à l'ouverture du fichier";
    case EtapeES::Proprietes: return "à la lecture de ses propriétés";
    case EtapeES::Verrouillage: return "au verrouillage";
    case EtapeES::Verification: return "à la vérification du fichier sous ce nom";
    case EtapeES::Lecture: return "à la lecture du fichier";
    case EtapeES::Positionnement: return "au positionnement dans le fichier";
    case EtapeES::CreationTemporaire: return "à la création du fichier temporaire";
    case EtapeES::CopieAttributs: return "à la copie du propriétaire, des droits et des attributs";
    case EtapeES::Reservation: return "à la réservation de la place sur le disque";
    case EtapeES::Ecriture: return "à l'écriture du fichier";
    case EtapeES::Troncature: return "à la mise à longueur du fichier";
    case EtapeES::Synchronisation: return "à l'envoi du fichier sur le disque";
    case EtapeES::SynchronisationDossier: return "à l'envoi du dossier sur le disque";
    case EtapeES::SynchronisationSysteme: return "à l'envoi du système de fichiers sur le disque";
    case EtapeES::Fermeture: return "à la fermeture du fichier";
    case EtapeES::Nommage: return "au nommage du nouveau fichier";
    case EtapeES::Remplacement: return "au remplacement de l'ancien fichier";
    case EtapeES::Sauvegarde: return "à la copie de l'ancien contenu";
  }
  // Reached only by a value that is not one of the enumerators.
  return {};
}

// The comma is added only when the step has a phrase: ENOSPC with Aucune gives the system's reason
// alone.
std::string CauseALEtape(int numeroErreur, EtapeES etape) {
  const std::string etapeTexte = TexteEtape(etape);
  return etapeTexte.empty() ? CauseSysteme(numeroErreur) : CauseSysteme(numeroErreur) + ", " + etapeTexte;
}

// Unlike DepuisErrno, the file name goes into Fichier only and not into the message.
EInOutError EInOutError::DansFichier(int code, const std::string& nomFichier) {
  EInOutError erreur(code, TexteErreurES(code));
  erreur.Fichier = nomFichier;
  return erreur;
}

EInOutError EInOutError::DepuisErrno(int numeroErreur, const std::string& nomFichier, EtapeES etape) {
  int code;
  switch (numeroErreur) {
    case ENOENT: code = IO_FICHIER_INTROUVABLE; break;
    case ENOTDIR: code = IO_CHEMIN_INTROUVABLE; break;
    case EACCES:
    case EPERM:
    case EROFS:
    // These four share one code; Cause still tells them apart.
    case EISDIR: code = IO_ACCES_REFUSE; break;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: code = IO_ECRITURE_DISQUE; break;
    // The offset keeps an errno from being taken for a named code: EIO, 5 on Linux, becomes 1005
    // and not IO_ACCES_REFUSE.
    default: code = IO_ERREUR_SYSTEME + numeroErreur; break;
  }
  std::string texte = TexteErreurES(code);
  // Without a name the message would otherwise end in empty parentheses.
  if (!nomFichier.empty()) texte += " (" + nomFichier + ")";
  EInOutError erreur(code, texte);
  erreur.Fichier = nomFichier;
  erreur.Cause = CauseALEtape(numeroErreur, etape);
  erreur.Etape = etape;
  return erreur;
}
