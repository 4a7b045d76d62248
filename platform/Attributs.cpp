// Copies of the metadata of a replaced file (contract in Attributs.h).
#include "platform/Attributs.h"

#include <linux/fs.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>

namespace {

// The names of the extended attributes of `descripteur`: 0, or errno. Only
// a file system without them has none; a listing that fails (EIO, ENOMEM)
// is a failure, never taken for "no attributes", which would drop ACLs.
int NomsAttributs(SystemeFichiers& systeme, int descripteur, std::vector<char>& noms) {
  noms.clear();
  for (;;) {
    const ssize_t taille = systeme.ListerAttributs(descripteur, nullptr, 0);
    if (taille < 0) return errno == ENOTSUP ? 0 : errno;
    if (taille == 0) return 0;
    noms.resize(std::size_t(taille) + 1);
    const ssize_t n = systeme.ListerAttributs(descripteur, noms.data(), noms.size());
    if (n >= 0) {
      noms.resize(std::size_t(n));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

std::set<std::string_view> Ensemble(const std::vector<char>& noms) {
  std::set<std::string_view> ensemble;
  for (std::size_t i = 0; i < noms.size(); i += std::strlen(&noms[i]) + 1) ensemble.insert(&noms[i]);
  return ensemble;
}

int CopierDrapeaux(SystemeFichiers& systeme, int original, int copie) {
  const int voulus = DrapeauxModifiables(systeme, original);
  if (voulus == DrapeauxModifiables(systeme, copie)) return 0;
  int drapeaux = 0;
  if (systeme.LireDrapeaux(copie, drapeaux) != 0) return errno;
  if (systeme.EcrireDrapeaux(copie, (drapeaux & ~FS_FL_USER_MODIFIABLE) | voulus) != 0) return errno;
  return DrapeauxModifiables(systeme, copie) == voulus ? 0 : EPERM;
}

}  // namespace

bool LireAttribut(SystemeFichiers& systeme, int descripteur, const char* nom, std::vector<char>& valeur) {
  for (;;) {
    const ssize_t taille = systeme.LireAttribut(descripteur, nom, nullptr, 0);
    if (taille < 0) return false;
    valeur.resize(std::size_t(taille));
    const ssize_t n = systeme.LireAttribut(descripteur, nom, valeur.data(), valeur.size());
    if (n >= 0) {
      valeur.resize(std::size_t(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

int DrapeauxModifiables(SystemeFichiers& systeme, int descripteur) {
  int drapeaux = 0;
  if (systeme.LireDrapeaux(descripteur, drapeaux) != 0) return 0;
  return drapeaux & FS_FL_USER_MODIFIABLE;
}

int CopierAttributs(SystemeFichiers& systeme, int original, const struct stat& etat, int copie, bool* aRedonner) {
  if (systeme.ChangerProprietaire(copie, etat.st_uid, etat.st_gid) != 0) return errno;
  if (systeme.ChangerMode(copie, etat.st_mode & 07777) != 0) return errno;
  std::vector<char> noms, recus;
  if (const int erreur = NomsAttributs(systeme, original, noms); erreur != 0) return erreur;
  const std::set<std::string_view> anciens = Ensemble(noms);
  if (aRedonner != nullptr)
    *aRedonner = (etat.st_mode & (S_ISUID | S_ISGID)) != 0 || anciens.count("security.capability") != 0;
  // Attributes the folder gave the new file that the old one has not (a
  // default ACL) go; the others take the old values. A security label is
  // never removed (the system refuses it), only given the old value.
  if (const int erreur = NomsAttributs(systeme, copie, recus); erreur != 0) return erreur;
  for (const std::string_view nom : Ensemble(recus))
    if (!anciens.count(nom) && systeme.SupprimerAttribut(copie, nom.data()) != 0 && errno != ENODATA) return errno;
  std::vector<char> valeur, actuelle;
  for (const std::string_view nom : anciens) {
    if (!LireAttribut(systeme, original, nom.data(), valeur)) return errno;
    if (LireAttribut(systeme, copie, nom.data(), actuelle) && actuelle == valeur) continue;
    if (systeme.EcrireAttribut(copie, nom.data(), valeur.data(), valeur.size()) != 0) return errno;
  }
  if (const int erreur = CopierDrapeaux(systeme, original, copie); erreur != 0) return erreur;
  // A set-ID bit the saver may not give is cleared silently: the copy would lose it.
  struct stat copiee;
  if (systeme.Etat(copie, copiee) != 0) return errno;
  return copiee.st_mode == etat.st_mode && copiee.st_uid == etat.st_uid && copiee.st_gid == etat.st_gid ? 0 : EPERM;
}
