#include "cli/Verifications.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "cli/Operations.h"

namespace {

struct Identite {
  dev_t peripherique;
  ino_t inode;
  bool operator==(const Identite&) const = default;
};
struct HacheIdentite {
  std::size_t operator()(const Identite& i) const noexcept {
    return std::hash<uint64_t>()(uint64_t(i.inode) * 0x9E3779B97F4A7C15ull ^ uint64_t(i.peripherique));
  }
};

// One name per result, and the files the operations write named per input.
void VerifierNoms(const CommandeLot& commande, const EntreesLot& entrees) {
  const std::vector<FichierLot>& fichiers = entrees.fichiers;
  if (!commande.dossier.empty()) {
    std::unordered_set<std::string_view> noms;
    for (const FichierLot& f : fichiers) {
      const std::string_view nom = f.Relatif();
      if (nom.empty() || nom == "." || nom == "..") throw ErreurUsage("« " + f.chemin + " » ne nomme pas un fichier");
      if (!noms.insert(nom).second)
        throw ErreurUsage("deux entrées s'appellent « " + std::string(nom) + " » pour le dossier « " +
                          commande.dossier + " »");
    }
  }
  if (!entrees.formeSimple)
    for (const Operation& op : commande.operations)
      if (EcritUnFichier(op.type) && op.fichier.find(MOTIF_NOM) == std::string::npos)
        throw ErreurUsage("« " + op.fichier + " » : avec plusieurs entrées, le nom doit contenir " +
                          std::string(MOTIF_NOM));
}

// The files run in parallel: a file one input writes and another reads or
// writes too would race, and an operation's file that is an image's result
// (always written last) would be lost. Within one input the chain's order
// decides, as for a single file; a file several inputs only read is shared.
void VerifierFichiersDesOperations(const CommandeLot& commande, const EntreesLot& entrees) {
  bool avecFichiers = false;
  for (const Operation& op : commande.operations) avecFichiers |= !op.fichier.empty();
  if (!avecFichiers) return;
  const auto normal = [](const std::string& fichier) {
    std::error_code erreur;
    const std::filesystem::path chemin = std::filesystem::absolute(fichier, erreur);
    return (erreur ? std::filesystem::path(fichier) : chemin).lexically_normal();
  };
  struct Usages {
    std::set<std::size_t> lecteurs, ecrivains;  // the inputs that read it, that write it
    bool resultat = false;
  };
  std::map<std::filesystem::path, Usages> usages;
  const auto autre = [](const std::set<std::size_t>& e, std::size_t i) {
    return e.size() > 1 || (e.size() == 1 && *e.begin() != i);
  };
  const std::vector<FichierLot>& fichiers = entrees.fichiers;
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    const std::string sortie = commande.dossier.empty() ? commande.sortie : Destination(commande, fichiers[i]);
    if (!sortie.empty() && sortie != FLUX_STANDARD) {
      Usages& resultat = usages[normal(sortie)];
      resultat.ecrivains.insert(i);
      resultat.resultat = true;
    }
    usages[normal(fichiers[i].chemin)].lecteurs.insert(i);
  }
  for (std::size_t i = 0; i < fichiers.size(); ++i)
    for (const Operation& op : OperationsPour(commande.operations, fichiers[i].chemin)) {
      const bool ecrit = EcritUnFichier(op.type);
      if (!ecrit && op.type != TypeOperation::ChargerPalette) continue;
      Usages& u = usages[normal(op.fichier)];
      if (ecrit && (u.resultat || autre(u.ecrivains, i)))
        throw ErreurUsage("« " + op.fichier + " » serait écrit deux fois");
      if (autre(ecrit ? u.lecteurs : u.ecrivains, i))
        throw ErreurUsage("« " + op.fichier + " » serait lu pour une entrée et écrit pour une autre");
      (ecrit ? u.ecrivains : u.lecteurs).insert(i);
    }
}

// An output that exists is another name for an input or for another output:
// writing it would replace that input's bytes before (or after) they are
// read, or leave one result where two were asked.
void VerifierIdentites(const CommandeLot& commande, const EntreesLot& entrees) {
  const std::vector<FichierLot>& fichiers = entrees.fichiers;
  std::unordered_map<Identite, std::size_t, HacheIdentite> entreesParIdentite;
  for (std::size_t i = 0; i < fichiers.size(); ++i)
    if (fichiers[i].inode != 0) entreesParIdentite.emplace(Identite{fichiers[i].peripherique, fichiers[i].inode}, i);
  std::unordered_map<Identite, std::string, HacheIdentite> sorties;
  const auto verifier = [&](const std::string& sortie, std::size_t i) {
    struct stat etat;
    if (sortie.empty() || sortie == FLUX_STANDARD || ::stat(sortie.c_str(), &etat) != 0) return;
    const Identite identite{etat.st_dev, etat.st_ino};
    if (const auto e = entreesParIdentite.find(identite); e != entreesParIdentite.end() && e->second != i)
      throw ErreurUsage("la sortie « " + sortie + " » est l'entrée « " + fichiers[e->second].chemin + " »");
    if (const auto [s, nouvelle] = sorties.emplace(identite, sortie); !nouvelle && s->second != sortie)
      throw ErreurUsage("les sorties « " + s->second + " » et « " + sortie + " » sont un même fichier");
  };
  bool avecFichiers = false;
  for (const Operation& op : commande.operations) avecFichiers |= EcritUnFichier(op.type);
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    verifier(commande.dossier.empty() ? commande.sortie : Destination(commande, fichiers[i]), i);
    if (avecFichiers)
      for (const Operation& op : OperationsPour(commande.operations, fichiers[i].chemin))
        if (EcritUnFichier(op.type)) verifier(op.fichier, i);
  }
}

}  // namespace

std::string Destination(const CommandeLot& commande, const FichierLot& fichier) {
  if (commande.dossier.empty()) return {};
  std::string destination = commande.dossier;
  if (destination.back() != '/') destination += '/';
  return destination.append(fichier.Relatif());
}

void VerifierAvantTravail(const CommandeLot& commande, const EntreesLot& entrees) {
  if (!entrees.formeSimple && commande.dossier.empty() && ChaineChangeLImage(commande.operations))
    throw ErreurUsage("plusieurs entrées : -d DOSSIER manque pour les images changées");
  VerifierNoms(commande, entrees);
  if (!entrees.formeSimple || !commande.dossier.empty()) VerifierFichiersDesOperations(commande, entrees);
  VerifierIdentites(commande, entrees);
}
