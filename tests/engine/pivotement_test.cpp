// Quarter turns at every depth and layout, over small odd and even sides,
// against references made from a transpose written here and the mirrors.
#include <gtest/gtest.h>

#include "engine/FichierBitmap.h"
#include "engine/Historique.h"
#include "support/Charger.h"
#include "support/FabriqueBmp.h"
#include "support/Profondeurs.h"

namespace {

// Pixel values, [y][x] with y = 0 the top row.
using Grille = std::vector<std::vector<uint32_t>>;

uint32_t Pixel(const uint8_t* row, int bpp, int64_t x) {
  if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
  if (bpp == 4) return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
  uint32_t v = 0;
  for (int i = 0; i < bpp / 8; ++i) v |= uint32_t(row[x * bpp / 8 + i]) << (8 * i);
  return v;
}

Grille Lire(const TFichierBitmap& b) {
  // The height serves as a size and a loop bound, so this relies on loading having made it
  // positive, even when Image describes the picture with a negative one.
  const int32_t w = b.FEnteteInfo.biWidth, h = b.FEnteteInfo.biHeight;
  Grille g(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(w)));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      g[size_t(y)][size_t(x)] = Pixel(b.FPixels + int64_t(h - 1 - y) * b.FTailleLigne, b.FNbBpp, x);
  return g;
}

// The used bytes of the rows, in file order (bottom row first).
std::vector<std::vector<uint8_t>> Lignes(const Grille& g, int bpp) {
  std::vector<std::vector<uint8_t>> lignes;
  // The test comes before the decrement, so the unsigned counter visits the last row down to row 0
  // and an empty grid gives no pass at all.
  for (auto y = g.size(); y-- > 0;) {
    // The bytes start at zero, which lets the pixels narrower than a byte be merged in with an OR.
    std::vector<uint8_t> ligne(size_t((int64_t(g[y].size()) * bpp + 7) / 8));
    for (size_t x = 0; x < g[y].size(); ++x) {
      const uint32_t v = g[y][x];
      // Inverse of Pixel: at 4 bits, x = 3 goes to byte 1 with shift 8 - 4 - 4 = 0, the low half;
      // at 1 bit, x = 9 goes to byte 1 with shift 6.
      if (bpp < 8)
        ligne[x * size_t(bpp) / 8] |= uint8_t(v << (8 - bpp - int(x * size_t(bpp) % 8)));
      else
        for (int i = 0; i < bpp / 8; ++i) ligne[x * size_t(bpp / 8) + size_t(i)] = uint8_t(v >> (8 * i));
    }
    lignes.push_back(ligne);
  }
  return lignes;
}

Grille Transposee(const Grille& g) {
  // A grid of 2 rows by 3 columns becomes 3 rows by 2; the empty case is tested first because g[0]
  // would not exist.
  Grille t(g.empty() ? 0 : g[0].size(), std::vector<uint32_t>(g.size()));
  for (size_t y = 0; y < g.size(); ++y)
    for (size_t x = 0; x < g[y].size(); ++x) t[x][y] = g[y][x];
  return t;
}

DescriptionBmp Image(const CasProfondeur& cas, int32_t w, int32_t h) {
  // A negative height describes the rows top to bottom; the sign comes from the case, the size
  // from the caller.
  DescriptionBmp d = Description(w, cas.hauteur < 0 ? -h : h, cas.nbBpp, LignesDImage(w, h, cas.nbBpp), cas.masques);
  d.compression = cas.compression;
  if (cas.nbCouleurs != 0) d.palette = PaletteRampe(cas.nbCouleurs);
  // The colour count is written only for a table shorter than the depth allows, such as 5 entries
  // at 4 bits; a full table leaves the field alone.
  if (cas.nbCouleurs != 0 && cas.nbCouleurs != (1 << cas.nbBpp)) d.clrUsed = uint32_t(cas.nbCouleurs);
  d.ecart = cas.ecart;
  // Non-zero padding, so a turn that carries the old padding along is caught by RemplissageNul.
  d.remplissage = 0xA5;
  return d;
}

