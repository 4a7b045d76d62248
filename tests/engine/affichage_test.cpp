// Drawing: decoding of every depth, the stretch, the swatch grid, every
// failure and its caption, objects left behind, and the layer's handles.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/Surface.h"

namespace {

// White is also what an undrawn Surface holds: the tests below compare untouched areas with it, so
// it stands for "nothing was drawn here".
constexpr COLORREF BLANC = RGB(255, 255, 255);
constexpr COLORREF NOIR = RGB(0, 0, 0);

// Takes the three colour bytes by name and drops rgbReserved, so an expected colour never depends
// on the fourth byte of a palette entry.
COLORREF Couleur(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

// One row of pixels of the given depth; the expected colours, left to right.
struct CasDecodage {
  const char* nom;
  uint16_t nbBpp;
  uint32_t compression;
  std::vector<RGBQUAD> palette;
  // Red, green and blue masks in that order; left empty when the compression is BI_RGB.
  std::vector<uint32_t> masques;
  int32_t largeur;
  // The packed bytes of the row without padding: 10 pixels of 1 bit take 2 bytes, 5 pixels of 4
  // bits take 3.
  std::vector<uint8_t> ligne;
  std::vector<COLORREF> attendu;
};

// RGBQUAD is ordered blue, green, red, reserved, so {0, 0, 200, 7} is red 200. The reserved bytes
// 7 and 255 are there to show up in a result if decoding let them through.
const RGBQUAD ROUGE{0, 0, 200, 7}, VERT{0, 150, 0, 0}, BLEU{100, 0, 0, 255};

// Indexed rows are read from the high bits down: 0b10110000 gives entries 1, 0, 1, 1, 0, 0, 0, 0,
// and 0x23 gives 2 then 3. Wider pixels are little-endian, so 0x10, 0x42 is 0x4210, or 16 in each
// 5-bit channel. Channels are scaled to 0..255 and not just shifted: 16 becomes 132, 31 becomes
// 255, and the 10-bit value 1023 becomes 255. In 5-5-5 the top bit has no effect: 0x8000 is black.
std::vector<CasDecodage> CasDeDecodage() {
  return {
      {"1 bit", 1, BI_RGB, {ROUGE, BLEU}, {}, 10, {0b10110000, 0b01000000},
       {Couleur(BLEU), Couleur(ROUGE), Couleur(BLEU), Couleur(BLEU), Couleur(ROUGE), Couleur(ROUGE), Couleur(ROUGE),
        Couleur(ROUGE), Couleur(ROUGE), Couleur(BLEU)}},
      // Three entries: the indices beyond them are black.
      {"4 bits", 4, BI_RGB, {ROUGE, VERT, BLEU}, {}, 5, {0x01, 0x23, 0xF0},
       {Couleur(ROUGE), Couleur(VERT), Couleur(BLEU), NOIR, NOIR}},
      {"8 bits", 8, BI_RGB, {ROUGE, VERT}, {}, 4, {1, 0, 2, 255}, {Couleur(VERT), Couleur(ROUGE), NOIR, NOIR}},
      {"16 bits 5-5-5", 16, BI_RGB, {}, {}, 6, {0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00, 0x00, 0x7C, 0x21, 0x04, 0x10, 0x42},
       {BLANC, NOIR, RGB(0, 0, 8), RGB(255, 0, 0), RGB(8, 8, 8), RGB(132, 132, 132)}},
      {"16 bits 5-6-5", 16, BI_BITFIELDS, {}, {0xF800, 0x07E0, 0x001F}, 5,
       {0xFF, 0xFF, 0xE0, 0x07, 0x20, 0x00, 0x00, 0x08, 0x1F, 0x00},
       {BLANC, RGB(0, 255, 0), RGB(0, 4, 0), RGB(8, 0, 0), RGB(0, 0, 255)}},
      // A mask without bits gives 0 for its channel.
      {"16 bits, blue mask empty", 16, BI_BITFIELDS, {}, {0xF800, 0x07E0, 0}, 1, {0xFF, 0xFF}, {RGB(255, 255, 0)}},
      {"24 bits", 24, BI_RGB, {}, {}, 2, {1, 2, 3, 250, 251, 252}, {RGB(3, 2, 1), RGB(252, 251, 250)}},
      {"32 bits, fourth byte ignored", 32, BI_RGB, {}, {}, 2, {1, 2, 3, 0, 1, 2, 3, 0x80}, {RGB(3, 2, 1), RGB(3, 2, 1)}},
      {"32 bits, masks", 32, BI_BITFIELDS, {}, {0x000000FF, 0x0000FF00, 0x3FF00000}, 2,
       {10, 20, 0, 0, 0, 0, 0xF0, 0x3F}, {RGB(10, 20, 0), RGB(0, 0, 255)}},
  };
}

// Turns a table row into an image one pixel high, so the order of rows plays no part in the
// decoding test.
DescriptionBmp Description(const CasDecodage& cas) {
  DescriptionBmp d;
  d.largeur = cas.largeur;
  d.hauteur = 1;
  d.nbBpp = cas.nbBpp;
  d.compression = cas.compression;
  // Follows the palette of the case: 3 for the 4-bit one, so indices 3 and 15 fall outside the
  // table, and 0 for the depths without a palette.
  d.clrUsed = uint32_t(cas.palette.size());
  d.palette = cas.palette;
  d.masques = cas.masques;
  d.lignes = {cas.ligne};
  d.remplissage = 0xA5;
  return d;
}

// A 24-bit image whose pixel (x, y), y from the top, is RGB(x, y, 7).
DescriptionBmp Degrade(int largeur, int hauteur) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = 24;
  for (int r = 0; r < hauteur; ++r) {
    std::vector<uint8_t> ligne;
    // Rows are stored bottom first and pixels as blue, green, red. With 50 rows, r = 0 is the
    // bottom row and gets green 49. Coordinates are cut to 8 bits, so they identify a pixel only
    // while both sizes stay within 256.
    for (int x = 0; x < largeur; ++x) ligne.insert(ligne.end(), {7, uint8_t(hauteur - 1 - r), uint8_t(x)});
    d.lignes.push_back(ligne);
  }
  return d;
}

// Sets only the depth and the palette; size and rows keep the defaults of DescriptionBmp unless a
// test replaces them.
DescriptionBmp ImagePalette(uint16_t nbBpp, int nbCouleurs) {
  DescriptionBmp d;
  d.nbBpp = nbBpp;
  d.clrUsed = uint32_t(nbCouleurs);
  // Blue alone tells the entries apart up to 256 of them. Blue and green add up to 255, so no
  // entry is black or white and a swatch cannot be mistaken for its outline or for the background.
  // Entry 17 is blue 17, green 238, red 75.
  for (int i = 0; i < nbCouleurs; ++i) d.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x5A), 0});
  return d;
}

}  // namespace

