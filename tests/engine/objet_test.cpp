// The bitmap object: empty state, deep copy and the mask routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"

TEST(Objet, UnObjetNeufEstVideEtEchoueAuGardeImage) {
  TFichierBitmap b;
  EXPECT_FALSE(b.ContientImage());
  EXPECT_EQ(b.FInfo, nullptr);
  EXPECT_EQ(b.FPixels, nullptr);
  EXPECT_EQ(b.FTailleImage, 0);
  EXPECT_FALSE(b.FCharge);
}

struct CasMasque {
  uint32_t masque;
  // Position of the lowest set bit, 0 for an empty mask.
  uint8_t decalage;
  // Set bits are counted, not the span they cover: 0x0101 gives 2, not 9.
  uint8_t nbBits;
};

TEST(Objet, FonctionsDeMasque) {
  const CasMasque cas[] = {
      {0xF800, 11, 5},     {0x07E0, 5, 6}, {0x001F, 0, 5},         {0x7C00, 10, 5},
      {0x00FF0000, 16, 8}, {0x80000000, 31, 1}, {0xFFFFFFFF, 0, 32}, {0x0101, 0, 2},
      {0, 0, 0},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(TFichierBitmap::DecalageMasque(c.masque), c.decalage) << std::hex << c.masque;
    EXPECT_EQ(TFichierBitmap::NbBitsMasque(c.masque), c.nbBits) << std::hex << c.masque;
  }
}

TEST(Objet, CopierUneImageAChampsDeBits) {
  TFichierBitmap source;
  DescriptionBmp d;
  d.largeur = 3;
  d.hauteur = 2;
  d.nbBpp = 16;
  d.compression = BI_BITFIELDS;
  d.masques = {0xF800, 0x07E0, 0x001F};
  // Six bytes of pixels per row; the stride rounds them up to 8.
  d.lignes = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  ChargerDescription(source, d);
  // Stops here on a refused file, since the comparisons below read through the source's pointers.
  ASSERT_TRUE(source.FCharge);

  TFichierBitmap copie;
  copie.Copier(&source);
  // FCharge does not follow the image: a copy holds one without being marked as loaded, so
  // ContientImage is the test for its presence.
  EXPECT_FALSE(copie.FCharge);
  EXPECT_TRUE(copie.ContientImage());
  // 40 bytes of header plus three 4-byte masks.
  EXPECT_EQ(copie.FTailleInfo, 52);
  EXPECT_EQ(copie.FNbCouleurs, 0);
  EXPECT_EQ(copie.FTaillePalette, 0);
  EXPECT_TRUE(copie.FMasques);
  EXPECT_EQ(copie.FMasqueRouge, 0xF800u);
  EXPECT_EQ(copie.FMasqueVert, 0x07E0u);
  EXPECT_EQ(copie.FMasqueBleu, 0x001Fu);
  EXPECT_EQ(std::memcmp(copie.FInfo, &source.FEnteteInfo, 40), 0);
  // With no colours, FPalette still points just after the header, where the 12 bytes of masks lie.
  EXPECT_EQ(std::memcmp(copie.FPalette, source.FPalette, 12), 0);
  EXPECT_NE(copie.FPixels, source.FPixels);
  EXPECT_EQ(std::memcmp(copie.FPixels, source.FPixels, size_t(source.FTailleImage)), 0);
}

TEST(Objet, CopierUneImageA256Couleurs) {
  TFichierBitmap source;
  DescriptionBmp d;
  d.largeur = 5;
  d.hauteur = 3;
  d.nbBpp = 8;
  d.palette = PaletteRampe(256);
  d.lignes = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {250, 251, 252, 253, 254}};
  ChargerDescription(source, d);

  TFichierBitmap copie;
  copie.Copier(&source);
  // 40 bytes of header plus 256 entries of 4 bytes.
  EXPECT_EQ(copie.FTailleInfo, 1064);
  EXPECT_EQ(copie.FNbCouleurs, 256);
  // The table lives inside the FInfo block and is not a block of its own, so it must not be freed
  // separately.
  EXPECT_EQ(copie.FPalette, reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(copie.FInfo) + 40));
  EXPECT_EQ(std::memcmp(copie.FPalette, source.FPalette, 1024), 0);
  EXPECT_EQ(std::memcmp(copie.FPixels, source.FPixels, size_t(source.FTailleImage)), 0);
  // The copy is independent of its source.
  source.FPalette[0].rgbRed ^= 0xFF;
  // Flipping all eight bits guarantees a different value, so equality below could only mean shared
  // storage.
  source.FPixels[0] ^= 0xFF;
  EXPECT_NE(copie.FPalette[0].rgbRed, source.FPalette[0].rgbRed);
  EXPECT_NE(copie.FPixels[0], source.FPixels[0]);
}

TEST(Objet, CopierSansSourceAfficheUnMessage) {
  // Must exist before the call, because it captures only messages shown during its lifetime.
  EnregistreurMessages enregistreur;
  TFichierBitmap copie;
  copie.Copier(nullptr);
  ASSERT_EQ(enregistreur.messages.size(), 1u);
  EXPECT_EQ(enregistreur.messages[0].texte, "Erreur, Bitmap on existant en mémoire.");
  EXPECT_EQ(enregistreur.messages[0].titre, "KRova");
  EXPECT_EQ(enregistreur.messages[0].icone, IconeMessage::Erreur);
  EXPECT_FALSE(copie.ContientImage());
}

TEST(Objet, CopierDeSoiNeChangeRien) {
  // Takes a snapshot by value, so later changes to the block cannot alter the expected bytes.
  const auto octets = [](const void* debut, int32_t taille) {
    const auto* o = static_cast<const uint8_t*>(debut);
    return std::vector<uint8_t>(o, o + taille);
  };
  // One depth with a colour table, one with masks and one with neither, since the header block
  // differs in each.
  for (const uint16_t nbBpp : {uint16_t(8), uint16_t(16), uint16_t(24)}) {
    SCOPED_TRACE(nbBpp);
    const std::vector<uint32_t> masques =
        nbBpp == 16 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F} : std::vector<uint32_t>{};
    TFichierBitmap b;
    ChargerDescription(b, Description(5, 3, nbBpp, LignesDImage(5, 3, nbBpp), masques));
    ASSERT_TRUE(b.FCharge);
    const std::vector<uint8_t> info = octets(b.FInfo, b.FTailleInfo), pixels = Pixels(b);
    // Addresses are kept as well as contents: a self-copy that freed and rebuilt its blocks could
    // give equal bytes at another place, or read memory it had just released.
    const BITMAPINFO* blocInfo = b.FInfo;
    const uint8_t* blocPixels = b.FPixels;
    EnregistreurMessages enregistreur;
    b.Copier(&b);
    EXPECT_TRUE(enregistreur.messages.empty());
    // Unlike a copy into another object, a self-copy keeps the loaded mark.
    EXPECT_TRUE(b.FCharge);
    EXPECT_EQ(b.FInfo, blocInfo);
    EXPECT_EQ(b.FPixels, blocPixels);
    EXPECT_EQ(octets(b.FInfo, b.FTailleInfo), info);
    EXPECT_EQ(Pixels(b), pixels);
    EXPECT_EQ(b.FMasqueRouge, masques.empty() ? 0u : 0xF800u);
  }
}
