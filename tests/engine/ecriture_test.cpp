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
#include "support/Profondeurs.h"
#include "platform/OctetsLE.h"

// Loads bitmaps built in memory through TFichierBitmap, saves them again and judges the result by
// the bytes on disk, the return value and the messages recorded. Successful saves are compared
// with the source or with a size computed from the layout. Failed ones must return false and leave
// the folder as it was. EnregistreurMessages is created before the save under test, so that it
// sees what that save reports.
TEST(Ecriture, AllerRetourIdentiqueAChaqueProfondeur) {
  for (const CasProfondeur& c : PROFONDEURS) {
    SCOPED_TRACE(c.nom);
    std::string dossier = DossierTemporaire();
    EcrireFichier(dossier + "/source.bmp", FabriquerBmp(ImageDeProfondeur(c)));
    TFichierBitmap b;
    b.ChargerFichier(dossier + "/source.bmp");
    EXPECT_TRUE(b.FCharge);
    EXPECT_TRUE(b.SauvegarderFichier(dossier + "/copie.bmp"));
    EXPECT_EQ(LireFichier(dossier + "/copie.bmp"), LireFichier(dossier + "/source.bmp"));
    // 54 is the 14-byte file header plus the 40-byte info header; three 4-byte masks add 12 where
    // the depth has them, and each palette entry takes 4.
    const size_t attendu = 54 + (c.masques.empty() ? 0 : 12) + 4 * size_t(c.nbCouleurs) + size_t(b.FTailleImage);
    EXPECT_EQ(LireFichier(dossier + "/copie.bmp").size(), attendu);
  }
}

TEST(Ecriture, UnEcartAvantLesLignesEstSupprimeEtBfOffBitsCorrige) {
  DescriptionBmp d = ImageDeProfondeur(PROFONDEURS[2]);
  d.ecart = 10;
  TFichierBitmap b;
  std::string chemin = ChargerDescription(b, d);
  ASSERT_TRUE(b.SauvegarderFichier(chemin + ".copie"));
  std::vector<uint8_t> octets = LireFichier(chemin + ".copie");
  ASSERT_EQ(octets.size(), 1078u + size_t(b.FTailleImage));
  // bfOffBits is the little-endian 32-bit field at byte 10 of the file. Here it must be 1078 = 54
  // + 4 * 256, where the loaded object still holds 1088 with the gap of 10.
  const uint32_t offBits = Lire32(octets.data() + 10);
  EXPECT_EQ(offBits, 1078u);
  EXPECT_EQ(uint32_t(b.FEnteteFichier.bfOffBits), 1088u);  // the object itself is unchanged

  TFichierBitmap relue;
  relue.ChargerFichier(chemin + ".copie");
  // Equal rows after a reload show that the corrected offset really leads to the pixels.
  EXPECT_EQ(std::memcmp(relue.FPixels, b.FPixels, size_t(b.FTailleImage)), 0);
}

TEST(Ecriture, ObjetSansImage) {
  EnregistreurMessages enregistreur;
  TFichierBitmap b;
  std::string chemin = DossierTemporaire() + "/rien.bmp";
  EXPECT_FALSE(b.SauvegarderFichier(chemin));
  EXPECT_FALSE(std::filesystem::exists(chemin));
  // Having nothing to save is reported by the return value alone, unlike a failed write, which
  // also shows a message.
  EXPECT_TRUE(enregistreur.messages.empty());
}

TEST(Ecriture, DossierInexistant) {
  TFichierBitmap b;
  ChargerDescription(b, ImageDeProfondeur(PROFONDEURS[5]));
  EnregistreurMessages enregistreur;
  EXPECT_FALSE(b.SauvegarderFichier(DossierTemporaire() + "/absent/image.bmp"));
  ASSERT_EQ(enregistreur.messages.size(), 1u);
  EXPECT_EQ(enregistreur.messages[0].texte, "Erreur de lecture");
  EXPECT_EQ(enregistreur.messages[0].titre, "KRova");
  EXPECT_EQ(enregistreur.messages[0].icone, IconeMessage::Erreur);
  EXPECT_EQ(enregistreur.messages[0].cause, "aucun fichier ou dossier de ce nom, à l'ouverture du fichier");
}

TEST(Ecriture, UnEchecLaisseLAncienFichierIntactEtSansTemporaire) {
  TFichierBitmap b;
  ChargerDescription(b, ImageDeProfondeur(PROFONDEURS[4]));
  const std::string dossier = DossierTemporaire();
  const std::string cible = dossier + "/ancien.bmp";
  const std::vector<uint8_t> ancien = {'a', 'n', 'c', 'i', 'e', 'n'};
  // 54 header bytes plus 12 of masks, then the rows: the full length of the file being saved, from
  // which the faults are set.
  const int64_t longueur = 66 + b.FTailleImage;

  for (const auto& [nom, reglage] : PannesDEcriture(longueur)) {
    SCOPED_TRACE(nom);
    // Rewritten for each fault, so that one failure cannot affect the next check.
    EcrireFichier(cible, ancien);
    EnregistreurMessages enregistreur;
    SystemeEnPanne systeme(reglage);
    const bool resultat = b.SauvegarderFichier(cible, systeme);
    EXPECT_FALSE(resultat);
    EXPECT_EQ(enregistreur.messages.size(), 1u);
    // EXPECT_EQ does not stop the test, so the index needs its own guard.
    if (enregistreur.messages.size() == 1u) {
      EXPECT_EQ(enregistreur.messages[0].texte, "Erreur de lecture");
      // The box keeps its text; the file and the cause travel beside it.
      EXPECT_EQ(enregistreur.messages[0].fichier, cible);
      // A negative ecritureApresOctets means that no write fails; the close is considered next,
      // and what remains is the rename.
      EXPECT_EQ(enregistreur.messages[0].cause,
                reglage.ecritureApresOctets >= 0 ? "plus de place sur le périphérique, à l'écriture du fichier"
                : reglage.fermeture              ? "erreur d'entrée-sortie du périphérique, à la fermeture du fichier"
                                                 : "permission refusée, au nommage du nouveau fichier");
    }
    EXPECT_EQ(LireFichier(cible), ancien);
    // The target must be the only entry, so a temporary file left by this fault or an earlier one
    // would be counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier), {}), 1);
  }
}

TEST(Ecriture, UnFichierRemplaceGardeSesDroits) {
  TFichierBitmap b;
  ChargerDescription(b, ImageDeProfondeur(PROFONDEURS[5]));
  const std::string cible = DossierTemporaire() + "/droits.bmp";
  EcrireFichier(cible, {1, 2, 3});
  ASSERT_EQ(::chmod(cible.c_str(), 0640), 0);
  ASSERT_TRUE(b.SauvegarderFichier(cible));
  struct stat etat;
  ASSERT_EQ(::stat(cible.c_str(), &etat), 0);
  // The mask drops the file type bits from st_mode. 0640 differs from the 0644 that a usual umask
  // of 022 gives a new file, so the match shows the mode was carried over.
  EXPECT_EQ(etat.st_mode & 07777, 0640u);
  EXPECT_EQ(LireFichier(cible).size(), 54u + size_t(b.FTailleImage));
}
