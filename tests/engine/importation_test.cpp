// The tolerant reader: each header version, masks, 2-bit rows, RLE with every
// escape and damaged data, refusals. Each import must leave the object as
// the classic reader leaves it for the plain 40-byte file of the same picture,
// and the imported image must round-trip through the writer and that reader.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImport.h"
#include "platform/OctetsLE.h"

namespace {

using Octets = std::vector<uint8_t>;
using Lignes = std::vector<std::vector<uint8_t>>;

BilanImportation Importer(TFichierBitmap& b, const Octets& octets) {
  const std::string chemin = DossierTemporaire() + "/import.bmp";
  EcrireFichier(chemin, octets);
  return b.ImporterFichier(chemin);
}

BilanImportation Importer(TFichierBitmap& b, const DescriptionImport& d) { return Importer(b, FabriquerImport(d)); }

void Charger(TFichierBitmap& b, const Octets& octets) {
  const std::string chemin = DossierTemporaire() + "/classique.bmp";
  EcrireFichier(chemin, octets);
  b.ChargerFichier(chemin);
}

Octets Bloc(const void* debut, int64_t taille) {
  const auto* o = static_cast<const uint8_t*>(debut);
  return taille > 0 && o != nullptr ? Octets(o, o + taille) : Octets();
}

Octets Sauver(TFichierBitmap& b) {
  const std::string chemin = DossierTemporaire() + "/sauve.bmp";
  EXPECT_TRUE(b.SauvegarderFichier(chemin));
  return LireFichier(chemin);
}

// Every field and block of `b` as `attendu` holds them.
void ExpectMemeEtat(const TFichierBitmap& b, const TFichierBitmap& attendu) {
  ASSERT_TRUE(b.FCharge);
  ASSERT_TRUE(attendu.FCharge);
  EXPECT_EQ(b.FLargeur, attendu.FLargeur);
  EXPECT_EQ(b.FHauteur, attendu.FHauteur);
  EXPECT_EQ(b.FNbBpp, attendu.FNbBpp);
  EXPECT_EQ(b.FNbCouleurs, attendu.FNbCouleurs);
  EXPECT_EQ(b.FTailleImage, attendu.FTailleImage);
  EXPECT_EQ(Bloc(&b.FEnteteFichier, 14), Bloc(&attendu.FEnteteFichier, 14));
  EXPECT_EQ(Bloc(&b.FEnteteInfo, 40), Bloc(&attendu.FEnteteInfo, 40));
  EXPECT_EQ(b.FTailleLigne, attendu.FTailleLigne);
  EXPECT_EQ(b.FTaillePalette, attendu.FTaillePalette);
  EXPECT_EQ(b.FTailleInfo, attendu.FTailleInfo);
  EXPECT_EQ(b.FMasques, attendu.FMasques);
  if (attendu.FMasques) {
    EXPECT_EQ(b.FMasqueRouge, attendu.FMasqueRouge);
    EXPECT_EQ(b.FMasqueVert, attendu.FMasqueVert);
    EXPECT_EQ(b.FMasqueBleu, attendu.FMasqueBleu);
  }
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(b.FPalette), reinterpret_cast<const uint8_t*>(b.FInfo) + 40);
  EXPECT_EQ(Bloc(b.FInfo, b.FTailleInfo), Bloc(attendu.FInfo, attendu.FTailleInfo));
  EXPECT_EQ(Bloc(b.FPixels, b.FTailleImage), Bloc(attendu.FPixels, attendu.FTailleImage));
}

// The imported image saved, read back by the classic reader and saved again
// gives the same object and the same bytes.
void ExpectAllerRetour(TFichierBitmap& b) {
  const Octets premier = Sauver(b);
  TFichierBitmap relue;
  Charger(relue, premier);
  ExpectMemeEtat(relue, b);
  EXPECT_EQ(Sauver(relue), premier);
}

// Imports `d` and checks it against the classic file `classique`.
void ExpectImportCommeClassique(const DescriptionImport& d, const Octets& classique, bool endommage = false) {
  EnregistreurMessages enregistreur;
  TFichierBitmap importe, attendu;
  const BilanImportation bilan = Importer(importe, d);
  Charger(attendu, classique);
  EXPECT_TRUE(enregistreur.messages.empty()) << enregistreur.messages.front().texte;
  EXPECT_EQ(bilan.endommage, endommage);
  EXPECT_EQ(bilan.espaceCouleurs, d.biSize >= 108);
  ExpectMemeEtat(importe, attendu);
  ExpectAllerRetour(importe);
}

