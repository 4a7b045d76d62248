#pragma once
// Replacements committed as a group, for runs that save many files.
//
// A replacement by rename (Fichiers.h) given a group writes its new content
// into its named temporary and stops there, without waiting for the disk;
// the group then commits all of its members at once: one flush of every
// file system they are on (syncfs), then the renames, then one flush of
// each of their folders. No rename comes before all the data is on disk, so
// a crash at any point leaves every target its old or its new content; a
// signal that ends the process removes the temporaries, as for one save.
//
// Contract: a group is full once it holds FICHIERS_MAX files, OCTETS_MAX
// bytes or DOSSIERS_MAX folders (a descriptor kept for each: every save
// given the group, new files too, takes its folder from it); its caller
// commits it then, so that memory and descriptors stay bounded and a long
// run commits as it goes. A failed flush fails every member with the
// error a lone save gives, each target kept as it was; a failed rename
// fails its member alone; a failed folder flush says the new file is in
// place, its durability unconfirmed. Destroyed before Valider(), it leaves
// every target as it was and no temporary. One thread at a time.
// Creations, in-place rewrites and saves of other kinds never join it.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"

struct Cible;
class Temporaire;

class GroupeRemplacements {
 public:
  static constexpr std::size_t FICHIERS_MAX = 128;
  static constexpr std::uint64_t OCTETS_MAX = std::uint64_t(64) << 20;
  static constexpr std::size_t DOSSIERS_MAX = 8;

  explicit GroupeRemplacements(SystemeFichiers& systeme = SystemeReel());
  ~GroupeRemplacements();
  GroupeRemplacements(const GroupeRemplacements&) = delete;
  GroupeRemplacements& operator=(const GroupeRemplacements&) = delete;

  // The members waiting for the commit.
  std::size_t Taille() const;
  bool Plein() const;
  // Commits every member; each one's failure in the order they joined (none
  // for a file in place and on disk). The group is empty after it.
  std::vector<std::optional<EInOutError>> Valider();

  // For the writer. A descriptor of the folder `chemin` (as the saves name
  // it) that the group holds, opened on the first save there, so that saves
  // into one folder open it once, new files as well as replacements: -1 and
  // errno when it cannot be opened. The folder of the last save is kept
  // across commits.
  int Dossier(const std::string& chemin);
  // `temporaire`, named and closed, holds the whole new content (`octets`
  // bytes) of `cible`, its metadata given, in a folder the group gave.
  void Ajouter(Cible& cible, std::unique_ptr<Temporaire> temporaire, std::uint64_t octets);

 private:
  struct DossierTenu;
  struct Membre;
  void Vider();

  SystemeFichiers& FSysteme;
  std::vector<std::unique_ptr<DossierTenu>> FDossiers;
  std::size_t FDernier = 0;      // the folder last given
  std::vector<Membre> FMembres;  // destroyed before the folders their temporaries are in
  std::uint64_t FOctets = 0;
};