// The reference: the grid transposed here, loaded, then mirrored by the engine.
Grille Reference(const CasProfondeur& cas, const Grille& g, void (TFichierBitmap::*miroir)()) {
  // The next lines read t[0], so the grid needs at least one row and one column; the callers start
  // both sides at 1.
  const Grille t = Transposee(g);
  TFichierBitmap b;
  ChargerDescription(b, Description(int32_t(t[0].size()), int32_t(t.size()), cas.nbBpp, Lignes(t, cas.nbBpp),
                                    cas.masques));
  (b.*miroir)();
  return Lire(b);
}

// The padding of every row, down to the bits after the last pixel, is zero.
bool RemplissageNul(const TFichierBitmap& b) {
  const int64_t bits = int64_t(b.FEnteteInfo.biWidth) * b.FNbBpp;
  for (int64_t r = 0; r < b.FEnteteInfo.biHeight; ++r) {
    const uint8_t* row = b.FPixels + r * b.FTailleLigne;
    // With 12 bits of pixels, byte 1 is masked with 0xFF >> 4 = 0x0F, which keeps just the four
    // bits after the last pixel.
    if (bits % 8 != 0 && (row[bits / 8] & (0xFF >> (bits % 8))) != 0) return false;
    for (int64_t k = (bits + 7) / 8; k < b.FTailleLigne; ++k)
      if (row[k] != 0) return false;
  }
  return true;
}

TEST(Pivoter, ChaqueProfondeurEtDispositionContreLaReference) {
  for (const CasProfondeur& cas : PROFONDEURS_ET_DISPOSITIONS) {
    // Widths up to 17 and heights up to 9 make a 1-bit row spill into another byte both before and
    // after the turn, when the sides have changed places.
    for (int32_t w = 1; w <= 17; ++w) {
      for (int32_t h = 1; h <= 9; ++h) {
        SCOPED_TRACE(std::string(cas.nom) + ", " + std::to_string(w) + " x " + std::to_string(h));
        TFichierBitmap b;
        Charger(b, Image(cas, w, h));
        const Grille g = Lire(b);
        const BITMAPINFOHEADER avant = b.FEnteteInfo;
        // Keeps the whole info block, header first, so that what follows the 40-byte header can be
        // compared after the turn.
        const std::vector<uint8_t> table(reinterpret_cast<uint8_t*>(b.FInfo),
                                         reinterpret_cast<uint8_t*>(b.FInfo) + b.FTailleInfo);

        b.PivoterDroite();
        // These two stop the test at once, because Lire sizes its grid and walks the rows from the
        // header.
        ASSERT_EQ(b.FEnteteInfo.biWidth, h);
        ASSERT_EQ(b.FEnteteInfo.biHeight, w);
        EXPECT_EQ(b.FLargeur, h);
        EXPECT_EQ(b.FHauteur, w);
        EXPECT_EQ(b.FTailleLigne, TailleLigne(cas.nbBpp, h));
        EXPECT_EQ(b.FTailleImage, b.FTailleLigne * w);
        // A zero in this field stays zero; any other value must become the size of the turned
        // picture.
        EXPECT_EQ(b.FEnteteInfo.biSizeImage, avant.biSizeImage == 0 ? 0u : uint32_t(b.FTailleImage));
        EXPECT_EQ(b.FInfo->bmiHeader.biWidth, h);
        EXPECT_EQ(b.FInfo->bmiHeader.biHeight, w);
        EXPECT_EQ(b.FEnteteInfo.biXPelsPerMeter, avant.biXPelsPerMeter);
        EXPECT_EQ(b.FEnteteInfo.biCompression, avant.biCompression);
        // The first 40 bytes are skipped since the dimensions in them have changed; the masks or
        // colours behind them must not.
        EXPECT_TRUE(std::equal(table.begin() + 40, table.end(), reinterpret_cast<uint8_t*>(b.FInfo) + 40));
        EXPECT_TRUE(RemplissageNul(b));
        // The transpose sends [y][x] to [x][y], and the left-right mirror then sends it to [x][h -
        // 1 - y]: the top left pixel ends at the top right, a clockwise quarter turn.
        EXPECT_EQ(Lire(b), Reference(cas, g, &TFichierBitmap::RenverserHorizontal));
        b.PivoterDroite();
        // Two right turns have been made by now, so this is the half turn that Pivoter180 is
        // compared with below.
        const Grille demi = Lire(b);
        b.PivoterDroite();
        b.PivoterDroite();
        EXPECT_EQ(Lire(b), g);  // four turns

        b.PivoterGauche();
        // Mirroring the transpose top to bottom instead gives [w - 1 - x][y]: the top left pixel
        // ends at the bottom left.
        EXPECT_EQ(Lire(b), Reference(cas, g, &TFichierBitmap::RenverserVertical));
        // Takes back the left turn, so the half turn starts from the original pixels.
        b.PivoterDroite();

        b.Pivoter180();
        EXPECT_EQ(Lire(b), demi);
        // The padding of b was already cleared by its quarter turns, so only a newly loaded
        // picture can show that Pivoter180 clears it too.
        TFichierBitmap fraiche;  // padding 0xA5 before the half turn
        Charger(fraiche, Image(cas, w, h));
        fraiche.Pivoter180();
        EXPECT_EQ(Lire(fraiche), demi);
        EXPECT_TRUE(RemplissageNul(fraiche));
        TFichierBitmap miroirs;
        Charger(miroirs, Image(cas, w, h));
        miroirs.RenverserHorizontal();
        miroirs.RenverserVertical();
        // A half turn equals both mirrors together, which checks the turns against code that does
        // not use the transpose.
        EXPECT_EQ(demi, Lire(miroirs));
      }
    }
  }
}

