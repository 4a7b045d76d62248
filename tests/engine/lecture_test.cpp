// The .bmp reader: derived sizes, every refusal and its state, short files,
// top-down rows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"

namespace {

// Each test builds a DescriptionBmp, has ChargerDescription turn it into a file and load it, then
// inspects the public fields of TFichierBitmap. Failures come in two kinds: a refusal is one
// recorded message with a normal return, while a file that ends too early throws EInOutError and
// records nothing. ChargementSurImage serves the failure tests by loading a 7 x 3 image first, so
// that they can tell state that was kept from state that was released. The last test drives
// FichierLecture directly.
DescriptionBmp Image24(int largeur, int hauteur) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = 24;
  return d;
}

// Loads `d` into an object that already holds another image.
struct ChargementSurImage {
  TFichierBitmap bitmap;
  EnregistreurMessages enregistreur;
  // The recorder is a member, so it already exists when this body loads the first image; clearing
  // it afterwards lets tests count only the messages of their own load.
  ChargementSurImage() {
    DescriptionBmp precedente = Image24(7, 3);
    ChargerDescription(bitmap, precedente);
    enregistreur.messages.clear();
  }
};

}  // namespace

struct CasLigne {
  uint16_t nbBpp;
  int32_t largeur;
  int32_t tailleLigne;
};

// Rows are rounded up to a multiple of 4 bytes: 33 pixels of 1 bit need 33 bits, hence two 32-bit
// words or 8 bytes, and 5 pixels of 24 bits need 15 bytes, stored as 16.
TEST(Lecture, TailleDesLignes) {
  const CasLigne cas[] = {{1, 1, 4},  {1, 33, 8},  {4, 9, 8},   {8, 5, 8},
                          {24, 3, 12}, {24, 5, 16}, {16, 3, 8}, {32, 3, 12}};
  for (const auto& c : cas) {
    SCOPED_TRACE(std::to_string(c.nbBpp) + " bits, " + std::to_string(c.largeur) + " px");
    TFichierBitmap b;
    DescriptionBmp d;
    d.largeur = c.largeur;
    d.hauteur = 2;
    d.nbBpp = c.nbBpp;
    // Indexed depths get a full table of 2, 16 or 256 entries because clrUsed is not set here;
    // deeper images have none.
    if (c.nbBpp <= 8) d.palette = PaletteRampe(1 << c.nbBpp);
    ChargerDescription(b, d);
    EXPECT_TRUE(b.FCharge);
    EXPECT_EQ(b.FTailleLigne, c.tailleLigne);
    EXPECT_EQ(b.FTailleImage, 2 * c.tailleLigne);
  }
}

struct CasCouleurs {
  uint16_t nbBpp;
  uint32_t clrUsed;
  int32_t nbCouleurs;
};

// A clrUsed of 0 means the full table for indexed depths (256 entries at 8 bits) and no table at
// 16 bits. With 24 bits and clrUsed 2, this reader keeps both entries, whereas ImporterFichier
// drops such a table.
TEST(Lecture, NombreDeCouleursEtTableLueA54) {
  const CasCouleurs cas[] = {{8, 0, 256}, {8, 16, 16}, {4, 0, 16}, {1, 0, 2}, {24, 2, 2}, {16, 0, 0}};
  for (const auto& c : cas) {
    SCOPED_TRACE(std::to_string(c.nbBpp) + " bits, clrUsed " + std::to_string(c.clrUsed));
    TFichierBitmap b;
    DescriptionBmp d;
    d.largeur = 4;
    d.hauteur = 1;
    d.nbBpp = c.nbBpp;
    d.clrUsed = c.clrUsed;
    d.palette = PaletteRampe(c.nbCouleurs);
    d.ecart = 6;  // the rows come from bfOffBits, the table from offset 54
    d.lignes = {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12}};
    ChargerDescription(b, d);
    EXPECT_TRUE(b.FCharge);
    // EXPECT_TRUE does not stop the test, so this skips the pointer reads below after a failed
    // load and still runs the other cases.
    if (!b.FCharge) continue;
    EXPECT_EQ(b.FNbCouleurs, c.nbCouleurs);
    EXPECT_EQ(b.FTaillePalette, 4 * c.nbCouleurs);
    EXPECT_EQ(b.FTailleInfo, 40 + 4 * c.nbCouleurs);
    EXPECT_FALSE(b.FMasques);
    // With no colours the vector may hand out a null pointer, which memcmp must not receive even
    // for a length of 0.
    if (c.nbCouleurs > 0) {
      EXPECT_EQ(std::memcmp(b.FPalette, d.palette.data(), size_t(4 * c.nbCouleurs)), 0);
    }
    // The first bytes of the row prove that the 6-byte gap was skipped: rows read straight after
    // the table would not start with 9, 8.
    EXPECT_EQ(b.FPixels[0], 9);
    EXPECT_EQ(b.FPixels[1], 8);
  }
}

