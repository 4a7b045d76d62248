#pragma once
// The pictures of a folder in the order a file manager shows them, for
// "Image suivante" and "Image précédente".
#include <string>
#include <vector>

// Natural order: runs of digits compare by their value (img2 before img10),
// letters without regard to case, then the bytes decide.
bool AvantNaturel(const std::string& a, const std::string& b);

// The paths of the .bmp files (any case) right in `dossier`, in natural order
// of their names; empty when the folder cannot be read.
std::vector<std::string> ImagesDuDossier(const std::string& dossier);

// The path after (sens > 0) or before `courant` in `liste`, which is sorted
// by `ordonnee` (natural order of file names) or taken as given; wraps
// around; `courant` need not be in the list (a file since removed): the walk
// goes on from where it would stand. Empty for an empty list.
std::string Voisine(const std::vector<std::string>& liste, const std::string& courant, int sens, bool ordonnee);
