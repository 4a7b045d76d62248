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

// --sync: one syncfs per file system that received an output (with
// --sur-place, those of `entrees`).
int Synchroniser(const CommandeLot& commande, std::ostream& erreurs, SystemeFichiers& systeme,
                 const std::vector<FichierLot>& entrees = {});