TEST(Affichage, ChaqueProfondeurDonneSesCouleurs) {
  for (const CasDecodage& cas : CasDeDecodage()) {
    SCOPED_TRACE(cas.nom);
    TFichierBitmap bitmap;
    ChargerDescription(bitmap, Description(cas));
    ASSERT_TRUE(bitmap.FCharge);
    // The surface has the size of the image, so each pixel shows one decoded value with no
    // stretching involved.
    Surface surface(cas.largeur, 1);
    ASSERT_TRUE(bitmap.Afficher(surface.Dc(), cas.largeur, 1));
    for (int x = 0; x < cas.largeur; ++x) EXPECT_EQ(surface.Pixel(x, 0), cas.attendu[size_t(x)]) << "x = " << x;
  }
}

TEST(Affichage, EtireQuatreFoisEnLargeurEtHuitEnHauteur) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, Degrade(100, 50));
  Surface surface(400, 400);
  ASSERT_TRUE(bitmap.Afficher(surface.Dc(), 400, 400));
  // Each source pixel must fill a 4 x 8 block without blending: (399, 399) shows source pixel (99,
  // 49). ASSERT stops at the first wrong pixel instead of reporting up to 160000 of them.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) ASSERT_EQ(surface.Pixel(x, y), RGB(uint8_t(x / 4), uint8_t(y / 8), 7)) << x << "," << y;
}

