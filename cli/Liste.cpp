/*
 * Reads a list of names from a file or standard input and appends each as an input with its path
 * relative to the base. LireListe opens the source and takes back what was added when reading
 * fails; Lecture cuts the bytes into names, and Placement checks and tidies each one. A name that
 * can't be placed ends the reading with ErreurUsage, while one with a NUL byte only adds a
 * message.
 */
#include "cli/Liste.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "cli/Operations.h"
#include "cli/Visible.h"
#include "platform/EInOutError.h"

namespace {

constexpr std::size_t TAMPON = 64 * 1024;

// A name's components, "." and empty ones left out.
std::vector<std::string_view> Composants(std::string_view nom) {
  // The views point into the characters of `nom`, which must outlive them unchanged.
  std::vector<std::string_view> composants;
  for (std::size_t debut = 0; debut < nom.size();) {
    std::size_t fin = nom.find('/', debut);
    if (fin == std::string_view::npos) fin = nom.size();
    const std::string_view c = nom.substr(debut, fin - debut);
    if (!c.empty() && c != ".") composants.push_back(c);
    debut = fin + 1;
  }
  return composants;
}

// A relative name that is its own relative path: no "." or ".." component,
// no repeated slash (find's names under a relative folder).
bool Propre(std::string_view nom) {
  if (nom.front() == '/') return false;
  for (std::size_t debut = 0;;) {
    const std::size_t fin = std::min(nom.find('/', debut), nom.size());
    const std::string_view c = nom.substr(debut, fin - debut);
    // An empty component passes only at the very end, so "a/b/" is accepted and "a//b" is not.
    if (c.empty() ? fin < nom.size() : c == "." || c == "..") return false;
    if (fin == nom.size()) return true;
    debut = fin + 1;
  }
}

// How the list's names become relative paths.
class Placement {
 public:
  // FBaseComposants holds views into this object's own FBase, so FBase must stay declared before
  // it, and a copied object would still point into the first one's string.
  explicit Placement(const CommandeLot& commande) : FBase(commande.base), FBaseComposants(Composants(FBase)) {
    FUtile = !commande.dossier.empty() || !commande.base.empty();
    for (const Operation& op : commande.operations)
      FUtile |= op.fichier.find(MOTIF_RELATIF) != std::string::npos;
  }

  // The input for `nom`: the name with "." components and repeated slashes
  // dropped (the same file), its relative path after the base's components.
  FichierLot Placer(std::string nom) const {
    // Without FUtile even an absolute name or one with ".." goes through as it is, since its
    // relative path places nothing.
    if (!FUtile || (FBase.empty() && Propre(nom))) return {std::move(nom)};
    const bool absolu = nom.front() == '/';
    const std::vector<std::string_view> composants = Composants(nom);
    // Compared by whole components, so base "a/b" holds "a/b/x" but not "a/bc/x"; both must be
    // absolute or both relative.
    const bool sousBase =
        FBase.empty() || ((FBase.front() == '/') == absolu && composants.size() >= FBaseComposants.size() &&
                          std::equal(FBaseComposants.begin(), FBaseComposants.end(), composants.begin()));
    if (!sousBase)
      throw ErreurUsage("« " + Visible(nom) + " » (liste) n'est pas sous --base « " + Visible(FBase) + " »");
    // Only the part after the base is searched for "..": the base's own components were matched as
    // text and may hold some.
    const std::size_t premier = FBase.empty() ? 0 : FBaseComposants.size();
    for (std::size_t i = premier; i < composants.size(); ++i)
      if (composants[i] == "..")
        throw ErreurUsage("« " + Visible(nom) + " » (liste) contient « .. » : son chemin relatif sortirait de " +
                          (FBase.empty() ? std::string("son dossier") : "« " + Visible(FBase) + " »"));
    if (absolu && FBase.empty())
      throw ErreurUsage("« " + Visible(nom) +
                        " » (liste) est un chemin absolu : --base DOSSIER dit quel début retirer pour le placer");
    // With base "/srv/a", the name "/srv//a/./b/c.bmp" has components srv, a, b and c.bmp, and
    // premier is 2. It is rebuilt as "/srv/a/b/c.bmp"; debut is taken just before "b" is added, at
    // 7, so the relative path is "b/c.bmp".
    std::string chemin = absolu ? "/" : "";
    std::size_t debut = 0;
    for (std::size_t i = 0; i < composants.size(); ++i) {
      if (i == premier) debut = chemin.size();
      chemin.append(composants[i]);
      if (i + 1 < composants.size()) chemin += '/';
    }
    if (composants.size() <= premier) {
      if (chemin.empty()) chemin = ".";
      debut = chemin.size();  // the base itself: a folder's files go right under -d
    } else if (nom.back() == '/') {
      chemin += '/';
    }
    FichierLot f{std::move(chemin)};
    f.debutRelatif = uint32_t(debut);
    return f;
  }

 private:
  const std::string FBase;
  const std::vector<std::string_view> FBaseComposants;
  bool FUtile = false;  // the relative paths place outputs
};

class Lecture {
 public:
  Lecture(const CommandeLot& commande, std::vector<FichierLot>& fichiers, std::vector<std::string>& echecs)
      : FCommande(commande), FPlacement(commande), FFichiers(fichiers), FEchecs(echecs),
        FSeparateur(commande.listeNul ? '\0' : '\n') {}

