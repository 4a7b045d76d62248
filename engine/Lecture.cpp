// The .bmp reader: validates the headers, derives the sizes, reads the colour
// table or masks and the pixel rows.
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/Dimensions.h"
#include "engine/FichierBitmap.h"
#include "platform/Dispositions.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/Memoire.h"
#include "platform/MessageBox.h"
#include "platform/OctetsLE.h"

namespace {

// Loads a .bmp file into a TFichierBitmap: the headers are read and decoded, sizes are worked out
// in 64 bits, and only sizes that fit 32 bits are stored in the object's fields. The colour table
// or masks follow, then the pixel rows. Refused formats and a file that does not open show a
// message and return, while a file shorter than its headers claim throws EInOutError. Top-down
// images are flipped in memory, so a loaded bitmap has its rows bottom first and a positive
// height.
constexpr int64_t TAILLE_ENTETES = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
constexpr int64_t MAX_TAILLE = std::numeric_limits<int32_t>::max();

}  // namespace

// Works purely on 64-bit values, so hostile-looking header fields cannot wrap before
// RefusDimensions judges them. An 8-bit image with biClrUsed 0 gets 256 colours, a 1024-byte table
// and tailleInfo 1064.
TaillesBitmap CalculerTailles(const BITMAPINFOHEADER& info) {
  TaillesBitmap t;
  if (info.biClrUsed != 0)
    t.nbCouleurs = info.biClrUsed;
  else if (info.biBitCount <= 8)
    t.nbCouleurs = int64_t(1) << info.biBitCount;
  t.masques = (info.biBitCount == 16 || info.biBitCount == 32) && info.biCompression == BI_BITFIELDS;
  // The three 32-bit masks sit where the colour table would be, so they are sized as 3 entries: 12
  // bytes, tailleInfo 52. This replaces any biClrUsed.
  if (t.masques) t.nbCouleurs = 3;
  t.taillePalette = 4 * t.nbCouleurs;
  t.tailleInfo = t.taillePalette + int64_t(sizeof(BITMAPINFOHEADER));
  t.tailleLigne = TailleLigne(info.biBitCount, info.biWidth);
  // Widened before the sign change: -2147483648 has no positive int32_t counterpart, but becomes
  // 2147483648 here and is then refused.
  t.nbLignes = info.biHeight < 0 ? -int64_t(info.biHeight) : int64_t(info.biHeight);
  // Past 32 bits either factor gets the image refused; the product is formed
  // only when it cannot overflow 64 bits.
  const bool horsLimites = t.tailleLigne < 0 || t.tailleLigne > MAX_TAILLE || t.nbLignes > MAX_TAILLE;
  // MAX_TAILLE + 1 marks an unusable size, which RefusDimensions catches with its ordinary
  // comparison.
  t.tailleImage = horsLimites ? MAX_TAILLE + 1 : t.nbLignes * t.tailleLigne;
  return t;
}

// Returns the message to show, or nullptr when every size fits int32_t. The width's sign is tested
// first, so a negative width gets its own message.
const char* RefusDimensions(const BITMAPINFOHEADER& info, const TaillesBitmap& t) {
  if (info.biWidth < 0) return "Largeur de bitmap négative non gérée.";
  if (int64_t(info.biBitCount) * info.biWidth > MAX_TAILLE || t.nbLignes > MAX_TAILLE ||
      t.tailleImage > MAX_TAILLE)
    return "Dimensions du bitmap trop grandes.";
  if (t.tailleInfo > MAX_TAILLE) return "Palette du bitmap trop grande.";
  return nullptr;
}

void VerifierDisponible(const FichierLecture& fichier, uint64_t debut, uint64_t taille) {
  // The subtraction is reached only when debut is within the file, so it cannot wrap. With 100
  // bytes, debut 54 and taille 60, 60 > 46 throws.
  if (debut > fichier.Taille() || taille > fichier.Taille() - debut)
    throw EInOutError::DansFichier(IO_LECTURE_FIN_FICHIER, fichier.Nom());
}

