// bfSize of a saved file: the size written wherever the written layout
// differs from the file read; as read when the file is written as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "support/FabriqueBmp.h"
#include "platform/OctetsLE.h"

namespace {
struct CasTaille {
  const char* nom;
  uint32_t ecart;        // bytes between the colour table and the rows
  size_t apres;          // bytes after the rows
  int64_t bfSize;        // as the file says; -1: its real size
  bool tailleEcrite;     // bfSize written is the written file's size, else the file is copied as it was
};

const CasTaille CAS[] = {
    {"simple", 0, 0, -1, false},
    {"ecart avant les lignes", 12, 0, -1, true},
    {"octets apres les lignes", 0, 7, -1, true},
    {"ecart et octets apres", 4, 3, -1, true},
    {"ecart, bfSize nul", 8, 0, 0, true},
    // Written as read: the header stays as it was, byte for byte.
    {"bfSize nul", 0, 0, 0, false},
    {"bfSize trop petit", 0, 0, 60, false},
    // More than is written is never right for the written file.
    {"bfSize trop grand", 0, 0, 100000, true},
};
}  // namespace

TEST(TailleFichier, BfSizeSuitLaDispositionEcrite) {
  for (const CasTaille& c : CAS) {
    SCOPED_TRACE(c.nom);
    DescriptionBmp d = Description(3, 2, 8, LignesDImage(3, 2, 8));
    d.ecart = c.ecart;
    d.apres.assign(c.apres, 0xAB);
    std::vector<uint8_t> octets = FabriquerBmp(d);
    if (c.bfSize >= 0) Ecrire32(octets.data() + 2, uint32_t(c.bfSize));
    const std::string dossier = DossierTemporaire();
    EcrireFichier(dossier + "/source.bmp", octets);
    TFichierBitmap b;
    b.ChargerFichier(dossier + "/source.bmp");
    ASSERT_TRUE(b.FCharge);
    ASSERT_TRUE(b.SauvegarderFichier(dossier + "/copie.bmp"));
    const std::vector<uint8_t> copie = LireFichier(dossier + "/copie.bmp");
    ASSERT_EQ(copie.size(), 54u + 1024u + 8u);
    const uint32_t ecrit = Lire32(copie.data() + 2);
    EXPECT_EQ(ecrit, c.tailleEcrite ? uint32_t(copie.size()) : b.FEnteteFichier.bfSize);
    if (!c.tailleEcrite) {
      EXPECT_EQ(copie, octets);
    }
  }
}