DescriptionImport Import(uint32_t biSize, int32_t largeur, int32_t hauteur, uint16_t nbBpp, Lignes lignes) {
  DescriptionImport d;
  d.biSize = biSize;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = nbBpp;
  d.lignes = std::move(lignes);
  if (nbBpp <= 8) d.palette = PaletteRampe(1 << nbBpp);
  return d;
}

// The plain 40-byte file of a picture; `remplissage` pads its rows.
Octets Classique(int32_t largeur, int32_t hauteur, uint16_t nbBpp, Lignes lignes, std::vector<uint32_t> masques = {},
                 uint8_t remplissage = 0) {
  DescriptionBmp d = Description(largeur, hauteur, nbBpp, std::move(lignes), std::move(masques));
  d.remplissage = remplissage;
  return FabriquerBmp(d);
}

// 16, 36 and 46: OS/2 2.x headers that stop after the depth, after the
// number of colours and after the recording algorithm.
const uint32_t TAILLES_ENTETE[] = {12, 16, 36, 40, 46, 52, 56, 64, 108, 124};

}  // namespace

TEST(Importation, ChaqueVersionDEnteteDonneLeFichierClassique) {
  for (uint32_t biSize : TAILLES_ENTETE) {
    for (uint16_t nbBpp : std::to_array<uint16_t>({1, 4, 8, 16, 24, 32})) {
      for (bool hautEnBas : {false, true}) {
        // OS/2 1.x headers hold no sign: their rows are always bottom-up.
        if (biSize == 12 && hautEnBas) continue;
        SCOPED_TRACE(std::to_string(biSize) + " octets, " + std::to_string(nbBpp) + " bits" +
                     (hautEnBas ? ", haut en bas" : ""));
        const Lignes lignes = LignesDImage(7, 3, nbBpp);
        DescriptionImport d = Import(biSize, 7, hautEnBas ? -3 : 3, nbBpp, lignes);
        d.remplissage = 0x5A;
        Octets classique = Classique(7, 3, nbBpp, lignes, {}, 0x5A);
        // An OS/2 1.x header and a 16-byte 2.x one have no resolution: the
        // classic file has none either.
        if (biSize == 12 || biSize == 16) std::memset(classique.data() + 38, 0, 8);
        ExpectImportCommeClassique(d, classique);
      }
    }
  }
}

TEST(Importation, LargeurOuHauteurNulle) {
  for (auto [largeur, hauteur] : {std::pair{0, 3}, std::pair{4, 0}}) {
    ExpectImportCommeClassique(Import(124, largeur, hauteur, 24, {}), Classique(largeur, hauteur, 24, {}));
    DescriptionImport rle = Import(40, largeur, hauteur, 8, {});
    rle.compression = BI_RLE8;
    rle.flux = {0, 1};
    ExpectImportCommeClassique(rle, Classique(largeur, hauteur, 8, {}));
  }
}

