// The tolerant .bmp reader: every info-header version, the OS/2 headers, RLE
// and bit fields, brought into the classic form the editor opens (40-byte
// header, no compression or the bit fields the engine reads, bottom-up rows).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/DecodageRle.h"
#include "engine/Dimensions.h"
#include "engine/FichierBitmap.h"
#include "platform/Dispositions.h"
#include "platform/Fichiers.h"
#include "platform/Memoire.h"
#include "platform/MessageBox.h"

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
constexpr int64_t TAILLE_ENTETE_INFO = sizeof(BITMAPINFOHEADER);

// Compressed rows may legitimately stand for far more bytes than they take
// (a run of 255 pixels in 2 bytes, a delta or an end of line skipping the
// rest): any picture up to this size is accepted, a larger one only when the
// data is at least 1/RLE_EXPANSION of it.
constexpr int64_t RLE_PLANCHER = int64_t(64) << 20;
constexpr int64_t RLE_EXPANSION = 128;

Bloc<uint8_t> Allouer(int64_t taille) { return AllouerBlocDe<uint8_t>(size_t(taille)); }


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

// How the file's rows become the classic rows.
enum class Transcodage {
  Copie,    // same rows: read as they are
  Deux4,    // 2-bit indexes widened to 4 bits
  Masques,  // bit fields the engine does not keep, spread into bytes
  Rle8,
  Rle4,
};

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

// One channel of a bit-field word scaled to a byte against the largest value
// its field can hold once shifted down (the same as drawing's widening for a
// field of contiguous bits; also defined for scattered bits and wide fields).
struct CanalImporte {
  Canal canal;
  uint64_t maximum;

  explicit CanalImporte(uint32_t m) : canal(m), maximum(m >> canal.decalage) {}
  uint32_t Octet(uint32_t pixel) const {
    if (maximum == 0) return 0;
    return uint32_t((uint64_t(canal.Lire(pixel)) * 255 + maximum / 2) / maximum);
  }
};

// One file row of bit-field words into a row of blue, green, red (and alpha) bytes.
void LigneMasques(const uint8_t* s, uint8_t* d, int64_t largeur, int octetsSource, int octetsCible,
                  const CanalImporte (&canaux)[4]) {
  for (int64_t x = 0; x < largeur; ++x, s += octetsSource, d += octetsCible) {
    const uint32_t pixel = octetsSource == 2 ? Lire16(s) : Lire32(s);
    d[0] = uint8_t(canaux[2].Octet(pixel));
    d[1] = uint8_t(canaux[1].Octet(pixel));
    d[2] = uint8_t(canaux[0].Octet(pixel));
    if (octetsCible == 4) d[3] = uint8_t(canaux[3].Octet(pixel));
  }
}

void LigneDeux4(const uint8_t* s, uint8_t* d, int64_t largeur) {
  for (int64_t x = 0; x < largeur; ++x) {
    const uint8_t index = uint8_t((s[x / 4] >> (6 - 2 * (x % 4))) & 3);
    d[x / 2] = uint8_t(x % 2 == 0 ? index << 4 : d[x / 2] | index);
  }
}

