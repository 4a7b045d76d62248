#include "cli/Verifications.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <filesystem>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

#include "cli/Index.h"
#include "cli/Operations.h"
#include "cli/Parallele.h"

namespace {

struct Identite {
  dev_t peripherique;
  ino_t inode;
  bool operator==(const Identite&) const = default;
};

// One name per result, and the files the operations write named per input.
void VerifierNoms(const CommandeLot& commande, const EntreesLot& entrees) {
  const std::vector<FichierLot>& fichiers = entrees.fichiers;
  if (!commande.dossier.empty()) {
    NomsUniques noms(fichiers.size(), [&fichiers](std::size_t i) { return fichiers[i].Relatif(); });
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
      const std::string_view nom = fichiers[i].Relatif();
      if (nom.empty() || nom == "." || nom == "..")
        throw ErreurUsage("« " + fichiers[i].chemin + " » ne nomme pas un fichier");
      if (noms.Ajouter(i) != i)
        throw ErreurUsage("deux entrées s'appellent « " + std::string(nom) + " » pour le dossier « " +
                          commande.dossier + " »");
    }
  }
  if (!entrees.formeSimple)
    for (const Operation& op : commande.operations)
      if (EcritUnFichier(op.type) && op.fichier.find(MOTIF_NOM) == std::string::npos &&
          op.fichier.find(MOTIF_RELATIF) == std::string::npos)
        throw ErreurUsage("« " + op.fichier + " » : avec plusieurs entrées, le nom doit contenir " +
                          std::string(MOTIF_NOM) + " ou " + MOTIF_RELATIF);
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
    const std::string sortie = Sortie(commande, fichiers[i]);
    if (!sortie.empty() && sortie != FLUX_STANDARD) {
      Usages& resultat = usages[normal(sortie)];
      resultat.ecrivains.insert(i);
      resultat.resultat = true;
    }
    usages[normal(fichiers[i].chemin)].lecteurs.insert(i);
  }
  for (std::size_t i = 0; i < fichiers.size(); ++i)
    for (const Operation& op : OperationsPour(commande.operations, fichiers[i])) {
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

std::string SansCasse(std::string_view nom) {
  std::string texte(nom);
  for (char& c : texte)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return texte;
}

// Which outputs may exist: each output folder's names are read once (ASCII
// case folded, for folders that tell no case) and kept as hashes, so that
// the outputs of a new or empty folder cost no lookup each; a hash that two
// names share only costs a lookup.
class NomsPresents {
 public:
  bool PeutExister(const std::string& chemin) {
    const std::size_t barre = chemin.find_last_of('/');
    const std::string dossier = barre == std::string::npos ? "." : barre == 0 ? "/" : chemin.substr(0, barre);
    const auto [d, nouveau] = FDossiers.try_emplace(dossier);
    if (nouveau) Lire(dossier, d->second);
    const std::vector<uint64_t>& noms = d->second.noms;
    return !d->second.lu ||
           std::binary_search(noms.begin(), noms.end(), Hache(std::string_view(chemin).substr(barre + 1)));
  }

 private:
  struct Noms {
    bool lu = false;  // else unknown: every name may exist
    std::vector<uint64_t> noms;  // sorted
  };

  static uint64_t Hache(std::string_view nom) { return std::hash<std::string>()(SansCasse(nom)); }

  static void Lire(const std::string& dossier, Noms& noms) {
    DIR* flux = ::opendir(dossier.c_str());
    if (flux == nullptr) {
      noms.lu = errno == ENOENT || errno == ENOTDIR;  // no folder: no file in it yet
      return;
    }
    errno = 0;
    while (const dirent* e = ::readdir(flux)) noms.noms.push_back(Hache(e->d_name));
    noms.lu = errno == 0;
    ::closedir(flux);
    std::sort(noms.noms.begin(), noms.noms.end());
    noms.noms.shrink_to_fit();
  }

  std::unordered_map<std::string, Noms> FDossiers;
};

// A file's identity and where the run met it: the index of its input, and
// 0 for that input's result or k + 1 for the file of its k-th operation.
struct Rencontre {
  Identite identite;
  uint32_t fichier;
  uint32_t quoi;
  bool operator<(const Rencontre& r) const {
    return std::tie(identite.peripherique, identite.inode, fichier, quoi) <
           std::tie(r.identite.peripherique, r.identite.inode, r.fichier, r.quoi);
  }
};

// An output that exists is another name for an input or for another output:
// writing it would replace that input's bytes before (or after) they are
// read, or leave one result where two were asked. Records which results
// existed before the run. The inputs' identities are sorted only once an
// output exists, which a run into a new folder never meets.
void VerifierIdentites(const CommandeLot& commande, EntreesLot& entrees, SystemeFichiers& systeme) {
  std::vector<FichierLot>& fichiers = entrees.fichiers;
  std::vector<Rencontre> entreesParIdentite;
  bool entreesTriees = false;
  NomsPresents presents;
  const auto nomDeSortie = [&](const Rencontre& r) {
    return r.quoi == 0 ? Sortie(commande, fichiers[r.fichier])
                       : OperationsPour(commande.operations, fichiers[r.fichier])[r.quoi - 1].fichier;
  };
  // Only the single-file form's -o may name its own input (as the editor's
  // Sauvegarder does), and --sur-place asks it for every result. Elsewhere
  // a result that is its own input (-d on the inputs' folder or a link to
  // it, a link to the input, a %f file on it) is a slip that would destroy
  // every input the run reads.
  const bool simple = entrees.formeSimple && commande.dossier.empty();
  // The outputs that may exist, looked up by several threads, then judged
  // in the order of the inputs.
  bool avecFichiers = false;
  for (const Operation& op : commande.operations) avecFichiers |= EcritUnFichier(op.type);
  std::vector<Rencontre> sorties;  // the candidates, then those that exist
  const auto candidate = [&](const std::string& sortie, std::size_t i, std::size_t quoi) {
    if (sortie.empty() || sortie == FLUX_STANDARD || !presents.PeutExister(sortie)) return;
    // Over earlier results, most outputs are candidates: room for them at once.
    if (sorties.empty()) sorties.reserve(fichiers.size() - i);
    sorties.push_back({{0, 0}, uint32_t(i), uint32_t(quoi)});
  };
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    candidate(Sortie(commande, fichiers[i]), i, 0);
    if (avecFichiers) {
      const std::vector<Operation> operations = OperationsPour(commande.operations, fichiers[i]);
      for (std::size_t k = 0; k < operations.size(); ++k)
        if (EcritUnFichier(operations[k].type)) candidate(operations[k].fichier, i, k + 1);
    }
  }
  PourChaque(sorties.size(), TravailleursDesVerifications(commande.travailleurs), [&](std::size_t c) {
    struct stat etat;
    if (systeme.EtatNom(AT_FDCWD, nomDeSortie(sorties[c]).c_str(), etat, 0) == 0)
      sorties[c].identite = {etat.st_dev, etat.st_ino};
  });
  std::size_t existantes = 0;
  for (std::size_t c = 0; c < sorties.size(); ++c) {
    const Rencontre ici = sorties[c];
    const Identite& identite = ici.identite;
    if (identite.peripherique == 0 && identite.inode == 0) continue;  // no file under that name
    const std::size_t i = ici.fichier;
    if (ici.quoi == 0) fichiers[i].resultatExistant = true;
    if (!entreesTriees) {
      entreesParIdentite.reserve(std::size_t(std::count_if(fichiers.begin(), fichiers.end(),
                                                           [](const FichierLot& f) { return f.inode != 0; })));
      for (std::size_t j = 0; j < fichiers.size(); ++j)
        if (fichiers[j].inode != 0)
          entreesParIdentite.push_back({{fichiers[j].peripherique, fichiers[j].inode}, uint32_t(j), 0});
      std::sort(entreesParIdentite.begin(), entreesParIdentite.end());
      entreesTriees = true;
    }
    const auto e = std::lower_bound(entreesParIdentite.begin(), entreesParIdentite.end(), Rencontre{identite, 0, 0});
    if (e != entreesParIdentite.end() && e->identite == identite) {
      if (e->fichier != i)
        throw ErreurUsage("la sortie « " + nomDeSortie(ici) + " » est l'entrée « " + fichiers[e->fichier].chemin +
                          " »");
      if (!simple && !(ici.quoi == 0 && commande.surPlace))
        throw ErreurUsage("la sortie « " + nomDeSortie(ici) + " » est son entrée « " + fichiers[i].chemin + " »" +
                          (ici.quoi == 0 ? " (--sur-place pour réécrire les entrées)" : ""));
    }
    sorties[existantes++] = ici;
  }
  sorties.resize(existantes);
  // Met in the order of the inputs, the first name of a file is kept.
  std::sort(sorties.begin(), sorties.end());
  for (std::size_t s = 1; s < sorties.size(); ++s) {
    const Rencontre& premiere = sorties[s - 1];
    if (!(sorties[s].identite == premiere.identite)) continue;
    const std::string a = nomDeSortie(premiere), b = nomDeSortie(sorties[s]);
    if (a != b) throw ErreurUsage("les sorties « " + a + " » et « " + b + " » sont un même fichier");
    sorties[s] = premiere;
  }
}

}  // namespace

