#pragma once
// What the pieces of the writer share: the target as the choice found it,
// the interface of a way of saving, and the errors and loops they all use.
// Not for callers: they include platform/Fichiers.h.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"

class GroupeRemplacements;

// Causes of the writer's and reader's own failures, shown after the file's name.
inline constexpr const char* CAUSE_VERROU = "le fichier est en cours d'écriture par un autre programme";
inline constexpr const char* CAUSE_VERROU_LECTURE = "le fichier est en cours de lecture par un autre programme";
// What a save that admits only regular files found under the name.
inline constexpr const char* CAUSE_LIEN = "c'est un lien symbolique, qu'un lot ne suit pas";
inline constexpr const char* CAUSE_PAS_ORDINAIRE =
    "ce n'est pas un fichier ordinaire (tube nommé, périphérique...), qu'un lot n'écrit pas";
inline constexpr const char* CAUSE_AUTRE_PROPRIETAIRE =
    "le fichier est à un autre utilisateur dans un dossier partagé (sticky) : un lot ne l'écrit pas";
// A save that has replaced the file, and failed after that.
inline std::string CauseNouveauEnPlace(int numeroErreur) {
  return "le nouveau fichier est en place, mais son arrivée sur le disque n'est pas confirmée (" +
         CauseALEtape(numeroErreur, EtapeES::SynchronisationDossier) + ")";
}

// The error of a failed call on `nom` at `etape`, with `cause` in place of
// the system's reason: a cause of the writer's own says what happened.
inline EInOutError ErreurFichier(int numeroErreur, const std::string& nom, EtapeES etape, const std::string& cause) {
  EInOutError erreur = EInOutError::DepuisErrno(numeroErreur, nom, etape);
  erreur.Cause = cause;
  return erreur;
}

// Calls `appel` again while it fails with EINTR.
template <class Appel>
auto SansInterruption(Appel appel) {
  for (;;) {
    const auto resultat = appel();
    if (resultat >= 0 || errno != EINTR) return resultat;
  }
}

// How long a lock held by another is waited for, and how often it is tried.
inline constexpr std::chrono::milliseconds ATTENTE_VERROU{5000};
inline constexpr std::chrono::milliseconds PAUSE_VERROU{10};
// Takes the OFD lock `type` on the whole file, waiting up to ATTENTE_VERROU
// on the seam's clock for a conflicting one to go: 0, or -1 with EAGAIN when
// it is still held (an interrupted try counts as one still held), or the
// error of a lock the file system cannot take.
int Verrouiller(SystemeFichiers& systeme, int descripteur, short type);

// A name for a target's backup during an in-place rewrite: its device and
// inode, then random letters, so that no name made in advance stands in its
// way (one taken is skipped for another).
std::string NomSauvegarde(const struct stat& etat);

// The extended attribute an in-place rewrite sets on its target before the
// first byte is written over, and removes once the new content is whole and
// synced: its value is the backup's path. A file that has it was left torn.
inline constexpr const char* ATTRIBUT_MARQUE = "user.krova.ancien";
// Where the file system has no extended attributes, the mark is the file's
// first line: this, the backup's path and a newline (one sector for a path
// of up to 480 bytes).
inline constexpr std::string_view MARQUE_EN_TETE = "KROVA-SAUVEGARDE-INTERROMPUE\n";

// The backup a mark on `descripteur` names, or empty when it has none.
std::string SauvegardeMarquee(SystemeFichiers& systeme, int descripteur);
// Throws, naming `nom`, when the file open as `descripteur` bears the mark:
// the message says where the old content is and what to do.
void RefuserSiMarque(SystemeFichiers& systeme, int descripteur, const std::string& nom);
std::string CauseInterrompue(const std::string& sauvegarde, const std::string& nom);

// A folder only the saver can write, for the staging file and the backup of
// an in-place rewrite whose target's folder cannot hold them: the saver's
// state folder ($XDG_STATE_HOME/krova, else ~/.local/state/krova of its
// account), made 0700, reached without following a link through folders no
// one else can change, and on a disk (not a tmpfs, which a power cut
// empties). Where it has none, a folder made for this save alone by mkdtemp
// in $TMPDIR, removed with the object once empty.
struct DossierPrive {
  DossierPrive() = default;
  ~DossierPrive();
  DossierPrive(const DossierPrive&) = delete;
  DossierPrive& operator=(const DossierPrive&) = delete;

  int Ouvrir();  // 0 or errno
  int descripteur = -1;
  std::string chemin;
  bool aRetirer = false;
};

// A folder where a name may be made, replaced and removed again: writable,
// neither append-only nor immutable.
bool DossierLibre(SystemeFichiers& systeme, int dossier);