TEST(Affichage, ReduitEnPrenantUnPixelDeChaqueBloc) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, Degrade(100, 50));
  Surface surface(25, 10);
  ASSERT_TRUE(bitmap.Afficher(surface.Dc(), 25, 10));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 25; ++x) {
      // Each target pixel stands for a block of 4 x 5 source pixels, and the divisions accept any
      // pixel of it: at (3, 2) red may be 12 to 15 and green 10 to 14.
      const COLORREF p = surface.Pixel(x, y);
      EXPECT_EQ(GetRValue(p) / 4, x);
      EXPECT_EQ(GetGValue(p) / 5, y);
    }
}

TEST(Affichage, RectangleAuDelaDeLaSurfaceEstCoupe) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, Degrade(2, 2));
  Surface surface(10, 10);
  ASSERT_TRUE(bitmap.Afficher(surface.Dc(), 40, 40));
  // Stretched to 40 x 40, each source pixel covers 20 x 20, so the 10 x 10 surface shows only the
  // top left one. Clipping does not count as a failure.
  EXPECT_TRUE(surface.Uni(0, 0, 10, 10, RGB(0, 0, 7)));
}

TEST(Affichage, ObjetNeufNeDessineRienSansMessage) {
  EnregistreurMessages enregistreur;
  TFichierBitmap bitmap;
  Surface surface(4, 4);
  // Counted once the surface exists, so that its own objects do not enter the comparison.
  const int objets = NombreObjetsGdi();
  EXPECT_FALSE(bitmap.Afficher(surface.Dc(), 4, 4));
  EXPECT_FALSE(bitmap.AfficherPalette(surface.Dc(), 4, 4));
  EXPECT_TRUE(enregistreur.messages.empty());
  EXPECT_TRUE(surface.Uni(0, 0, 4, 4, BLANC));
  EXPECT_EQ(NombreObjetsGdi(), objets);
}

namespace {

// Graphics objects where the system has no memory context left to give.
class SansContexteMemoire : public FabriqueGdi {
 public:
  HDC CreerContexteMemoire(HDC) override { return nullptr; }
};

// One way for drawing to fail, with the message expected. The image itself has to load; the flags
// then spoil the drawing, and a case without flags fails because of the image alone.
struct CasEchec {
  const char* nom;
  DescriptionBmp image;
  bool palette = false;              // AfficherPalette, else Afficher
  bool sansContexte = false;         // a null device context
  bool tropGrand = false;            // a header claiming 2^29 pixels
  bool sansContexteMemoire = false;  // the system gives no memory context
  const char* texte = "";
  const char* titre = "";
};

}  // namespace