// The same object is loaded twice to show that nothing of the masks survives. The three masks
// follow the header in FInfo, 40 + 12 = 52 bytes, without counting as colours; the 8-bit image
// then gives 40 + 4 x 256 = 1064.
TEST(Lecture, ChampsDeBits16BitsPuisImage8BitsDansLeMemeObjet) {
  TFichierBitmap b;
  DescriptionBmp d;
  d.largeur = 2;
  d.hauteur = 2;
  d.nbBpp = 16;
  d.compression = BI_BITFIELDS;
  d.masques = {0xF800, 0x07E0, 0x001F};
  ChargerDescription(b, d);
  ASSERT_TRUE(b.FCharge);
  EXPECT_TRUE(b.FMasques);
  EXPECT_EQ(b.FNbCouleurs, 0);
  EXPECT_EQ(b.FTaillePalette, 0);
  EXPECT_EQ(b.FTailleInfo, 52);
  EXPECT_EQ(b.FMasqueRouge, 0xF800u);
  EXPECT_EQ(b.FMasqueVert, 0x07E0u);
  EXPECT_EQ(b.FMasqueBleu, 0x001Fu);

  DescriptionBmp d8;
  d8.largeur = 2;
  d8.hauteur = 2;
  d8.nbBpp = 8;
  d8.palette = PaletteRampe(256);
  ChargerDescription(b, d8);
  ASSERT_TRUE(b.FCharge);
  EXPECT_FALSE(b.FMasques);
  EXPECT_EQ(b.FNbCouleurs, 256);
  EXPECT_EQ(b.FTailleInfo, 1064);
  EXPECT_EQ(b.FNbBpp, 8);
}

// The header is held both in FEnteteInfo and at the start of FInfo, so code that changes one must
// change the other.
TEST(Lecture, LesDeuxCopiesDeLEnteteSontEgales) {
  TFichierBitmap b;
  DescriptionBmp d = Image24(3, 2);
  ChargerDescription(b, d);
  EXPECT_EQ(std::memcmp(b.FInfo, &b.FEnteteInfo, 40), 0);
  EXPECT_EQ(b.FLargeur, 3);
  EXPECT_EQ(b.FHauteur, 2);
  EXPECT_EQ(b.FNbBpp, 24);
}

