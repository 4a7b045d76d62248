#pragma once
// Every way a save can fail through the file services.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Fichiers.h"

// A write failing at each byte of a file of `longueur` bytes, then the close, then the rename.
inline std::vector<std::pair<std::string, PannesFichiers>> PannesDEcriture(int64_t longueur) {
  std::vector<std::pair<std::string, PannesFichiers>> pannes;
  for (int64_t octet = 0; octet < longueur; ++octet)
    pannes.push_back({"écriture à l'octet " + std::to_string(octet), {-1, octet, false, false}});
  pannes.push_back({"fermeture", {-1, -1, true, false}});
  pannes.push_back({"renommage", {-1, -1, false, true}});
  return pannes;
}
