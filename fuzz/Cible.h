#pragma once
// What both fuzz targets share: a per-process folder for their files, reused
// from one input to the next, and messages answered without showing them.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/Verifications.h"

namespace verification {

// In shared memory when there is some: every save ends with an fsync.
inline Chemins CheminsDuProcessus() {
  const std::filesystem::path racine =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  const std::filesystem::path dossier = racine / ("krova-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dossier);
  return {(dossier / "entree.bmp").string(), (dossier / "sortie.bmp").string(), (dossier / "palette.krv").string()};
}

inline void AbandonnerSi(const std::string& erreur) {
  if (erreur.empty()) return;
  std::fprintf(stderr, "krova-fuzz : %s\n", erreur.c_str());
  std::abort();
}

}  // namespace verification
