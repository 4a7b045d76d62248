#include "cli/Flux.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/Commande.h"
#include "engine/DecodageRle.h"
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
      throw EInOutError::DepuisErrno(errno, std::string(FLUX_STANDARD), EtapeES::Lecture);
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
  if (!Ecrire(descripteur, source, taille)) throw EInOutError::DepuisErrno(errno, nom, EtapeES::Ecriture);
}

// No loader accepts a bitmap that needs more bytes: its sizes are 32-bit
// fields, and an image of more than 2 GB is refused.
constexpr uint64_t FLUX_MAX = UINT32_MAX;
constexpr uint64_t REFUSE = uint64_t(INT32_MAX);  // past it, sizes a loader refuses
constexpr std::size_t INFO = EnteteFichier::OCTETS;  // where the info header starts

// What the headers of a stream say about the bytes of its bitmap.
struct Annonce {
  uint64_t taille = 0;  // the bytes it has, at least those read
  // RLE data of no given size: it ends at its end-of-picture code, which
  // the reader looks for from `debutPixels` on, in at most `tailleRle` bytes.
  bool rleSansTaille = false;
  bool quatreBits = false;
  uint64_t debutPixels = 0;
  uint64_t tailleRle = 0;
  uint64_t tailleDite = 0;  // bfSize (bounded), which may count bytes after the data
};

// The bytes of the stream's bitmap from its headers, read whole (`lus`
// bytes): a file header with its signature and an info header of a version
// a loader knows. Anything short of that, or sizes a loader refuses, asks
// for nothing more than what was read: the loader refuses it on its headers.
Annonce LireAnnonce(const unsigned char* debut, std::size_t lus) {
  Annonce a;
  a.taille = lus;
  if (lus < INFO + 4 || Mot16(debut + EnteteFichier::TYPE) != BMP_SIGNATURE) return a;
  const uint32_t tailleInfo = Mot32(debut + INFO + EnteteInfo::TAILLE);
  if (!TailleEnteteImportable(tailleInfo) || lus < INFO + tailleInfo) return a;
  const unsigned char* info = debut + INFO;
  const auto champ = [&](uint32_t position) { return position + 4 <= tailleInfo ? Mot32(info + position) : 0u; };
  const bool core = tailleInfo == EnteteCore::OCTETS;
  uint64_t largeur, lignes, bpp;
  if (core) {
    largeur = Mot16(info + EnteteCore::LARGEUR);
    lignes = Mot16(info + EnteteCore::HAUTEUR);
    bpp = Mot16(info + EnteteCore::PROFONDEUR);
  } else {
    const int32_t l = int32_t(Mot32(info + EnteteInfo::LARGEUR)), h = int32_t(Mot32(info + EnteteInfo::HAUTEUR));
    if (l < 0) return a;
    largeur = uint64_t(l);
    lignes = h < 0 ? uint64_t(-int64_t(h)) : uint64_t(h);
    bpp = Mot16(info + EnteteInfo::PROFONDEUR);
  }
  const uint32_t compression = champ(EnteteInfo::COMPRESSION), tailleImage = champ(EnteteInfo::TAILLE_IMAGE),
                 couleurs = champ(EnteteInfo::COULEURS);
  const uint64_t ligne = (largeur * bpp + 31) / 32 * 4;
  if (largeur * bpp > REFUSE || lignes > REFUSE || ligne * lignes > REFUSE) return a;

  // The colour area: masks after a header too short to hold them, then the
  // table, as long as either loader reads it.
  uint64_t masques = 0;
  if (compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS) {
    const uint64_t voulus = compression == BI_ALPHABITFIELDS ? 4 : 3;
    const uint64_t dansEntete = tailleInfo >= EnteteInfo::MASQUES ? (tailleInfo - EnteteInfo::MASQUES) / 4 : voulus;
    masques = 4 * (voulus - std::min(voulus, dansEntete));
  }
  const uint64_t entrees = couleurs != 0 ? couleurs : bpp <= 8 ? uint64_t(1) << bpp : 0;
  const uint64_t finCouleurs = INFO + tailleInfo + masques + entrees * (core ? 3 : 4);
  if (finCouleurs > REFUSE) return a;

  const uint64_t decalage = Mot32(debut + EnteteFichier::DECALAGE);
  uint64_t pixels = ligne * lignes;
  if (!core && (compression == BI_RLE8 || compression == BI_RLE4)) {
    a.quatreBits = compression == BI_RLE4;
    a.tailleRle = uint64_t(TailleRleMaximale(int64_t(ligne), int64_t(lignes), a.quatreBits));
    pixels = tailleImage != 0 ? std::min<uint64_t>(tailleImage, a.tailleRle) : a.tailleRle;
    a.rleSansTaille = tailleImage == 0 && decalage >= finCouleurs;
    a.debutPixels = decalage;
  }
  a.tailleDite = std::min<uint64_t>(FLUX_MAX, Mot32(debut + EnteteFichier::TAILLE));
  a.taille = std::min(FLUX_MAX, std::max({uint64_t(lus), a.tailleDite, finCouleurs, decalage + pixels}));
  return a;
}

