#include "cli/Entrees.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "cli/Liste.h"
#include "cli/Parallele.h"
#include "cli/Visible.h"
#include "platform/EInOutError.h"

namespace {

using Identite = std::pair<dev_t, ino_t>;

// The failure line of a folder that cannot be read.
std::string EchecDossier(int erreur, const std::string& chemin) {
  return "krova-lot : dossier « " + Visible(chemin) + " » : lecture impossible (" + CauseSysteme(erreur) + ")";
}

class Parcours {
 public:
  Parcours(bool suivreLiens, std::vector<FichierLot>& fichiers, std::vector<std::string>& echecs)
      : FSuivreLiens(suivreLiens), FFichiers(fichiers), FEchecs(echecs) {}

  // Every bitmap under the folder `racine`, already opened as `dossier`;
  // their relative paths start where racine's does (`debutRelatif`), or
  // under it when racine's is empty.
  void Racine(const std::string& racine, std::size_t debutRelatif, int dossier) {
    std::string base = racine;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (debutRelatif >= base.size() || base == "/") debutRelatif = std::string::npos;
    if (base != "/") base += '/';
    Dossier(dossier, base, std::min(debutRelatif, base.size()));
  }

 private:
  // Walks `dossier` (owned), whose path is `chemin` ending in '/'. Within a
  // folder, names are taken in the order of their bytes. A folder that
  // cannot be read is that folder's failure: the others are walked.
  void Dossier(int dossier, const std::string& chemin, std::size_t debutRelatif) {
    struct stat etat;
    if (::fstat(dossier, &etat) != 0) return Echec(errno, chemin, dossier);
    const Identite moi{etat.st_dev, etat.st_ino};
    if (!FEnCours.insert(moi).second) {  // a link back to a folder being walked
      ::close(dossier);
      return;
    }
    DIR* flux = ::fdopendir(dossier);
    if (flux == nullptr) {
      FEnCours.erase(moi);
      return Echec(errno, chemin, dossier);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> fermeture(flux, ::closedir);
    struct Element {
      std::string nom;
      unsigned char type;
      ino_t inode;
    };
    std::vector<Element> elements;
    errno = 0;
    while (const dirent* e = ::readdir(flux)) {
      const std::string_view nom = e->d_name;
      if (nom != "." && nom != "..") elements.push_back({std::string(nom), e->d_type, e->d_ino});
      errno = 0;
    }
    if (errno != 0) {
      FEnCours.erase(moi);
      return Echec(errno, chemin, -1);
    }
    std::sort(elements.begin(), elements.end(), [](const Element& a, const Element& b) { return a.nom < b.nom; });
    for (const Element& e : elements) {
      unsigned char type = e.type;
      Identite identite{etat.st_dev, e.inode};
      if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat cible;
        if (::fstatat(::dirfd(flux), e.nom.c_str(), &cible, 0) != 0) {
          if (NomDeBitmap(e.nom)) Ajouter(chemin + e.nom, debutRelatif, {0, 0});  // its load reports it
          continue;
        }
        if (type == DT_LNK && S_ISDIR(cible.st_mode) && !FSuivreLiens) continue;
        type = S_ISDIR(cible.st_mode) ? DT_DIR : S_ISREG(cible.st_mode) ? DT_REG : DT_UNKNOWN;
        identite = {cible.st_dev, cible.st_ino};
      }
      if (type == DT_DIR) {
        const int sous = ::openat(::dirfd(flux), e.nom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (sous < 0)
          Echec(errno, chemin + e.nom, -1);
        else
          Dossier(sous, chemin + e.nom + '/', debutRelatif);
      } else if (NomDeBitmap(e.nom) && type != DT_UNKNOWN) {
        // A FIFO or device named .bmp is refused at its load, as given alone.
        Ajouter(chemin + e.nom, debutRelatif, type == DT_REG ? identite : Identite{0, 0});
      }
    }
    FEnCours.erase(moi);
  }

  void Ajouter(std::string chemin, std::size_t debutRelatif, Identite identite) {
    FichierLot f{std::move(chemin), uint32_t(debutRelatif), true};
    f.peripherique = identite.first;
    f.inode = identite.second;
    FFichiers.push_back(std::move(f));
  }

  void Echec(int erreur, std::string chemin, int aFermer) {
    if (aFermer >= 0) ::close(aFermer);
    while (chemin.size() > 1 && chemin.back() == '/') chemin.pop_back();
    FEchecs.push_back(EchecDossier(erreur, chemin));
  }

  const bool FSuivreLiens;
  std::vector<FichierLot>& FFichiers;
  std::vector<std::string>& FEchecs;
  std::set<Identite> FEnCours;  // the folders from the root to the one walked
};

// What one lookup of an input told.
enum class Genre : uint8_t { Autre, Fichier, Dossier, Absent };

// Each input looked up once (stat, links followed), the lookups shared by
// threads. Standard input as an input is left as it is.
std::vector<Genre> Examiner(std::vector<FichierLot>& fichiers, std::size_t arguments, unsigned travailleurs) {
  std::vector<Genre> genres(fichiers.size(), Genre::Autre);
  PourChaque(fichiers.size(), travailleurs, [&](std::size_t i) {
    struct stat etat;
    FichierLot& f = fichiers[i];
    if (i < arguments && f.chemin == FLUX_STANDARD) return;
    if (::stat(f.chemin.c_str(), &etat) != 0) {
      genres[i] = errno == ENOENT ? Genre::Absent : Genre::Autre;
    } else if (S_ISDIR(etat.st_mode)) {
      genres[i] = Genre::Dossier;
    } else if (S_ISREG(etat.st_mode)) {
      genres[i] = Genre::Fichier;
      f.peripherique = etat.st_dev;
      f.inode = etat.st_ino;
    }
  });
  return genres;
}

// The inputs, once looked up: a folder is replaced by the bitmaps under it,
// anything else is a file (whose load reports it when it is missing or not
// a bitmap). The first `arguments` inputs are the command line's: after
// the first, a name may be a misspelt operation word; a folder's files
// have their relative paths under it.
void Deployer(std::vector<FichierLot>& fichiers, const std::vector<Genre>& genres, std::size_t arguments,
              bool suivreLiens, std::vector<std::string>& echecs) {
  for (std::size_t i = 1; i < arguments; ++i) {
    const std::string& nom = fichiers[i].chemin;
    // Read as an input, an unknown word would only fail as a missing file.
    if (genres[i] == Genre::Absent && nom.find('/') == std::string::npos && !NomDeBitmap(nom))
      throw ErreurUsage("opération inconnue « " + nom + " »");
  }
  if (std::find(genres.begin(), genres.end(), Genre::Dossier) == genres.end()) return;
  std::vector<FichierLot> deployes;
  deployes.reserve(fichiers.size());
  for (std::size_t i = 0; i < fichiers.size(); ++i) {
    if (genres[i] != Genre::Dossier) {
      deployes.push_back(std::move(fichiers[i]));
      continue;
    }
    const std::string& nom = fichiers[i].chemin;
    const int dossier = ::open(nom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (dossier < 0) {
      echecs.push_back(EchecDossier(errno, nom));
      continue;
    }
    const std::size_t debutRelatif = i < arguments ? std::string::npos : fichiers[i].debutRelatif;
    Parcours(suivreLiens, deployes, echecs).Racine(nom, debutRelatif, dossier);
  }
  fichiers = std::move(deployes);
}

}  // namespace

bool NomDeBitmap(std::string_view nom) {
  if (nom.size() <= 4) return false;
  const std::string_view fin = nom.substr(nom.size() - 4);
  const char attendu[] = ".bmp";
  for (std::size_t i = 0; i < 4; ++i)
    if (char(fin[i] | (i > 0 ? 0x20 : 0)) != attendu[i]) return false;
  return true;
}

EntreesLot RassemblerEntrees(const CommandeLot& commande, int entreeStandard) {
  EntreesLot entrees;
  std::vector<FichierLot>& fichiers = entrees.fichiers;
  for (const std::string& nom : commande.entrees) {
    if (nom.empty()) throw ErreurUsage("entrée vide");
    // A file named on the command line keeps only its file name under -d.
    const std::size_t barre = nom.find_last_of('/');
    fichiers.push_back({nom, uint32_t(barre == std::string::npos ? 0 : barre + 1)});
  }
  const std::size_t arguments = fichiers.size();
  if (!commande.liste.empty()) LireListe(commande, entreeStandard, fichiers, entrees.echecs);
  Deployer(fichiers, Examiner(fichiers, arguments, TravailleursDesVerifications(commande.travailleurs)), arguments,
           commande.suivreLiens, entrees.echecs);
  entrees.formeSimple = commande.liste.empty() && commande.entrees.size() == 1 && fichiers.size() == 1 &&
                        !fichiers[0].dansUnDossier;
  return entrees;
}

void GarderTranche(std::vector<FichierLot>& fichiers, uint32_t tranche, uint32_t tranches) {
  std::sort(fichiers.begin(), fichiers.end(),
            [](const FichierLot& a, const FichierLot& b) { return a.chemin < b.chemin; });
  const auto borne = [&](uint64_t k) { return std::size_t(k * fichiers.size() / tranches); };
  const std::size_t debut = borne(tranche - 1), fin = borne(tranche);
  fichiers.erase(fichiers.begin() + std::ptrdiff_t(fin), fichiers.end());
  fichiers.erase(fichiers.begin(), fichiers.begin() + std::ptrdiff_t(debut));
}
