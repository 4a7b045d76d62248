// Depth reductions checked by property over a table of depth x palette kind x
// diffusion: headers that describe the result, every index inside the table,
// the given tables used as given, images that fit kept exactly, nearest
// entries without diffusion, the 16-bit fields rounded.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/FichierBitmap.h"
#include "engine/Reduction.h"
#include "support/Charger.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"

namespace {

using Mots = std::vector<uint32_t>;  // blue | green << 8 | red << 16, rows bottom first

// A w x h 24-bit picture of pixel(x, y) for y counted from the bottom row.
template <class F>
DescriptionBmp Image24(int32_t w, int32_t h, F pixel) {
  std::vector<std::vector<uint8_t>> lignes;
  for (int32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> l;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t c = pixel(x, y);
      // Blue goes first, as 24-bit rows store it, so the low byte of the value is the first byte
      // of the pixel.
      l.insert(l.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    }
    lignes.push_back(l);
  }
  return Description(w, h, 24, lignes);
}

// A smooth colour field with some texture: far more colours than 256.
DescriptionBmp Photo(int32_t w = 37, int32_t h = 23) {
  return Image24(w, h, [](int32_t x, int32_t y) {
    // At the default size red reaches 36 * 7 + 12 at most, above 255, so the masks below make it
    // wrap instead of spilling into another channel.
    const uint32_t r = uint32_t(x * 7 + (x * y) % 13), g = uint32_t(y * 11 + x % 5), b = uint32_t((x + y) * 5 % 256);
    return (r & 0xFF) << 16 | (g & 0xFF) << 8 | b;
  });
}

Mots Decoder(const TFichierBitmap& b) {
  const DecodeurPixels d(b.Format(), 0);
  // One word per pixel with no padding between rows, so pictures of different depths and row sizes
  // can be compared directly.
  Mots mots(size_t(b.FEnteteInfo.biWidth) * size_t(b.FEnteteInfo.biHeight));
  for (int32_t y = 0; y < b.FEnteteInfo.biHeight; ++y)
    d.Mots(b.FPixels + int64_t(y) * b.FTailleLigne, b.FEnteteInfo.biWidth,
           mots.data() + size_t(y) * size_t(b.FEnteteInfo.biWidth));
  return mots;
}

// Meant for results of 8, 4 or 1 bit: any depth other than 8 and 4 is read as 1 bit. At 4 bits, x
// = 5 takes the low half of byte 2.
uint32_t Index(const TFichierBitmap& b, int32_t x, int32_t y) {
  const uint8_t* l = b.FPixels + int64_t(y) * b.FTailleLigne;
  switch (b.FEnteteInfo.biBitCount) {
    case 8: return l[x];
    case 4: return (l[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
    default: return (l[x / 8] >> (7 - x % 8)) & 1;
  }
}

// Copies just the entries in use, so the size of the vector is the colour count of the picture.
std::vector<RGBQUAD> Table(const TFichierBitmap& b) { return {b.FPalette, b.FPalette + b.FNbCouleurs}; }

bool Meme(const RGBQUAD& a, const RGBQUAD& c) {
  // The reserved byte is left out, since it is not part of the colour.
  return a.rgbRed == c.rgbRed && a.rgbGreen == c.rgbGreen && a.rgbBlue == c.rgbBlue;
}

int64_t Distance(uint32_t c, const RGBQUAD& q) {
  // The differences are signed and squared with equal weights: 3 apart in red and 4 in green gives
  // 25.
  const int64_t dr = int64_t(c >> 16 & 255) - q.rgbRed, dg = int64_t(c >> 8 & 255) - q.rgbGreen,
                db = int64_t(c & 255) - q.rgbBlue;
  return dr * dr + dg * dg + db * db;
}

// What every reduction result must be: a classic indexed bitmap whose headers
// tell its table exactly, every index inside it.
void VerifierEntetes(const TFichierBitmap& b, int profondeur, int32_t w, int32_t h) {
  EXPECT_EQ(b.FEnteteInfo.biBitCount, profondeur);
  EXPECT_EQ(b.FNbBpp, profondeur);
  EXPECT_EQ(b.FEnteteInfo.biCompression, BI_RGB);
  EXPECT_EQ(b.FEnteteInfo.biWidth, w);
  EXPECT_EQ(b.FEnteteInfo.biHeight, h);
  // An empty table would make the index check below meaningless. A failed ASSERT leaves this
  // helper only; the calling test goes on.
  ASSERT_GE(b.FNbCouleurs, 1);
  EXPECT_LE(b.FNbCouleurs, 1 << profondeur);
  // Zero stands for a full table: 5 greys at 4 bits are written as 5, but 16 as 0.
  EXPECT_EQ(int64_t(b.FEnteteInfo.biClrUsed), b.FNbCouleurs < (1 << profondeur) ? b.FNbCouleurs : 0);
  EXPECT_EQ(b.FTailleInfo, 40 + 4 * b.FNbCouleurs);
  // The 14-byte file header and the 40-byte info header come before the table, so 64 colours put
  // the pixels at 54 + 256 = 310.
  EXPECT_EQ(int64_t(b.FEnteteFichier.bfOffBits), 54 + 4 * b.FNbCouleurs);
  EXPECT_EQ(b.FTailleLigne, TailleLigne(profondeur, w));
  EXPECT_EQ(int64_t(b.FEnteteFichier.bfSize), int64_t(b.FEnteteFichier.bfOffBits) + int64_t(h) * b.FTailleLigne);
  // The header is held twice, alone and at the head of the info block, and both copies must agree
  // byte for byte.
  EXPECT_EQ(0, std::memcmp(&b.FInfo->bmiHeader, &b.FEnteteInfo, sizeof b.FEnteteInfo));
  // A short table leaves index values the depth can store but the table cannot: with 5 entries at
  // 4 bits, 5 to 15 are out of range.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) ASSERT_LT(int64_t(Index(b, x, y)), b.FNbCouleurs) << x << "," << y;
}

struct Cas {
  int profondeur;
  GenrePalette palette;
  // A zero count asks for as many entries as the depth allows; the VGA, black and white and given
  // tables bring their own size.
  int nombre;
};

// Three entries in no sorted order: fewer than 4 or 8 bits allow, so both a filled-up table and a
// reordered one would be noticed.
const std::vector<RGBQUAD> DONNEE = {{10, 200, 30, 0}, {250, 0, 0, 0}, {0, 0, 0, 0}};

TEST(Reduction, TableDesProfondeursPalettesEtDiffusions) {
  const Cas cas[] = {
      {8, GenrePalette::Optimale, 0}, {8, GenrePalette::Optimale, 64}, {4, GenrePalette::Optimale, 0},
      {1, GenrePalette::Optimale, 0}, {8, GenrePalette::Gris, 0},      {4, GenrePalette::Gris, 5},
      {1, GenrePalette::Gris, 2},     {4, GenrePalette::Vga, 0},       {8, GenrePalette::Vga, 0},
      {1, GenrePalette::NoirEtBlanc, 0}, {8, GenrePalette::Donnee, 0}, {4, GenrePalette::Donnee, 0},
  };
  TFichierBitmap source;
  Charger(source, Photo());
  const Mots avant = Decoder(source);
  for (const Cas& c : cas) {
    for (const bool tramage : {true, false}) {
      SCOPED_TRACE(std::to_string(c.profondeur) + " bits, kind " + std::to_string(int(c.palette)) + ", " +
                   std::to_string(c.nombre) + (tramage ? " diffused" : " rounded"));
      OptionsReduction o;
      o.profondeur = c.profondeur;
      o.palette = c.palette;
      o.nbCouleurs = c.nombre;
      o.tramage = tramage;
      if (c.palette == GenrePalette::Donnee) o.couleurs = DONNEE;
      TFichierBitmap b;
      // Each case reduces its own copy, because a reduction replaces the pixels and the next case
      // needs the 24-bit picture again.
      b.Copier(&source);
      ASSERT_TRUE(b.ReduireProfondeur(o));
      VerifierEntetes(b, c.profondeur, source.FEnteteInfo.biWidth, source.FEnteteInfo.biHeight);
      const std::vector<RGBQUAD> table = Table(b);
      const int attendu = c.nombre != 0 ? c.nombre : 1 << c.profondeur;
      switch (c.palette) {
        // The photo has more colours than any of these tables can hold, so the table must be
        // filled to the last entry asked for.
        case GenrePalette::Optimale: EXPECT_EQ(int(table.size()), attendu); break;
        case GenrePalette::Gris:
          ASSERT_EQ(int(table.size()), attendu);
          // However few the levels, the scale has to run from black to white.
          EXPECT_EQ(table.front().rgbRed, 0);
          EXPECT_EQ(table.back().rgbRed, 255);
          for (const RGBQUAD& q : table) EXPECT_TRUE(q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue);
          break;
        case GenrePalette::Vga:
          // Sixteen entries at 8 bits as well, where the table is then shorter than the depth
          // allows.
          ASSERT_EQ(table.size(), 16u);
          for (size_t i = 0; i < 16; ++i) EXPECT_TRUE(Meme(table[i], PALETTE_VGA[i])) << i;
          break;
        case GenrePalette::NoirEtBlanc:
          ASSERT_EQ(table.size(), 2u);
          EXPECT_TRUE(Meme(table[0], {0, 0, 0, 0}) && Meme(table[1], {255, 255, 255, 0}));
          break;
        case GenrePalette::Donnee:
          ASSERT_EQ(table.size(), DONNEE.size());
          for (size_t i = 0; i < DONNEE.size(); ++i) EXPECT_TRUE(Meme(table[i], DONNEE[i])) << i;
          break;
      }
      // Without diffusion each pixel takes its nearest entry (grey levels: of its luma).
      if (!tramage && c.palette != GenrePalette::Gris) {
        const Mots apres = Decoder(b);
        for (size_t i = 0; i < avant.size(); ++i) {
          int64_t meilleure = INT64_MAX;
          for (const RGBQUAD& q : table) meilleure = std::min(meilleure, Distance(avant[i], q));
          // Stays at its maximum when the decoded colour is in no entry, so a colour from outside
          // the table fails the comparison too.
          int64_t obtenue = INT64_MAX;
          for (const RGBQUAD& q : table)
            if ((uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue) == apres[i])
              obtenue = Distance(avant[i], q);
          // Distances are compared, not entries, because two entries may be equally near and
          // either is a correct choice.
          ASSERT_EQ(obtenue, meilleure) << "pixel " << i;
        }
      }
      // The same bytes on every run.
      TFichierBitmap encore;
      encore.Copier(&source);
      ASSERT_TRUE(encore.ReduireProfondeur(o));
      EXPECT_EQ(Pixels(encore), Pixels(b));
      // Four bytes per entry, so the reserved byte must be the same as well.
      EXPECT_EQ(0, std::memcmp(encore.FPalette, b.FPalette, 4 * size_t(b.FNbCouleurs)));
    }
  }
}

TEST(Reduction, UneImageQuiTientDansLaTableEstGardeeTelleQuelle) {
  // 3, 16 and 200 colours, from 24 bits and from an indexed picture.
  for (const int n : {3, 16, 200}) {
    TFichierBitmap source;
    Charger(source, Image24(29, 17, [n](int32_t x, int32_t y) {
              // Multiplying by the odd number 37 gives a different result modulo 256 for each k
              // below 256, so red alone keeps the n colours apart.
              const uint32_t k = uint32_t((x * 17 + y * 3) % n);
              return (k * 37 % 256) << 16 | (k * 91 % 256) << 8 | (k * 53 + 7) % 256;
            }));
    for (const int profondeur : {1, 4, 8}) {
      // The table must have room for all the colours: 3 and 16 are tried at 4 and 8 bits, 200 at 8
      // bits only.
      if (n > (1 << profondeur)) continue;
      for (const bool tramage : {true, false}) {
        TFichierBitmap b;
        b.Copier(&source);
        OptionsReduction o;
        o.profondeur = profondeur;
        o.tramage = tramage;
        ASSERT_TRUE(b.ReduireProfondeur(o));
        // The table holds the colours of the picture and no filler, even though the depth has room
        // for more.
        EXPECT_EQ(b.FNbCouleurs, n);
        // Every colour has an exact entry, so there is no error to spread and diffusion must give
        // the same pixels as rounding.
        EXPECT_EQ(Decoder(b), Decoder(source)) << n << " colours in " << profondeur << " bits";
      }
    }
  }
}

TEST(Reduction, SeizeBitsArrondisOuDiffuses) {
  TFichierBitmap source;
  Charger(source, Photo());
  const Mots avant = Decoder(source);
  for (const bool cinqSixCinq : {true, false}) {
    for (const bool tramage : {true, false}) {
      TFichierBitmap b;
      b.Copier(&source);
      b.ConvertirEn16Bits(cinqSixCinq, tramage);
      EXPECT_EQ(b.FEnteteInfo.biBitCount, 16);
      EXPECT_EQ(b.FEnteteInfo.biCompression, cinqSixCinq ? BI_BITFIELDS : BI_RGB);
      EXPECT_EQ(b.FEnteteInfo.biClrUsed, 0u);
      // The three 4-byte channel masks sit between the header and the pixels, hence 54 + 12 = 66;
      // the 5-5-5 layout has none.
      EXPECT_EQ(uint32_t{b.FEnteteFichier.bfOffBits}, cinqSixCinq ? 66u : 54u);
      EXPECT_EQ(b.FMasques, cinqSixCinq);
      if (cinqSixCinq) {
        EXPECT_EQ(b.FMasqueRouge, 0xF800u);
        EXPECT_EQ(b.FMasqueVert, 0x07E0u);
        EXPECT_EQ(b.FMasqueBleu, 0x001Fu);
      }
      // Diffusion adds the error of neighbouring pixels, which can push a channel further than
      // half a step, so the bound holds for rounding only.
      if (tramage) continue;
      // Rounded, never truncated: each channel within half a step of its source.
      const Mots apres = Decoder(b);
      for (size_t i = 0; i < avant.size(); ++i)
        for (const int decalage : {0, 8, 16}) {
          // Five bits leave steps of about 8 and the six bits of green about 4. The extra 1 below
          // allows for 255 / 31 being slightly more than 8. Cutting 7 down to 0 would be off by 7,
          // over the limit of 5.
          const int pas = decalage == 8 && cinqSixCinq ? 4 : 8;
          const int ecart = int(apres[i] >> decalage & 255) - int(avant[i] >> decalage & 255);
          ASSERT_LE(std::abs(ecart), pas / 2 + 1) << "pixel " << i << " channel " << decalage;
        }
    }
  }
}

TEST(Reduction, LaDiffusionGardeLaTeinteMoyenne) {
  // A flat mid-grey in black and white: diffused, about half the pixels are white; rounded, none or all.
  TFichierBitmap source;
  Charger(source, Image24(40, 40, [](int32_t, int32_t) { return 0x808080u; }));
  for (const bool tramage : {true, false}) {
    TFichierBitmap b;
    b.Copier(&source);
    OptionsReduction o;
    o.profondeur = 1;
    o.palette = GenrePalette::NoirEtBlanc;
    o.tramage = tramage;
    ASSERT_TRUE(b.ReduireProfondeur(o));
    int blancs = 0;
    // Black is entry 0 and white entry 1, so adding up the indexes counts the white pixels.
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 40; ++x) blancs += int(Index(b, x, y));
    // Grey 128 out of 255 over 1600 pixels calls for about 803 white ones; the margin of 40 leaves
    // room for what diffusion loses at the edges.
    if (tramage)
      EXPECT_NEAR(blancs, 800, 40);
    else
      EXPECT_TRUE(blancs == 0 || blancs == 1600);
  }
}

TEST(Reduction, OptionsRefusees) {
  // The refusals cover a depth of 2 bits, counts one above the limit (257 at 8 bits, 17 at 4), a
  // negative count, the 16 VGA colours at 1 bit, and a given table that is too long or empty.
  const struct {
    int profondeur;
    GenrePalette palette;
    int nombre;
    size_t entrees;
  } refus[] = {{2, GenrePalette::Optimale, 0, 0}, {8, GenrePalette::Optimale, 257, 0},
               {4, GenrePalette::Optimale, 17, 0}, {1, GenrePalette::Vga, 0, 0},
               {4, GenrePalette::Donnee, 0, 17},  {8, GenrePalette::Donnee, 0, 0},
               {8, GenrePalette::Optimale, -1, 0}};
  for (const auto& r : refus) {
    OptionsReduction o;
    o.profondeur = r.profondeur;
    o.palette = r.palette;
    o.nbCouleurs = r.nombre;
    o.couleurs.assign(r.entrees, RGBQUAD{});
    // The reason is asked for on its own first, without a picture; the same options then go
    // through the method.
    EXPECT_NE(RefusReduction(o), nullptr) << r.profondeur << " " << r.nombre << " " << r.entrees;
    // Refused before anything changes, with its message.
    TFichierBitmap b;
    Charger(b, Photo(3, 2));
    const std::vector<uint8_t> avant = Pixels(b);
    // Set up after the picture is loaded, so the single message counted below is that of the
    // refusal.
    EnregistreurMessages messages;
    EXPECT_FALSE(b.ReduireProfondeur(o));
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(b.FEnteteInfo.biBitCount, 24);
    EXPECT_EQ(Pixels(b), avant);
  }
}

TEST(Reduction, ImageSansPixels) {
  const std::string dossier = DossierTemporaire();
  // With no width the picture has three empty rows, with no height no row at all.
  for (const auto& [w, h] : {std::pair{0, 3}, std::pair{4, 0}}) {
    TFichierBitmap b;
    Charger(b, Photo(w, h));
    OptionsReduction o;
    o.profondeur = 4;
    ASSERT_TRUE(b.ReduireProfondeur(o));
    // There is no colour to collect, yet one entry is kept: a colour count of zero in the header
    // would announce a full table of 16.
    EXPECT_EQ(b.FNbCouleurs, 1);
    ASSERT_TRUE(b.SauvegarderFichier(dossier + "/vide.bmp"));
    TFichierBitmap relu;
    // Headers and table alone must still make a file that the loader accepts.
    relu.ChargerFichier(dossier + "/vide.bmp");
    EXPECT_TRUE(relu.FCharge);
  }
}

TEST(Reduction, EnregistreeEtRelue) {
  const std::string dossier = DossierTemporaire();
  TFichierBitmap source;
  Charger(source, Photo());
  for (const int profondeur : {1, 4, 8, 16}) {
    TFichierBitmap b;
    b.Copier(&source);
    if (profondeur == 16) {
      // Sixteen bits has no colour table, so it goes through its own conversion, here with the
      // 5-6-5 masks that the file must also carry.
      b.ConvertirEn16Bits(true, true);
    } else {
      OptionsReduction o;
      o.profondeur = profondeur;
      ASSERT_TRUE(b.ReduireProfondeur(o));
    }
    const std::string chemin = dossier + "/r" + std::to_string(profondeur) + ".bmp";
    ASSERT_TRUE(b.SauvegarderFichier(chemin));
    TFichierBitmap relu;
    relu.ChargerFichier(chemin);
    ASSERT_TRUE(relu.FCharge);
    // Decoded colours are compared, so a table or masks written wrongly would show even if the
    // pixel bytes were right.
    EXPECT_EQ(Decoder(relu), Decoder(b));
    EXPECT_EQ(relu.FNbCouleurs, b.FNbCouleurs);
    // The braces make a copy: EXPECT_EQ takes its arguments by reference, and this field lies at
    // offset 2 of the packed file header, not on a 4-byte boundary.
    EXPECT_EQ(LireFichier(chemin).size(), uint32_t{b.FEnteteFichier.bfSize});
  }
}

}  // namespace
