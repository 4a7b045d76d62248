#include "cli/Entrees.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "platform/EInOutError.h"

namespace {

using Identite = std::pair<dev_t, ino_t>;

class Parcours {
 public:
  Parcours(bool suivreLiens, std::vector<FichierLot>& fichiers) : FSuivreLiens(suivreLiens), FFichiers(fichiers) {}

  // Every bitmap under the folder `racine`, already opened as `dossier`.
  void Racine(const std::string& racine, int dossier) {
    std::string base = racine;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base != "/") base += '/';
    Dossier(dossier, base, base.size());
  }

 private:
  // Walks `dossier` (owned), whose path is `chemin` ending in '/'. Within a
  // folder, names are taken in the order of their bytes.
  void Dossier(int dossier, const std::string& chemin, std::size_t debutRelatif) {
    struct stat etat;
    if (::fstat(dossier, &etat) != 0) Echec(errno, chemin, dossier);
    const Identite moi{etat.st_dev, etat.st_ino};
    if (!FEnCours.insert(moi).second) {  // a link back to a folder being walked
      ::close(dossier);
      return;
    }
    DIR* flux = ::fdopendir(dossier);
    if (flux == nullptr) Echec(errno, chemin, dossier);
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
    if (errno != 0) Echec(errno, chemin, -1);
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
        if (sous < 0) Echec(errno, chemin + e.nom, -1);
        Dossier(sous, chemin + e.nom + '/', debutRelatif);
      } else if (NomDeBitmap(e.nom) && type != DT_UNKNOWN) {
        // A FIFO or device named .bmp is refused at its load, as given alone.
        Ajouter(chemin + e.nom, debutRelatif, type == DT_REG ? identite : Identite{0, 0});
      }
    }
    FEnCours.erase(moi);
  }

  void Ajouter(std::string chemin, std::size_t debutRelatif, Identite identite) {
    FFichiers.push_back({std::move(chemin), debutRelatif, identite.first, identite.second, true});
  }

  [[noreturn]] static void Echec(int erreur, const std::string& chemin, int aFermer) {
    if (aFermer >= 0) ::close(aFermer);
    throw EInOutError::DepuisErrno(erreur, chemin);
  }

  const bool FSuivreLiens;
  std::vector<FichierLot>& FFichiers;
  std::set<Identite> FEnCours;  // the folders from the root to the one walked
};

// One input: a folder is walked, anything else is a file (whose load reports
// it when it is missing or not a bitmap).
// `motPossible`: a name on the command line after the first input, which
// may be a misspelt operation word.
void AjouterEntree(const std::string& nom, bool suivreLiens, bool motPossible, std::vector<FichierLot>& fichiers) {
  if (nom.empty()) throw ErreurUsage("entrée vide");
  if (nom == FLUX_STANDARD) {
    fichiers.push_back({nom, 0, 0, 0, false});
    return;
  }
  const int dossier = ::open(nom.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (dossier >= 0) {
    Parcours(suivreLiens, fichiers).Racine(nom, dossier);
    return;
  }
  const std::size_t barre = nom.find_last_of('/');
  FichierLot f{nom, barre == std::string::npos ? 0 : barre + 1, 0, 0, false};
  struct stat etat;
  if (::stat(nom.c_str(), &etat) == 0) {
    if (S_ISREG(etat.st_mode)) {
      f.peripherique = etat.st_dev;
      f.inode = etat.st_ino;
    }
  } else if (errno == ENOENT && motPossible && barre == std::string::npos && !NomDeBitmap(nom)) {
    // Read as an input, an unknown word would only fail as a missing file.
    throw ErreurUsage("opération inconnue « " + nom + " »");
  }
  fichiers.push_back(std::move(f));
}

// The names of the list, one a line or NUL-separated; empty names are skipped.
void LireListe(const CommandeLot& commande, int entreeStandard, std::vector<FichierLot>& fichiers) {
  const bool standard = commande.liste == FLUX_STANDARD;
  const int descripteur = standard ? ::fcntl(entreeStandard, F_DUPFD_CLOEXEC, 0)
                                   : ::open(commande.liste.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descripteur < 0) throw EInOutError::DepuisErrno(errno, commande.liste);
  FILE* flux = ::fdopen(descripteur, "r");
  if (flux == nullptr) {
    const int erreur = errno;
    ::close(descripteur);
    throw EInOutError::DepuisErrno(erreur, commande.liste);
  }
  const std::unique_ptr<FILE, int (*)(FILE*)> fermeture(flux, std::fclose);
  const int separateur = commande.listeNul ? '\0' : '\n';
  char* ligne = nullptr;
  std::size_t capacite = 0;
  for (ssize_t n; (n = ::getdelim(&ligne, &capacite, separateur, flux)) >= 0;) {
    std::string nom(ligne, std::size_t(n));
    if (!nom.empty() && nom.back() == char(separateur)) nom.pop_back();
    if (!nom.empty()) {
      try {
        AjouterEntree(nom, commande.suivreLiens, false, fichiers);
      } catch (...) {
        std::free(ligne);
        throw;
      }
    }
  }
  const bool erreur = std::ferror(flux) != 0;
  std::free(ligne);
  if (erreur) throw EInOutError::DepuisErrno(errno, commande.liste);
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
  for (std::size_t i = 0; i < commande.entrees.size(); ++i)
    AjouterEntree(commande.entrees[i], commande.suivreLiens, i > 0, entrees.fichiers);
  if (!commande.liste.empty()) LireListe(commande, entreeStandard, entrees.fichiers);
  entrees.formeSimple = commande.liste.empty() && commande.entrees.size() == 1 && entrees.fichiers.size() == 1 &&
                        !entrees.fichiers[0].dansUnDossier;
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