void InverserLignes(uint8_t* pixels, int64_t nbLignes, int64_t tailleLigne) {
  // Rows of 0 bytes (width 0) have nothing to swap, and no scratch row.
  if (nbLignes < 2 || tailleLigne == 0) return;
  const Bloc<uint8_t> tampon = AllouerBlocDe<uint8_t>(size_t(tailleLigne));
  EchangerLignes(pixels, nbLignes, tailleLigne, tampon.get());
}

// On success, or when opening throws, the blocks of the previous image are released; when the file
// is merely refused they stay.
bool TFichierBitmap::OuvrirBitmap(FichierLecture& fichier, const std::string& chemin) {
  // The file is judged once opened: what is not a regular file is refused
  // as a missing one, and nothing can be swapped in after a separate check.
  bool ouvert;
  try {
    ouvert = fichier.Ouvrir(chemin);
  } catch (const EInOutError&) {
    LibererBlocs();
    throw;
  }
  if (!ouvert) {
    MessageBox("Fichier innexistant.", TITRE_KROVA);
    return false;
  }
  LibererBlocs();
  return true;
}

// Fills lecture without touching the bitmap object, and puts the read position back afterwards.
// Fields the file is too short to hold read as size 0, BI_RGB and bottom-up.
void NoterEntetes(FichierLecture& fichier, LectureFichier& lecture) {
  constexpr std::size_t INFO = EnteteFichier::OCTETS;  // where the info header starts
  uint8_t octets[INFO + EnteteInfo::TAILLE_IMAGE] = {};
  const uint64_t position = fichier.Position();
  fichier.Positionner(0);
  std::size_t lus = 0;
  // LireAuPlus may return fewer bytes than asked, so reading goes on until the buffer is full or a
  // read gives 0.
  while (lus < sizeof octets) {
    const std::size_t n = fichier.LireAuPlus(octets + lus, sizeof octets - lus);
    if (n == 0) break;
    lus += n;
  }
  fichier.Positionner(position);
  lecture.octets = fichier.Taille();
  lecture.tailleEntete = lus >= INFO + 4 ? Lire32(octets + INFO + EnteteInfo::TAILLE) : 0;
  // The core header (12 bytes) has unsigned 16-bit sides and no compression.
  const bool complete = lecture.tailleEntete >= 16 && lus >= sizeof octets;
  lecture.compression = complete ? Lire32(octets + INFO + EnteteInfo::COMPRESSION) : BI_RGB;
  lecture.deHautEnBas = complete && int32_t(Lire32(octets + INFO + EnteteInfo::HAUTEUR)) < 0;
}

