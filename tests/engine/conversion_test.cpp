// Depth conversion to 24 and 32 bits: through the colour table, through the
// masks, repacked, and the headers and sizes rewritten.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "engine/FichierBitmap.h"
#include "platform/Memoire.h"
#include "support/Charger.h"
#include "support/FabriqueBmp.h"

namespace {

using Octets = std::vector<uint8_t>;
using Bgr = std::array<uint8_t, 3>;  // blue, green, red

// Returns the blue, green and red bytes in memory order. The step is biBitCount / 8, so this works
// at 24 and 32 bits, not on indexed pixels; at 32 bits the fourth byte is left out. Rows count
// from the start of FPixels.
Bgr Pixel(const TFichierBitmap& b, int x, int ligne = 0) {
  const uint8_t* p = b.FPixels + int64_t(ligne) * b.FTailleLigne + x * (b.FEnteteInfo.biBitCount / 8);
  return {p[0], p[1], p[2]};
}
Bgr Entree(const RGBQUAD& q) { return {q.rgbBlue, q.rgbGreen, q.rgbRed}; }

// Runs both conversions on copies of the source and checks every result pixel
// and the fourth bytes.
void VerifierDeuxConversions(const TFichierBitmap& source, const std::vector<Bgr>& attendus, const char* nom) {
  for (int cible : {24, 32}) {
    SCOPED_TRACE(std::string(nom) + " to " + std::to_string(cible));
    TFichierBitmap b;
    // Converting a copy leaves the source at its own depth, so the second target starts from the
    // same pixels as the first.
    b.Copier(&source);
    if (cible == 24)
      b.ConvertirEn24Bits();
    else
      b.ConvertirEn32Bits(0xC3);
    EXPECT_EQ(int64_t(b.FEnteteInfo.biBitCount), cible);
    // EXPECT_EQ lets the test go on after a mismatch. At another depth the checks below would use
    // the wrong step and could read past the buffer, so this target is given up.
    if (b.FEnteteInfo.biBitCount != cible) continue;
    for (size_t x = 0; x < attendus.size(); ++x) {
      EXPECT_EQ(Pixel(b, int(x)), attendus[x]) << "pixel " << x;
      if (cible == 32) {
        EXPECT_EQ(b.FPixels[4 * x + 3], 0xC3) << "pixel " << x;
      }
    }
  }
}

TEST(Conversion, ParLaTableDeCouleurs) {
  TFichierBitmap b8;
  Charger(b8, Description(3, 1, 8, {{5, 255, 0}}));
  VerifierDeuxConversions(b8, {Entree(b8.FPalette[5]), Entree(b8.FPalette[255]), Entree(b8.FPalette[0])}, "8 bits");

  // Ten leftmost bits, most significant first; the six beyond the width play no part.
  TFichierBitmap b1;
  // 0xA5 is 10100101 and 0x7F starts with 01, which gives the ten pixels expected below. The last
  // six bits of 0x7F are ones.
  Charger(b1, Description(10, 1, 1, {{0xA5, 0x7F}}));
  const Bgr n = Entree(b1.FPalette[0]), u = Entree(b1.FPalette[1]);
  VerifierDeuxConversions(b1, {u, n, u, n, n, u, n, u, n, u}, "1 bit");

  TFichierBitmap b4;
  // The high half of a byte is the left pixel: 0x1F gives 1 then 15, 0x2E gives 2, and its low
  // half lies beyond the width.
  Charger(b4, Description(3, 1, 4, {{0x1F, 0x2E}}));
  VerifierDeuxConversions(b4, {Entree(b4.FPalette[1]), Entree(b4.FPalette[15]), Entree(b4.FPalette[2])}, "4 bits");
}

TEST(Conversion, EntreeAuDelaDeLaTableDonneNoir) {
  DescriptionBmp d = Description(3, 1, 8, {{1, 2, 200}});
  // The table is cut to two entries, stored as blue, green, red and reserved. Index 1 is the last
  // entry present, 2 the first one beyond and 200 far beyond; the last two must give black, not
  // bytes found after the table.
  d.palette = {{1, 2, 3, 4}, {10, 20, 30, 40}};
  d.clrUsed = 2;
  TFichierBitmap b;
  Charger(b, d);
  VerifierDeuxConversions(b, {{10, 20, 30}, {0, 0, 0}, {0, 0, 0}}, "short table");
}

TEST(Conversion, Seize16BitsElargis) {
  TFichierBitmap sansMasques;
  // A 5-bit field c becomes 255c / 31, rounded to nearest. The second word has bit 15 alone, which
  // belongs to no field, hence black. Blue 1 gives 8.2, so 8. In the last word red 16 gives 131.6,
  // so 132, and green 3 gives 24.7, so 25.
  Charger(sansMasques, Description(4, 1, 16, {Mots16({0x7FFF, 0x8000, 0x0001, 16u << 10 | 3u << 5 | 31u})}));
  VerifierDeuxConversions(sansMasques, {{255, 255, 255}, {0, 0, 0}, {8, 0, 0}, {255, 25, 132}}, "5-5-5");

  TFichierBitmap cinqSixCinq;
  // Green has six bits here and is scaled by 63: 31 gives 125.48, so 125, and 32 gives 129.52, so
  // 130.
  Charger(cinqSixCinq, Description(4, 1, 16, {Mots16({0xFFFF, 0x07E0, 31u << 5, 32u << 5})}, {0xF800, 0x07E0, 0x001F}));
  VerifierDeuxConversions(cinqSixCinq, {{255, 255, 255}, {0, 255, 0}, {0, 125, 0}, {0, 130, 0}}, "5-6-5");

  TFichierBitmap sansBleu;
  Charger(sansBleu, Description(1, 1, 16, {Mots16({0xFFFF})}, {0x7C00, 0x03E0, 0}));
  VerifierDeuxConversions(sansBleu, {{0, 255, 255}}, "mask without bits");
}

TEST(Conversion, RampesDesChamps) {
  // Words are stored low byte first. Blue fills bits 0 to 4, so c fits in the low byte; green
  // fills bits 5 to 10 and straddles both bytes: c = 9 is 0x0120, stored as 0x20, 0x01.
  Octets cinq, six;
  for (uint16_t c = 0; c < 32; ++c) cinq.insert(cinq.end(), {uint8_t(c), 0});
  for (uint16_t c = 0; c < 64; ++c) six.insert(six.end(), {uint8_t(c << 5), uint8_t(c >> 3)});
  TFichierBitmap b5, b6;
  Charger(b5, Description(32, 1, 16, {cinq}));
  Charger(b6, Description(64, 1, 16, {six}, {0xF800, 0x07E0, 0x001F}));
  b5.ConvertirEn24Bits();
  b6.ConvertirEn24Bits();
  // Adding half the divisor before the integer division rounds to nearest; exact halves cannot
  // occur because 31 and 63 are odd. For c = 3 this is 780 / 31 = 25, where truncating 765 / 31
  // would give 24.
  for (int c = 0; c < 32; ++c) EXPECT_EQ(Pixel(b5, c)[0], (255 * c + 15) / 31) << c;
  for (int c = 0; c < 64; ++c) EXPECT_EQ(Pixel(b6, c)[1], (255 * c + 31) / 63) << c;
  EXPECT_EQ(Pixel(b5, 3)[0], 25);
  EXPECT_EQ(Pixel(b5, 16)[0], 132);
}

TEST(Conversion, TrenteDeuxBits) {
  const Octets pixels = Mots32({0x00030201, 0xFF060504});
  TFichierBitmap sansMasques, usuels, autres;
  Charger(sansMasques, Description(2, 1, 32, {pixels}));
  Charger(usuels, Description(2, 1, 32, {pixels}, {0x00FF0000, 0x0000FF00, 0x000000FF}));
  VerifierDeuxConversions(sansMasques, {{1, 2, 3}, {4, 5, 6}}, "32 bits");
  VerifierDeuxConversions(usuels, {{1, 2, 3}, {4, 5, 6}}, "usual masks");

  // Other masks are decoded through their fields like 16-bit ones.
  Charger(autres, Description(3, 1, 32, {Mots32({0xC0000000 | 1023u << 20 | 512u << 10 | 1u, 0x3FFFFFFF, 0})},
                              {0x3FF00000, 0x000FFC00, 0x000003FF}));
  // Ten-bit fields are scaled by 1023: green 512 gives 127.6, so 128, and blue 1 gives 0.25, so 0.
  // The two top bits of the first word lie outside the masks and have no effect.
  VerifierDeuxConversions(autres, {{0, 128, 255}, {255, 255, 255}, {0, 0, 0}}, "10-10-10");
}

TEST(Conversion, VingtQuatreBitsVersTrenteDeux) {
  TFichierBitmap b;
  // The 0xEE padding would show up in the result if the conversion ran over a row's end. Both row
  // steps are 12 bytes, 3 x 3 rounded up to a multiple of 4 before and 3 x 4 after, so the row
  // size alone does not prove that anything was converted.
  Charger(b, Description(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE}, {10, 11, 12}}));
  b.ConvertirEn32Bits(255);
  EXPECT_EQ(b.FTailleLigne, 12);
  EXPECT_EQ(Ligne(b, 0), (Octets{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}));
  EXPECT_EQ(Ligne(b, 1), (Octets{10, 11, 12, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(Conversion, FinsDeLignes24BitsAZero) {
  DescriptionBmp d = Description(3, 2, 8, {{0, 0, 0}, {255, 255, 255}});
  // The source padding is given a value other than zero. The 24-bit rows hold 9 pixel bytes in 12,
  // and the last three must be written as zeros, neither copied nor left as allocated.
  d.remplissage = 0xAB;
  d.palette[0] = {1, 2, 3, 0};
  d.palette[255] = {4, 5, 6, 0};
  TFichierBitmap b;
  Charger(b, d);
  b.ConvertirEn24Bits();
  EXPECT_EQ(b.FTailleLigne, 12);
  EXPECT_EQ(Ligne(b, 0), (Octets{1, 2, 3, 1, 2, 3, 1, 2, 3, 0, 0, 0}));
  EXPECT_EQ(Ligne(b, 1), (Octets{4, 5, 6, 4, 5, 6, 4, 5, 6, 0, 0, 0}));

  TFichierBitmap b32;
  Charger(b32, Description(3, 1, 32, {Mots32({0x11223344, 0x55667788, 0x99AABBCC})}));
  b32.ConvertirEn24Bits();
  EXPECT_EQ(Ligne(b32, 0), (Octets{0x44, 0x33, 0x22, 0x88, 0x77, 0x66, 0xCC, 0xBB, 0xAA, 0, 0, 0}));
}

TEST(Conversion, EntetesEtTailles) {
  for (int cible : {24, 32}) {
    TFichierBitmap b;
    Charger(b, Description(5, 3, 16, {}, {0xF800, 0x07E0, 0x001F}));
    const BITMAPINFOHEADER avant = b.FEnteteInfo;
    const RGBQUAD* palette = b.FPalette;
    const BITMAPINFO* info = b.FInfo;
    // 5 x 3 = 15 bytes are rounded up to 16; 5 x 4 = 20 is already a multiple of 4.
    const int32_t pas = cible == 24 ? 16 : 20;
    if (cible == 24)
      b.ConvertirEn24Bits();
    else
      b.ConvertirEn32Bits(255);
    EXPECT_EQ(b.FTailleLigne, pas);
    EXPECT_EQ(b.FTailleImage, 3 * pas);
    EXPECT_EQ(b.FNbBpp, cible);
    EXPECT_EQ(b.FNbCouleurs, 0);
    EXPECT_EQ(b.FTaillePalette, 0);
    EXPECT_FALSE(b.FMasques);
    EXPECT_TRUE(b.FCharge);
    EXPECT_EQ(b.FLargeur, 5);
    EXPECT_EQ(b.FHauteur, 3);
    // The info block stays in place with its 40 + 12 bytes although the masks are no longer in
    // use. The file offset below counts just the 14-byte and 40-byte headers, so the two sizes
    // must not be derived from one another.
    EXPECT_EQ(b.FTailleInfo, 52);
    EXPECT_EQ(b.FInfo, info);
    EXPECT_EQ(b.FPalette, palette);
    EXPECT_EQ(b.FMasqueVert, 0x07E0u);
    EXPECT_EQ(int64_t(b.FEnteteFichier.bfType), BMP_SIGNATURE);
    EXPECT_EQ(int64_t(b.FEnteteFichier.bfOffBits), 54u);
    EXPECT_EQ(int64_t(b.FEnteteFichier.bfSize), uint32_t(54 + 3 * pas));
    const BITMAPINFOHEADER& e = b.FEnteteInfo;
    EXPECT_EQ(int64_t(e.biSize), 40u);
    EXPECT_EQ(int64_t(e.biBitCount), cible);
    EXPECT_EQ(int64_t(e.biCompression), BI_RGB);
    EXPECT_EQ(int64_t(e.biSizeImage), uint32_t(3 * pas));
    EXPECT_EQ(int64_t(e.biClrUsed), 0u);
    EXPECT_EQ(int64_t(e.biClrImportant), 0u);
    EXPECT_EQ(int64_t(e.biWidth), int64_t(avant.biWidth));
    EXPECT_EQ(int64_t(e.biHeight), int64_t(avant.biHeight));
    EXPECT_EQ(int64_t(e.biPlanes), int64_t(avant.biPlanes));
    EXPECT_EQ(int64_t(e.biXPelsPerMeter), int64_t(avant.biXPelsPerMeter));
    EXPECT_EQ(std::memcmp(&b.FInfo->bmiHeader, &e, sizeof e), 0);
  }
}

TEST(Conversion, RelueApresEcriture) {
  TFichierBitmap b;
  Charger(b, Description(3, 2, 16, {Mots16({0xFFFF, 0x07E0, 0x001F}), Mots16({0xF800})}, {0xF800, 0x07E0, 0x001F}));
  b.ConvertirEn24Bits();
  const std::string chemin = DossierTemporaire() + "/converti.bmp";
  ASSERT_TRUE(b.SauvegarderFichier(chemin));
  EXPECT_EQ(LireFichier(chemin).size(), size_t(54 + b.FTailleImage));
  TFichierBitmap relue;
  relue.ChargerFichier(chemin);
  ASSERT_TRUE(relue.FCharge);
  EXPECT_EQ(int64_t(relue.FEnteteInfo.biBitCount), 24);
  EXPECT_FALSE(relue.FMasques);
  EXPECT_EQ(int64_t(relue.FEnteteFichier.bfOffBits), 54u);
  EXPECT_EQ(Pixels(relue), Pixels(b));
  EXPECT_EQ(Pixel(relue, 0), (Bgr{255, 255, 255}));
  EXPECT_EQ(Pixel(relue, 0, 1), (Bgr{0, 0, 255}));
}

TEST(Conversion, RienNeChangeSansConversion) {
  struct Cas {
    uint16_t bpp;
    bool en24;
  } cas[] = {{24, true}, {2, true}, {2, false}};
  // A 24-bit image is already at its target, and 2 bits is a depth neither conversion handles. 32
  // to 32 bits is not listed because that call does rewrite the fourth bytes.
  for (const Cas& c : cas) {
    TFichierBitmap b;
    Charger(b, Description(3, 2, c.bpp, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11}}));
    const Octets pixels = Pixels(b);
    const uint8_t* tampon = b.FPixels;
    const BITMAPINFOHEADER entete = b.FEnteteInfo;
    const BITMAPFILEHEADER fichier = b.FEnteteFichier;
    const int32_t pas = b.FTailleLigne, couleurs = b.FNbCouleurs;
    if (c.en24)
      b.ConvertirEn24Bits();
    else
      b.ConvertirEn32Bits(255);
    EXPECT_EQ(b.FPixels, tampon);
    EXPECT_EQ(Pixels(b), pixels);
    EXPECT_EQ(std::memcmp(&entete, &b.FEnteteInfo, sizeof entete), 0);
    EXPECT_EQ(std::memcmp(&fichier, &b.FEnteteFichier, sizeof fichier), 0);
    EXPECT_EQ(b.FTailleLigne, pas);
    EXPECT_EQ(b.FNbCouleurs, couleurs);
  }
  TFichierBitmap vide;
  vide.ConvertirEn24Bits();
  vide.ConvertirEn32Bits(255);
  EXPECT_EQ(int64_t(vide.FEnteteInfo.biBitCount), 0);
  EXPECT_EQ(vide.FPixels, nullptr);
}

TEST(Conversion, TrenteDeuxVersTrenteDeuxRemplaceLeQuatriemeOctet) {
  TFichierBitmap b;
  Charger(b, Description(2, 1, 32, {Mots32({0x00030201, 0x00060504})}));
  b.ConvertirEn32Bits(0x80);
  EXPECT_EQ(Ligne(b, 0), (Octets{1, 2, 3, 0x80, 4, 5, 6, 0x80}));
}

TEST(Conversion, HauteurZero) {
  TFichierBitmap b;
  // Without rows there is no buffer, yet the headers still move to 24 bits: a row of 7 x 3 = 21
  // bytes rounded up to 24, and a file size of the 54 header bytes alone.
  Charger(b, Description(7, 0, 8, {}));
  ASSERT_EQ(b.FPixels, nullptr);
  b.ConvertirEn24Bits();
  EXPECT_EQ(b.FPixels, nullptr);
  EXPECT_EQ(b.FTailleImage, 0);
  EXPECT_EQ(b.FTailleLigne, 24);
  EXPECT_EQ(int64_t(b.FEnteteInfo.biBitCount), 24);
  EXPECT_EQ(int64_t(b.FEnteteFichier.bfSize), 54u);
  EXPECT_EQ(b.FNbCouleurs, 0);
}

}  // namespace