TEST(Affichage, ChaqueEchecASonMessageEtSonTitre) {
  // The captions "KRova" and "Krova" differ in case from one failure to another; the spelling is
  // part of what is compared.
  const CasEchec cas[] = {
      {.nom = "null context, Afficher", .image = ImagePalette(8, 4), .sansContexte = true,
       .texte = "Mauvais contexte graphique en paramètre.", .titre = "KRova"},
      {.nom = "null context, AfficherPalette", .image = ImagePalette(8, 4), .palette = true, .sansContexte = true,
       .texte = "Mauvais contexte graphique en paramètre.", .titre = "Krova"},
      {.nom = "bitmap too large", .image = ImagePalette(8, 4), .tropGrand = true,
       .texte = "Erreur à la création du Bitmap.", .titre = "KRova"},
      {.nom = "memory context not made", .image = ImagePalette(8, 4), .sansContexteMemoire = true,
       .texte = "Erreur à la création du contexte graphique temporaire.", .titre = "Krova"},
      {.nom = "depth not converted", .image = ImagePalette(2, 4), .texte = "Erreur à l'affichage du Bitmap.",
       .titre = "Krova"},
      // The 1 x 1 bitmap is made; no scan line of an image without rows is set.
      {.nom = "0 x 0 image", .image = Degrade(0, 0), .texte = "Erreur à l'affichage du Bitmap.", .titre = "Krova"},
      {.nom = "no colour table", .image = Degrade(2, 2), .palette = true,
       .texte = "Ce bitmap ne possède pas de palette.", .titre = "Krova"},
  };
  for (const CasEchec& c : cas) {
    SCOPED_TRACE(c.nom);
    TFichierBitmap bitmap;
    ChargerDescription(bitmap, c.image);
    ASSERT_TRUE(bitmap.FCharge);
    // The header is changed after loading, so the small image loads normally and only drawing sees
    // the size: 2^15 x 2^14 = 2^29 pixels, which CreateCompatibleBitmap refuses.
    if (c.tropGrand) {
      bitmap.FEnteteInfo.biWidth = 1 << 15;  // the rows are never reached
      bitmap.FEnteteInfo.biHeight = 1 << 14;
    }
    Surface surface(8, 8);
    HDC dc = c.sansContexte ? nullptr : surface.Dc();
    SansContexteMemoire sansContexte;
    // Only Afficher receives the factory, so sansContexteMemoire has no effect in a case that sets
    // palette.
    FabriqueGdi& fabrique = c.sansContexteMemoire ? sansContexte : FabriqueReelle();
    const int objets = NombreObjetsGdi();
    // Created after loading, so the single message expected below can only come from the drawing
    // call.
    EnregistreurMessages enregistreur;
    const bool dessine = c.palette ? bitmap.AfficherPalette(dc, 8, 8) : bitmap.Afficher(dc, 8, 8, fabrique);
    EXPECT_FALSE(dessine);
    ASSERT_EQ(enregistreur.messages.size(), 1u);
    EXPECT_EQ(enregistreur.messages[0].texte, c.texte);
    EXPECT_EQ(enregistreur.messages[0].titre, c.titre);
    EXPECT_EQ(enregistreur.messages[0].icone, IconeMessage::Erreur);
    EXPECT_EQ(enregistreur.messages[0].boutons, BoutonsMessage::Ok);
    // A step that fails midway has to release what the earlier steps created.
    EXPECT_EQ(NombreObjetsGdi(), objets);
    EXPECT_TRUE(surface.Uni(0, 0, 8, 8, BLANC));
  }
}

TEST(Affichage, CopieEchoueeSansMessage) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, Degrade(2, 2));
  Surface surface(4, 4);
  const int objets = NombreObjetsGdi();
  EnregistreurMessages enregistreur;
  // A negative width makes Afficher return false without a message, unlike the failures in the
  // table above: here the return value is the only sign.
  EXPECT_FALSE(bitmap.Afficher(surface.Dc(), -4, 4));
  EXPECT_TRUE(enregistreur.messages.empty());
  EXPECT_EQ(NombreObjetsGdi(), objets);
}

TEST(Affichage, MilleAffichagesNeLaissentAucunObjet) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, ImagePalette(8, 256));
  Surface surface(32, 32);
  // Both methods run once before the count, so an object made on first use and then kept is not
  // taken for a leak. After that, a single object left per call would add 1000 to the count.
  ASSERT_TRUE(bitmap.Afficher(surface.Dc(), 32, 32));
  ASSERT_TRUE(bitmap.AfficherPalette(surface.Dc(), 32, 32));
  const int apresUn = NombreObjetsGdi();
  for (int i = 0; i < 1000; ++i) {
    bitmap.Afficher(surface.Dc(), 32, 32);
    bitmap.AfficherPalette(surface.Dc(), 32, 32);
  }
  EXPECT_EQ(NombreObjetsGdi(), apresUn);
}

