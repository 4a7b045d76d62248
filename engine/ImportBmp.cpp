// The .bmp form of the importer: every info-header version and the OS/2
// headers, each read by the reader of its form, and the decoder of the
// file's pixel layout (rows as they are, 2-bit indexes, bit fields, RLE).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/DecodageRle.h"
#include "engine/Dimensions.h"
#include "engine/DecodeursBmp.h"
#include "engine/FichierBitmap.h"
#include "engine/Importation.h"
#include "platform/Dispositions.h"
#include "platform/Fichiers.h"

namespace {

// In an OS/2 2.x header, compression 3 is Huffman 1D rather than bit fields.
constexpr uint32_t OS2_HUFFMAN_1D = 3;

constexpr uint32_t ENTETE_OS2_1 = EnteteCore::OCTETS;
// An OS/2 2.x header may stop after any of its fields: 16 bytes at least,
// 64 in full; the fields it leaves out are zero. Those of the first 40 bytes
// take 4 bytes each, the next four 2 bytes (to 48), the last four 4 bytes.
constexpr uint32_t ENTETE_OS2_2_MIN = 16;
constexpr uint32_t ENTETE_OS2_2 = EnteteInfo::OCTETS_OS2_2;
constexpr uint32_t ENTETE_MAX = EnteteInfo::OCTETS_V5;
constexpr int64_t TAILLE_ENTETE_FICHIER = sizeof(BITMAPFILEHEADER);

// Compressed rows may legitimately stand for far more bytes than they take
// (a run of 255 pixels in 2 bytes, a delta or an end of line skipping the
// rest): beyond 64 MiB a picture needs at least 1/RLE_EXPANSION of its size in data.
constexpr int64_t RLE_EXPANSION = 128;

// The picture as the file describes it, whatever its header version.
struct Source {
  uint32_t tailleEntete = 0;
  int32_t largeur = 0;
  int32_t hauteur = 0;  // negative: rows stored top-down
  uint16_t nbBpp = 0;
  uint32_t compression = BI_RGB;
  int32_t xPixelsParMetre = 0;
  int32_t yPixelsParMetre = 0;
  uint32_t clrUsed = 0;
  uint32_t tailleDonnees = 0;          // biSizeImage: 0 when not given
  uint32_t masques[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  int octetsParEntree = 4;             // 3 in an OS/2 1.x colour table
  uint64_t debutTable = 0;             // file offset of the colour table
};

bool EnteteOs2Version2(uint32_t taille) {
  const bool finDeChamp = taille > 40 && taille <= 48 ? taille % 2 == 0 : taille % 4 == 0;
  return taille >= ENTETE_OS2_2_MIN && taille <= ENTETE_OS2_2 && finDeChamp && taille != EnteteInfo::OCTETS &&
         taille != EnteteInfo::OCTETS_V2 && taille != EnteteInfo::OCTETS_V3;
}

}  // namespace

bool TailleEnteteImportable(uint32_t taille) {
  return taille == ENTETE_OS2_1 || taille == EnteteInfo::OCTETS || taille == EnteteInfo::OCTETS_V2 ||
         taille == EnteteInfo::OCTETS_V3 || EnteteOs2Version2(taille) || taille == EnteteInfo::OCTETS_V4 ||
         taille == EnteteInfo::OCTETS_V5;
}

namespace {

// The refusal of a compression this header version and depth cannot have, or none.
const char* RefusCompression(const Source& s) {
  const bool os2 = EnteteOs2Version2(s.tailleEntete);
  if (os2 && s.compression == OS2_HUFFMAN_1D) return "Compression Huffman 1D non gérée.";
  if (!os2 && s.compression == BI_JPEG) return "Image JPEG incluse non gérée.";
  if (!os2 && s.compression == BI_PNG) return "Image PNG incluse non gérée.";
  switch (s.compression) {
    case BI_RGB: return nullptr;
    case BI_RLE8: return s.nbBpp == 8 ? nullptr : "Ce type de compression n'est pas gèré..";
    case BI_RLE4: return s.nbBpp == 4 ? nullptr : "Ce type de compression n'est pas gèré..";
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
      return !os2 && (s.nbBpp == 16 || s.nbBpp == 32) ? nullptr : "Ce type de compression n'est pas gèré..";
    default: return "Ce type de compression n'est pas gèré..";
  }
}

bool ProfondeurConnue(uint16_t nbBpp) {
  switch (nbBpp) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
  }
}

// Bit fields the engine reads as they are: 5-5-5 and 5-6-5 words, bytes of
// 32-bit words. A 16-bit word with alpha is spread into 32 bits instead, where
// the alpha keeps a byte of its own.
bool MasquesGardes(const Source& s) {
  const uint32_t r = s.masques[0], g = s.masques[1], b = s.masques[2];
  if (s.nbBpp == 16)
    return s.masques[3] == 0 &&
           ((r == 0x7C00 && g == 0x03E0 && b == 0x001F) || (r == 0xF800 && g == 0x07E0 && b == 0x001F));
  return MasquesOctetsBgr(r, g, b);
}

// The readers of the header forms: the OS/2 1.x core header, and the info
// header of every other version (an OS/2 2.x header shares its first 40
// bytes and may stop after any field: the bytes it leaves out are zero).
void LireCore(const uint8_t* entete, Source& s) {
  s.largeur = Lire16(entete + EnteteCore::LARGEUR);
  s.hauteur = Lire16(entete + EnteteCore::HAUTEUR);
  s.nbBpp = Lire16(entete + EnteteCore::PROFONDEUR);
  s.octetsParEntree = 3;
}

void LireInfo(const uint8_t* entete, Source& s) {
  s.largeur = int32_t(Lire32(entete + EnteteInfo::LARGEUR));
  s.hauteur = int32_t(Lire32(entete + EnteteInfo::HAUTEUR));
  s.nbBpp = Lire16(entete + EnteteInfo::PROFONDEUR);
  s.compression = Lire32(entete + EnteteInfo::COMPRESSION);
  s.tailleDonnees = Lire32(entete + EnteteInfo::TAILLE_IMAGE);
  s.xPixelsParMetre = int32_t(Lire32(entete + EnteteInfo::X_PIXELS_PAR_METRE));
  s.yPixelsParMetre = int32_t(Lire32(entete + EnteteInfo::Y_PIXELS_PAR_METRE));
  s.clrUsed = Lire32(entete + EnteteInfo::COULEURS);
}

// Reads the info header of any known version into `s`; the message of a
// refusal, or an empty text.
std::string LireEntete(FichierLecture& fichier, Source& s) {
  uint8_t entete[ENTETE_MAX] = {};
  fichier.Lire(entete, 4);
  s.tailleEntete = Lire32(entete + EnteteInfo::TAILLE);
  if (!TailleEnteteImportable(s.tailleEntete)) return "Mauvaise version des entêtes.";
  fichier.Lire(entete + 4, s.tailleEntete - 4);
  (s.tailleEntete == ENTETE_OS2_1 ? LireCore : LireInfo)(entete, s);
  if (const char* refus = RefusCompression(s)) return refus;
  if (!ProfondeurConnue(s.nbBpp)) return "Profondeur de " + std::to_string(s.nbBpp) + " bits par pixel non gérée.";

  s.debutTable = uint64_t(TAILLE_ENTETE_FICHIER) + s.tailleEntete;
  if (s.compression == BI_BITFIELDS || s.compression == BI_ALPHABITFIELDS) {
    // The masks follow the first 40 bytes, inside the header when it is long
    // enough (the alpha mask from 56 bytes on), else right after it.
    const uint32_t nbMasques = s.compression == BI_ALPHABITFIELDS ? 4 : 3;
    const uint32_t dansEntete = (s.tailleEntete - EnteteInfo::MASQUES) / 4;
    if (dansEntete < nbMasques) {
      const uint32_t suite = 4 * (nbMasques - dansEntete);
      fichier.Lire(entete + s.tailleEntete, suite);
      s.debutTable += suite;
    }
    const uint32_t lus = std::max(nbMasques, std::min(dansEntete, 4u));
    for (uint32_t i = 0; i < lus; ++i) s.masques[i] = Lire32(entete + EnteteInfo::MASQUES + 4 * i);
  }
  return "";
}

}  // namespace