namespace {

// An image built in code whose pixel buffer is allocated but never touched:
// a conversion that refuses must do so before reading a row.
void ImageVaste(TFichierBitmap& b, int32_t largeur, int32_t hauteur, uint16_t nbBpp) {
  b.FEnteteFichier.bfType = BMP_SIGNATURE;
  b.FEnteteInfo.biSize = 40;
  b.FEnteteInfo.biWidth = largeur;
  b.FEnteteInfo.biHeight = hauteur;
  b.FEnteteInfo.biPlanes = 1;
  b.FEnteteInfo.biBitCount = nbBpp;
  b.FNbCouleurs = 1 << nbBpp;
  b.FTaillePalette = 4 * b.FNbCouleurs;
  b.FTailleInfo = 40 + b.FTaillePalette;
  b.FInfo = static_cast<BITMAPINFO*>(AllouerBloc(size_t(b.FTailleInfo)));
  std::memset(b.FInfo, 0, size_t(b.FTailleInfo));
  std::memcpy(b.FInfo, &b.FEnteteInfo, sizeof b.FEnteteInfo);
  // The table has no block of its own: it points into the info block, right after the 40-byte
  // header.
  b.FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(b.FInfo) + 40);
  b.FTailleLigne = int32_t(TailleLigne(nbBpp, largeur));
  b.FTailleImage = b.FTailleLigne * hauteur;
  b.FPixels = static_cast<uint8_t*>(AllouerBloc(size_t(b.FTailleImage)));
  b.FLargeur = largeur;
  b.FHauteur = hauteur;
  b.FNbBpp = uint8_t(nbBpp);
  b.FCharge = true;
}

}  // namespace

