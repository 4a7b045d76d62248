#pragma once
// What both fuzz targets share: a fresh folder of the process for their files
// (mkdtemp), reused from one input to the next, and the way a failed check
// ends the run.
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/Verifications.h"

namespace verification {

inline std::filesystem::path& DossierDuProcessus() {
  static std::filesystem::path dossier;
  return dossier;
}

inline void Nettoyer() {
  std::error_code ignoree;
  if (!DossierDuProcessus().empty()) std::filesystem::remove_all(DossierDuProcessus(), ignoree);
}

// In shared memory when there is some: every save ends with an fsync. The
// folder goes at exit, on a sanitizer's report and on a failed check.
inline Chemins CheminsDuProcessus() {
  const std::filesystem::path racine =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
  std::string modele = (racine / "krova-fuzz-XXXXXX").string();
  if (::mkdtemp(modele.data()) == nullptr) {
    std::perror(modele.c_str());
    std::abort();
  }
  const std::filesystem::path dossier = modele;
  DossierDuProcessus() = dossier;
  std::atexit(Nettoyer);
  __sanitizer_set_death_callback(Nettoyer);
  return {(dossier / "entree.bmp").string(), (dossier / "sortie.bmp").string(), (dossier / "palette.krv").string()};
}

inline void AbandonnerSi(const std::string& erreur) {
  if (erreur.empty()) return;
  std::fprintf(stderr, "krova-fuzz : %s\n", erreur.c_str());
  Nettoyer();
  std::abort();
}

}  // namespace verification