LectureForme LireBmp(FichierLecture& fichier, const uint8_t* enteteFichier) {
  if (Lire16(enteteFichier + EnteteFichier::TYPE) != BMP_SIGNATURE) return Refus("Mauvais format de bitmap.");
  const uint64_t debutPixels = Lire32(enteteFichier + EnteteFichier::DECALAGE);
  // An offset of 0 is a field left unset or damaged: read as it stands, the headers would become pixels.
  if (debutPixels == 0) return Refus("Début des pixels à l'octet 0 : fichier endommagé.");
  Source s;
  if (std::string refus = LireEntete(fichier, s); !refus.empty()) return Refus(std::move(refus));
  const bool rle = s.compression == BI_RLE8 || s.compression == BI_RLE4;
  if (rle && s.hauteur < 0) return Refus("Bitmap compressé enregistré de haut en bas : fichier non conforme.");

  // The classic form of the picture.
  uint16_t nbBpp = s.nbBpp == 2 ? 4 : s.nbBpp;
  const bool champs = s.compression == BI_BITFIELDS || s.compression == BI_ALPHABITFIELDS;
  const bool masques = champs && MasquesGardes(s);
  if (champs && !masques) nbBpp = s.masques[3] != 0 ? 32 : 24;
  // A table is kept only by indexed pictures, with at most the entries their depth can use.
  int64_t nbCouleurs = 0;
  if (s.nbBpp <= 8) {
    const int64_t entreesMax = int64_t(1) << s.nbBpp;
    nbCouleurs = s.clrUsed != 0 ? std::min<int64_t>(s.clrUsed, entreesMax) : entreesMax;
  }

  LectureForme l;
  BITMAPINFOHEADER& info = l.forme.info;
  info.biWidth = s.largeur;
  info.biHeight = s.hauteur;
  info.biBitCount = nbBpp;
  info.biCompression = masques ? BI_BITFIELDS : BI_RGB;
  info.biXPelsPerMeter = s.xPixelsParMetre;
  info.biYPelsPerMeter = s.yPixelsParMetre;
  // As in a classic file: a table shorter than the depth allows gives its length.
  info.biClrUsed = nbBpp <= 8 && nbCouleurs < (int64_t(1) << nbBpp) ? uint32_t(nbCouleurs) : 0;
  const TaillesBitmap t = CalculerTailles(info);
  // The file's own rows are checked as well: a 32-bit row may become a 24-bit one.
  BITMAPINFOHEADER infoSource = info;
  infoSource.biBitCount = s.nbBpp;
  const TaillesBitmap ts = CalculerTailles(infoSource);
  const char* refus = RefusDimensions(info, t);
  if (refus == nullptr) refus = RefusDimensions(infoSource, ts);
  if (refus != nullptr) return Refus(refus);
  info.biHeight = int32_t(t.nbLignes);
  std::copy(s.masques, s.masques + 3, l.forme.masques);

  if (!masques && nbCouleurs > 0) {
    const int64_t tailleTable = nbCouleurs * s.octetsParEntree;
    VerifierDisponible(fichier, s.debutTable, uint64_t(tailleTable));
    uint8_t table[256 * 4];
    fichier.Positionner(s.debutTable);
    fichier.Lire(table, size_t(tailleTable));
    for (int64_t i = 0; i < nbCouleurs; ++i) {
      const uint8_t* lue = table + i * s.octetsParEntree;
      l.forme.table.push_back(RGBQUAD{lue[0], lue[1], lue[2], uint8_t(s.octetsParEntree == 4 ? lue[3] : 0)});
    }
  }

  const bool hautEnBas = s.hauteur < 0;
  const int64_t largeur = s.largeur;
  if (rle) {
    // The data goes no further than the header says it does (biSizeImage),
    // nor than the longest stream the picture can take: never to the end of
    // a file that may be far larger.
    VerifierDisponible(fichier, debutPixels, 0);
    const bool quatre = s.compression == BI_RLE4;
    uint64_t limite = uint64_t(TailleRleMaximale(t.tailleLigne, t.nbLignes, quatre));
    if (s.tailleDonnees != 0) limite = std::min<uint64_t>(limite, s.tailleDonnees);
    const uint64_t tailleFlux = std::min(limite, fichier.Taille() - debutPixels);
    if (const char* r = RefusExpansion(t.tailleImage, tailleFlux, RLE_EXPANSION,
                                       "Bitmap compressé trop grand pour ses données."))
      return Refus(r);
    l.decodeur = DecodeurRleBmp(fichier, debutPixels, tailleFlux, largeur, quatre);
  } else if (s.nbBpp == 2) {
    VerifierDisponible(fichier, debutPixels, uint64_t(ts.tailleImage));
    l.decodeur = DecodeurDeuxBits(fichier, debutPixels, ts.tailleLigne, largeur, hautEnBas);
  } else if (champs && !masques) {
    VerifierDisponible(fichier, debutPixels, uint64_t(ts.tailleImage));
    l.decodeur = DecodeurChamps(fichier, debutPixels, ts.tailleLigne, largeur, hautEnBas, s.nbBpp / 8, nbBpp / 8,
                                s.masques);
  } else {
    VerifierDisponible(fichier, debutPixels, uint64_t(t.tailleImage));
    l.decodeur = DecodeurCopie(fichier, debutPixels, hautEnBas);
  }
  l.espaceCouleurs = s.tailleEntete >= EnteteInfo::OCTETS_V4;
  return l;
}