// Undone through the history, a turn gives back the file's exact bytes,
// padding and the header's stored sizes included.
TEST(Pivoter, AnnuleDonneLesOctetsExacts) {
  const OperationInversible tours[] = {OperationInversible::PivoterDroite, OperationInversible::PivoterGauche,
                                       OperationInversible::Pivoter180};
  for (const CasProfondeur& cas : PROFONDEURS_ET_DISPOSITIONS)
    for (int32_t w : {1, 3, 6})
      for (OperationInversible tour : tours) {
        SCOPED_TRACE(std::string(cas.nom) + ", " + std::to_string(w));
        DescriptionBmp d = Image(cas, w, 5);
        d.bfSize = 12345;  // a stale size the file gave
        TFichierBitmap b;
        Charger(b, d);
        std::vector<uint8_t> avant, apres;
        // Collects in memory the bytes that EcrireBlocs hands out, headers included; the buffer is
        // emptied first because rendu is filled twice.
        const auto fichier = [&b](std::vector<uint8_t>& octets) {
          octets.clear();
          b.EcrireBlocs([&](const void* p, std::size_t n) {
            octets.insert(octets.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
            return true;
          });
        };
        fichier(avant);
        THistorique h(1 << 20);
        ASSERT_TRUE(h.Appliquer(b, "tour", tour));
        fichier(apres);
        h.Annuler(b);
        std::vector<uint8_t> rendu;
        fichier(rendu);
        // Turning back would restore the pixels but leave zero padding, whereas the picture was
        // loaded with 0xA5 there, so equality needs more than the opposite turn.
        EXPECT_EQ(rendu, avant);
        h.Retablir(b);
        fichier(rendu);
        // Redoing must also give the bytes of the first turn, not merely the same pixels.
        EXPECT_EQ(rendu, apres);
      }
}

TEST(Pivoter, SansImageNiProfondeurConnueNeFaitRien) {
  TFichierBitmap vide;
  // The object has never loaded anything, so there are no pixels to move and the pointer must
  // remain null.
  vide.PivoterDroite();
  vide.Pivoter180();
  EXPECT_EQ(vide.FPixels, nullptr);
}

}  // namespace
