// Temporary files of the writer (contract in Temporaire.h).
#include "platform/Temporaire.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

int Temporaire::Creer(int dossier, mode_t mode, int acces) {
  Abandonner();
  FDossier = dossier;
  FDescripteur = FSysteme.Ouvrir(dossier, ".", O_TMPFILE | acces | O_CLOEXEC, mode);
  if (FDescripteur >= 0) return 0;
  // These errors are how a kernel or file system without O_TMPFILE answers; others, such as a full
  // disk, would defeat a named file too.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  return FNom.Nommer(dossier, [&](const char* nom) {
    // O_EXCL makes a name already taken fail instead of opening someone else's file.
    FDescripteur = FSysteme.Ouvrir(dossier, nom, O_CREAT | O_EXCL | acces | O_CLOEXEC, mode);
    return FDescripteur >= 0 ? 0 : -1;
  });
}

int Temporaire::Nommer() {
  if (FNom.Pris()) return 0;
  return FNom.Nommer(FDossier, [&](const char* nom) { return FSysteme.Lier(FDescripteur, FDossier, nom); });
}

int Temporaire::Lier(const char* nom) { return FSysteme.Lier(FDescripteur, FDossier, nom) == 0 ? 0 : errno; }

int Temporaire::Renommer(const char* nom) {
  if (FSysteme.Renommer(FDossier, FNom.Nom(), nom) != 0) return errno;
  // The name now belongs to the finished file; still recorded, it would be removed by Abandonner.
  FNom.Oublier();
  return 0;
}

int Temporaire::Fermer() {
  if (FDescripteur < 0) return 0;
  // The member is reset before the close, so even a failed close is never repeated on a number
  // that may have been reused.
  return FSysteme.Fermer(std::exchange(FDescripteur, -1)) == 0 ? 0 : errno;
}

void Temporaire::Abandonner() noexcept {
  if (FDescripteur >= 0) FSysteme.Fermer(std::exchange(FDescripteur, -1));
  if (FNom.Pris()) FSysteme.Supprimer(FDossier, FNom.Nom());
  FNom.Oublier();
}