TEST(Affichage, UnChangementSeVoitAuProchainAffichage) {
  TFichierBitmap bitmap;
  DescriptionBmp d = ImagePalette(8, 4);
  d.largeur = 2;
  d.lignes = {{0, 1}};
  ChargerDescription(bitmap, d);
  Surface surface(2, 1);
  ASSERT_TRUE(bitmap.Afficher(surface.Dc(), 2, 1));
  EXPECT_EQ(surface.Pixel(0, 0), Couleur(d.palette[0]));
  // The fields are changed directly, without reloading, so Afficher has to read the palette and
  // the pixels again each time. The entry is in blue, green, red order, hence RGB(3, 2, 1); the
  // second pixel moves from entry 1 to entry 3.
  bitmap.FPalette[0] = {1, 2, 3, 0};
  bitmap.FPixels[1] = 3;
  ASSERT_TRUE(bitmap.Afficher(surface.Dc(), 2, 1));
  EXPECT_EQ(surface.Pixel(0, 0), RGB(3, 2, 1));
  EXPECT_EQ(surface.Pixel(1, 0), Couleur(d.palette[3]));
}

TEST(AffichagePalette, GrilleDe256Cases) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, ImagePalette(8, 256));
  Surface surface(256, 256);
  ASSERT_TRUE(bitmap.AfficherPalette(surface.Dc(), 256, 256));
  for (int i = 0; i < 256; ++i) {
    SCOPED_TRACE(i);
    // Sixteen cells to a row, each 256 / 16 = 16 pixels wide, filled left to right and then down:
    // entry 37 is in column 5, row 2, with its corner at (80, 32).
    const int x = (i % 16) * 16, y = (i / 16) * 16;
    const COLORREF couleur = Couleur(bitmap.FPalette[i]);
    // The right and bottom bounds of Uni are excluded: the fill runs from x + 1 to x + 14, and x +
    // 15 is already the outline.
    EXPECT_TRUE(surface.Uni(x + 1, y + 1, x + 15, y + 15, couleur));
    EXPECT_EQ(surface.Pixel(x + 8, y + 8), couleur);
    EXPECT_EQ(surface.Pixel(x, y + 8), NOIR);
    EXPECT_EQ(surface.Pixel(x + 15, y + 8), NOIR);
    EXPECT_EQ(surface.Pixel(x + 8, y), NOIR);
    EXPECT_EQ(surface.Pixel(x + 8, y + 15), NOIR);
    EXPECT_EQ(surface.Pixel(x, y), BLANC);  // rounded corners
    EXPECT_EQ(surface.Pixel(x + 15, y + 15), BLANC);
  }
}

TEST(AffichagePalette, Entree17De16A32AuxCoinsArrondis) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, ImagePalette(8, 256));
  Surface surface(256, 256);
  ASSERT_TRUE(bitmap.AfficherPalette(surface.Dc(), 256, 256));
  const COLORREF couleur = Couleur(bitmap.FPalette[17]);
  // The figure covers 16..31 both ways; each corner loses one pixel.
  for (auto [x, y] : {std::pair{16, 16}, {31, 16}, {16, 31}, {31, 31}}) EXPECT_EQ(surface.Pixel(x, y), BLANC);
  // The two neighbours of each missing corner pixel are outline, so the rounding takes no more
  // than that pixel.
  for (auto [x, y] : {std::pair{17, 16}, {16, 17}, {30, 16}, {31, 17}, {16, 30}, {17, 31}, {31, 30}, {30, 31}})
    EXPECT_EQ(surface.Pixel(x, y), NOIR) << x << "," << y;
  EXPECT_TRUE(surface.Uni(17, 17, 31, 31, couleur));
  // Neighbouring cells keep their own colours: entry 1 starts at (16, 0) and entry 34, column 2 of
  // row 2, at (32, 32).
  EXPECT_TRUE(surface.Uni(17, 1, 31, 15, Couleur(bitmap.FPalette[1])));
  EXPECT_TRUE(surface.Uni(33, 33, 47, 47, Couleur(bitmap.FPalette[34])));
}

