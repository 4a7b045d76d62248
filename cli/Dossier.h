#pragma once
// The run of several files: a pool of workers, each holding one image at a
// time, their results under -d, and the journal of their outputs.
#include <ostream>
#include <vector>

#include "cli/Entrees.h"
#include "cli/Commande.h"
#include "cli/Operations.h"

// Returns the worst of the files' statuses; `bilan` adds the summary line,
// which counts `echecs` inputs that failed before the run besides.
int ExecuterPlusieurs(const CommandeLot& commande, const std::vector<FichierLot>& fichiers, std::size_t echecs,
                      const ContexteFichier& contexte, bool bilan, std::ostream& sortie, std::ostream& erreurs,
                      bool terminal);

// The folders of the results, made before any file is worked on: the tree
// of a folder input or a list is mirrored under -d, and the folders of the
// operations' files (%r places them in a tree too) are made the same way.
// False, with its message, when one cannot be made.
bool CreerDossiers(const CommandeLot& commande, const std::vector<FichierLot>& fichiers, std::ostream& erreurs);

// --sync: one syncfs per file system that received an output (with
// --sur-place, those of `entrees`).
int Synchroniser(const CommandeLot& commande, std::ostream& erreurs, SystemeFichiers& systeme,
                 const std::vector<FichierLot>& entrees = {});
