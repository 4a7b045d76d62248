#pragma once
// The files of a run, gathered before any work from the arguments, the list
// (--liste) and the folders among them, then cut to the asked part.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commande.h"

struct FichierLot {
  std::string chemin;
  // chemin from here is its relative path: its result's under -d, and %r:
  // its file name for a file named on the command line, its path under its
  // folder input, its name in the list (less --base) for one listed.
  uint32_t debutRelatif = 0;
  bool dansUnDossier = false;     // found by walking a folder given as input
  bool resultatExistant = false;  // its result's name held a file before the run
  dev_t peripherique = 0;         // its identity, when it exists (inode not 0)
  ino_t inode = 0;

  std::string_view Relatif() const { return std::string_view(chemin).substr(debutRelatif); }
};

struct EntreesLot {
  std::vector<FichierLot> fichiers;
  bool formeSimple = false;  // one file named as the only input: the single-file form
  // The inputs that failed while gathering (a list that could not be read
  // whole, a name that cannot be one): each message a failure of the run.
  std::vector<std::string> echecs;
};

// A folder that cannot be read is a failure in `echecs`, the others are
// walked. Throws ErreurUsage for a name that cannot be an input.
// `entreeStandard` is where --liste - reads from.
EntreesLot RassemblerEntrees(const CommandeLot& commande, int entreeStandard);

// The K-th of N equal parts of the files sorted by their names' bytes.
void GarderTranche(std::vector<FichierLot>& fichiers, uint32_t tranche, uint32_t tranches);

// A name that ends in ".bmp", any case.
bool NomDeBitmap(std::string_view nom);
