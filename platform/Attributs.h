#pragma once
// The metadata a replacement must carry over from the file it replaces.
//
// Contract: CopierAttributs gives `copie` the owner, group, mode, ACL,
// extended attributes and inode flags of `original` (both descriptors, every
// call through the seam) and returns 0 only when the copy ends with all of
// them equal: a set-ID bit the system silently drops, a capability or a
// flag the saver may not set is an error (EPERM), so that the caller can
// choose the in-place rewrite instead. `aRedonner`, when given, is set when
// writing into `copie` would take some of it away again (a set-ID bit, a
// capability: the system clears them on every write).
#include <sys/stat.h>

#include <vector>

#include "platform/Fichiers.h"

int CopierAttributs(SystemeFichiers& systeme, int original, const struct stat& etat, int copie,
                    bool* aRedonner = nullptr);

// The value of the extended attribute `nom` of `descripteur`; false (errno
// set) when it cannot be read.
bool LireAttribut(SystemeFichiers& systeme, int descripteur, const char* nom, std::vector<char>& valeur);

// The inode flags a user may set (chattr), 0 where the file system has none.
int DrapeauxModifiables(SystemeFichiers& systeme, int descripteur);