  // Reads the whole list from `descripteur`; false with FRaison set when it
  // cannot be read whole.
  bool Lire(int descripteur) {
    std::vector<char> tampon(TAMPON);
    // Kept across reads, so that a name split between two blocks is joined; it is cleared only
    // once its separator is found.
    std::string nom;
    nom.reserve(NomListeMax() + 1);
    for (;;) {
      const ssize_t lus = ::read(descripteur, tampon.data(), tampon.size());
      if (lus < 0 && errno == EINTR) continue;
      if (lus < 0) {
        FRaison = "lecture impossible (" + CauseSysteme(errno) + ")";
        return false;
      }
      if (lus == 0) break;
      for (const char *p = tampon.data(), *fin = p + lus; p < fin;) {
        const char* separateur = static_cast<const char*>(std::memchr(p, FSeparateur, std::size_t(fin - p)));
        const char* bout = separateur != nullptr ? separateur : fin;
        // Tested before the append, so an endless line never makes `nom` grow past the limit.
        if (nom.size() + std::size_t(bout - p) > NomListeMax()) return TropLong();
        nom.append(p, bout);
        if (separateur == nullptr) break;
        Nom(nom);
        nom.clear();
        p = separateur + 1;
      }
    }
    // The last name may lack its separator; when the list ends with one, `nom` is empty and
    // ignored.
    Nom(nom);
    return true;
  }

  std::string FRaison;

 private:
  bool TropLong() {
    FRaison = "le nom " + std::to_string(FNumero + 1) + " a plus de " + std::to_string(NomListeMax()) + " octets";
    if (!FCommande.listeNul) FRaison += " ; une liste de find -print0 se lit avec -0";
    return false;
  }

  void Nom(std::string& nom) {
    // The CR goes before the empty test, so that a blank CRLF line is skipped too.
    if (!FCommande.listeNul && !nom.empty() && nom.back() == '\r') nom.pop_back();
    if (nom.empty()) return;
    ++FNumero;
    // Happens only with newline separators, as with -0 the NUL ends the name. Reading then goes
    // on.
    if (nom.find('\0') != std::string::npos) {
      FEchecs.push_back("krova-lot : liste « " + Visible(FCommande.liste) + " » : le nom « " + Visible(nom) +
                        " » contient un octet nul (une liste de find -print0 se lit avec -0)");
      return;
    }
    FFichiers.push_back(FPlacement.Placer(nom));
  }

  const CommandeLot& FCommande;
  const Placement FPlacement;
  std::vector<FichierLot>& FFichiers;
  std::vector<std::string>& FEchecs;
  const char FSeparateur;
  std::size_t FNumero = 0;  // the names read, empty ones left out
};

}  // namespace

std::size_t NomListeMax() { return PATH_MAX - 1; }

void LireListe(const CommandeLot& commande, int entreeStandard, std::vector<FichierLot>& fichiers,
               std::vector<std::string>& echecs) {
  const std::string nomListe = "krova-lot : liste « " + Visible(commande.liste) + " » : ";
  const bool standard = commande.liste == FLUX_STANDARD;
  // Standard input is duplicated, so that the close below leaves the caller's descriptor open.
  const int descripteur = standard ? ::fcntl(entreeStandard, F_DUPFD_CLOEXEC, 0)
                                   : ::open(commande.liste.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (descripteur < 0) {
    echecs.push_back(nomListe + "lecture impossible (" + CauseSysteme(errno) + ")");
    return;
  }
  const std::size_t avant = fichiers.size(), echecsAvant = echecs.size();
  // Made before reading, so that saying no memory is left needs none.
  std::string echec = nomListe + "mémoire insuffisante pour la tenir entière : aucun de ses noms n'est traité";
  echecs.reserve(echecs.size() + 1);
  // Stays false when memory runs out, and `echec` then still holds the text made above.
  bool entiere = false;
  try {
    Lecture lecture(commande, fichiers, echecs);
    entiere = lecture.Lire(descripteur);
    if (!entiere) echec = nomListe + lecture.FRaison + " : aucun de ses noms n'est traité";
  } catch (const std::bad_alloc&) {
  } catch (...) {
    ::close(descripteur);
    // ErreurUsage from Placer passes here: the descriptor is closed, but names already appended
    // stay in `fichiers`.
    throw;
  }
  ::close(descripteur);
  if (entiere) return;
  // Part of a list is not the list: none of its names is kept.
  fichiers.erase(fichiers.begin() + std::ptrdiff_t(avant), fichiers.end());
  // Drops this list's messages on single names as well; the room reserved above remains for the
  // last one.
  echecs.erase(echecs.begin() + std::ptrdiff_t(echecsAvant), echecs.end());
  try {
    // Gives back the partial list's memory; shrinking may itself need some, and a refusal just
    // leaves the larger buffer.
    fichiers.shrink_to_fit();
  } catch (const std::bad_alloc&) {
  }
  echecs.push_back(std::move(echec));
}