// Reads the info header of any known version into `s`; the message of a
// refusal, or an empty text.
std::string LireEntete(FichierLecture& fichier, Source& s) {
  uint8_t entete[ENTETE_MAX] = {};
  fichier.Lire(entete, 4);
  s.tailleEntete = Lire32(entete + EnteteInfo::TAILLE);
  if (!TailleEnteteImportable(s.tailleEntete)) return "Mauvaise version des entêtes.";
  fichier.Lire(entete + 4, s.tailleEntete - 4);
  if (s.tailleEntete == ENTETE_OS2_1) {
    s.largeur = Lire16(entete + EnteteCore::LARGEUR);
    s.hauteur = Lire16(entete + EnteteCore::HAUTEUR);
    s.nbBpp = Lire16(entete + EnteteCore::PROFONDEUR);
    s.octetsParEntree = 3;
  } else {
    s.largeur = int32_t(Lire32(entete + EnteteInfo::LARGEUR));
    s.hauteur = int32_t(Lire32(entete + EnteteInfo::HAUTEUR));
    s.nbBpp = Lire16(entete + EnteteInfo::PROFONDEUR);
    s.compression = Lire32(entete + EnteteInfo::COMPRESSION);
    s.tailleDonnees = Lire32(entete + EnteteInfo::TAILLE_IMAGE);
    s.xPixelsParMetre = int32_t(Lire32(entete + EnteteInfo::X_PIXELS_PAR_METRE));
    s.yPixelsParMetre = int32_t(Lire32(entete + EnteteInfo::Y_PIXELS_PAR_METRE));
    s.clrUsed = Lire32(entete + EnteteInfo::COULEURS);
  }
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

BilanImportation TFichierBitmap::ImporterFichier(const std::string& chemin, SystemeFichiers& systeme) {
  BilanImportation bilan;
  FCharge = false;
  FichierLecture fichier(systeme);
  if (!OuvrirBitmap(fichier, chemin)) return bilan;
  uint8_t octetsEntete[TAILLE_FICHIER_ENTETE];
  fichier.Lire(octetsEntete, sizeof octetsEntete);
  const BITMAPFILEHEADER enteteFichier = DecoderEnteteFichier(octetsEntete);
  if (enteteFichier.bfType != BMP_SIGNATURE) {
    MessageBox("Mauvais format de bitmap.", TITRE_KROVA);
    return bilan;
  }
  // An offset of 0 is a field left unset or damaged: read as it stands, the headers would become pixels.
  if (enteteFichier.bfOffBits == 0) {
    MessageBox("Début des pixels à l'octet 0 : fichier endommagé.", TITRE_KROVA);
    return bilan;
  }
  Source s;
  if (const std::string refus = LireEntete(fichier, s); !refus.empty()) {
    MessageBox(refus, TITRE_KROVA);
    return bilan;
  }
  const bool rle = s.compression == BI_RLE8 || s.compression == BI_RLE4;
  if (rle && s.hauteur < 0) {
    MessageBox("Bitmap compressé enregistré de haut en bas : fichier non conforme.", TITRE_KROVA);
    return bilan;
  }

  // The classic form of the picture.
  Transcodage transcodage = Transcodage::Copie;
  uint16_t nbBpp = s.nbBpp;
  bool masques = false;
  if (s.compression == BI_RLE8) transcodage = Transcodage::Rle8;
  if (s.compression == BI_RLE4) transcodage = Transcodage::Rle4;
  if (s.nbBpp == 2) {
    transcodage = Transcodage::Deux4;
    nbBpp = 4;
  }
  if (s.compression == BI_BITFIELDS || s.compression == BI_ALPHABITFIELDS) {
    if (MasquesGardes(s)) {
      masques = true;
    } else {
      transcodage = Transcodage::Masques;
      nbBpp = s.masques[3] != 0 ? 32 : 24;
    }
  }
  // A table is kept only by indexed pictures, with at most the entries their depth can use.
  int64_t nbCouleurs = 0;
  if (s.nbBpp <= 8) {
    const int64_t entreesMax = int64_t(1) << s.nbBpp;
    nbCouleurs = s.clrUsed != 0 ? std::min<int64_t>(s.clrUsed, entreesMax) : entreesMax;
  }

  BITMAPINFOHEADER info{};
  info.biSize = uint32_t(TAILLE_ENTETE_INFO);
  info.biWidth = s.largeur;
  info.biHeight = s.hauteur;
  info.biPlanes = 1;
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
  if (refus != nullptr) {
    MessageBox(refus, TITRE_KROVA);
    return bilan;
  }
  const int64_t tailleMasques = masques ? EnteteInfo::OCTETS_MASQUES : 0;
  const int64_t taillePalette = 4 * nbCouleurs;
  const int64_t tailleImage = t.tailleImage;
  info.biHeight = int32_t(t.nbLignes);
  info.biSizeImage = uint32_t(tailleImage);

  // Colour table or masks, into the header block of the classic layout.
  Bloc<uint8_t> blocInfo = Allouer(TAILLE_ENTETE_INFO + (masques ? tailleMasques : taillePalette));
  std::memcpy(blocInfo.get(), &info, sizeof info);
  if (masques) {
    for (int i = 0; i < 3; ++i) Ecrire32(blocInfo.get() + TAILLE_ENTETE_INFO + 4 * i, s.masques[i]);
  } else if (nbCouleurs > 0) {
    const int64_t tailleTable = nbCouleurs * s.octetsParEntree;
    VerifierDisponible(fichier, s.debutTable, uint64_t(tailleTable));
    uint8_t table[256 * 4];
    fichier.Positionner(s.debutTable);
    fichier.Lire(table, size_t(tailleTable));
    uint8_t* entree = blocInfo.get() + TAILLE_ENTETE_INFO;
    for (int64_t i = 0; i < nbCouleurs; ++i, entree += 4) {
      const uint8_t* lue = table + i * s.octetsParEntree;
      std::memcpy(entree, lue, 3);
      entree[3] = s.octetsParEntree == 4 ? lue[3] : 0;
    }
  }

  Bloc<uint8_t> pixels;
  const int64_t largeur = s.largeur;
  const int64_t nbLignes = t.nbLignes;
  const uint64_t debutPixels = enteteFichier.bfOffBits;
  switch (transcodage) {
    case Transcodage::Copie:
      if (tailleImage == 0) break;
      VerifierDisponible(fichier, debutPixels, uint64_t(tailleImage));
      pixels = Allouer(tailleImage);
      fichier.Positionner(debutPixels);
      fichier.Lire(pixels.get(), size_t(tailleImage));
      if (s.hauteur < 0) InverserLignes(pixels.get(), nbLignes, t.tailleLigne);
      break;
    case Transcodage::Deux4:
    case Transcodage::Masques: {
      if (tailleImage == 0) break;
      VerifierDisponible(fichier, debutPixels, uint64_t(ts.tailleImage));
      pixels = Allouer(tailleImage);
      Bloc<uint8_t> ligne = Allouer(ts.tailleLigne);
      const CanalImporte canaux[4] = {CanalImporte(s.masques[0]), CanalImporte(s.masques[1]), CanalImporte(s.masques[2]),
                                      CanalImporte(s.masques[3])};
      fichier.Positionner(debutPixels);
      for (int64_t r = 0; r < nbLignes; ++r) {
        fichier.Lire(ligne.get(), size_t(ts.tailleLigne));
        uint8_t* cible = pixels.get() + (s.hauteur < 0 ? nbLignes - 1 - r : r) * t.tailleLigne;
        std::memset(cible, 0, size_t(t.tailleLigne));
        if (transcodage == Transcodage::Deux4)
          LigneDeux4(ligne.get(), cible, largeur);
        else
          LigneMasques(ligne.get(), cible, largeur, s.nbBpp / 8, nbBpp / 8, canaux);
      }
      break;
    }
    case Transcodage::Rle8:
    case Transcodage::Rle4: {
      // The data goes no further than the header says it does (biSizeImage),
      // nor than the longest stream the picture can take: never to the end of
      // a file that may be far larger.
      VerifierDisponible(fichier, debutPixels, 0);
      const bool quatre = transcodage == Transcodage::Rle4;
      uint64_t limite = uint64_t(TailleRleMaximale(t.tailleLigne, nbLignes, quatre));
      if (s.tailleDonnees != 0) limite = std::min<uint64_t>(limite, s.tailleDonnees);
      const int64_t tailleFlux = int64_t(std::min(limite, fichier.Taille() - debutPixels));
      if (tailleImage > std::max(RLE_PLANCHER, RLE_EXPANSION * tailleFlux)) {
        MessageBox("Bitmap compressé trop grand pour ses données.", TITRE_KROVA);
        return bilan;
      }
      if (tailleImage == 0) break;
      pixels = Allouer(tailleImage);
      std::memset(pixels.get(), 0, size_t(tailleImage));
      fichier.Positionner(debutPixels);
      bilan.endommage =
          DecoderRle(fichier, uint64_t(tailleFlux), pixels.get(), largeur, nbLignes, t.tailleLigne, quatre);
      break;
    }
  }
  fichier.Fermer();

  // The state the classic reader leaves for the same picture.
  BITMAPFILEHEADER& f = FEnteteFichier;
  f = BITMAPFILEHEADER{};
  f.bfType = BMP_SIGNATURE;
  f.bfOffBits = uint32_t(TAILLE_ENTETE_FICHIER + TAILLE_ENTETE_INFO + tailleMasques + taillePalette);
  f.bfSize = uint32_t(f.bfOffBits + tailleImage);
  FEnteteInfo = info;
  FMasques = masques;
  FNbCouleurs = int32_t(nbCouleurs);
  FTaillePalette = int32_t(taillePalette);
  FTailleInfo = int32_t(TAILLE_ENTETE_INFO + (masques ? tailleMasques : taillePalette));
  FTailleLigne = int32_t(t.tailleLigne);
  FTailleImage = int32_t(tailleImage);
  FInfo = reinterpret_cast<BITMAPINFO*>(blocInfo.release());
  FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(FInfo) + TAILLE_ENTETE_INFO);
  FPixels = pixels.release();
  if (FMasques) LireMasques();
  FLargeur = info.biWidth;
  FHauteur = info.biHeight;
  FNbBpp = uint8_t(info.biBitCount);
  FCharge = true;
  bilan.espaceCouleurs = s.tailleEntete >= EnteteInfo::OCTETS_V4;
  return bilan;
}