std::string Sortie(const CommandeLot& commande, const FichierLot& fichier) {
  return commande.dossier.empty() && !commande.surPlace ? commande.sortie : Destination(commande, fichier);
}

std::string Destination(const CommandeLot& commande, const FichierLot& fichier) {
  if (commande.surPlace) return fichier.chemin;
  if (commande.dossier.empty()) return {};
  std::string destination = commande.dossier;
  if (destination.back() != '/') destination += '/';
  destination.append(fichier.Relatif());
  // An imported PNG or JPEG gives a bitmap: never bitmap bytes under a picture's name.
  if (commande.importer) {
    const std::size_t barre = destination.rfind('/'), point = destination.rfind('.');
    const bool extension = point != std::string::npos && point > barre + 1;
    std::string suffixe = extension ? destination.substr(point) : std::string();
    for (char& c : suffixe) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (suffixe != ".bmp") destination = (extension ? destination.substr(0, point) : destination) + ".bmp";
  }
  return destination;
}

void VerifierAvantTravail(const CommandeLot& commande, EntreesLot& entrees, SystemeFichiers& systeme) {
  // A folder (even of one file) or a part of the inputs has no single result
  // for -o: it would go unwritten.
  if (!entrees.formeSimple && !commande.sortie.empty()) throw ErreurUsage(RAISON_SORTIE_UNIQUE);
  if (!entrees.formeSimple && commande.dossier.empty() && !commande.surPlace &&
      ChaineChangeLImage(commande.operations))
    throw ErreurUsage("plusieurs entrées : -d DOSSIER manque pour les images changées");
  VerifierNoms(commande, entrees);
  if (!entrees.formeSimple || !commande.dossier.empty() || commande.surPlace)
    VerifierFichiersDesOperations(commande, entrees);
  VerifierIdentites(commande, entrees, systeme);
}
