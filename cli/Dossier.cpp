#include "cli/Dossier.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/Journal.h"
#include "cli/Verifications.h"
#include "cli/Visible.h"
#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/GroupeRemplacements.h"

namespace {

// A result never replaces one written earlier in the run under another name
// (a link made meanwhile, or a folder that tells no case from the other,
// where "A.bmp" and "a.bmp" are one file): a name that held no file before
// the run and holds one now is not written. Two results whose names differ
// only by ASCII case are saved one after the other, so that the second sees
// the first.
class Resultats {
 public:
  Resultats(SystemeFichiers& systeme, CiblesAdmises admises) : FSysteme(systeme), FAdmises(admises) {}

  // Saves `bitmap` as the result of `fichier`; the failure's status when it
  // may not. A replacement joins `groupe`, and is done when it commits.
  int Enregistrer(TFichierBitmap& bitmap, const FichierLot& fichier, const std::string& destination,
                  std::ostream& erreurs, GroupeRemplacements& groupe) {
    std::string cle = destination;
    for (char& c : cle)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    {
      std::unique_lock<std::mutex> verrou(FVerrou);
      FLibre.wait(verrou, [&] { return FEnCours.count(cle) == 0; });
      FEnCours.insert(cle);
    }
    const int statut = EnregistrerSeul(bitmap, fichier, destination, erreurs, groupe);
    {
      const std::lock_guard<std::mutex> verrou(FVerrou);
      FEnCours.erase(cle);
    }
    FLibre.notify_all();
    return statut;
  }

 private:
  int EnregistrerSeul(TFichierBitmap& bitmap, const FichierLot& fichier, const std::string& destination,
                      std::ostream& erreurs, GroupeRemplacements& groupe) {
    struct stat etat;
    if (!fichier.resultatExistant && FSysteme.EtatNom(AT_FDCWD, destination.c_str(), etat, 0) == 0) {
      erreurs << "krova-lot : « " << Visible(destination) << " » est apparu pendant le traitement : non remplacé\n";
      return STATUT_ES;
    }
    // The writer reports its own failure ("Erreur de lecture") and keeps the
    // previous file: the failure is one of input/output.
    return bitmap.SauvegarderFichier(destination, FSysteme, FAdmises, &groupe) ? STATUT_SUCCES : STATUT_ES;
  }

  SystemeFichiers& FSysteme;
  const CiblesAdmises FAdmises;
  std::mutex FVerrou;
  std::condition_variable FLibre;
  std::set<std::string> FEnCours;
};

struct Part {
  std::size_t debut, fin;
};

// The files handed out to the workers in runs of one output folder: workers
// that create files in the same folder at once wait on each other in the
// kernel, so each takes a folder of its own while there are enough. A run
// is short enough that every worker gets several.
class Parts {
 public:
  Parts(const std::vector<FichierLot>& fichiers, unsigned travailleurs)
      : FFichiers(fichiers), FTaille(std::max<std::size_t>(1, fichiers.size() / (std::size_t(travailleurs) * 4))) {}

  Part Prendre() {
    const std::lock_guard<std::mutex> verrou(FVerrou);
    const std::size_t debut = FSuivante;
    std::size_t fin = std::min(debut + 1, FFichiers.size());
    while (fin < FFichiers.size() && fin - debut < FTaille && Dossier(fin) == Dossier(debut)) ++fin;
    FSuivante = fin;
    return {debut, fin};
  }

 private:
  std::string_view Dossier(std::size_t i) const {
    const std::string_view relatif = FFichiers[i].Relatif();
    const std::size_t barre = relatif.find_last_of('/');
    return barre == std::string_view::npos ? std::string_view() : relatif.substr(0, barre);
  }

