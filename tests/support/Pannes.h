#pragma once
// File calls that fail where a test says, and every way a save can fail.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Fichiers.h"

// Each limit counts bytes from the start of the file; -1 means no fault.
struct PannesFichiers {
  std::int64_t lectureApresOctets = -1;   // a read that would go past this byte fails
  std::int64_t ecritureApresOctets = -1;  // a write that would go past this byte fails, once
  bool fermeture = false;                 // closing a file fails
  bool renommage = false;                 // giving the written file its name fails (link or rename)
  bool synchronisation = false;           // fsync fails
  bool sansFichierAnonyme = false;        // the file system has no unnamed temporaries
  int erreurEcriture = ENOSPC;
};

class SystemeEnPanne : public SystemeFichiers {
 public:
  explicit SystemeEnPanne(const PannesFichiers& reglage = {}) : pannes(reglage) {}

  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
    if (pannes.sansFichierAnonyme && (drapeaux & O_TMPFILE) == O_TMPFILE) return Erreur(EOPNOTSUPP);
    return SystemeFichiers::Ouvrir(dossier, nom, drapeaux, mode);
  }
  ssize_t Lire(int descripteur, void* destination, std::size_t taille) override {
    if (!BornerLecture(::lseek(descripteur, 0, SEEK_CUR), taille)) return Erreur(EIO);
    return SystemeFichiers::Lire(descripteur, destination, taille);
  }
  ssize_t LireA(int descripteur, void* destination, std::size_t taille, off_t position) override {
    if (!BornerLecture(position, taille)) return Erreur(EIO);
    return SystemeFichiers::LireA(descripteur, destination, taille, position);
  }
  ssize_t Ecrire(int descripteur, const void* source, std::size_t taille) override {
    return Limiter(::lseek(descripteur, 0, SEEK_CUR), taille, [&](std::size_t n) {
      return SystemeFichiers::Ecrire(descripteur, source, n);
    });
  }
  ssize_t EcrireA(int descripteur, const void* source, std::size_t taille, off_t position) override {
    return Limiter(position, taille, [&](std::size_t n) {
      return SystemeFichiers::EcrireA(descripteur, source, n, position);
    });
  }
  int Synchroniser(int descripteur) override {
    if (pannes.synchronisation) return Erreur(EIO);
    return SystemeFichiers::Synchroniser(descripteur);
  }
  int Fermer(int descripteur) override {
    const int resultat = SystemeFichiers::Fermer(descripteur);
    return pannes.fermeture ? Erreur(EIO) : resultat;
  }
  int Lier(int descripteur, int dossier, const char* nom) override {
    if (pannes.renommage) return Erreur(EACCES);
    return SystemeFichiers::Lier(descripteur, dossier, nom);
  }
  int Renommer(int dossier, const char* ancien, const char* nouveau) override {
    if (pannes.renommage) return Erreur(EACCES);
    return SystemeFichiers::Renommer(dossier, ancien, nouveau);
  }

  PannesFichiers pannes;

 private:
  static int Erreur(int numero) {
    errno = numero;
    return -1;
  }
  // A read reaching the limit reads what comes before it; one starting there fails.
  bool BornerLecture(std::int64_t position, std::size_t& taille) const {
    const std::int64_t limite = pannes.lectureApresOctets;
    if (limite < 0 || position + std::int64_t(taille) <= limite) return true;
    if (position >= limite) return false;
    taille = std::size_t(limite - position);
    return true;
  }
  // A write reaching the limit writes what fits, and the next one fails; the
  // fault then clears, as a disk that had room again would.
  template <class Appel>
  ssize_t Limiter(std::int64_t position, std::size_t taille, Appel appel) {
    const std::int64_t limite = pannes.ecritureApresOctets;
    if (limite >= 0 && position + std::int64_t(taille) > limite) {
      if (position >= limite) {
        pannes.ecritureApresOctets = -1;
        return Erreur(pannes.erreurEcriture);
      }
      taille = std::size_t(limite - position);
    }
    return appel(taille);
  }
};

// A write failing at each byte of a file of `longueur` bytes, then the close, then the naming.
inline std::vector<std::pair<std::string, PannesFichiers>> PannesDEcriture(std::int64_t longueur) {
  std::vector<std::pair<std::string, PannesFichiers>> pannes;
  for (std::int64_t octet = 0; octet < longueur; ++octet) {
    PannesFichiers p;
    p.ecritureApresOctets = octet;
    pannes.push_back({"écriture à l'octet " + std::to_string(octet), p});
  }
  PannesFichiers fermeture;
  fermeture.fermeture = true;
  pannes.push_back({"fermeture", fermeture});
  PannesFichiers renommage;
  renommage.renommage = true;
  pannes.push_back({"renommage", renommage});
  return pannes;
}