// The bitmap at the start of a stream, read into a memory file: its headers
// first, checked before anything else is read, then no byte past what they
// say the bitmap has, so that what follows in the stream stays there.
class LectureDuFlux {
 public:
  LectureDuFlux(int flux, int memoire) : FFlux(flux), FMemoire(memoire) {}

  void Lire() {
    unsigned char entetes[INFO + EnteteInfo::OCTETS_V5];
    std::size_t lus = LireTout(FFlux, entetes, INFO + 4);
    if (lus == INFO + 4 && Mot16(entetes + EnteteFichier::TYPE) == BMP_SIGNATURE) {
      const uint32_t tailleInfo = Mot32(entetes + INFO);
      if (TailleEnteteImportable(tailleInfo)) lus += LireTout(FFlux, entetes + lus, tailleInfo - 4);
    }
    Garder(entetes, lus);
    const Annonce annonce = LireAnnonce(entetes, lus);
    if (!annonce.rleSansTaille) {
      Copier(annonce.taille);
      return;
    }
    if (Copier(annonce.debutPixels) && CopierJusquALaFin(annonce)) Copier(annonce.tailleDite);
  }

 private:
  void Garder(const unsigned char* octets, std::size_t taille) {
    EcrireTout(FMemoire, octets, taille, std::string(FLUX_STANDARD));
    FPosition += taille;
  }

  // Copies the stream up to byte `fin` of the bitmap: false when it ends before.
  bool Copier(uint64_t fin) {
    while (FPosition < fin) {
      const std::size_t voulu = std::size_t(std::min<uint64_t>(fin - FPosition, sizeof FTampon));
      const std::size_t n = LireTout(FFlux, FTampon, voulu);
      Garder(FTampon, n);
      if (n < voulu) return false;
    }
    return true;
  }

  // Reads exactly `taille` bytes of RLE codes into `octets`: false at the end of the stream.
  bool Prendre(unsigned char* octets, std::size_t taille) {
    const std::size_t n = LireTout(FFlux, octets, taille);
    Garder(octets, n);
    return n == taille;
  }

  // The RLE codes up to the end of picture, one code at a time: the end is
  // known only once reached. False when the stream ends first.
  bool CopierJusquALaFin(const Annonce& annonce) {
    const uint64_t limite = annonce.debutPixels + annonce.tailleRle;
    unsigned char code[2];
    while (FPosition + 2 <= limite) {
      if (!Prendre(code, 2)) return false;
      if (code[0] != 0) continue;  // a run
      if (code[1] == 1) return true;  // end of picture
      if (code[1] == 0) continue;     // end of line
      std::size_t suite = 2;          // a delta
      if (code[1] > 2) {              // literal pixels, padded to 16 bits
        const std::size_t octets = annonce.quatreBits ? (code[1] + 1u) / 2 : code[1];
        suite = (octets + 1) / 2 * 2;
      }
      suite = std::size_t(std::min<uint64_t>(suite, limite - FPosition));
      if (!Prendre(FTampon, suite)) return false;
    }
    return Copier(limite);
  }

  int FFlux, FMemoire;
  uint64_t FPosition = 0;  // bytes of the bitmap read
  unsigned char FTampon[1 << 16];
};

}  // namespace

uint64_t TailleAnnoncee(const unsigned char* debut, std::size_t lus) { return LireAnnonce(debut, lus).taille; }

SystemeEntreeStandard::SystemeEntreeStandard(SystemeFichiers& systeme, int descripteur) : SystemeRelais(systeme) {
  FMemoire = ::memfd_create("krova-lot-entree", MFD_CLOEXEC);
  if (FMemoire < 0) throw EInOutError::DepuisErrno(errno, std::string(FLUX_STANDARD), EtapeES::CreationTemporaire);
  try {
    auto lecture = std::make_unique<LectureDuFlux>(descripteur, FMemoire);
    lecture->Lire();
  } catch (...) {
    ::close(FMemoire);
    throw;
  }
}

SystemeEntreeStandard::~SystemeEntreeStandard() { ::close(FMemoire); }

int SystemeEntreeStandard::Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) {
  if (std::string_view(nom) != FLUX_STANDARD) return FSuivant.Ouvrir(dossier, nom, drapeaux, mode);
  // A duplicate shares the offset: each reader starts from the beginning.
  if (::lseek(FMemoire, 0, SEEK_SET) != 0) return -1;
  return ::fcntl(FMemoire, F_DUPFD_CLOEXEC, 0);
}

bool EcrireBitmapSurFlux(const TFichierBitmap& bitmap, int descripteur) {
  return bitmap.EcrireBlocs(
      [descripteur](const void* source, std::size_t taille) { return Ecrire(descripteur, source, taille); });
}