// An empty picture counts as loaded although FPixels is null, so a null FPixels alone does not
// mean that the load failed.
TEST(Lecture, LargeurOuHauteurNulle) {
  for (auto [l, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
    SCOPED_TRACE(std::to_string(l) + " × " + std::to_string(h));
    TFichierBitmap b;
    ChargerDescription(b, Image24(l, h));
    EXPECT_TRUE(b.FCharge);
    EXPECT_EQ(b.FTailleImage, 0);
    EXPECT_EQ(b.FPixels, nullptr);
  }
}

// A negative height marks top-down rows. The reader reverses them and makes the height positive in
// FHauteur and in both header copies; if one stayed at -3, the rows would be taken for top-down
// again. One 8-bit pixel fills a 4-byte row, so the rows start at 0, 4 and 8.
TEST(Lecture, LignesDeHautEnBasRemisesDeBasEnHaut) {
  TFichierBitmap b;
  DescriptionBmp d;
  d.largeur = 1;
  d.hauteur = -3;
  d.nbBpp = 8;
  d.palette = PaletteRampe(256);
  d.lignes = {{10}, {20}, {30}};  // top row first in the file
  std::string chemin = ChargerDescription(b, d);
  ASSERT_TRUE(b.FCharge);
  EXPECT_EQ(b.FHauteur, 3);
  EXPECT_EQ(b.FEnteteInfo.biHeight, 3);
  EXPECT_EQ(b.FInfo->bmiHeader.biHeight, 3);
  EXPECT_EQ(b.FTailleImage, 12);
  EXPECT_EQ(b.FPixels[0], 30);
  EXPECT_EQ(b.FPixels[4], 20);
  EXPECT_EQ(b.FPixels[8], 10);

  // Saved, it is an ordinary bottom-up file of the same picture.
  std::string sortie = chemin + ".sauve.bmp";
  ASSERT_TRUE(b.SauvegarderFichier(sortie));
  TFichierBitmap relue;
  relue.ChargerFichier(sortie);
  EXPECT_EQ(relue.FEnteteInfo.biHeight, 3);
  EXPECT_EQ(std::memcmp(relue.FPixels, b.FPixels, 12), 0);
}

struct CasRefus {
  const char* nom;
  DescriptionBmp description;
  const char* message;
};

TEST(Lecture, RefusAvecMessageEtEtatApres) {
  // Starts each case from a fresh, valid 2 x 2 image of 24 bits, so that what the modifier changes
  // is the cause of the refusal.
  auto avec = [](auto modifier) {
    DescriptionBmp d = Image24(2, 2);
    modifier(d);
    return d;
  };
  // The size cases overflow at different steps: 0x7FFFFFFF x 24 bits within one row, 3072 bytes x
  // 0x00800000 rows in the whole image, and INT32_MIN because its opposite does not fit in 32
  // bits. Cutting these files at 80 bytes also checks that the sizes are judged before the rows
  // are read, since a short read would throw instead.
  const CasRefus cas[] = {
      {"signature", avec([](DescriptionBmp& d) { d.bfType = 0x4142; }), "Mauvais format de bitmap."},
      {"entete 108", avec([](DescriptionBmp& d) { d.biSize = 108; }), "Mauvaise version des entêtes."},
      {"entete 124", avec([](DescriptionBmp& d) { d.biSize = 124; }), "Mauvaise version des entêtes."},
      {"RLE8", avec([](DescriptionBmp& d) { d.nbBpp = 8; d.compression = BI_RLE8; }),
       "Ce type de compression n'est pas gèré.."},
      {"RLE4", avec([](DescriptionBmp& d) { d.nbBpp = 4; d.compression = BI_RLE4; }),
       "Ce type de compression n'est pas gèré.."},
      {"JPEG", avec([](DescriptionBmp& d) { d.compression = 4; }), "Ce type de compression n'est pas gèré.."},
      {"largeur negative", avec([](DescriptionBmp& d) { d.largeur = -4; }),
       "Largeur de bitmap négative non gérée."},
      {"bits x largeur", avec([](DescriptionBmp& d) { d.largeur = 0x7FFFFFFF; d.hauteur = 1; d.tronquerA = 80; }),
       "Dimensions du bitmap trop grandes."},
      {"hauteur x ligne", avec([](DescriptionBmp& d) { d.largeur = 1024; d.hauteur = 0x00800000; d.tronquerA = 80; }),
       "Dimensions du bitmap trop grandes."},
      {"hauteur minimale", avec([](DescriptionBmp& d) { d.hauteur = INT32_MIN; d.tronquerA = 80; }),
       "Dimensions du bitmap trop grandes."},
      {"palette", avec([](DescriptionBmp& d) { d.clrUsed = 0xFFFFFFFF; }), "Palette du bitmap trop grande."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    ChargementSurImage t;
    const int32_t largeurAvant = t.bitmap.FLargeur;
    ChargerDescription(t.bitmap, c.description);
    EXPECT_EQ(t.enregistreur.messages.size(), 1u);
    if (!t.enregistreur.messages.empty()) {
      EXPECT_EQ(t.enregistreur.messages[0].texte, c.message);
      EXPECT_EQ(t.enregistreur.messages[0].titre, "KRova");
      EXPECT_EQ(t.enregistreur.messages[0].icone, IconeMessage::Erreur);
    }
    // A refusal releases the previous image but leaves FLargeur at its old value, so callers must
    // test ContientImage before they rely on the dimensions.
    EXPECT_FALSE(t.bitmap.FCharge);
    EXPECT_FALSE(t.bitmap.ContientImage());
    EXPECT_EQ(t.bitmap.FInfo, nullptr);
    EXPECT_EQ(t.bitmap.FLargeur, largeurAvant);
  }
}

// The text is longer than the 54 bytes of the two headers, so it is refused for its signature and
// not as a short file.
TEST(Lecture, UnFichierTexteEstRefuse) {
  TFichierBitmap b;
  EnregistreurMessages enregistreur;
  std::string chemin = DossierTemporaire() + "/texte.bmp";
  std::string texte = "Ceci n'est pas une image, seulement du texte assez long pour les entetes.\n";
  EcrireFichier(chemin, std::vector<uint8_t>(texte.begin(), texte.end()));
  b.ChargerFichier(chemin);
  ASSERT_EQ(enregistreur.messages.size(), 1u);
  EXPECT_EQ(enregistreur.messages[0].texte, "Mauvais format de bitmap.");
}

TEST(Lecture, FichierInexistantGardeLImagePrecedente) {
  ChargementSurImage t;
  // Comparing the address, not just the contents, shows that the old block was neither freed nor
  // replaced.
  uint8_t* pixels = t.bitmap.FPixels;
  t.bitmap.ChargerFichier(DossierTemporaire() + "/absent.bmp");
  ASSERT_EQ(t.enregistreur.messages.size(), 1u);
  EXPECT_EQ(t.enregistreur.messages[0].texte, "Fichier innexistant.");
  // FCharge reports the outcome of the last load and ContientImage whether an image is held; here
  // they differ.
  EXPECT_FALSE(t.bitmap.FCharge);
  EXPECT_TRUE(t.bitmap.ContientImage());
  EXPECT_EQ(t.bitmap.FPixels, pixels);
  EXPECT_EQ(t.bitmap.FLargeur, 7);
}

// The lengths fall in successive blocks, which end at 14, 54, 62 and 78 bytes. Only the cut at 70
// lies past the table, so only there does FInfo exist when the rows fail.
TEST(Lecture, FichierCourtLeveLErreurDEntreeSortie) {
  struct CasCourt {
    const char* nom;
    int64_t longueur;
    bool blocEntete;
  };
  // A 24-bit 2x2 image with a 2-entry table: headers 54, table 8, rows 16.
  const CasCourt cas[] = {{"entete fichier", 10, false}, {"entete info", 40, false},
                          {"table", 58, false},           {"lignes", 70, true}};
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    ChargementSurImage t;
    DescriptionBmp d = Image24(2, 2);
    d.clrUsed = 2;
    d.palette = PaletteRampe(2);
    d.tronquerA = c.longueur;
    // EXPECT_THROW would not give access to the exception, whose code and text are checked here.
    try {
      ChargerDescription(t.bitmap, d);
      ADD_FAILURE() << "no I/O error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, IO_LECTURE_FIN_FICHIER);
      EXPECT_STREQ(e.what(), "lecture au-delà de la fin du fichier");
    }
    EXPECT_TRUE(t.enregistreur.messages.empty());
    EXPECT_FALSE(t.bitmap.FCharge);
    // Nothing is allocated for a block the file cannot hold.
    EXPECT_EQ(t.bitmap.FPixels, nullptr);
    EXPECT_EQ(t.bitmap.FInfo != nullptr, c.blocEntete);
    // The width is still that of the previous image even when the headers were read whole.
    EXPECT_EQ(t.bitmap.FLargeur, 7);
  }
}

// The rows claimed take 49152 x 43690 = 2147450880 bytes, just under the 2147483647 limit of
// int32_t. The dimensions are thus accepted, FTailleImage is set, and it is the comparison with
// the file's length that must stop the load before any allocation.
TEST(Lecture, UnPetitFichierQuiAnnonceDeuxGigaOctetsNAlloueRien) {
  TFichierBitmap b;
  DescriptionBmp d = Image24(16384, 43690);  // 2 GiB of rows claimed
  d.tronquerA = 60;
  d.lignes = {};
  EXPECT_THROW(ChargerDescription(b, d), EInOutError);
  EXPECT_EQ(b.FPixels, nullptr);
  EXPECT_EQ(b.FTailleImage, 16384 * 3 * 43690);

  DescriptionBmp palette = Image24(1, 1);
  palette.clrUsed = 100000000;  // a 400 MB table in a 60-byte file
  palette.tronquerA = 60;
  EXPECT_THROW(ChargerDescription(b, palette), EInOutError);
  EXPECT_EQ(b.FInfo, nullptr);
}

// One 24-bit pixel takes 3 bytes and 1 of padding, so the image size is 4 whatever trails it in
// the file.
TEST(Lecture, OctetsApresLesLignesIgnores) {
  TFichierBitmap b;
  DescriptionBmp d = Image24(1, 1);
  d.lignes = {{1, 2, 3}};
  d.apres = {0xAA, 0xBB};
  ChargerDescription(b, d);
  ASSERT_TRUE(b.FCharge);
  EXPECT_EQ(b.FTailleImage, 4);
  EXPECT_EQ(b.FPixels[2], 3);
}

// The file is judged once opened: a directory, a FIFO no one writes or a
// device is refused as a missing file, and the previous image stays.
TEST(Lecture, CeQuiNestPasUnFichierOrdinaireEstInexistant) {
  const std::string dossier = DossierTemporaire();
  const std::string fifo = dossier + "/tube.bmp";
  // Opening a FIFO for reading normally blocks until a writer appears, so a reader that lost its
  // non-blocking open would hang this test instead of failing it. mkfifo also fails on an existing
  // name, hence the ASSERT.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& nom : {fifo, dossier, std::string("/dev/null"), std::string()}) {
    SCOPED_TRACE(nom);
    ChargementSurImage t;
    uint8_t* pixels = t.bitmap.FPixels;
    t.bitmap.ChargerFichier(nom);
    EXPECT_EQ(t.enregistreur.messages.size(), 1u);
    if (!t.enregistreur.messages.empty()) {
      EXPECT_EQ(t.enregistreur.messages[0].texte, "Fichier innexistant.");
    }
    EXPECT_FALSE(t.bitmap.FCharge);
    EXPECT_EQ(t.bitmap.FPixels, pixels);
  }
}

// A position no file can have is refused as an invalid argument, whatever
// errno held before (a stale value would name another failure).
TEST(Lecture, UnePositionImpossibleDitSaPropreCause) {
  const std::string chemin = DossierTemporaire() + "/f.bmp";
  EcrireFichier(chemin, {'B', 'M'});
  FichierLecture fichier;
  ASSERT_TRUE(fichier.Ouvrir(chemin));
  // The same cause is expected after no error, a full disk and a denied access, so the message
  // cannot come from a leftover errno.
  for (const int avant : {0, ENOSPC, EACCES}) {
    errno = avant;
    try {
      // UINT64_MAX does not fit in a signed file offset; converted to one, it would become -1.
      fichier.Positionner(UINT64_MAX);
      ADD_FAILURE() << "pas refusé";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Cause, "argument invalide, au positionnement dans le fichier") << avant;
    }
  }
}
