#pragma once
// The checks of a run before any work: what would overwrite an input, be
// written twice, or be read for one file while another writes it.
#include <string>

#include "cli/Entrees.h"
#include "cli/Commande.h"
#include "platform/Fichiers.h"

// Where the file's result goes under -d or --sur-place (empty without either).
std::string Destination(const CommandeLot& commande, const FichierLot& fichier);
// Where the file's result goes: Destination, or -o.
std::string Sortie(const CommandeLot& commande, const FichierLot& fichier);

// Throws ErreurUsage with the first conflict found. Every input and every
// output that exists already is identified by device and inode, so a link
// or another name for the same file is seen through; each file's
// resultatExistant is set. The outputs are looked up through `systeme`.
void VerifierAvantTravail(const CommandeLot& commande, EntreesLot& entrees, SystemeFichiers& systeme = SystemeReel());
