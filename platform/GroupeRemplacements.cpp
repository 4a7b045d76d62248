// The commit of a group of replacements (contract in GroupeRemplacements.h).
#include "platform/GroupeRemplacements.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <utility>

#include "platform/FichiersInternes.h"
#include "platform/Gardien.h"
#include "platform/Temporaire.h"

struct GroupeRemplacements::Dossier {
  Dossier(SystemeFichiers& systeme, int d, const struct stat& e) : descripteur(systeme, d), etat(e) {}
  // Opened before the data of its members was written: the error of a
  // write-back since then is reported by the flush through it.
  Descripteur descripteur;
  struct stat etat;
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

void GroupeRemplacements::Ajouter(Cible& cible, std::unique_ptr<Temporaire> temporaire, std::uint64_t octets) {
  struct stat etat;
  if (FSysteme.Etat(cible.dossier, etat) != 0) cible.Echec(errno);
  std::size_t rang = 0;
  while (rang < FDossiers.size() && !(FDossiers[rang]->etat.st_dev == etat.st_dev &&
                                      FDossiers[rang]->etat.st_ino == etat.st_ino))
    ++rang;
  if (rang < FDossiers.size()) {
    // The folder is held already: the target's own descriptor closes with it.
    temporaire->Rattacher(FDossiers[rang]->descripteur);
  } else {
    FDossiers.push_back(std::make_unique<Dossier>(FSysteme, cible.dossier.Lacher(), etat));
  }
  FMembres.push_back({cible.nomDonne, cible.nom, rang, std::move(temporaire)});
  FOctets += octets;
}

std::vector<std::optional<EInOutError>> GroupeRemplacements::Valider() {
  std::vector<std::optional<EInOutError>> echecs(FMembres.size());
  const auto echouer = [&](std::size_t i, EInOutError erreur) {
    // A failure met while a signal ends the process is none of this run's.
    if (FinEngagee()) AttendreLaFin();
    echecs[i] = std::move(erreur);
  };
  // All the data, once per file system.
  std::set<dev_t> synchronises;
  for (const auto& dossier : FDossiers) {
    if (!synchronises.insert(dossier->etat.st_dev).second) continue;
    if (SansInterruption([&] { return FSysteme.SynchroniserSysteme(dossier->descripteur); }) == 0) continue;
    const int erreur = errno;
    for (std::size_t i = 0; i < FMembres.size(); ++i) echouer(i, EInOutError::DepuisErrno(erreur, FMembres[i].nomDonne));
    FMembres.clear();  // the temporaries go, the targets stay as they were
    FDossiers.clear();
    FOctets = 0;
    return echecs;
  }
  // Then the renames, each target old or new whatever comes next.
  std::vector<bool> renommes(FDossiers.size(), false);
  for (std::size_t i = 0; i < FMembres.size(); ++i) {
    Membre& m = FMembres[i];
    if (const int erreur = m.temporaire->Renommer(m.nom.c_str()); erreur != 0) {
      echouer(i, EInOutError::DepuisErrno(erreur, m.nomDonne));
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
        echouer(i, ErreurFichier(erreur, FMembres[i].nomDonne, CauseNouveauEnPlace(erreur)));
  }
  FMembres.clear();
  FDossiers.clear();
  FOctets = 0;
  return echecs;
}