TEST(Importation, TableDeCouleurs) {
  struct Cas {
    const char* nom;
    uint16_t nbBpp;
    uint32_t clrUsed;
    int entreesFichier;
    int entreesGardees;
  };
  const Cas cas[] = {
      {"8 bits, 16 couleurs", 8, 16, 16, 16},
      {"4 bits, clrUsed plus grand que la profondeur", 4, 40, 40, 16},
      {"24 bits avec table", 24, 2, 2, 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const Lignes lignes = LignesDImage(5, 2, c.nbBpp);
    DescriptionImport d = Import(108, 5, 2, c.nbBpp, lignes);
    d.clrUsed = c.clrUsed;
    d.palette = PaletteRampe(c.entreesFichier);
    DescriptionBmp attendu = Description(5, 2, c.nbBpp, lignes);
    attendu.palette = PaletteRampe(c.entreesFichier);
    attendu.palette.resize(size_t(c.entreesGardees));
    attendu.clrUsed = c.entreesGardees < (c.nbBpp <= 8 ? 1 << c.nbBpp : 0) ? uint32_t(c.entreesGardees) : 0;
    ExpectImportCommeClassique(d, FabriquerBmp(attendu));
  }
}

TEST(Importation, DeuxBitsDeviennentQuatre) {
  // 2-bit indexes 0 1 2 3 3 2 1 and 3 0 0 1 2 2 3, bottom row first.
  const Lignes deux = {{0b00011011, 0b11100100}, {0b11000001, 0b10101100}};
  const Lignes quatre = {{0x01, 0x23, 0x32, 0x10}, {0x30, 0x01, 0x22, 0x30}};
  for (uint32_t biSize : {12u, 40u, 124u}) {
    SCOPED_TRACE(biSize);
    DescriptionImport d = Import(biSize, 7, 2, 2, deux);
    d.remplissage = 0xFF;
    DescriptionBmp attendu = Description(7, 2, 4, quatre);
    attendu.palette = PaletteRampe(4);
    attendu.clrUsed = 4;
    Octets classique = FabriquerBmp(attendu);
    if (biSize == 12) std::memset(classique.data() + 38, 0, 8);  // no resolution in an OS/2 1.x header
    ExpectImportCommeClassique(d, classique);
  }
}

TEST(Importation, MasquesGardesOuConvertis) {
  struct Cas {
    const char* nom;
    uint32_t biSize;
    uint32_t compression;
    uint16_t nbBpp;
    std::vector<uint32_t> masques;
    Octets pixels;  // two pixels of one row
    uint16_t nbBppAttendu;
    std::vector<uint32_t> masquesAttendus;  // empty: BI_RGB
    Octets pixelsAttendus;
  };
  const Octets mots565 = Mots16({0xF800, 0x07FF});
  const Octets mots888 = Mots32({0x80FF0000, 0x0000FF01});
  const Octets mots1555 = Mots32({0xFFF70000, 0x0008FFFF});  // 0xF800 and 0x07FF spread into bytes
  const Cas cas[] = {
      {"5-6-5 après 40 octets", 40, BI_BITFIELDS, 16, {0xF800, 0x07E0, 0x001F}, mots565, 16,
       {0xF800, 0x07E0, 0x001F}, mots565},
      {"5-6-5 dans 52 octets", 52, BI_BITFIELDS, 16, {0xF800, 0x07E0, 0x001F}, mots565, 16,
       {0xF800, 0x07E0, 0x001F}, mots565},
      {"5-5-5 sans alpha dans V4", 108, BI_BITFIELDS, 16, {0x7C00, 0x03E0, 0x001F, 0}, mots565, 16,
       {0x7C00, 0x03E0, 0x001F}, mots565},
      // GIMP's A1 R5 G5 B5 and ImageMagick's ARGB1555 keep their alpha bit.
      {"1-5-5-5 dans V5", 124, BI_BITFIELDS, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, mots565, 32, {},
       mots1555},
      {"1-5-5-5 dans V4", 108, BI_BITFIELDS, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, mots565, 32, {},
       mots1555},
      {"1-5-5-5 alpha après 40 octets", 40, BI_ALPHABITFIELDS, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, mots565, 32,
       {}, mots1555},
      {"8-8-8 et alpha dans V5", 124, BI_BITFIELDS, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, mots888, 32,
       {0xFF0000, 0xFF00, 0xFF}, mots888},
      {"8-8-8 dans 56 octets", 56, BI_BITFIELDS, 32, {0xFF0000, 0xFF00, 0xFF, 0}, mots888, 32,
       {0xFF0000, 0xFF00, 0xFF}, mots888},
      {"RGBA alpha après 40 octets", 40, BI_ALPHABITFIELDS, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       Mots32({0x80102030, 0x00FFFF00}), 32, {}, Mots32({0x80302010, 0x0000FFFF})},
      {"RGBA alpha après 52 octets", 52, BI_ALPHABITFIELDS, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       Mots32({0x80102030, 0x00FFFF00}), 32, {}, Mots32({0x80302010, 0x0000FFFF})},
      {"4-4-4-4 dans V4", 108, BI_BITFIELDS, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}, Mots16({0x8F31, 0x0FFF}), 32,
       {}, Mots32({0x88FF3311, 0x00FFFFFF})},
      {"4-4-4 sans alpha dans V5", 124, BI_BITFIELDS, 16, {0x0F00, 0x00F0, 0x000F, 0}, Mots16({0x8F31, 0x0FFF}),
       24, {}, {0x11, 0x33, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"10-10-10 dans V5", 124, BI_BITFIELDS, 32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
       Mots32({0x3FF00200, 0x000FFC01}), 24, {}, {0x80, 0x00, 0xFF, 0x00, 0xFF, 0x00}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DescriptionImport d = Import(c.biSize, 2, 1, c.nbBpp, {c.pixels});
    d.compression = c.compression;
    d.masques = c.masques;
    ExpectImportCommeClassique(d, Classique(2, 1, c.nbBppAttendu, {c.pixelsAttendus}, c.masquesAttendus));
  }
}

namespace {

// 7 x 4 pixels of 8 bits, bottom row first, and the same picture in RLE8:
// encoded runs, absolute runs of odd and even lengths with their padding, a
// delta within a row and one to the next row, ends of line and of picture.
const Lignes IMAGE_RLE8 = {
    {5, 5, 5, 1, 2, 3, 9},
    {0, 0, 7, 7, 7, 7, 0},
    {8, 9, 8, 9, 8, 0, 0},
    {0, 0, 0, 0, 0, 6, 6},
};
const Octets FLUX_RLE8 = {
    3, 5, 0, 3, 1, 2, 3, 0, 1, 9, 0, 0,   // row 0
    0, 2, 2, 0, 4, 7, 0, 0,               // row 1: delta of 2 columns
    0, 5, 8, 9, 8, 9, 8, 0, 0, 2, 0, 1,   // row 2, then a delta to row 3, column 5
    2, 6, 0, 1,                           // row 3, end of picture
};

// 7 x 3 pixels of 4 bits in RLE4.
const Lignes IMAGE_RLE4 = {{0x12, 0x34, 0x56, 0x70}, {0xAB, 0xA0, 0x0C, 0xD0}, {0xEF, 0x10}};
const Octets FLUX_RLE4 = {
    0, 5, 0x12, 0x34, 0x50, 0, 2, 0x67, 0, 0,  // absolute run of 5 (3 bytes and padding), run of 2
    3, 0xAB, 0, 2, 2, 0, 2, 0xCD, 0, 0,        // run of 3, delta of 2 columns, run of 2
    0, 3, 0xEF, 0x10, 0, 1,                    // absolute run of 3 (2 bytes, no padding)
};

DescriptionImport Rle(uint32_t compression, int32_t largeur, int32_t hauteur, Octets flux, uint32_t biSize = 40) {
  DescriptionImport d = Import(biSize, largeur, hauteur, compression == BI_RLE8 ? 8 : 4, {});
  d.compression = compression;
  d.flux = std::move(flux);
  return d;
}

}  // namespace

TEST(Importation, Rle8EtRle4AvecChaqueEchappement) {
  for (uint32_t biSize : {40u, 108u, 124u}) {
    SCOPED_TRACE(biSize);
    ExpectImportCommeClassique(Rle(BI_RLE8, 7, 4, FLUX_RLE8, biSize), Classique(7, 4, 8, IMAGE_RLE8));
    ExpectImportCommeClassique(Rle(BI_RLE4, 7, 3, FLUX_RLE4, biSize), Classique(7, 3, 4, IMAGE_RLE4));
  }
  // Rows encoded up to their padding, as some writers do, are not damaged.
  ExpectImportCommeClassique(Rle(BI_RLE8, 7, 1, {8, 4, 0, 1}), Classique(7, 1, 8, {{4, 4, 4, 4, 4, 4, 4}}));
  // A small stream may stand for a large picture: the end of picture leaves it all at index 0.
  ExpectImportCommeClassique(Rle(BI_RLE8, 2000, 2000, {0, 1}), Classique(2000, 2000, 8, {}));
}

TEST(Importation, DonneesRleEndommagees) {
  struct Cas {
    const char* nom;
    uint32_t compression;
    Octets flux;
    Lignes attendu;  // the rest is index 0
  };
  const Cas cas[] = {
      {"coupé dans une suite absolue", BI_RLE8, {3, 5, 0, 3, 1}, {{5, 5, 5, 1}}},
      {"coupé dans son remplissage", BI_RLE8, {0, 3, 1, 2, 3}, {{1, 2, 3}}},
      {"suite qui dépasse la ligne", BI_RLE8, {10, 4, 0, 0, 1, 6, 0, 1}, {{4, 4, 4, 4, 4, 4, 4}, {6}}},
      {"sans fin d'image", BI_RLE8, {3, 5, 0, 0, 2, 1}, {{5, 5, 5}, {1, 1}}},
      {"déplacement au-delà de l'image", BI_RLE8, {1, 3, 0, 2, 0, 5, 2, 3, 0, 1}, {{3}}},
      {"déplacement coupé", BI_RLE8, {2, 1, 0, 2, 3}, {{1, 1}}},
      {"lignes en trop", BI_RLE8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 1}, {}},
      {"RLE4 : suite qui dépasse la ligne", BI_RLE4, {9, 0x12, 0, 1}, {{0x12, 0x12, 0x12, 0x10}}},
      {"RLE4 : coupé dans une suite absolue", BI_RLE4, {0, 5, 0x12, 0x34}, {{0x12, 0x34}}},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const uint16_t nbBpp = c.compression == BI_RLE8 ? 8 : 4;
    ExpectImportCommeClassique(Rle(c.compression, 7, 4, c.flux), Classique(7, 4, nbBpp, c.attendu), true);
  }
}

TEST(Importation, Refus) {
  struct Cas {
    const char* nom;
    DescriptionImport description;
    std::function<void(Octets&)> retouche;
    std::string message;
  };
  auto avec = [](DescriptionImport d, const std::function<void(DescriptionImport&)>& changer) {
    changer(d);
    return d;
  };
  const DescriptionImport base = Import(124, 4, 2, 24, LignesDImage(4, 2, 24));
  const auto rien = [](Octets&) {};
  const Cas cas[] = {
      {"signature", base, [](Octets& o) { o[0] = 'X'; }, "Mauvais format de bitmap."},
      {"pixels à l'octet 0", base, [](Octets& o) { std::memset(o.data() + 10, 0, 4); },
       "Début des pixels à l'octet 0 : fichier endommagé."},
      {"RLE à l'octet 0", Rle(BI_RLE8, 7, 4, FLUX_RLE8), [](Octets& o) { std::memset(o.data() + 10, 0, 4); },
       "Début des pixels à l'octet 0 : fichier endommagé."},
      {"entête de 8 octets", base, [](Octets& o) { o[14] = 8; }, "Mauvaise version des entêtes."},
      {"entête de 18 octets", base, [](Octets& o) { o[14] = 18; }, "Mauvaise version des entêtes."},
      {"entête de 50 octets", base, [](Octets& o) { o[14] = 50; }, "Mauvaise version des entêtes."},
      {"entête de 100 octets", base, [](Octets& o) { o[14] = 100; }, "Mauvaise version des entêtes."},
      {"JPEG", avec(base, [](DescriptionImport& d) { d.compression = BI_JPEG; d.nbBpp = 0; }), rien,
       "Image JPEG incluse non gérée."},
      {"PNG", avec(base, [](DescriptionImport& d) { d.compression = BI_PNG; d.nbBpp = 0; }), rien,
       "Image PNG incluse non gérée."},
      {"64 bits", avec(base, [](DescriptionImport& d) { d.nbBpp = 64; }), rien,
       "Profondeur de 64 bits par pixel non gérée."},
      {"3 bits", avec(base, [](DescriptionImport& d) { d.nbBpp = 3; }), rien,
       "Profondeur de 3 bits par pixel non gérée."},
      {"Huffman 1D", avec(Import(64, 8, 2, 1, {}), [](DescriptionImport& d) { d.compression = 3; }), rien,
       "Compression Huffman 1D non gérée."},
      {"RLE24 d'OS/2", avec(Import(64, 4, 2, 24, {}), [](DescriptionImport& d) { d.compression = 4; }), rien,
       "Ce type de compression n'est pas gèré.."},
      {"compression 11", avec(base, [](DescriptionImport& d) { d.compression = 11; }), rien,
       "Ce type de compression n'est pas gèré.."},
      {"RLE8 sur 4 bits", avec(Rle(BI_RLE4, 7, 3, FLUX_RLE4), [](DescriptionImport& d) { d.compression = BI_RLE8; }),
       rien, "Ce type de compression n'est pas gèré.."},
      {"masques sur 8 bits", avec(Import(40, 4, 2, 8, {}), [](DescriptionImport& d) { d.compression = BI_BITFIELDS; }),
       rien, "Ce type de compression n'est pas gèré.."},
      {"RLE de haut en bas", Rle(BI_RLE8, 7, -4, FLUX_RLE8), rien,
       "Bitmap compressé enregistré de haut en bas : fichier non conforme."},
      {"largeur négative", avec(base, [](DescriptionImport& d) { d.largeur = -4; d.flux = {0}; }), rien,
       "Largeur de bitmap négative non gérée."},
      {"lignes de plus de 2 Go", avec(base, [](DescriptionImport& d) { d.largeur = 0x7FFFFFF; d.flux = {0}; }),
       rien, "Dimensions du bitmap trop grandes."},
      // 70 million 32-bit pixels become a 24-bit row that fits, but the file's own row does not.
      {"lignes du fichier de plus de 2 Go",
       avec(Import(124, 70000000, 1, 32, {}),
            [](DescriptionImport& d) {
              d.compression = BI_BITFIELDS;
              d.masques = {0x3FF00000, 0x000FFC00, 0x000003FF, 0};
              d.flux = {0};
            }),
       rien, "Dimensions du bitmap trop grandes."},
      {"image de plus de 2 Go en RLE", Rle(BI_RLE8, 60000, 60000, {0, 1}), rien, "Dimensions du bitmap trop grandes."},
      {"RLE trop grand pour ses données", Rle(BI_RLE8, 20000, 20000, {0, 1}), rien,
       "Bitmap compressé trop grand pour ses données."},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    TFichierBitmap b;
    Charger(b, Classique(3, 3, 8, LignesDImage(3, 3, 8)));
    EXPECT_TRUE(b.FCharge);
    EnregistreurMessages enregistreur;
    Octets octets = FabriquerImport(c.description);
    c.retouche(octets);
    Importer(b, octets);
    EXPECT_EQ(enregistreur.messages.size(), 1u);
    if (!enregistreur.messages.empty()) {
      EXPECT_EQ(enregistreur.messages[0].texte, c.message);
      EXPECT_EQ(enregistreur.messages[0].titre, "KRova");
    }
    EXPECT_FALSE(b.FCharge);
    EXPECT_EQ(b.FInfo, nullptr);
    EXPECT_EQ(b.FPixels, nullptr);
  }
}

TEST(Importation, FichierCourtEstUneErreurDEntreeSortie) {
  struct Cas {
    const char* nom;
    DescriptionImport description;
    int64_t taille;
  };
  const DescriptionImport v5 = Import(124, 4, 2, 24, LignesDImage(4, 2, 24));
  const DescriptionImport os2 = Import(12, 4, 2, 8, LignesDImage(4, 2, 8));
  DescriptionImport masques = Import(40, 4, 2, 16, LignesDImage(4, 2, 16));
  masques.compression = BI_BITFIELDS;
  masques.masques = {0x0F00, 0x00F0, 0x000F};
  const Cas cas[] = {
      {"dans l'entête de fichier", v5, 10},
      {"dans l'entête V5", v5, 100},
      {"dans les masques après l'entête", masques, 60},
      {"dans la table OS/2", os2, 14 + 12 + 3 * 200},
      {"dans les lignes", v5, 14 + 124 + 20},
      {"dans les lignes converties", masques, 14 + 40 + 12 + 10},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    DescriptionImport d = c.description;
    d.tronquerA = c.taille;
    TFichierBitmap b;
    EnregistreurMessages enregistreur;
    EXPECT_THROW(Importer(b, d), EInOutError);
    EXPECT_TRUE(enregistreur.messages.empty());
    EXPECT_FALSE(b.FCharge);
    EXPECT_EQ(b.FInfo, nullptr);
    EXPECT_EQ(b.FPixels, nullptr);
  }
}

TEST(Importation, DonneesRleApresLaFinDuFichier) {
  Octets octets = FabriquerImport(Rle(BI_RLE8, 7, 4, FLUX_RLE8));
  Ecrire32(octets.data() + 10, uint32_t(octets.size() + 1));
  TFichierBitmap b;
  EXPECT_THROW(Importer(b, octets), EInOutError);
  EXPECT_FALSE(b.FCharge);
}

TEST(Importation, FichierInexistantGardeLImagePrecedente) {
  TFichierBitmap b;
  Charger(b, Classique(3, 3, 24, LignesDImage(3, 3, 24)));
  EnregistreurMessages enregistreur;
  b.ImporterFichier(DossierTemporaire() + "/absent.bmp");
  ASSERT_EQ(enregistreur.messages.size(), 1u);
  EXPECT_EQ(enregistreur.messages[0].texte, "Fichier innexistant.");
  EXPECT_FALSE(b.FCharge);
  EXPECT_TRUE(b.ContientImage());
  EXPECT_NE(b.FInfo, nullptr);
}

namespace {

// The real system calls, counting the bytes they read.
struct SystemeCompteur : SystemeFichiers {
  std::atomic<uint64_t> lus{0};
  ssize_t Lire(int descripteur, void* destination, std::size_t taille) override {
    const ssize_t n = SystemeFichiers::Lire(descripteur, destination, taille);
    if (n > 0) lus += uint64_t(n);
    return n;
  }
  ssize_t LireA(int descripteur, void* destination, std::size_t taille, off_t position) override {
    const ssize_t n = SystemeFichiers::LireA(descripteur, destination, taille, position);
    if (n > 0) lus += uint64_t(n);
    return n;
  }
};

// The longest stream of a picture of 5 x 3 pixels, rows of 8 positions in
// both depths: each position passed by a delta of one, each row ended, the last
// by a delta down; one pixel of index 9 at column 4 of the top row.
Octets FluxLePlusLong(uint32_t compression) {
  Octets flux;
  for (int rang = 0; rang < 3; ++rang) {
    for (int x = 0; x < 8; ++x) {
      if (rang == 2 && x == 4)
        flux.insert(flux.end(), {1, uint8_t(compression == BI_RLE8 ? 9 : 0x90)});
      else
        flux.insert(flux.end(), {0, 2, 1, 0});
    }
    if (rang < 2) flux.insert(flux.end(), {0, 0});
  }
  flux.insert(flux.end(), {0, 2, 0, 1, 0, 1});
  return flux;
}

}  // namespace

// RLE data is read as far as biSizeImage, or the longest stream the picture
// can take, says, whatever follows: here a hole of 5 GB that a read to the
// end of the file would need as much memory for.
TEST(Importation, DonneesRleLuesAuPlusCeQueLImagePeutPrendre) {
  struct Cas {
    const char* nom;
    DescriptionImport description;
    uint32_t biSizeImage;
    Octets classique;
    bool endommage;
    uint64_t lusApresEntetes;  // at most
  };
  const Octets flux8 = FluxLePlusLong(BI_RLE8), flux4 = FluxLePlusLong(BI_RLE4);
  const uint32_t tailleFlux = uint32_t(FLUX_RLE8.size());
  const Cas cas[] = {
      // 4 x 3 x (8 + 1) + 2 bytes at most for 3 rows of 8 positions.
      {"RLE8 le plus long, sans biSizeImage", Rle(BI_RLE8, 5, 3, flux8), 0,
       Classique(5, 3, 8, {{0}, {0}, {0, 0, 0, 0, 9}}), false, 110},
      {"RLE4 le plus long, sans biSizeImage", Rle(BI_RLE4, 5, 3, flux4), 0,
       Classique(5, 3, 4, {{0}, {0}, {0, 0, 0x90}}), false, 110},
      {"biSizeImage exact", Rle(BI_RLE8, 7, 4, FLUX_RLE8), tailleFlux, Classique(7, 4, 8, IMAGE_RLE8), false,
       tailleFlux},
      {"biSizeImage au-delà du plus long", Rle(BI_RLE8, 7, 4, FLUX_RLE8), 0xFFFFFFFF, Classique(7, 4, 8, IMAGE_RLE8),
       false, 4 * 4 * 9 + 2},
      {"biSizeImage qui coupe les données", Rle(BI_RLE8, 7, 4, FLUX_RLE8), 12, Classique(7, 4, 8, {IMAGE_RLE8[0]}),
       true, 12},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Octets octets = FabriquerImport(c.description);
    Ecrire32(octets.data() + 34, c.biSizeImage);
    const uint32_t offBits = Lire32(octets.data() + 10);
    const std::string chemin = DossierTemporaire() + "/creux.bmp";
    EcrireFichier(chemin, octets);
    std::filesystem::resize_file(chemin, uint64_t(5) << 30);

    EnregistreurMessages enregistreur;
    SystemeCompteur systeme;
    TFichierBitmap importe, attendu;
    const BilanImportation bilan = importe.ImporterFichier(chemin, systeme);
    Charger(attendu, c.classique);
    EXPECT_TRUE(enregistreur.messages.empty());
    EXPECT_EQ(bilan.endommage, c.endommage);
    ExpectMemeEtat(importe, attendu);
    EXPECT_LE(systeme.lus, offBits + c.lusApresEntetes);
    std::filesystem::remove(chemin);
  }
}
