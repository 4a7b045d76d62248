// The writer's choice of a way of saving (the rules in Fichiers.h), each
// way in its own file, and what they share.
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/Fichiers.h"
#include "platform/FichiersInternes.h"
#include "platform/Gardien.h"
#include "platform/GroupeRemplacements.h"

std::string DossierDe(const std::string& chemin) {
  const std::size_t barre = chemin.find_last_of('/');
  if (barre == std::string::npos) return ".";
  if (barre == 0) return "/";
  return chemin.substr(0, barre);
}

std::string NomDe(const std::string& chemin) {
  const std::size_t barre = chemin.find_last_of('/');
  return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

std::string DossierTemporaireSysteme() {
  const char* dossier = std::getenv("TMPDIR");
  return dossier != nullptr && dossier[0] == '/' ? dossier : "/tmp";
}

bool DossierLibre(SystemeFichiers& systeme, int dossier) {
  if (systeme.Acceder(dossier, ".", W_OK | X_OK) != 0) return false;
  int drapeaux = 0;
  if (systeme.LireDrapeaux(dossier, drapeaux) != 0) return true;
  return (drapeaux & (FS_APPEND_FL | FS_IMMUTABLE_FL)) == 0;
}

int EcrireTout(SystemeFichiers& systeme, int descripteur, const void* source, std::size_t taille) {
  const auto* octets = static_cast<const unsigned char*>(source);
  for (std::size_t ecrits = 0; ecrits < taille;) {
    const ssize_t n = SansInterruption([&] { return systeme.Ecrire(descripteur, octets + ecrits, taille - ecrits); });
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    ecrits += std::size_t(n);
  }
  return 0;
}

namespace {

// The name a save creates when `chemin` does not exist: a dangling symbolic
// link gives the file it names. Fails with ELOOP on a loop of links.
std::string NomACreer(SystemeFichiers& systeme, std::string chemin) {
  for (int liens = 0; liens < 40; ++liens) {
    struct stat etat;
    if (systeme.EtatNom(AT_FDCWD, chemin.c_str(), etat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(etat.st_mode))
      return chemin;
    std::vector<char> cible(std::size_t(PATH_MAX) + 1);
    const ssize_t n = systeme.LireLien(chemin.c_str(), cible.data(), cible.size());
    if (n <= 0 || std::size_t(n) >= cible.size()) return chemin;
    std::string suivant(cible.data(), std::size_t(n));
    chemin = suivant.front() == '/' ? suivant : DossierDe(chemin) + "/" + suivant;
  }
  errno = ELOOP;
  return {};
}

void OuvrirDossier(Cible& cible) {
  cible.nom = NomDe(cible.chemin);
  if (cible.groupe != nullptr) {
    // The group's: opened once for all the saves of a run into that folder.
    cible.dossier = cible.groupe->Dossier(DossierDe(cible.chemin));
    cible.dossierDuGroupe = cible.dossier >= 0;
  } else {
    cible.dossier =
        cible.systeme.Ouvrir(AT_FDCWD, DossierDe(cible.chemin).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  }
  if (cible.dossier < 0) cible.Echec(errno, EtapeES::Ouverture);
}


// Where only regular files are admitted: the name itself, not what a link
// would lead to, and a regular file there is not another user's in a sticky
// folder (checked again on the descriptor the save opens).
void RefuserCibleNonOrdinaire(const Cible& cible, const struct stat& etat) {
  if (S_ISLNK(etat.st_mode)) cible.Echec(ELOOP, EtapeES::Proprietes, CAUSE_LIEN);
  if (!S_ISREG(etat.st_mode) && !S_ISDIR(etat.st_mode)) cible.Echec(EPERM, EtapeES::Proprietes, CAUSE_PAS_ORDINAIRE);
}

void RefuserAutreProprietaire(const Cible& cible) {
  if (cible.admises != CiblesAdmises::FichiersOrdinaires || cible.etat.st_uid == ::geteuid()) return;
  struct stat dossier;
  if (cible.systeme.Etat(cible.dossier, dossier) != 0) cible.Echec(errno, EtapeES::Proprietes);
  if ((dossier.st_mode & S_ISVTX) != 0) cible.Echec(EPERM, EtapeES::Proprietes, CAUSE_AUTRE_PROPRIETAIRE);
}

std::unique_ptr<StrategieEcriture> Choisir(Cible cible) {
  SystemeFichiers& systeme = cible.systeme;
  const std::string& donne = cible.nomDonne;
  if (donne.empty()) cible.Echec(ENOENT, EtapeES::Ouverture);
  const bool ordinaires = cible.admises == CiblesAdmises::FichiersOrdinaires;
  struct stat etat;
  if (systeme.EtatNom(AT_FDCWD, donne.c_str(), etat, ordinaires ? AT_SYMLINK_NOFOLLOW : 0) != 0) {
    if (errno != ENOENT) cible.Echec(errno, EtapeES::Proprietes);
    cible.chemin = ordinaires ? donne : NomACreer(systeme, donne);
    if (cible.chemin.empty()) cible.Echec(errno, EtapeES::Ouverture);
    OuvrirDossier(cible);
    return NouvelleCreation(std::move(cible));
  }
  if (ordinaires) RefuserCibleNonOrdinaire(cible, etat);
  if (S_ISDIR(etat.st_mode)) cible.Echec(EISDIR, EtapeES::Ouverture);
  if (!S_ISREG(etat.st_mode)) {
    const int descripteur = systeme.Ouvrir(AT_FDCWD, donne.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (descripteur < 0) cible.Echec(errno, EtapeES::Ouverture);
    return NouvelleEcritureDirecte(std::move(cible), descripteur);
  }

  // A regular file: the one the name leads to is replaced (where only
  // regular files are admitted, the name itself, which is no link).
  if (ordinaires)
    cible.chemin = donne;
  else if (systeme.Resoudre(donne.c_str(), cible.chemin) != 0)
    cible.Echec(errno, EtapeES::Ouverture);
  if (systeme.Acceder(AT_FDCWD, cible.chemin.c_str(), W_OK) != 0) cible.Echec(errno, EtapeES::Ouverture);
  OuvrirDossier(cible);
  // Its metadata is read from a descriptor, so that it is the file whose
  // rights were checked; one the saver may write but not read is opened
  // for writing, which changes nothing.
  const int drapeaux = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | cible.SansDetour();
  Descripteur original(systeme, systeme.Ouvrir(AT_FDCWD, cible.chemin.c_str(), O_RDONLY | drapeaux, 0));
  if (original < 0 && errno == EACCES) original = systeme.Ouvrir(AT_FDCWD, cible.chemin.c_str(), O_WRONLY | drapeaux, 0);
  if (original < 0 && errno == ELOOP && ordinaires)
    cible.Echec(ELOOP, EtapeES::Ouverture, CAUSE_LIEN);  // a link put there meanwhile
  if (original < 0) cible.Echec(errno, EtapeES::Ouverture);
  if (systeme.Etat(original, cible.etat) != 0) cible.Echec(errno, EtapeES::Proprietes);
  if (cible.etat.st_dev != etat.st_dev || cible.etat.st_ino != etat.st_ino || !S_ISREG(cible.etat.st_mode))
    cible.Echec(EBUSY, EtapeES::Verification);
  RefuserAutreProprietaire(cible);
  if (cible.etat.st_nlink == 1 && DossierLibre(systeme, cible.dossier)) {
    // A mark is judged once no rewrite holds the file.
    if (Verrouiller(systeme, original, F_RDLCK) != 0 && errno == EAGAIN)
      cible.Echec(EAGAIN, EtapeES::Verrouillage, CAUSE_VERROU);
    cible.RefuserSiMarquee(original);
    if (auto remplacement = EssayerRemplacement(cible, original)) return remplacement;
  }
  original.Fermer();  // its shared lock would keep out the rewrite's own
  return NouvelleReecriture(std::move(cible));
}

// Runs one step of the writer; a failure met while a signal ends the process
// waits for the end (Gardien.h).
template <class Etape>
void Executer(Etape etape) {
  try {
    etape();
  } catch (...) {
    if (FinEngagee()) AttendreLaFin();
    throw;
  }
}

}  // namespace

FichierEcriture::FichierEcriture(const std::string& cible, SystemeFichiers& systeme, CiblesAdmises admises,
                                 GroupeRemplacements* groupe) {
  InstallerGardien();
  Executer([&] {
    Cible c(systeme, cible, admises);
    c.groupe = groupe;
    FStrategie = Choisir(std::move(c));
  });
}

FichierEcriture::~FichierEcriture() = default;

void FichierEcriture::Ecrire(const void* source, std::size_t taille) {
  if (!FStrategie) throw EInOutError::DepuisErrno(EBADF, "", EtapeES::Ecriture);
  Executer([&] { FStrategie->Ecrire(source, taille); });
}

void FichierEcriture::Valider() {
  if (!FStrategie) throw EInOutError::DepuisErrno(EBADF, "", EtapeES::Remplacement);
  Executer([&] { FStrategie->Valider(); });
  FStrategie.reset();
}

void EcrireFichierEntier(const std::string& cible, const void* source, std::size_t taille, SystemeFichiers& systeme,
                         CiblesAdmises admises) {
  FichierEcriture fichier(cible, systeme, admises);
  fichier.Ecrire(source, taille);
  fichier.Valider();
}
