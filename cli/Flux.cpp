#include "cli/Flux.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/Commande.h"
#include "engine/FichierBitmap.h"
#include "platform/Dispositions.h"
#include "platform/EInOutError.h"

namespace {

uint32_t Mot32(const unsigned char* o) {
  return uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16 | uint32_t(o[3]) << 24;
}
uint16_t Mot16(const unsigned char* o) { return uint16_t(o[0] | o[1] << 8); }

// Reads up to `taille` bytes, fewer only at the end of the stream.
std::size_t LireTout(int descripteur, unsigned char* destination, std::size_t taille) {
  std::size_t lus = 0;
  while (lus < taille) {
    const ssize_t n = ::read(descripteur, destination + lus, taille - lus);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EInOutError::DepuisErrno(errno, std::string(FLUX_STANDARD));
    }
    lus += std::size_t(n);
  }
  return lus;
}

// Writes all of `taille` bytes; false with errno set otherwise.
bool Ecrire(int descripteur, const void* source, std::size_t taille) {
  const auto* octets = static_cast<const unsigned char*>(source);
  for (std::size_t ecrits = 0; ecrits < taille;) {
    const ssize_t n = ::write(descripteur, octets + ecrits, taille - ecrits);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    ecrits += std::size_t(n);
  }
  return true;
}

void EcrireTout(int descripteur, const unsigned char* source, std::size_t taille, const std::string& nom) {
  if (!Ecrire(descripteur, source, taille)) throw EInOutError::DepuisErrno(errno, nom);
}

// The start a stream must bring before its size is known: the file header
// and the info header up to biSizeImage.
constexpr std::size_t INFO = EnteteFichier::OCTETS;  // where the info header starts
constexpr std::size_t DEBUT_ENTETES = INFO + EnteteInfo::TAILLE_IMAGE + 4;
// Beyond the info header, the most a colour area can hold: masks and 256 entries.
constexpr uint64_t ZONE_COULEURS_MAX = 16 + 256 * 4;

}  // namespace

uint64_t TailleAnnoncee(const unsigned char* debut, std::size_t lus) {
  if (lus < INFO + 4) return lus;
  const uint64_t tailleFichier = Mot32(debut + EnteteFichier::TAILLE),
                 decalage = Mot32(debut + EnteteFichier::DECALAGE), tailleInfo = Mot32(debut + INFO);
  uint64_t largeur = 0, lignes = 0, bpp = 0, compression = BI_RGB, tailleImage = 0;
  if (tailleInfo == EnteteCore::OCTETS && lus >= INFO + EnteteCore::OCTETS) {
    largeur = Mot16(debut + INFO + EnteteCore::LARGEUR);
    lignes = Mot16(debut + INFO + EnteteCore::HAUTEUR);
    bpp = Mot16(debut + INFO + EnteteCore::PROFONDEUR);
  } else if (lus >= DEBUT_ENTETES) {
    const int32_t l = int32_t(Mot32(debut + INFO + EnteteInfo::LARGEUR)),
                  h = int32_t(Mot32(debut + INFO + EnteteInfo::HAUTEUR));
    largeur = l < 0 ? uint64_t(-int64_t(l)) : uint64_t(l);
    lignes = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
    bpp = Mot16(debut + INFO + EnteteInfo::PROFONDEUR);
    compression = Mot32(debut + INFO + EnteteInfo::COMPRESSION);
    tailleImage = Mot32(debut + INFO + EnteteInfo::TAILLE_IMAGE);
  }
  // No picture a loader accepts needs more: the header's own sizes are 32
  // bits, and an image of more than 2 GB is refused. Past it, dimensions
  // that a pipe could make the program store only to refuse them.
  constexpr uint64_t PIXELS_MAX = UINT32_MAX;
  const uint64_t ligne = (largeur * bpp + 31) / 32 * 4;
  uint64_t pixels = lignes != 0 && ligne > PIXELS_MAX / lignes ? PIXELS_MAX : ligne * lignes;
  // Compressed rows: as large as the header says, or as an encoder can make
  // them at worst (one two-byte run per pixel and an end of line per row).
  if (compression == BI_RLE8 || compression == BI_RLE4) pixels = tailleImage != 0 ? tailleImage : lignes * (2 * largeur + 2) + 2;
  pixels = std::min(std::max(pixels, tailleImage), PIXELS_MAX);
  const uint64_t couleurs = std::max(decalage, INFO + std::min<uint64_t>(tailleInfo, 1u << 16) + ZONE_COULEURS_MAX);
  return std::max({uint64_t(lus), tailleFichier, couleurs + pixels});
}

SystemeEntreeStandard::SystemeEntreeStandard(SystemeFichiers& systeme, int descripteur) : FSysteme(systeme) {
  FMemoire = ::memfd_create("krova-lot-entree", MFD_CLOEXEC);
  if (FMemoire < 0) throw EInOutError::DepuisErrno(errno, std::string(FLUX_STANDARD));
  try {
    unsigned char debut[DEBUT_ENTETES];
    const std::size_t lus = LireTout(descripteur, debut, sizeof debut);
    EcrireTout(FMemoire, debut, lus, std::string(FLUX_STANDARD));
    uint64_t reste = lus < sizeof debut ? 0 : TailleAnnoncee(debut, lus) - lus;
    std::vector<unsigned char> tampon(std::size_t(1) << 20);
    while (reste > 0) {
      const std::size_t n = LireTout(descripteur, tampon.data(), std::size_t(std::min<uint64_t>(reste, tampon.size())));
      EcrireTout(FMemoire, tampon.data(), n, std::string(FLUX_STANDARD));
      if (n < std::min<uint64_t>(reste, tampon.size())) break;
      reste -= n;
    }
  } catch (...) {
    ::close(FMemoire);
    throw;
  }
}

SystemeEntreeStandard::~SystemeEntreeStandard() { ::close(FMemoire); }

int SystemeEntreeStandard::Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) {
  if (std::string_view(nom) != FLUX_STANDARD) return FSysteme.Ouvrir(dossier, nom, drapeaux, mode);
  // A duplicate shares the offset: each reader starts from the beginning.
  if (::lseek(FMemoire, 0, SEEK_SET) != 0) return -1;
  return ::fcntl(FMemoire, F_DUPFD_CLOEXEC, 0);
}

ssize_t SystemeEntreeStandard::Lire(int descripteur, void* destination, std::size_t taille) {
  return FSysteme.Lire(descripteur, destination, taille);
}

ssize_t SystemeEntreeStandard::LireA(int descripteur, void* destination, std::size_t taille, off_t position) {
  return FSysteme.LireA(descripteur, destination, taille, position);
}

int SystemeEntreeStandard::Fermer(int descripteur) { return FSysteme.Fermer(descripteur); }

bool EcrireBitmapSurFlux(const TFichierBitmap& bitmap, int descripteur) {
  return bitmap.EcrireBlocs(
      [descripteur](const void* source, std::size_t taille) { return Ecrire(descripteur, source, taille); });
}
