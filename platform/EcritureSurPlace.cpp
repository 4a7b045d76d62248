// The in-place rewrite, for a target a rename would not keep whole (several
// links, another owner, a folder the saver may not change, metadata a new
// file cannot carry).
//
// Contract:
// - From the start the target is held under an exclusive OFD lock, and the
//   new content goes to a staging temporary (the target's folder where it
//   is free, else the saver's private folder: DossierPrive), never to
//   memory. A target marked by a rewrite cut short is refused.
// - Valider() refuses a file-size limit or a lack of space before touching
//   the target (the space reserved is given back); then copies the old
//   content into a backup in that folder, syncs it, names it (NomSauvegarde,
//   a name no one could take in advance) and syncs its folder; then, with
//   the signals held, marks the target with the backup's path
//   (ATTRIBUT_MARQUE, or where the file system has no extended attributes
//   MARQUE_EN_TETE as its first line) and syncs it, writes the new content
//   over it, truncates and syncs it, removes the mark and the backup.
// - A failure of the rewrite writes the backup's bytes back, then removes
//   the mark and the backup: the error then means the file is as it was.
//   Where that fails too, the mark and the backup stay and the error says
//   the file is damaged and where the old content is.
// - Memory: one buffer of TAMPON bytes; holes of a sparse target are not
//   read.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Attributs.h"
#include "platform/FichiersInternes.h"
#include "platform/Gardien.h"
#include "platform/Temporaire.h"

namespace {

constexpr std::size_t TAMPON = std::size_t(1) << 20;
constexpr const char* ATTRIBUT_CAPACITE = "security.capability";
constexpr const char* CAUSE_DROITS_PERDUS =
    "le fichier perdrait ses bits set-user-ID ou set-group-ID ou sa capacité, que cet utilisateur ne peut pas lui rendre";

// Copies bytes [debut, fin) of `source` to the same place in `destination`: 0 or errno.
int CopierPlage(SystemeFichiers& systeme, int source, int destination, off_t debut, off_t fin,
                std::vector<unsigned char>& tampon) {
  for (off_t position = debut; position < fin;) {
    const std::size_t voulu = std::size_t(std::min<off_t>(off_t(tampon.size()), fin - position));
    const ssize_t lus = SansInterruption([&] { return systeme.LireA(source, tampon.data(), voulu, position); });
    if (lus <= 0) return lus < 0 ? errno : EIO;
    for (ssize_t ecrits = 0; ecrits < lus;) {
      const ssize_t n = SansInterruption(
          [&] { return systeme.EcrireA(destination, tampon.data() + ecrits, std::size_t(lus - ecrits), position + ecrits); });
      if (n <= 0) return n < 0 ? errno : ENOSPC;
      ecrits += n;
    }
    position += lus;
  }
  return 0;
}

// Copies the first `taille` bytes of `source` into `destination`, whose
// bytes there are zero: only the stretches of data, so that a sparse file
// costs neither reads nor space. 0 or errno.
int CopierDonnees(SystemeFichiers& systeme, int source, int destination, off_t taille,
                  std::vector<unsigned char>& tampon) {
  for (off_t position = 0; position < taille;) {
    off_t donnees = systeme.Deplacer(source, position, SEEK_DATA);
    if (donnees < 0) {
      if (errno == ENXIO) return 0;  // only a hole up to the end
      if (errno != EINVAL && errno != EOPNOTSUPP) return errno;
      donnees = position;  // a file system that cannot tell: all of it
    }
    if (donnees >= taille) return 0;
    off_t trou = systeme.Deplacer(source, donnees, SEEK_HOLE);
    if (trou < 0 || trou > taille) trou = taille;
    if (const int erreur = CopierPlage(systeme, source, destination, donnees, trou, tampon); erreur != 0) return erreur;
    position = trou;
  }
  return 0;
}

class Reecriture : public StrategieEcriture {
 public:
  explicit Reecriture(Cible cible)
      : StrategieEcriture(std::move(cible)),
        FDescripteur(FCible.systeme),
        FNouveau(FCible.systeme) {
    SystemeFichiers& systeme = FCible.systeme;
    const struct stat attendu = FCible.etat;
    FDescripteur = systeme.Ouvrir(AT_FDCWD, FCible.chemin.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | FCible.SansDetour(), 0);
    if (FDescripteur < 0) FCible.Echec(errno, EtapeES::Ouverture);
    // Another KRova writer is let finish; a file system without locks is
    // rewritten all the same.
    if (Verrouiller(systeme, FDescripteur, F_WRLCK) != 0 && errno == EAGAIN) {
      // Where a shared lock can be had, only readers hold the file.
      const bool lecteurs = systeme.EssayerVerrou(FDescripteur, F_RDLCK) == 0;
      FCible.Echec(EAGAIN, EtapeES::Verrouillage, lecteurs ? CAUSE_VERROU_LECTURE : CAUSE_VERROU);
    }
    if (systeme.Etat(FDescripteur, FCible.etat) != 0) FCible.Echec(errno, EtapeES::Proprietes);
    // The name must still lead to the file whose rights were checked.
    if (FCible.etat.st_dev != attendu.st_dev || FCible.etat.st_ino != attendu.st_ino)
      FCible.Echec(EBUSY, EtapeES::Verification);
    FCible.RefuserSiMarquee(FDescripteur);

    FDossierLibre = FCible.dossier;
    FCheminDossier = DossierDe(FCible.chemin);
    if (!DossierLibre(systeme, FCible.dossier)) {
      if (const int erreur = FPrive.Ouvrir(); erreur != 0) FCible.Echec(erreur, EtapeES::CreationTemporaire);
      FCheminDossier = FPrive.chemin;
      FDossierLibre = FPrive.descripteur;
    }
    FCapacite = LireAttribut(systeme, FDescripteur, ATTRIBUT_CAPACITE, FValeurCapacite);
    RefuserDroitsPerdus();
    if (const int erreur = FNouveau.Creer(FDossierLibre, 0600, O_RDWR); erreur != 0)
      FCible.Echec(erreur, EtapeES::CreationTemporaire);
  }