std::string DossierDe(const std::string& chemin);
std::string NomDe(const std::string& chemin);
// $TMPDIR, or /tmp.
std::string DossierTemporaireSysteme();

// A descriptor closed through the seam when it goes.
class Descripteur {
 public:
  Descripteur(SystemeFichiers& systeme, int descripteur = -1) : FSysteme(systeme), FDescripteur(descripteur) {}
  ~Descripteur() { Fermer(); }
  Descripteur(const Descripteur&) = delete;
  Descripteur& operator=(const Descripteur&) = delete;
  Descripteur& operator=(int descripteur) {
    Fermer();
    FDescripteur = descripteur;
    return *this;
  }
  operator int() const { return FDescripteur; }
  int Lacher() { return std::exchange(FDescripteur, -1); }  // no longer closed here
  // Closes it: what the close returned.
  int Fermer() { return FDescripteur >= 0 ? FSysteme.Fermer(std::exchange(FDescripteur, -1)) : 0; }

 private:
  SystemeFichiers& FSysteme;
  int FDescripteur;
};

// The file being saved as the choice of a way found it. It owns its folder.
struct Cible {
  Cible(SystemeFichiers& s, const std::string& donne, CiblesAdmises a) : systeme(s), nomDonne(donne), admises(a) {}
  Cible(Cible&& autre) noexcept
      : systeme(autre.systeme), nomDonne(std::move(autre.nomDonne)), admises(autre.admises),
        chemin(std::move(autre.chemin)), nom(std::move(autre.nom)), dossier(autre.systeme, autre.dossier.Lacher()),
        etat(autre.etat), groupe(autre.groupe), dossierDuGroupe(autre.dossierDuGroupe) {}
  Cible& operator=(Cible&&) = delete;
  ~Cible() {
    if (dossierDuGroupe) dossier.Lacher();  // the group closes it
  }

  SystemeFichiers& systeme;
  std::string nomDonne;  // the name as given, for messages
  CiblesAdmises admises;
  std::string chemin;    // the file actually written (links followed)
  std::string nom;       // its last component
  Descripteur dossier{systeme};  // its folder
  struct stat etat {};   // the file as it was (regular files only)
  GroupeRemplacements* groupe = nullptr;  // where a replacement by rename waits for its commit, if any
  bool dossierDuGroupe = false;           // the folder's descriptor is the group's

  // O_NOFOLLOW | O_NONBLOCK where only regular files are admitted, else 0.
  int SansDetour() const { return admises == CiblesAdmises::FichiersOrdinaires ? O_NOFOLLOW | O_NONBLOCK : 0; }

  // The save stops when the target bears the mark of an interrupted
  // rewrite. Looked at once a lock is held, so that a rewrite under way is
  // not taken for one cut short.
  void RefuserSiMarquee(int descripteur) const { RefuserSiMarque(systeme, descripteur, nomDonne); }

  [[noreturn]] void Echec(int numeroErreur, EtapeES etape) const {
    throw EInOutError::DepuisErrno(numeroErreur, nomDonne, etape);
  }
  [[noreturn]] void Echec(int numeroErreur, EtapeES etape, const std::string& cause) const {
    throw ErreurFichier(numeroErreur, nomDonne, etape, cause);
  }
};

// One way of saving. Destroyed without Valider(), it leaves the target as
// it was and no temporary behind.
class StrategieEcriture {
 public:
  explicit StrategieEcriture(Cible cible) : FCible(std::move(cible)) {}
  virtual ~StrategieEcriture() = default;
  StrategieEcriture(const StrategieEcriture&) = delete;
  StrategieEcriture& operator=(const StrategieEcriture&) = delete;
  virtual void Ecrire(const void* source, std::size_t taille) = 0;
  virtual void Valider() = 0;

 protected:
  Cible FCible;
};

// The ways of saving, each in its own file. A replacement is null when its
// temporary cannot carry the target's metadata; `cible` is then left whole.
std::unique_ptr<StrategieEcriture> NouvelleCreation(Cible cible);
std::unique_ptr<StrategieEcriture> NouvelleEcritureDirecte(Cible cible, int descripteur);
// A replacement takes `original` (the target open for reading its metadata).
std::unique_ptr<StrategieEcriture> EssayerRemplacement(Cible& cible, Descripteur& original);
std::unique_ptr<StrategieEcriture> NouvelleReecriture(Cible cible);


// Writes all of `taille` bytes at the descriptor's position: 0 or errno.
int EcrireTout(SystemeFichiers& systeme, int descripteur, const void* source, std::size_t taille);