// A result past 2^31 - 1 bytes is a buffer the object cannot hold: the
// out-of-memory error, with the image, its headers and its buffer untouched.
TEST(Conversion, UnResultatTropGrandLeveLErreurDeMemoire) {
  struct Cas {
    const char* nom;
    int32_t cote;
    uint16_t nbBpp;
    int cible;
  };
  // The sources fit in an int32_t, at most 729,000,000 bytes, while the results do not: 24000 x
  // 24000 x 4 is 2,304,000,000 bytes, 27000 x 27000 x 3 is 2,187,000,000 and 27000 x 27000 x 4 is
  // 2,916,000,000, against a limit of 2,147,483,647.
  const Cas cas[] = {{"1 bit, 24000 × 24000, en 32 bits", 24000, 1, 32},
                     {"8 bits, 27000 × 27000, en 24 bits", 27000, 8, 24},
                     {"8 bits, 27000 × 27000, en 32 bits", 27000, 8, 32}};
  for (const Cas& c : cas) {
    TFichierBitmap b;
    ImageVaste(b, c.cote, c.cote, c.nbBpp);
    const uint8_t* pixels = b.FPixels;
    const BITMAPINFOHEADER entete = b.FEnteteInfo;
    const BITMAPFILEHEADER fichier = b.FEnteteFichier;
    const int32_t tailleImage = b.FTailleImage, tailleLigne = b.FTailleLigne;
    if (c.cible == 24)
      EXPECT_THROW(b.ConvertirEn24Bits(), std::bad_alloc) << c.nom;
    else
      EXPECT_THROW(b.ConvertirEn32Bits(255), std::bad_alloc) << c.nom;
    EXPECT_EQ(b.FPixels, pixels) << c.nom;
    EXPECT_EQ(b.FTailleImage, tailleImage) << c.nom;
    EXPECT_EQ(b.FTailleLigne, tailleLigne) << c.nom;
    EXPECT_EQ(b.FNbBpp, c.nbBpp) << c.nom;
    EXPECT_EQ(std::memcmp(&b.FEnteteInfo, &entete, sizeof entete), 0) << c.nom;
    EXPECT_EQ(std::memcmp(b.FInfo, &entete, sizeof entete), 0) << c.nom;
    EXPECT_EQ(std::memcmp(&b.FEnteteFichier, &fichier, sizeof fichier), 0) << c.nom;
  }
}