  const std::vector<FichierLot>& FFichiers;
  const std::size_t FTaille;
  std::mutex FVerrou;
  std::size_t FSuivante = 0;
};


// The folders that received an output: the image's and those of the files
// the operations wrote.
std::vector<std::string> DossiersEcrits(const CommandeLot& commande, const std::vector<FichierLot>& entrees) {
  std::vector<std::string> fichiers;
  if (commande.surPlace)
    for (const FichierLot& f : entrees) fichiers.push_back(f.chemin);
  if (!commande.dossier.empty()) fichiers.push_back((std::filesystem::path(commande.dossier) / "x").string());
  if (!commande.sortie.empty() && commande.sortie != FLUX_STANDARD) fichiers.push_back(commande.sortie);
  for (const Operation& op : commande.operations)
    if (EcritUnFichier(op.type)) fichiers.push_back(op.fichier);
  std::set<std::string> dossiers;
  for (const std::string& f : fichiers) {
    const std::string parent = std::filesystem::path(f).parent_path().string();
    dossiers.insert(parent.empty() ? "." : parent);
  }
  return {dossiers.begin(), dossiers.end()};
}

// The last line of a batch of several files; it says when the results
// were written over their inputs.
void EcrireBilan(const CommandeLot& commande, std::size_t reussis, std::size_t echecs, std::ostream& erreurs) {
  erreurs << "krova-lot : " << reussis << (reussis > 1 ? " fichiers traités" : " fichier traité")
          << (commande.surPlace ? " sur place, " : ", ") << echecs << (echecs > 1 ? " échecs" : " échec") << '\n';
}

// A worker holds a few files open at once: its input, or its output's folder
// and temporary (and a palette), and the folders of its group of
// replacements. Beyond the workers, some are kept for the rest of the
// process (the drawing module, Qt's fonts).
constexpr rlim_t DESCRIPTEURS_PAR_TRAVAILLEUR = 4 + GroupeRemplacements::DOSSIERS_MAX;
constexpr rlim_t DESCRIPTEURS_RESERVES = 64;

// The number of workers the open-file limit allows, raising its soft value
// toward the hard one as far as `voulus` workers need.
unsigned TravailleursPossibles(unsigned voulus) {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY) return voulus;
  const rlim_t besoin = DESCRIPTEURS_RESERVES + DESCRIPTEURS_PAR_TRAVAILLEUR * voulus;
  if (limite.rlim_cur < besoin) {
    rlimit plus = limite;
    plus.rlim_cur = limite.rlim_max == RLIM_INFINITY ? besoin : std::min(besoin, limite.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &plus) == 0) limite = plus;
  }
  if (limite.rlim_cur >= besoin) return voulus;
  const rlim_t places = limite.rlim_cur > DESCRIPTEURS_RESERVES
                            ? (limite.rlim_cur - DESCRIPTEURS_RESERVES) / DESCRIPTEURS_PAR_TRAVAILLEUR
                            : 0;
  return unsigned(std::max<rlim_t>(places, 1));
}

}  // namespace

bool CreerDossiers(const CommandeLot& commande, const std::vector<FichierLot>& fichiers, std::ostream& erreurs) {
  std::set<std::string> faits;
  std::string precedent;
  const auto creer = [&](const std::string& dossier) {
    if (dossier.empty() || dossier == precedent || !faits.insert(dossier).second) return true;
    precedent = dossier;
    std::error_code erreur;
    std::filesystem::create_directories(dossier, erreur);
    if (!erreur && std::filesystem::is_directory(dossier, erreur)) return true;
    erreurs << "krova-lot : dossier « " << Visible(dossier) << " » impossible à créer";
    if (erreur) erreurs << " (" << CauseSysteme(erreur.value()) << ")";
    erreurs << '\n';
    return false;
  };
  const auto parent = [](const std::string& fichier) {
    const std::size_t barre = fichier.find_last_of('/');
    return barre == std::string::npos ? std::string() : fichier.substr(0, barre);
  };
  bool avecFichiers = false;
  for (const Operation& op : commande.operations) avecFichiers |= EcritUnFichier(op.type);
  if (!commande.dossier.empty() && !creer(commande.dossier)) return false;
  for (const FichierLot& f : fichiers) {
    if (!commande.dossier.empty() && f.Relatif().find('/') != std::string_view::npos &&
        !creer(parent(Destination(commande, f))))
      return false;
    if (avecFichiers)
      for (const Operation& op : OperationsPour(commande.operations, f))
        if (EcritUnFichier(op.type) && !creer(parent(op.fichier))) return false;
  }
  return true;
}

