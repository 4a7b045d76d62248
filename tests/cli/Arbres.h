#pragma once
// Trees of files for the folder and list runs: laid out, then read back whole.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/FabriqueBmp.h"

// Writes `octets` at `chemin`, making its folders.
inline void Poser(const std::string& chemin, const std::vector<uint8_t>& octets) {
  std::filesystem::create_directories(std::filesystem::path(chemin).parent_path());
  EcrireFichier(chemin, octets);
}

// Every file under `racine` (links not followed), by path relative to it.
inline std::map<std::string, std::vector<uint8_t>> Arbre(const std::string& racine) {
  namespace fs = std::filesystem;
  std::map<std::string, std::vector<uint8_t>> fichiers;
  if (!fs::exists(racine)) return fichiers;
  for (const auto& e : fs::recursive_directory_iterator(racine))
    if (e.is_regular_file() && !e.is_symlink()) fichiers[fs::relative(e.path(), racine).string()] = LireFichier(e.path());
  return fichiers;
}
