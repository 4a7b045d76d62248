#pragma once
// File calls that fail where a test says, and every way a save can fail.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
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
  bool synchronisation = false;           // fsync and syncfs fail
  bool sansFichierAnonyme = false;        // the file system has no unnamed temporaries
  int erreurEcriture = ENOSPC;
  // Listing a file's extended attributes fails with this errno from the
  // listing numbered listeAttributsApres on (0 for the first), -1: never.
  int listeAttributsApres = -1;
  int erreurListe = EIO;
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
  int SynchroniserSysteme(int descripteur) override {
    if (pannes.synchronisation) return Erreur(EIO);
    return SystemeFichiers::SynchroniserSysteme(descripteur);
  }
  int Fermer(int descripteur) override {
    const int resultat = SystemeFichiers::Fermer(descripteur);
    return pannes.fermeture ? Erreur(EIO) : resultat;
  }
  ssize_t ListerAttributs(int descripteur, char* noms, std::size_t taille) override {
    if (pannes.listeAttributsApres >= 0 && FListes++ >= pannes.listeAttributsApres) return Erreur(pannes.erreurListe);
    return SystemeFichiers::ListerAttributs(descripteur, noms, taille);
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
  int FListes = 0;  // the listings of extended attributes so far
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

// A system whose clock moves only when the file services wait on it: a lock
// another holds is given up at once in real time, after the whole wait in
// the clock's.
class SystemeSansAttente : public SystemeEnPanne {
 public:
  using SystemeEnPanne::SystemeEnPanne;

  std::chrono::steady_clock::time_point Maintenant() override { return debut + attendu; }
  void Patienter(std::chrono::nanoseconds duree) override {
    attendu += duree;
    ++pauses;
  }

  const std::chrono::steady_clock::time_point debut = std::chrono::steady_clock::now();
  std::chrono::nanoseconds attendu{0};  // the time the waits took on this clock
  int pauses = 0;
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

// A system that records every call that changes a file, as "<call> <role>"
// ("ecrire temporaire1", "lier temporaire2 sauvegarde", "renommer court
// cible", "synchroniser dossier", "synchroniser-systeme dossier" for
// syncfs), and asks `avant` before making it: false
// makes the call fail with `erreurRefus`. Roles: "cible" for the target
// opened to be rewritten, "original" for the target opened to be read,
// "temporaireN" for the Nth temporary created, "dossier" and "dossier2" for
// the folders opened; of names: "sauvegarde" (.krova-ancien-...), "court"
// (.krova-XXXXXX) and "cible" (any other).
class SystemeEnregistre : public SystemeEnPanne {
 public:
  using SystemeEnPanne::SystemeEnPanne;

  std::vector<std::string> appels;
  std::function<bool(const std::string& appel)> avant;
  int erreurRefus = ENOSPC;

  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
    const bool temporaire = (drapeaux & O_TMPFILE) == O_TMPFILE || (drapeaux & O_CREAT) != 0;
    std::string role;
    if (temporaire)
      role = "temporaire" + std::to_string(++FTemporaires);
    else if ((drapeaux & O_DIRECTORY) != 0)
      role = ++FDossiers == 1 ? "dossier" : "dossier" + std::to_string(FDossiers);
    else
      role = (drapeaux & O_ACCMODE) == O_RDWR ? "cible" : "original";
    if (temporaire && !Demander("creer " + role)) return Refus();
    const int d = SystemeEnPanne::Ouvrir(dossier, nom, drapeaux, mode);
    if (d >= 0) FRoles[d] = role;
    return d;
  }
  ssize_t Ecrire(int d, const void* source, std::size_t taille) override {
    if (!Demander("ecrire " + Role(d))) return Refus();
    return SystemeEnPanne::Ecrire(d, source, taille);
  }
  ssize_t EcrireA(int d, const void* source, std::size_t taille, off_t position) override {
    if (!Demander("ecrire " + Role(d))) return Refus();
    return SystemeEnPanne::EcrireA(d, source, taille, position);
  }
  int Tronquer(int d, off_t taille) override {
    if (!Demander("tronquer " + Role(d))) return Refus();
    return SystemeEnPanne::Tronquer(d, taille);
  }
  int Reserver(int d, off_t longueur) override {
    if (!Demander("reserver " + Role(d))) return Refus();
    return SystemeEnPanne::Reserver(d, longueur);
  }
  int Synchroniser(int d) override {
    if (!Demander("synchroniser " + Role(d))) return Refus();
    return SystemeEnPanne::Synchroniser(d);
  }
  int SynchroniserSysteme(int d) override {
    if (!Demander("synchroniser-systeme " + Role(d))) return Refus();
    return SystemeEnPanne::SynchroniserSysteme(d);
  }
  int Fermer(int d) override {
    const std::string role = Role(d);
    FRoles.erase(d);
    if (!Demander("fermer " + role)) {
      SystemeEnPanne::Fermer(d);
      return Refus();
    }
    return SystemeEnPanne::Fermer(d);
  }
  int Lier(int d, int dossier, const char* nom) override {
    if (!Demander("lier " + Role(d) + " " + RoleNom(nom))) return Refus();
    return SystemeEnPanne::Lier(d, dossier, nom);
  }
  int Renommer(int dossier, const char* ancien, const char* nouveau) override {
    if (!Demander("renommer " + RoleNom(ancien) + " " + RoleNom(nouveau))) return Refus();
    return SystemeEnPanne::Renommer(dossier, ancien, nouveau);
  }
  int Supprimer(int dossier, const char* nom) override {
    if (!Demander("supprimer " + RoleNom(nom))) return Refus();
    return SystemeEnPanne::Supprimer(dossier, nom);
  }
  int ChangerMode(int d, mode_t mode) override {
    if (!Demander("mode " + Role(d))) return Refus();
    return SystemeEnPanne::ChangerMode(d, mode);
  }
  int EcrireAttribut(int d, const char* nom, const void* valeur, std::size_t taille) override {
    if (!Demander("attribut " + Role(d))) return Refus();
    return SystemeEnPanne::EcrireAttribut(d, nom, valeur, taille);
  }
  int SupprimerAttribut(int d, const char* nom) override {
    if (!Demander("retirer-attribut " + Role(d))) return Refus();
    return SystemeEnPanne::SupprimerAttribut(d, nom);
  }
  int EssayerVerrou(int d, short type) override {
    if (!Demander("verrouiller " + Role(d))) return Refus();
    return SystemeEnPanne::EssayerVerrou(d, type);
  }

 private:
  bool Demander(const std::string& appel) {
    appels.push_back(appel);
    return !avant || avant(appel);
  }
  int Refus() {
    errno = erreurRefus;
    return -1;
  }
  std::string Role(int d) const {
    const auto role = FRoles.find(d);
    return role == FRoles.end() ? "?" : role->second;
  }
  static std::string RoleNom(const std::string& nom) {
    if (nom.rfind(".krova-ancien-", 0) == 0) return "sauvegarde";
    if (nom.rfind(".krova-", 0) == 0) return "court";
    return "cible";
  }
  std::map<int, std::string> FRoles;
  int FTemporaires = 0;
  int FDossiers = 0;
};