void TFichierBitmap::ChargerFichier(const std::string& chemin, SystemeFichiers& systeme, LectureFichier* lecture) {
  // Cleared first and set again on the last line, so any early return or exception leaves the
  // bitmap marked as not loaded.
  FCharge = false;
  FichierLecture fichier(systeme);
  if (!OuvrirBitmap(fichier, chemin)) return;
  const bool entetesSeules = lecture != nullptr && lecture->entetesSeules;

  // Both headers in one read; a file too short for either fails as its
  // own short read, after the signature when that much is there.
  uint8_t octets[TAILLE_FICHIER_ENTETE + TAILLE_INFO_ENTETE];
  std::size_t lus = 0;
  while (lus < sizeof octets) {
    const std::size_t n = fichier.LireAuPlus(octets + lus, sizeof octets - lus);
    if (n == 0) break;
    lus += n;
  }
  if (lus < TAILLE_FICHIER_ENTETE) throw EInOutError::DansFichier(IO_LECTURE_FIN_FICHIER, fichier.Nom());
  FEnteteFichier = DecoderEnteteFichier(octets);
  if (FEnteteFichier.bfType != BMP_SIGNATURE) {
    MessageBox("Mauvais format de bitmap.", TITRE_KROVA);
    return;
  }
  if (lus < sizeof octets) throw EInOutError::DansFichier(IO_LECTURE_FIN_FICHIER, fichier.Nom());
  FEnteteInfo = DecoderEnteteInfo(octets + TAILLE_FICHIER_ENTETE);
  // Noted before the version and compression checks, so the caller learns these values even for a
  // refused file, and before a negative height is made positive.
  if (lecture != nullptr) {
    lecture->octets = fichier.Taille();
    lecture->tailleEntete = FEnteteInfo.biSize;
    lecture->compression = FEnteteInfo.biCompression;
    lecture->deHautEnBas = FEnteteInfo.biHeight < 0;
  }
  if (FEnteteInfo.biSize != sizeof(BITMAPINFOHEADER)) {
    MessageBox("Mauvaise version des entêtes.", TITRE_KROVA);
    return;
  }
  if (FEnteteInfo.biCompression != BI_RGB && FEnteteInfo.biCompression != BI_BITFIELDS) {
    MessageBox("Ce type de compression n'est pas gèré..", TITRE_KROVA);
    return;
  }

  const TaillesBitmap t = CalculerTailles(FEnteteInfo);
  if (const char* refus = RefusDimensions(FEnteteInfo, t)) {
    MessageBox(refus, TITRE_KROVA);
    return;
  }
  // These narrowings lose nothing, since RefusDimensions has bounded the sizes they come from.
  FNbCouleurs = int32_t(t.nbCouleurs);
  FMasques = t.masques;
  FTaillePalette = int32_t(t.taillePalette);
  FTailleInfo = int32_t(t.tailleInfo);
  FTailleLigne = int32_t(t.tailleLigne);
  FTailleImage = int32_t(t.tailleImage);

  // Checked before allocating, so a table size the file cannot back costs no memory.
  VerifierDisponible(fichier, TAILLE_ENTETES, uint64_t(FTaillePalette));
  FInfo = static_cast<BITMAPINFO*>(AllouerBloc(size_t(FTailleInfo)));
  std::memcpy(FInfo, &FEnteteInfo, sizeof FEnteteInfo);
  // FPalette points into the FInfo block, just past the header; it is not a separate allocation.
  FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(FInfo) + sizeof(BITMAPINFOHEADER));
  fichier.Lire(FPalette, size_t(FTaillePalette));

  if (FTailleImage > 0) {
    // Runs in headers-only mode too, so a file with truncated pixels fails there as well.
    VerifierDisponible(fichier, FEnteteFichier.bfOffBits, uint64_t(FTailleImage));
    if (!entetesSeules) {
      FPixels = static_cast<uint8_t*>(AllouerBloc(size_t(FTailleImage)));
      fichier.Positionner(FEnteteFichier.bfOffBits);
      fichier.Lire(FPixels, size_t(FTailleImage));
    }
  }
  fichier.Fermer();

  // The masks were read through FPalette like colours; once LireMasques has run, the counts drop
  // to 0 because no colour table exists. FTailleInfo still covers the 12 mask bytes.
  if (FMasques) {
    LireMasques();
    FNbCouleurs = 0;
    FTaillePalette = 0;
  }
  // Both header copies must take the positive height along with the flip, or the rows would be
  // taken for top-down again. FPixels is null here in headers-only mode.
  if (FEnteteInfo.biHeight < 0) {
    if (FPixels != nullptr) InverserLignes(FPixels, t.nbLignes, t.tailleLigne);
    FEnteteInfo.biHeight = int32_t(t.nbLignes);
    FInfo->bmiHeader.biHeight = FEnteteInfo.biHeight;
  }
  FLargeur = FEnteteInfo.biWidth;
  FHauteur = FEnteteInfo.biHeight;
  FNbBpp = uint8_t(FEnteteInfo.biBitCount);
  FCharge = true;
}