int Synchroniser(const CommandeLot& commande, std::ostream& erreurs, SystemeFichiers& systeme,
                 const std::vector<FichierLot>& entrees) {
  std::set<dev_t> faits;
  int statut = STATUT_SUCCES;
  for (const std::string& dossier : DossiersEcrits(commande, entrees)) {
    const int d = systeme.Ouvrir(AT_FDCWD, dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    struct stat etat;
    if (d >= 0 && systeme.Etat(d, etat) == 0 && !faits.insert(etat.st_dev).second) {
      systeme.Fermer(d);
      continue;
    }
    if (d < 0 || systeme.SynchroniserSysteme(d) != 0) {
      erreurs << "krova-lot : synchronisation de « " << Visible(dossier) << " » impossible (" << CauseSysteme(errno)
              << ")\n";
      statut = STATUT_ES;
    }
    if (d >= 0) systeme.Fermer(d);
  }
  return statut;
}

int ExecuterPlusieurs(const CommandeLot& commande, const std::vector<FichierLot>& fichiers, std::size_t echecs,
                      const ContexteFichier& contexte, bool bilan, std::ostream& sortie, std::ostream& erreurs,
                      bool terminal) {
  if (!CreerDossiers(commande, fichiers, erreurs)) {
    if (bilan) EcrireBilan(commande, 0, fichiers.size() + echecs, erreurs);
    return STATUT_ES;
  }
  Resultats resultats(*contexte.systeme, contexte.admises);
  Journal journal(sortie, erreurs, terminal, fichiers.size());
  unsigned nombre = commande.travailleurs != 0 ? commande.travailleurs : std::thread::hardware_concurrency();
  nombre = TravailleursPossibles(unsigned(std::clamp<std::size_t>(nombre, 1, std::max<std::size_t>(fichiers.size(), 1))));
  // A file whose result waits for its group's commit, its lines kept till then.
  struct EnAttente {
    std::size_t indice;
    std::string destination, infos, lignes;
  };
  auto traiter = [&](std::size_t i, GroupeRemplacements& groupe, std::vector<EnAttente>& attente) {
    const std::string& entree = fichiers[i].chemin;
    std::ostringstream infos, lignes;
    int statut = STATUT_ES;
    const std::size_t membres = groupe.Taille();
    std::string destination;
    // Nothing a file meets ends the others: any failure is this file's.
    try {
      destination = Destination(commande, fichiers[i]);
      Enregistrement enregistrer;
      if (!destination.empty())
        enregistrer = [&](TFichierBitmap& b) {
          return resultats.Enregistrer(b, fichiers[i], destination, lignes, groupe);
        };
      Messages messages(lignes);
      statut = TraiterFichier(entree, contexte, OperationsPour(commande.operations, fichiers[i]), enregistrer, messages,
                              infos, lignes);
    } catch (const std::exception& erreur) {
      lignes << "krova-lot : " << erreur.what() << '\n';
    } catch (...) {
      lignes << "krova-lot : erreur inattendue\n";
    }
    if (groupe.Taille() > membres)  // its save was the last step, and succeeded so far
      attente.push_back({i, std::move(destination), std::move(infos).str(), lignes.str()});
    else
      journal.Terminer(i, entree, statut, std::move(infos).str(), lignes.str());
  };
  // The commit of a worker's group: each file it held done, or failed with
  // the message a lone save gives.
  auto valider = [&](GroupeRemplacements& groupe, std::vector<EnAttente>& attente) {
    const std::vector<std::optional<EInOutError>> refus = groupe.Valider();
    for (std::size_t k = 0; k < attente.size(); ++k) {
      EnAttente& a = attente[k];
      int statut = STATUT_SUCCES;
      if (refus[k]) {
        std::ostringstream lignes;
        {
          const Messages messages(lignes);
          SignalerEchecSauvegarde(a.destination, *refus[k]);
        }
        a.lignes += lignes.str();
        statut = STATUT_ES;
      }
      journal.Terminer(a.indice, fichiers[a.indice].chemin, statut, std::move(a.infos), a.lignes);
    }
    attente.clear();
  };
  Parts parts(fichiers, nombre);
  auto travailler = [&] {
    GroupeRemplacements groupe(*contexte.systeme);
    std::vector<EnAttente> attente;
    for (Part p = parts.Prendre(); p.debut < p.fin; p = parts.Prendre())
      for (std::size_t i = p.debut; i < p.fin; ++i) {
        traiter(i, groupe, attente);
        if (groupe.Plein()) valider(groupe, attente);
      }
    valider(groupe, attente);
  };

  std::vector<std::thread> travailleurs;
  for (unsigned i = 0; i < nombre; ++i) {
    try {
      travailleurs.emplace_back(travailler);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked: the ones running share the files
    }
  }
  if (travailleurs.empty()) travailler();
  journal.AttendreLaFin();
  for (std::thread& t : travailleurs) t.join();

  int statut = echecs != 0 ? std::max(journal.Statut(), STATUT_ES) : journal.Statut();
  if (commande.synchroniser) statut = std::max(statut, Synchroniser(commande, erreurs, *contexte.systeme, fichiers));
  if (bilan) EcrireBilan(commande, journal.Reussis(), journal.Echecs() + echecs, erreurs);
  return statut;
}
