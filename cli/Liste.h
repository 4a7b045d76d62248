#pragma once
// The names of --liste, read whole before any work: one a line (a CR before
// the newline dropped, as CRLF lists have it) or NUL-separated with -0.
#include <string>
#include <vector>

#include "cli/Entrees.h"

// The longest name the system opens: PATH_MAX counts the NUL that ends it.
std::size_t NomListeMax();

// Appends the list's names to `fichiers`, not yet looked up (inode 0), each
// with its relative path (the name itself, less --base). A name whose
// relative path places an output (-d, %r) is refused with ErreurUsage when
// it is absolute or holds "..", unless --base maps it; with --base every
// name must lie under it. A name holding a NUL byte is that name's failure;
// a list that cannot be read whole (a read error, no memory left, a name
// longer than NomListeMax(), which an endless line is) is the list's
// failure, and none of its names is kept: either message goes to `echecs`.
void LireListe(const CommandeLot& commande, int entreeStandard, std::vector<FichierLot>& fichiers,
               std::vector<std::string>& echecs);