  void Ecrire(const void* source, std::size_t taille) override {
    if (const int erreur = EcrireTout(FCible.systeme, FNouveau.Descripteur(), source, taille); erreur != 0)
      FCible.Echec(erreur, EtapeES::Ecriture);
    FTaille += taille;
  }

  void Valider() override;

 private:
  int Reecrire(int source, off_t taille, bool creux);
  int ReecrireSousMarque(int source, off_t taille);
  void Restaurer(int erreur, Temporaire& sauvegarde);
  void RendreDroits();
  void RefuserDroitsPerdus();

  Descripteur FDescripteur;  // the target, locked while it is open
  DossierPrive FPrive;       // where the target's folder is not free
  int FDossierLibre = -1;    // where the staging file and the backup go
  std::string FCheminDossier;
  std::string FCheminSauvegarde;
  Temporaire FNouveau;  // closed before the folder it is in
  std::uint64_t FTaille = 0;
  std::vector<unsigned char> FTampon;
  std::string FMarqueEnTete;  // the mark as the first line, where the file takes no extended attribute
  bool FCapacite = false;
  std::vector<char> FValeurCapacite;
};

void Reecriture::Valider() {
  SystemeFichiers& systeme = FCible.systeme;
  const off_t ancienne = FCible.etat.st_size, nouvelle = off_t(FTaille);
  // Failures foreseen before any old byte is touched. Reserving the space
  // already clears the set-ID bits and a file capability, as every write
  // does: they were read first and are given back whatever happens.
  if (std::uint64_t(std::max(ancienne, nouvelle)) > systeme.LimiteTaille()) FCible.Echec(EFBIG, EtapeES::Reservation);
  const auto echouer = [&](int erreur, EtapeES etape) {
    RendreDroits();
    FCible.Echec(erreur, etape);
  };
  if (systeme.Reserver(FDescripteur, nouvelle) != 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    // Blocks reserved before the space ran out stay past the end of the
    // file until it is cut to its own size.
    const int erreur = errno;
    SansInterruption([&] { return systeme.Tronquer(FDescripteur, ancienne); });
    echouer(erreur, EtapeES::Reservation);
  }
  FTampon.resize(TAMPON);

  Temporaire sauvegarde(systeme);
  if (const int erreur = sauvegarde.Creer(FDossierLibre, 0600, O_RDWR); erreur != 0)
    echouer(erreur, EtapeES::CreationTemporaire);
  if (const int erreur = CopierDonnees(systeme, FDescripteur, sauvegarde.Descripteur(), ancienne, FTampon); erreur != 0)
    echouer(erreur, EtapeES::Sauvegarde);
  if (systeme.Tronquer(sauvegarde.Descripteur(), ancienne) != 0) echouer(errno, EtapeES::Sauvegarde);
  if (SansInterruption([&] { return systeme.Synchroniser(sauvegarde.Descripteur()); }) != 0)
    echouer(errno, EtapeES::Synchronisation);

  const ReecritureEnCours reecriture;
  std::string nom;
  int erreurNom = EEXIST;
  for (int essai = 0; essai < 16 && erreurNom == EEXIST; ++essai) {
    nom = NomSauvegarde(FCible.etat);
    erreurNom = sauvegarde.Nomme() ? sauvegarde.Renommer(nom.c_str()) : sauvegarde.Lier(nom.c_str());
  }
  if (erreurNom != 0) echouer(erreurNom, EtapeES::Nommage);
  FCheminSauvegarde = FCheminDossier + "/" + nom;
  const auto sansSauvegarde = [&](int erreur, EtapeES etape) {
    systeme.Supprimer(FDossierLibre, nom.c_str());
    echouer(erreur, etape);
  };
  if (SansInterruption([&] { return systeme.Synchroniser(FDossierLibre); }) != 0 && errno != EINVAL)
    sansSauvegarde(errno, EtapeES::SynchronisationDossier);
  // The mark reaches the disk before the first byte is written over, so
  // that a kill or a power cut from now on leaves a file every later load
  // and save knows for torn. A file system without extended attributes
  // gets it as the file's first line instead, written by Reecrire.
  if (systeme.EcrireAttribut(FDescripteur, ATTRIBUT_MARQUE, FCheminSauvegarde.data(), FCheminSauvegarde.size()) != 0) {
    if (errno != ENOTSUP && errno != EOPNOTSUPP) sansSauvegarde(errno, EtapeES::Sauvegarde);
    FMarqueEnTete = std::string(MARQUE_EN_TETE) + FCheminSauvegarde + "\n";
  } else if (SansInterruption([&] { return systeme.Synchroniser(FDescripteur); }) != 0) {
    const int erreur = errno;
    systeme.SupprimerAttribut(FDescripteur, ATTRIBUT_MARQUE);
    sansSauvegarde(erreur, EtapeES::Synchronisation);
  }
  if (const int erreur = Reecrire(FNouveau.Descripteur(), nouvelle, false); erreur != 0) Restaurer(erreur, sauvegarde);
  if (FMarqueEnTete.empty() && systeme.SupprimerAttribut(FDescripteur, ATTRIBUT_MARQUE) != 0 && errno != ENODATA)
    FCible.Echec(errno, EtapeES::Sauvegarde,
                 "le nouveau contenu est en place, mais la marque d'une sauvegarde interrompue reste sur le "
                 "fichier, et la copie de l'ancien reste dans « " + FCheminSauvegarde + " » (" +
                     CauseSysteme(errno) + ")");
  if (systeme.Supprimer(FDossierLibre, nom.c_str()) != 0)
    FCible.Echec(errno, EtapeES::Sauvegarde,
                 "le nouveau contenu est en place, mais la copie de l'ancien reste dans « " + FCheminSauvegarde +
                     " » (" + CauseSysteme(errno) + ")");
}

// Writes the first `taille` bytes of `source` over the target and syncs it:
// 0 or errno. `creux`: the source's holes are the target's (it was emptied).
int Reecriture::Reecrire(int source, off_t taille, bool creux) {
  SystemeFichiers& systeme = FCible.systeme;
  if (!FMarqueEnTete.empty()) return ReecrireSousMarque(source, taille);
  const int erreur = creux ? CopierDonnees(systeme, source, FDescripteur, taille, FTampon)
                           : CopierPlage(systeme, source, FDescripteur, 0, taille, FTampon);
  if (erreur != 0) return erreur;
  if (SansInterruption([&] { return systeme.Tronquer(FDescripteur, taille); }) != 0) return errno;
  RendreDroits();
  return SansInterruption([&] { return systeme.Synchroniser(FDescripteur); }) != 0 ? errno : 0;
}

// Reecrire where the mark is the file's first line: the mark is written
// over the head and synced, then the rest of the content, synced, then the
// head, which takes the mark away once the file is whole. The mark fits
// in a sector (for a backup path of up to 480 bytes), so that writing the
// head over it is not torn by a power cut.
int Reecriture::ReecrireSousMarque(int source, off_t taille) {
  SystemeFichiers& systeme = FCible.systeme;
  const off_t tete = off_t(FMarqueEnTete.size());
  const auto synchroniser = [&] { return SansInterruption([&] { return systeme.Synchroniser(FDescripteur); }); };
  for (off_t ecrits = 0; ecrits < tete;) {
    const ssize_t n = SansInterruption([&] {
      return systeme.EcrireA(FDescripteur, FMarqueEnTete.data() + ecrits, std::size_t(tete - ecrits), ecrits);
    });
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    ecrits += n;
  }
  if (synchroniser() != 0) return errno;
  if (taille > tete)
    if (const int erreur = CopierPlage(systeme, source, FDescripteur, tete, taille, FTampon); erreur != 0) return erreur;
  if (SansInterruption([&] { return systeme.Tronquer(FDescripteur, std::max(taille, tete)); }) != 0) return errno;
  if (synchroniser() != 0) return errno;
  if (const int erreur = CopierPlage(systeme, source, FDescripteur, 0, std::min(taille, tete), FTampon); erreur != 0)
    return erreur;
  if (SansInterruption([&] { return systeme.Tronquer(FDescripteur, taille); }) != 0) return errno;
  RendreDroits();
  return synchroniser() != 0 ? errno : 0;
}

// Gives back the set-ID bits and the capability the writes cleared, where
// the saver may (the owner, a privileged user). The mode is set only when
// it changed: setting it drops a set-group-ID bit of a group the saver is
// not in, which a write keeps when the group may not execute.
void Reecriture::RendreDroits() {
  SystemeFichiers& systeme = FCible.systeme;
  const mode_t mode = FCible.etat.st_mode;
  struct stat etat;
  if (systeme.Etat(FDescripteur, etat) == 0 && etat.st_mode != mode) systeme.ChangerMode(FDescripteur, mode & 07777);
  if (FCapacite)
    systeme.EcrireAttribut(FDescripteur, ATTRIBUT_CAPACITE, FValeurCapacite.data(), FValeurCapacite.size());
}

// Refuses a rewrite that would lose what the writes clear and the saver may
// not give back: the set-ID bits of a file it does not own, the
// set-group-ID bit of a group it is not in, a file capability. The first
// and the last are tried by setting them to the value they have, which
// changes nothing.
void Reecriture::RefuserDroitsPerdus() {
  SystemeFichiers& systeme = FCible.systeme;
  const mode_t mode = FCible.etat.st_mode;
  bool membre = ::geteuid() == 0 || ::getegid() == FCible.etat.st_gid;
  if (!membre && (mode & S_ISGID) != 0) {
    std::vector<gid_t> groupes(std::size_t(std::max(::getgroups(0, nullptr), 0)));
    groupes.resize(std::size_t(std::max(::getgroups(int(groupes.size()), groupes.data()), 0)));
    membre = std::find(groupes.begin(), groupes.end(), FCible.etat.st_gid) != groupes.end();
  }
  // A write drops the set-group-ID bit where the group may execute, or
  // where the saver is not in the group (which also forbids giving it back).
  if ((mode & S_ISGID) != 0 && !membre)
    FCible.Echec(EPERM, EtapeES::CopieAttributs, CAUSE_DROITS_PERDUS);
  const bool effaces = (mode & S_ISUID) != 0 || (mode & (S_ISGID | S_IXGRP)) == (S_ISGID | S_IXGRP);
  bool perdus = effaces && systeme.ChangerMode(FDescripteur, mode & 07777) != 0;
  if (!perdus && FCapacite)
    perdus = systeme.EcrireAttribut(FDescripteur, ATTRIBUT_CAPACITE, FValeurCapacite.data(), FValeurCapacite.size()) != 0;
  if (perdus) FCible.Echec(EPERM, EtapeES::CopieAttributs, CAUSE_DROITS_PERDUS);
}

// Puts the old content back after the rewrite failed with `erreur`, and
// throws the error that says where the file stands.
void Reecriture::Restaurer(int erreur, Temporaire& sauvegarde) {
  SystemeFichiers& systeme = FCible.systeme;
  // Emptied first, holes are not written; a mark in the head must stay
  // until the old content is back.
  int retour = 0;
  if (FMarqueEnTete.empty() && SansInterruption([&] { return systeme.Tronquer(FDescripteur, 0); }) != 0) retour = errno;
  if (retour == 0) retour = Reecrire(sauvegarde.Descripteur(), FCible.etat.st_size, FMarqueEnTete.empty());
  if (retour != 0)
    FCible.Echec(erreur, EtapeES::Ecriture,
                 "le fichier est endommagé ; son ancien contenu est gardé dans « " + FCheminSauvegarde +
                     " » : copiez-le sur le fichier (" + CauseSysteme(erreur) + ")");
  if (FMarqueEnTete.empty()) systeme.SupprimerAttribut(FDescripteur, ATTRIBUT_MARQUE);
  systeme.Supprimer(FDossierLibre, NomDe(FCheminSauvegarde).c_str());
  FCible.Echec(erreur, EtapeES::Ecriture);
}

}  // namespace

std::unique_ptr<StrategieEcriture> NouvelleReecriture(Cible cible) {
  return std::make_unique<Reecriture>(std::move(cible));
}
