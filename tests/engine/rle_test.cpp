// The RLE8/RLE4 writer: a table of rows (runs, absolute runs, odd lengths,
// widths 1 to 17, a row that does not compress) written compressed and read
// back by the importer to the same pixels, never much larger than the rows.
#include <gtest/gtest.h>

#include "engine/FichierBitmap.h"
#include "support/Charger.h"
#include "support/FabriqueBmp.h"
#include "platform/OctetsLE.h"

namespace {

using Octets = std::vector<uint8_t>;

// Index x of a row of `motif`: 0 one value, 1 alternating pair, 2 noise, 3 runs of 3 then noise.
uint8_t Index(int motif, int x, int y, int entrees) {
  switch (motif) {
    case 0: return uint8_t(y % entrees);
    case 1: return uint8_t((x % 2 == 0 ? 3 : 9) % entrees);
    case 2: return uint8_t((x * 7919 + y * 104729 + x * x * 31) % entrees);
    default: return uint8_t(x % 8 < 3 ? 5 % entrees : (x * 37 + y) % entrees);
  }
}

Octets Compresse(const TFichierBitmap& b) {
  Octets octets;
  b.EcrireBlocs([&octets](const void* p, std::size_t n) {
    octets.insert(octets.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return true;
  });
  return octets;
}

TEST(EcritureRle, RelueAuxMemesPixels) {
  for (const int profondeur : {8, 4})
    for (int largeur = 1; largeur <= 17; ++largeur)
      for (int motif = 0; motif < 4; ++motif) {
        SCOPED_TRACE(std::to_string(profondeur) + " bits, width " + std::to_string(largeur) + ", pattern " +
                     std::to_string(motif));
        const int hauteur = 3, entrees = 1 << profondeur;
        std::vector<Octets> lignes;
        for (int y = 0; y < hauteur; ++y) {
          Octets l(size_t(TailleLigne(profondeur, largeur)), 0);
          for (int x = 0; x < largeur; ++x) {
            const uint8_t i = Index(motif, x, y, entrees);
            if (profondeur == 8) l[size_t(x)] = i;
            else l[size_t(x / 2)] |= uint8_t(x % 2 == 0 ? i << 4 : i);
          }
          lignes.push_back(l);
        }
        TFichierBitmap b;
        Charger(b, Description(largeur, hauteur, uint16_t(profondeur), lignes));
        b.FEcrireRle = true;
        const Octets fichier = Compresse(b);
        const uint32_t compression = Lire32(fichier.data() + 30), tailleImage = Lire32(fichier.data() + 34),
                       decalage = Lire32(fichier.data() + 10);
        EXPECT_EQ(compression, profondeur == 8 ? BI_RLE8 : BI_RLE4);
        EXPECT_EQ(fichier.size(), size_t(decalage) + tailleImage);
        // Never much larger: at most the rows plus an end of line and a code a row.
        EXPECT_LE(int64_t(tailleImage), b.FTailleImage + 6 * hauteur);
        const std::string chemin = DossierTemporaire() + "/rle.bmp";
        EcrireFichier(chemin, fichier);
        TFichierBitmap relue;
        const BilanImportation bilan = relue.ImporterFichier(chemin);
        ASSERT_TRUE(relue.FCharge);
        EXPECT_FALSE(bilan.endommage);
        EXPECT_EQ(Pixels(relue), Pixels(b));
      }
}

TEST(EcritureRle, LesAutresProfondeursSEcriventTellesQuelles) {
  for (const int profondeur : {1, 24}) {
    TFichierBitmap b;
    Charger(b, Description(5, 2, uint16_t(profondeur), LignesDImage(5, 2, uint16_t(profondeur))));
    const Octets avant = Compresse(b);
    b.FEcrireRle = true;
    EXPECT_EQ(Compresse(b), avant);
  }
}

}  // namespace