TEST(AffichagePalette, DeuxCouleursLaissentLeResteIntact) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, ImagePalette(1, 2));
  Surface surface(256, 256);
  ASSERT_TRUE(bitmap.AfficherPalette(surface.Dc(), 256, 256));
  EXPECT_TRUE(surface.Uni(1, 1, 15, 15, Couleur(bitmap.FPalette[0])));
  EXPECT_TRUE(surface.Uni(17, 1, 31, 15, Couleur(bitmap.FPalette[1])));
  // Two cells end at x = 32. Nothing may be drawn for the missing entries, not even an outline.
  EXPECT_TRUE(surface.Uni(32, 0, 256, 16, BLANC));
  EXPECT_TRUE(surface.Uni(0, 16, 256, 256, BLANC));
}

TEST(AffichagePalette, LargeurDe100EtLargeurSous16) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, ImagePalette(4, 16));
  {
    Surface surface(120, 32);
    // The cell width is a whole number, 100 / 16 = 6, so sixteen cells stop at x = 96 and the last
    // 4 pixels of the requested width stay blank.
    ASSERT_TRUE(bitmap.AfficherPalette(surface.Dc(), 100, 32));
    EXPECT_EQ(surface.Pixel(90, 1), NOIR);  // entry 15 spans 90 .. 95
    EXPECT_EQ(surface.Pixel(95, 1), NOIR);
    EXPECT_TRUE(surface.Uni(96, 0, 120, 32, BLANC));
  }
  Surface surface(32, 32);
  EnregistreurMessages enregistreur;
  // 15 / 16 gives cells of width 0: nothing is drawn, yet the call succeeds and shows no message.
  EXPECT_TRUE(bitmap.AfficherPalette(surface.Dc(), 15, 32));
  EXPECT_TRUE(enregistreur.messages.empty());
  EXPECT_TRUE(surface.Uni(0, 0, 32, 32, BLANC));
}

TEST(AffichagePalette, OctetReserveSansEffet) {
  TFichierBitmap bitmap;
  DescriptionBmp d = ImagePalette(1, 2);
  // Both entries get the same colour and differ only in the reserved byte.
  d.palette[1] = d.palette[0];
  d.palette[1].rgbReserved = 0xFF;
  ChargerDescription(bitmap, d);
  Surface surface(64, 16);
  // A width of 512 makes cells of 32 pixels, so x = 16 and x = 48 lie inside entries 0 and 1. The
  // surface is smaller than the requested area and holds just these two.
  ASSERT_TRUE(bitmap.AfficherPalette(surface.Dc(), 512, 256));
  EXPECT_EQ(surface.Pixel(16, 8), surface.Pixel(48, 8));
}

TEST(ContexteQt, DessineSurLePeintre) {
  TFichierBitmap bitmap;
  DescriptionBmp d = ImagePalette(8, 2);
  d.largeur = 2;
  d.lignes = {{0, 1}};
  ChargerDescription(bitmap, d);
  QImage image(160, 160, QImage::Format_RGB32);
  image.fill(Qt::white);
  HDC handle;
  {
    QPainter peintre(&image);
    // Declared after the painter and so destroyed before it. The handle is valid only while this
    // object lives, which the check after the block confirms.
    ContexteQt dc(peintre);
    handle = dc.Handle();
    EXPECT_EQ(GetObjectType(handle), OBJ_DC);
    ASSERT_TRUE(bitmap.Afficher(dc.Handle(), 160, 80));
  }
  EXPECT_EQ(GetObjectType(handle), 0u);
  const auto couleur = [](const RGBQUAD& q) { return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue); };
  EXPECT_EQ(image.pixel(0, 0), couleur(d.palette[0]));
  // Each of the two pixels is stretched to 80 x 80: x = 79 is the last column of the first and x =
  // 80 the first column of the second. Row 80 lies just below the drawing and stays white.
  EXPECT_EQ(image.pixel(79, 79), couleur(d.palette[0]));
  EXPECT_EQ(image.pixel(80, 0), couleur(d.palette[1]));
  EXPECT_EQ(image.pixel(159, 79), couleur(d.palette[1]));
  EXPECT_EQ(image.pixel(0, 80), qRgb(255, 255, 255));
}

