// The .bmp writer: identical round trips, layout sizes, refusals and failed
// saves that leave the existing file intact.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "platform/Fichiers.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace {

struct CasProfondeur {
  const char* nom;
  uint16_t nbBpp;
  uint32_t compression;
  std::vector<uint32_t> masques;
  int nbCouleurs;
};

const CasProfondeur PROFONDEURS[] = {
    {"1 bit", 1, BI_RGB, {}, 2},
    {"4 bits", 4, BI_RGB, {}, 16},
    {"8 bits", 8, BI_RGB, {}, 256},
    {"16 bits 5-5-5", 16, BI_RGB, {}, 0},
    {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0},
    {"24 bits", 24, BI_RGB, {}, 0},
    {"32 bits", 32, BI_RGB, {}, 0},
    {"32 bits masques", 32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0},
};

DescriptionBmp Description(const CasProfondeur& c) {
  DescriptionBmp d;
  d.largeur = 5;
  d.hauteur = 3;
  d.nbBpp = c.nbBpp;
  d.compression = c.compression;
  d.masques = c.masques;
  d.palette = PaletteRampe(c.nbCouleurs);
  d.remplissage = 0x5A;
  for (int r = 0; r < 3; ++r) {
    std::vector<uint8_t> ligne;
    for (int i = 0; i < 20; ++i) ligne.push_back(uint8_t(r * 31 + i * 7));
    d.lignes.push_back(ligne);
  }
  return d;
}

}  // namespace

TEST(Ecriture, AllerRetourIdentiqueAChaqueProfondeur) {
  for (const auto& c : PROFONDEURS) {
    DescriptionBmp d = Description(c);
    std::string dossier = DossierTemporaire();
    EcrireFichier(dossier + "/source.bmp", FabriquerBmp(d));
    TFichierBitmap b;
    b.ChargerFichier(dossier + "/source.bmp");
    ASSERT_TRUE(b.FCharge) << c.nom;
    ASSERT_TRUE(b.SauvegarderFichier(dossier + "/copie.bmp")) << c.nom;
    EXPECT_EQ(LireFichier(dossier + "/copie.bmp"), LireFichier(dossier + "/source.bmp")) << c.nom;
    const size_t attendu = 54 + (c.masques.empty() ? 0 : 12) + 4 * size_t(c.nbCouleurs) + size_t(b.FTailleImage);
    EXPECT_EQ(LireFichier(dossier + "/copie.bmp").size(), attendu) << c.nom;
  }
}

TEST(Ecriture, UnEcartAvantLesLignesEstSupprimeEtBfOffBitsCorrige) {
  DescriptionBmp d = Description(PROFONDEURS[2]);
  d.ecart = 10;
  TFichierBitmap b;
  std::string chemin = ChargerDescription(b, d);
  ASSERT_TRUE(b.SauvegarderFichier(chemin + ".copie"));
  std::vector<uint8_t> octets = LireFichier(chemin + ".copie");
  ASSERT_EQ(octets.size(), 1078u + size_t(b.FTailleImage));
  uint32_t offBits;
  std::memcpy(&offBits, octets.data() + 10, 4);
  EXPECT_EQ(offBits, 1078u);
  EXPECT_EQ(uint32_t(b.FEnteteFichier.bfOffBits), 1088u);  // the object itself is unchanged

  TFichierBitmap relue;
  relue.ChargerFichier(chemin + ".copie");
  EXPECT_EQ(std::memcmp(relue.FPixels, b.FPixels, size_t(b.FTailleImage)), 0);
}

TEST(Ecriture, ObjetSansImage) {
  EnregistreurMessages enregistreur;
  TFichierBitmap b;
  std::string chemin = DossierTemporaire() + "/rien.bmp";
  EXPECT_FALSE(b.SauvegarderFichier(chemin));
  EXPECT_FALSE(std::filesystem::exists(chemin));
  EXPECT_TRUE(enregistreur.messages.empty());
}

TEST(Ecriture, DossierInexistant) {
  TFichierBitmap b;
  ChargerDescription(b, Description(PROFONDEURS[5]));
  EnregistreurMessages enregistreur;
  EXPECT_FALSE(b.SauvegarderFichier(DossierTemporaire() + "/absent/image.bmp"));
  ASSERT_EQ(enregistreur.messages.size(), 1u);
  EXPECT_EQ(enregistreur.messages[0].texte, "Erreur de lecture");
  EXPECT_EQ(enregistreur.messages[0].titre, "KRova");
  EXPECT_EQ(enregistreur.messages[0].icone, IconeMessage::Erreur);
  EXPECT_EQ(enregistreur.messages[0].cause, "aucun fichier ou dossier de ce nom");
}

TEST(Ecriture, UnEchecLaisseLAncienFichierIntactEtSansTemporaire) {
  TFichierBitmap b;
  ChargerDescription(b, Description(PROFONDEURS[4]));
  const std::string dossier = DossierTemporaire();
  const std::string cible = dossier + "/ancien.bmp";
  const std::vector<uint8_t> ancien = {'a', 'n', 'c', 'i', 'e', 'n'};
  const int64_t longueur = 66 + b.FTailleImage;

  for (const auto& [nom, reglage] : PannesDEcriture(longueur)) {
    EcrireFichier(cible, ancien);
    EnregistreurMessages enregistreur;
    SystemeEnPanne systeme(reglage);
    const bool resultat = b.SauvegarderFichier(cible, systeme);
    EXPECT_FALSE(resultat) << nom;
    ASSERT_EQ(enregistreur.messages.size(), 1u) << nom;
    EXPECT_EQ(enregistreur.messages[0].texte, "Erreur de lecture");
    // The box keeps its text; the file and the cause travel beside it.
    EXPECT_EQ(enregistreur.messages[0].fichier, cible) << nom;
    EXPECT_EQ(enregistreur.messages[0].cause, reglage.ecritureApresOctets >= 0 ? "plus de place sur le périphérique"
                                              : reglage.fermeture ? "erreur d'entrée-sortie du périphérique"
                                                                  : "permission refusée")
        << nom;
    EXPECT_EQ(LireFichier(cible), ancien) << nom;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier), {}), 1) << nom;
  }
}

TEST(Ecriture, UnFichierRemplaceGardeSesDroits) {
  TFichierBitmap b;
  ChargerDescription(b, Description(PROFONDEURS[5]));
  const std::string cible = DossierTemporaire() + "/droits.bmp";
  EcrireFichier(cible, {1, 2, 3});
  ASSERT_EQ(::chmod(cible.c_str(), 0640), 0);
  ASSERT_TRUE(b.SauvegarderFichier(cible));
  struct stat etat;
  ASSERT_EQ(::stat(cible.c_str(), &etat), 0);
  EXPECT_EQ(etat.st_mode & 07777, 0640u);
  EXPECT_EQ(LireFichier(cible).size(), 54u + size_t(b.FTailleImage));
}
