// The commit of a group of replacements (contract in GroupeRemplacements.h).
#include "platform/GroupeRemplacements.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <utility>

#include "platform/FichiersInternes.h"
#include "platform/Gardien.h"
#include "platform/Temporaire.h"

struct GroupeRemplacements::DossierTenu {
  DossierTenu(SystemeFichiers& systeme, int d, const struct stat& e, std::string c)
      : descripteur(systeme, d), etat(e), chemin(std::move(c)) {}
  // Opened before the data of its members was written: the error of a
  // write-back since then (or since its last flush) is reported by the flush
  // through it.
  Descripteur descripteur;
  struct stat etat;
  std::string chemin;  // as the saves name it
};

struct GroupeRemplacements::Membre {
  std::string nomDonne;  // for messages
  std::string nom;       // in its folder
  std::size_t dossier;
  std::unique_ptr<Temporaire> temporaire;
};

GroupeRemplacements::GroupeRemplacements(SystemeFichiers& systeme) : FSysteme(systeme) {}

GroupeRemplacements::~GroupeRemplacements() = default;

std::size_t GroupeRemplacements::Taille() const { return FMembres.size(); }

bool GroupeRemplacements::Plein() const {
  return FMembres.size() >= FICHIERS_MAX || FOctets >= OCTETS_MAX || FDossiers.size() >= DOSSIERS_MAX;
}

int GroupeRemplacements::Dossier(const std::string& chemin) {
  for (std::size_t i = 0; i < FDossiers.size(); ++i)
    if (FDossiers[i]->chemin == chemin) {
      FDernier = i;
      return FDossiers[i]->descripteur;
    }
  Descripteur dossier(FSysteme, FSysteme.Ouvrir(AT_FDCWD, chemin.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  struct stat etat;
  if (dossier < 0 || FSysteme.Etat(dossier, etat) != 0) return -1;
  FDossiers.push_back(std::make_unique<DossierTenu>(FSysteme, dossier.Lacher(), etat, chemin));
  FDernier = FDossiers.size() - 1;
  return FDossiers.back()->descripteur;
}

void GroupeRemplacements::Ajouter(Cible& cible, std::unique_ptr<Temporaire> temporaire, std::uint64_t octets) {
  std::size_t rang = 0;
  while (rang < FDossiers.size() && FDossiers[rang]->descripteur != cible.dossier) ++rang;
  if (rang == FDossiers.size()) cible.Echec(EBADF, EtapeES::Remplacement);  // a folder the group did not give
  FMembres.push_back({cible.nomDonne, cible.nom, rang, std::move(temporaire)});
  FOctets += octets;
}

void GroupeRemplacements::Vider() {
  FMembres.clear();  // the temporaries left go, their targets stay as they were
  FOctets = 0;
  // The folder of the last save is kept for the next ones.
  std::unique_ptr<DossierTenu> dernier;
  if (FDernier < FDossiers.size()) dernier = std::move(FDossiers[FDernier]);
  FDossiers.clear();
  if (dernier) FDossiers.push_back(std::move(dernier));
  FDernier = 0;
}

std::vector<std::optional<EInOutError>> GroupeRemplacements::Valider() {
  std::vector<std::optional<EInOutError>> echecs(FMembres.size());
  const auto echouer = [&](std::size_t i, EInOutError erreur) {
    // A failure met while a signal ends the process is none of this run's.
    if (FinEngagee()) AttendreLaFin();
    echecs[i] = std::move(erreur);
  };
  std::vector<bool> tenus(FDossiers.size(), false);  // the folders members are in
  for (const Membre& m : FMembres) tenus[m.dossier] = true;
  // All the data, once per file system.
  std::set<dev_t> synchronises;
  for (std::size_t d = 0; d < FDossiers.size(); ++d) {
    if (!tenus[d] || !synchronises.insert(FDossiers[d]->etat.st_dev).second) continue;
    if (SansInterruption([&] { return FSysteme.SynchroniserSysteme(FDossiers[d]->descripteur); }) == 0) continue;
    const int erreur = errno;
    for (std::size_t i = 0; i < FMembres.size(); ++i)
      echouer(i, EInOutError::DepuisErrno(erreur, FMembres[i].nomDonne, EtapeES::SynchronisationSysteme));
    Vider();
    return echecs;
  }
  // Then the renames, each target old or new whatever comes next.
  std::vector<bool> renommes(FDossiers.size(), false);
  for (std::size_t i = 0; i < FMembres.size(); ++i) {
    Membre& m = FMembres[i];
    if (const int erreur = m.temporaire->Renommer(m.nom.c_str()); erreur != 0) {
      echouer(i, EInOutError::DepuisErrno(erreur, m.nomDonne, EtapeES::Remplacement));
      continue;
    }
    renommes[m.dossier] = true;
  }
  // The old files are gone for good: their folders' entries must reach the disk too.
  for (std::size_t d = 0; d < FDossiers.size(); ++d) {
    if (!renommes[d]) continue;
    if (SansInterruption([&] { return FSysteme.Synchroniser(FDossiers[d]->descripteur); }) == 0 || errno == EINVAL)
      continue;
    const int erreur = errno;
    for (std::size_t i = 0; i < FMembres.size(); ++i)
      if (FMembres[i].dossier == d && !echecs[i])
        echouer(i, ErreurFichier(erreur, FMembres[i].nomDonne, EtapeES::SynchronisationDossier,
                                 CauseNouveauEnPlace(erreur)));
  }
  Vider();
  return echecs;
}