TEST(ContexteQt, SwatchesAuStyloDuPeintre) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, ImagePalette(8, 256));
  QImage image(256, 256, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter peintre(&image);
    // The swatch outlines take the pen already set on the painter, so they come out red here and
    // not black.
    peintre.setPen(QColor(200, 0, 0));
    peintre.setBrush(Qt::NoBrush);
    ContexteQt dc(peintre);
    ASSERT_TRUE(bitmap.AfficherPalette(dc.Handle(), 256, 256));
    // Filling the swatches needs a brush, but the painter must get its own back afterwards.
    EXPECT_EQ(peintre.brush().style(), Qt::NoBrush);
  }
  const RGBQUAD& q = bitmap.FPalette[17];
  EXPECT_EQ(image.pixel(16, 16), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(17, 16), qRgb(200, 0, 0));
  EXPECT_EQ(image.pixel(24, 24), qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue));
}

TEST(ContexteQt, ImageDuContexteMemoire) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, Degrade(3, 2));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 6, 2);
  // Keep the returned bitmap: it has to be selected again before the context and b are deleted,
  // since a selected bitmap cannot be deleted.
  HGDIOBJ ancien = SelectObject(dc, b);
  ASSERT_TRUE(bitmap.Afficher(dc, 6, 2));
  const QImage image = ImageDuContexte(dc);
  ASSERT_EQ(image.size(), QSize(6, 2));
  // The width is doubled and the height kept, so (5, 1) shows source pixel (2, 1).
  EXPECT_EQ(image.pixel(5, 1), qRgb(2, 1, 7));
  EXPECT_TRUE(ImageDuContexte(nullptr).isNull());
  SelectObject(dc, ancien);
  DeleteDC(dc);
  DeleteObject(b);
}

// A bitmap just given its rows, stretched onto part of itself: the pixels read
// are those rows, the part not covered keeps them too.
TEST(Gdi, EtirementSurLuiMemeDepuisSesLignes) {
  // Bottom row first, 4 x 2 pixels of 24 bits (blue, green, red).
  const uint8_t lignes[2][12] = {{10, 20, 30, 11, 21, 31, 12, 22, 32, 13, 23, 33},
                                 {40, 50, 60, 41, 51, 61, 42, 52, 62, 43, 53, 63}};
  BITMAPINFO info{};
  // A positive height means that the rows come bottom first. A row is 4 x 3 = 12 bytes, already a
  // multiple of 4, so it needs no padding.
  info.bmiHeader = {40, 4, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 4, 2);
  // The rows are set before the bitmap is selected, as SetDIBits requires; the result is the
  // number of rows copied.
  ASSERT_EQ(SetDIBits(dc, b, 0, 2, lignes, &info, DIB_RGB_COLORS), 2);
  HGDIOBJ ancien = SelectObject(dc, b);
  // Source and target are the same bitmap, so the first pixel written overwrites part of the
  // source. Each 2 x 2 block is reduced to its bottom right pixel: (0, 0) receives what was at (1,
  // 1), and (1, 0) what was at (3, 1).
  ASSERT_EQ(StretchBlt(dc, 0, 0, 2, 1, dc, 0, 0, 4, 2, SRCCOPY), 1);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(31, 21, 11));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(33, 23, 13));
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(62, 52, 42));
  EXPECT_EQ(GetPixel(dc, 3, 0), RGB(63, 53, 43));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(30, 20, 10));
  SelectObject(dc, ancien);
  DeleteDC(dc);
  DeleteObject(b);
}

