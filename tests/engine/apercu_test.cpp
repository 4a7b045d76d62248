// The preview copy made of the sampled pixels only shows, over the preview
// box, exactly what a full copy shows, before and after the dialogs' steps.
#include <gtest/gtest.h>

#include <QImage>
#include <random>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/Surface.h"

namespace {
constexpr int BOITE = 160;

// The bitmap drawn over a BOITE x BOITE memory surface.
QImage Dessin(TFichierBitmap& bitmap) {
  QImage image = DessinSurSurface(bitmap, BOITE, BOITE);
  EXPECT_FALSE(image.isNull());
  return image;
}

struct Profondeur {
  const char* nom;
  uint16_t nbBpp;
  std::vector<uint32_t> masques;
};

// Rows of random bytes: every index, word and padding value turns up.
DescriptionBmp Aleatoire(const Profondeur& p, int32_t largeur, int32_t hauteur, std::mt19937& hasard) {
  std::vector<std::vector<uint8_t>> lignes(static_cast<size_t>(hauteur),
                                          std::vector<uint8_t>(static_cast<size_t>((p.nbBpp * largeur + 7) / 8)));
  for (auto& ligne : lignes)
    for (auto& octet : ligne) octet = uint8_t(hasard());
  return Description(largeur, hauteur, p.nbBpp, std::move(lignes), p.masques);
}
}  // namespace

TEST(Apercu, LesPixelsEchantillonnesMontrentCeQueMontreLaCopieEntiere) {
  const Profondeur profondeurs[] = {
      {"1", 1, {}},   {"4", 4, {}},   {"8", 8, {}},
      {"16 RGB", 16, {}}, {"16 masques", 16, {0xF800, 0x07E0, 0x001F}},
      {"24", 24, {}}, {"32 RGB", 32, {}}, {"32 masques", 32, {0x00FF0000, 0x0000FF00, 0x000000FF}},
  };
  const std::pair<int32_t, int32_t> tailles[] = {{1, 1}, {3, 2}, {159, 7}, {160, 160}, {161, 159},
                                                 {333, 500}, {1000, 3}, {641, 480}};
  std::mt19937 hasard(15);
  EnregistreurMessages messages;
  for (const Profondeur& p : profondeurs) {
    for (auto [largeur, hauteur] : tailles) {
      SCOPED_TRACE(std::string(p.nom) + " bits, " + std::to_string(largeur) + " x " + std::to_string(hauteur));
      TFichierBitmap image;
      ChargerDescription(image, Aleatoire(p, largeur, hauteur, hasard));
      ASSERT_TRUE(image.FCharge);
      TFichierBitmap entiere, apercu;
      entiere.Copier(&image);
      apercu.CopierApercu(&image, BOITE, BOITE);
      // Bounded by the box, whatever the image.
      EXPECT_EQ(apercu.FLargeur, std::min(largeur, BOITE));
      EXPECT_EQ(apercu.FHauteur, std::min(hauteur, BOITE));
      EXPECT_EQ(apercu.FNbBpp, image.FNbBpp);
      EXPECT_EQ(apercu.FNbCouleurs, image.FNbCouleurs);
      EXPECT_EQ(0, std::memcmp(apercu.FPalette, image.FPalette, size_t(image.FMasques ? 12 : image.FTaillePalette)));
      EXPECT_EQ(0, std::memcmp(apercu.FInfo, &apercu.FEnteteInfo, sizeof(BITMAPINFOHEADER)));
      EXPECT_LE(apercu.FTailleImage, TailleLigne(p.nbBpp, BOITE) * BOITE);
      EXPECT_EQ(Dessin(apercu), Dessin(entiere));
      // The steps of both dialogs, compounded.
      for (TFichierBitmap* b : {&entiere, &apercu}) b->AjusterCanaux(60, -35, 100);
      EXPECT_EQ(Dessin(apercu), Dessin(entiere));
      for (TFichierBitmap* b : {&entiere, &apercu}) b->ConvertirEnGris(45);
      EXPECT_EQ(Dessin(apercu), Dessin(entiere));
      for (TFichierBitmap* b : {&entiere, &apercu}) b->AjusterCanaux(-100, 20, 0);
      EXPECT_EQ(Dessin(apercu), Dessin(entiere));
    }
  }
  EXPECT_TRUE(messages.messages.empty());
}

// What cannot be sampled (an empty object) is copied as Copier copies it.
TEST(Apercu, UnObjetVideSeCopieCommeAvecCopier) {
  TFichierBitmap vide, apercu;
  apercu.CopierApercu(&vide, BOITE, BOITE);
  EXPECT_FALSE(apercu.ContientImage());
  EnregistreurMessages messages;
  apercu.CopierApercu(nullptr, BOITE, BOITE);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].texte, "Erreur, Bitmap on existant en mémoire.");
}