TEST(Gdi, PoigneesMortesOuDeMauvaiseSorte) {
  const int objets = NombreObjetsGdi();
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH pinceau = CreateSolidBrush(RGB(1, 2, 3));
  HBITMAP b = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
  EXPECT_EQ(GetObjectType(pinceau), OBJ_BRUSH);
  EXPECT_EQ(GetObjectType(b), OBJ_BITMAP);
  // The bitmap that a new memory context brings with it is not counted: three creations add
  // exactly three.
  EXPECT_EQ(NombreObjetsGdi(), objets + 3);
  // Wrong kinds.
  EXPECT_EQ(CreateCompatibleBitmap(reinterpret_cast<HDC>(pinceau), 2, 2), nullptr);
  EXPECT_EQ(RoundRect(reinterpret_cast<HDC>(b), 0, 0, 2, 2, 5, 5), 0);
  // A context is not an object that can be selected, and the next line shows that DeleteObject
  // refuses it too: only DeleteDC ends a context.
  EXPECT_EQ(SelectObject(dc, dc), nullptr);
  EXPECT_EQ(DeleteObject(dc), 0);
  // Sizes that cannot be made.
  for (auto [l, h] : {std::pair{-1, 0}, {1, -1}, {1 << 15, 1 << 14}}) EXPECT_EQ(CreateCompatibleBitmap(dc, l, h), nullptr);
  // A zero width or height gives a 1 x 1 bitmap, as on Windows.
  for (auto [l, h] : {std::pair{0, 0}, {0, 5}, {7, 0}}) {
    HBITMAP pixel = CreateCompatibleBitmap(dc, l, h);
    ASSERT_NE(pixel, nullptr);
    HGDIOBJ avant = SelectObject(dc, pixel);
    EXPECT_EQ(ImageDuContexte(dc).size(), QSize(1, 1));
    // The test bitmap has to leave the context first, otherwise DeleteObject would return 0.
    SelectObject(dc, avant);
    EXPECT_EQ(DeleteObject(pixel), 1);
  }
  // A selected bitmap is not deleted; a bitmap goes into one context at a time.
  HGDIOBJ ancien = SelectObject(dc, b);
  ASSERT_NE(ancien, nullptr);
  EXPECT_EQ(DeleteObject(b), 0);
  HDC autre = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(autre, b), nullptr);
  EXPECT_EQ(DeleteObject(ancien), 0);  // the context's own bitmap
  EXPECT_EQ(DeleteDC(autre), 1);
  // Deleting the context releases b, which was still selected in it; the DeleteObject(b) refused
  // above now succeeds.
  EXPECT_EQ(DeleteDC(dc), 1);
  EXPECT_EQ(DeleteObject(b), 1);
  EXPECT_EQ(DeleteObject(pinceau), 1);
  // Dead handles.
  EXPECT_EQ(GetObjectType(dc), 0u);
  // The context's own bitmap dies with the context, though it was never deleted by itself.
  EXPECT_EQ(GetObjectType(ancien), 0u);
  EXPECT_EQ(DeleteDC(dc), 0);
  EXPECT_EQ(DeleteObject(b), 0);
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  // Back to the starting count: the refused calls above left no object behind either.
  EXPECT_EQ(NombreObjetsGdi(), objets);
}

// Cells are drawn for the entries the header block holds, not for what
// FNbCouleurs claims beyond it.
TEST(AffichagePalette, CasesBorneesParLesEntreesDuBloc) {
  TFichierBitmap bitmap;
  ChargerDescription(bitmap, ImagePalette(8, 4));
  // A count larger than the 4 entries loaded, and larger than the 256 an 8-bit table can have.
  // Drawing has to stop after entry 3, whose cell ends at x = 64.
  bitmap.FNbCouleurs = 300;
  Surface surface(256, 256);
  ASSERT_TRUE(bitmap.AfficherPalette(surface.Dc(), 256, 256));
  EXPECT_TRUE(surface.Uni(49, 1, 63, 15, Couleur(bitmap.FPalette[3])));
  EXPECT_TRUE(surface.Uni(64, 0, 256, 16, BLANC));
  EXPECT_TRUE(surface.Uni(0, 16, 256, 256, BLANC));
}
