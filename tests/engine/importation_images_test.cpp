// PNG and JPEG through the importer: every PNG colour type and depth,
// interlaced or not, with tRNS, against the samples the file was made of;
// JPEG grey, colour, progressive and CMYK against their source within the
// loss of the compression; files cut short, damaged, or whose header claims
// more than the data or the ceiling allow.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImages.h"

namespace {

using Octets = std::vector<uint8_t>;

// Channels are ints, so that -1 can mark a pixel without a colour and differences between two
// pixels can be negative without wrapping.
struct Bgra {
  int b, g, r, a;
  bool operator==(const Bgra&) const = default;
};

// The pixel at x, y (y from the top) of an imported picture; alpha 255 unless 32-bit.
Bgra Pixel(const TFichierBitmap& b, uint32_t x, uint32_t y) {
  // Rows are stored from the bottom up: in a picture 7 high, y = 0 is row 6 in memory. The product
  // is made in 64 bits so that it cannot overflow on a large picture.
  const uint8_t* l = b.FPixels + int64_t(b.FEnteteInfo.biHeight - 1 - int32_t(y)) * b.FTailleLigne;
  switch (b.FEnteteInfo.biBitCount) {
    case 24: return {l[3 * x], l[3 * x + 1], l[3 * x + 2], 255};
    case 32: return {l[4 * x], l[4 * x + 1], l[4 * x + 2], l[4 * x + 3]};
    default: {
      const int d = b.FEnteteInfo.biBitCount;
      // The leftmost pixel is in the high bits. At 4 bits an even x is the upper half of its byte;
      // at 1 bit, x = 10 is bit 5 of byte 1.
      const int index = d == 8 ? l[x] : d == 4 ? (l[x / 2] >> (x % 2 ? 0 : 4)) & 15 : (l[x / 8] >> (7 - x % 8)) & 1;
      // An index past the table gives a value no expected pixel can equal, so the comparison fails
      // instead of reading beyond the palette.
      if (index >= b.FNbCouleurs) return {-1, -1, -1, -1};
      const RGBQUAD& q = b.FPalette[index];
      return {q.rgbBlue, q.rgbGreen, q.rgbRed, 255};
    }
  }
}

// A sample of d bits as the 8 bits the importer gives: exact widening, 16 bits rounded.
int Octet(uint32_t v, int d) {
  // Adding half the divisor rounds to the nearest: 128 gives 0, 129 gives 1 and 65535 gives 255.
  if (d == 16) return int((uint64_t(v) * 255 + 32767) / 65535);
  // 255 is a multiple of 1, 3, 15 and 255, so the division is exact for 1, 2, 4 and 8 bits: a
  // 2-bit sample of 2 gives 170.
  return int(v * 255 / ((1u << d) - 1));
}

// The importer takes a path, so each made-up picture goes through a real file in a temporary
// folder.
std::string Ecrire(const Octets& octets, const char* nom) {
  const std::string chemin = DossierTemporaire() + "/" + nom;
  EcrireFichier(chemin, octets);
  return chemin;
}

DescriptionPng Png(int type, int profondeur, bool entrelace, bool trns) {
  DescriptionPng d;
  // 13 by 7 is not a multiple of 8 either way, so rows of low depth end inside a byte and
  // interlaced passes are cut at the edges.
  d.largeur = 13;
  d.hauteur = 7;
  d.type = type;
  d.profondeur = profondeur;
  d.entrelace = entrelace;
  const int canaux = CanauxPng(type);
  // The seed depends only on the type, the depth and the interlacing, so a failure can be
  // reproduced, and the same samples serve with and without tRNS.
  uint32_t graine = uint32_t(type * 131 + profondeur * 7 + (entrelace ? 3 : 0));
  // Samples stay below this limit. An 8-bit indexed picture gets 200 colours rather than 256, so
  // its table is not full, and no index goes past it.
  const uint32_t plafond = type == 3 ? std::min(1u << profondeur, 200u) : 1u << profondeur;
  for (size_t i = 0; i < size_t(d.largeur) * d.hauteur * size_t(canaux); ++i) {
    graine = graine * 1103515245u + 12345u;
    // The generator's lowest bits repeat with short periods, so they are shifted out before the
    // remainder is taken.
    d.echantillons.push_back(uint16_t((graine >> 8) % plafond));
  }
  if (type == 3)
    for (uint32_t i = 0; i < plafond; ++i) d.palette.insert(d.palette.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13)});
  // The transparent colour is the first pixel's, so that some pixels have it.
  if (trns) d.trns.assign(d.echantillons.begin(), d.echantillons.begin() + canaux);
  return d;
}

// Works out the pixel from the samples themselves, without decoding, so that it does not share an
// error with the importer.
Bgra Attendu(const DescriptionPng& d, uint32_t x, uint32_t y) {
  const int canaux = CanauxPng(d.type);
  const uint16_t* s = d.echantillons.data() + (size_t(y) * d.largeur + x) * size_t(canaux);
  const int p = d.profondeur;
  switch (d.type) {
    case 0: {
      const int g = Octet(s[0], p);
      // Transparency is decided on the raw sample, not the 8-bit one: at 16 bits, many
      // neighbouring greys narrow to the same byte, but only the exact value is transparent.
      return {g, g, g, !d.trns.empty() && s[0] == d.trns[0] ? 0 : 255};
    }
    case 2: {
      const bool transparent = !d.trns.empty() && s[0] == d.trns[0] && s[1] == d.trns[1] && s[2] == d.trns[2];
      return {Octet(s[2], p), Octet(s[1], p), Octet(s[0], p), transparent ? 0 : 255};
    }
    // The PNG palette is in red, green, blue order, hence the offset of 2 for blue, which comes
    // first in Bgra.
    case 3: return {d.palette[3 * s[0] + 2], d.palette[3 * s[0] + 1], d.palette[3 * s[0]], 255};
    case 4: return {Octet(s[0], p), Octet(s[0], p), Octet(s[0], p), Octet(s[1], p)};
    default: return {Octet(s[2], p), Octet(s[1], p), Octet(s[0], p), Octet(s[3], p)};
  }
}

TEST(ImportationPng, ChaqueTypeEtProfondeurCommeSesEchantillons) {
  const struct {
    int type;
    std::vector<int> profondeurs;
    bool trns;
  } cas[] = {{0, {1, 2, 4, 8, 16}, false}, {0, {1, 2, 4, 8, 16}, true}, {2, {8, 16}, false}, {2, {8, 16}, true},
             {3, {1, 2, 4, 8}, false},     {4, {8, 16}, false},          {6, {8, 16}, false}};
  for (const auto& c : cas)
    for (const int p : c.profondeurs)
      for (const bool entrelace : {false, true}) {
        // Names the combination, as all of them share the assertions below.
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(p) + " bits" +
                     (entrelace ? ", entrelacé" : "") + (c.trns ? ", tRNS" : ""));
        const DescriptionPng d = Png(c.type, p, entrelace, c.trns);
        TFichierBitmap b;
        const BilanImportation bilan = b.ImporterFichier(Ecrire(FabriquerPng(d), "image.png"));
        ASSERT_TRUE(b.FCharge);
        EXPECT_FALSE(bilan.endommage);
        // Indexed pictures and opaque grey levels keep a table; colour is 24-bit; transparency 32-bit.
        const bool indexe = c.type == 3 || (c.type == 0 && !c.trns);
        // Examples: opaque grey at 2 bits becomes 4 bits, at 16 bits it becomes 8, and the same
        // greys with tRNS become 32 because a table entry here carries no alpha.
        const int profondeur = indexe ? (p == 16 ? 8 : p == 2 ? 4 : p) : c.type == 2 && !c.trns ? 24 : 32;
        EXPECT_EQ(b.FEnteteInfo.biBitCount, profondeur);
        EXPECT_EQ(b.FEnteteInfo.biWidth, 13);
        EXPECT_EQ(b.FEnteteInfo.biHeight, 7);
        for (uint32_t y = 0; y < d.hauteur; ++y)
          for (uint32_t x = 0; x < d.largeur; ++x) ASSERT_EQ(Pixel(b, x, y), Attendu(d, x, y)) << x << "," << y;
      }
}

// A chunk: length, type, data, CRC-32 of type and data.
void Morceau(Octets& f, const char* type, const Octets& donnees) {
  // The length is big-endian and counts the data alone, not the type or the checksum.
  const uint32_t n = uint32_t(donnees.size());
  f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  Octets corps(type, type + 4);
  corps.insert(corps.end(), donnees.begin(), donnees.end());
  // The usual CRC-32 of PNG, bit by bit: it starts from all ones, uses the reflected polynomial
  // and is inverted at the end. An empty data chunk still has a checksum, that of its type.
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t o : corps) {
    crc ^= o;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  crc ^= 0xFFFFFFFFu;
  f.insert(f.end(), corps.begin(), corps.end());
  f.insert(f.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

// Headers alone (with an empty data chunk) for a w x h 8-bit RGB picture.
Octets EntetesPng(uint32_t w, uint32_t h) {
  Octets f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // After the width and height come depth 8, type 2 (RGB), then compression, filter and
  // interlacing at 0. The checksums are right, so a refusal can only come from the sizes claimed.
  Morceau(f, "IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24),
                      uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 2, 0, 0, 0});
  Morceau(f, "IDAT", {});
  Morceau(f, "IEND", {});
  return f;
}

// The first picture claims about 30 GB of pixels and the second about 300 MB, with an empty data
// chunk behind them. Both must be refused from the header, each with its own message and only one.
TEST(ImportationPng, RefusAvantTouteAllocation) {
  const struct {
    const char* nom;
    Octets octets;
    const char* message;
  } cas[] = {
      {"100 x 100000000", EntetesPng(100, 100000000), "Dimensions du bitmap trop grandes."},
      {"10000 x 10000 in a few bytes", EntetesPng(10000, 10000), "Image PNG trop grande pour ses données."},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    EnregistreurMessages messages;
    TFichierBitmap b;
    b.ImporterFichier(Ecrire(c.octets, "bombe.png"));
    EXPECT_FALSE(b.FCharge);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].texte, c.message);
  }
}

TEST(ImportationPng, EndommageRefuseEnNommantLeFichier) {
  Octets octets = FabriquerPng(Png(2, 8, false, false));
  // Offset 29 is 8 bytes of signature, 4 of length, 4 of type and 13 of header data: the first
  // byte of the checksum.
  octets[29] ^= 0xFF;  // the header chunk's CRC
  const std::string chemin = Ecrire(octets, "abime.png");
  EnregistreurMessages messages;
  TFichierBitmap b;
  b.ImporterFichier(chemin);
  EXPECT_FALSE(b.FCharge);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].texte, "Fichier PNG endommagé.");
  EXPECT_EQ(messages.messages[0].fichier, chemin);
  // Only the presence of a cause is checked, not its wording.
  EXPECT_FALSE(messages.messages[0].cause.empty());
}

TEST(ImportationPng, TronqueDecodeJusquOuVontSesDonnees) {
  // Noise does not compress: half the file holds about half the rows.
  DescriptionPng d = Png(2, 8, false, false);
  // The size is changed after Png has filled in its samples, so these are cleared and drawn again,
  // 64 × 64 × 3 of them, to match.
  d.largeur = 64;
  d.hauteur = 64;
  uint32_t graine = 7;
  d.echantillons.clear();
  for (int i = 0; i < 64 * 64 * 3; ++i) d.echantillons.push_back(uint16_t((graine = graine * 69069u + 1) >> 24));
  Octets octets = FabriquerPng(d);
  octets.resize(octets.size() / 2);
  EnregistreurMessages messages;
  TFichierBitmap b;
  // A cut file is not a refusal: the picture is loaded, the result says it is damaged, and no
  // message is shown.
  const BilanImportation bilan = b.ImporterFichier(Ecrire(octets, "coupe.png"));
  ASSERT_TRUE(b.FCharge);
  EXPECT_TRUE(bilan.endommage);
  EXPECT_TRUE(messages.messages.empty());
  // The first row lies well within the half that was kept and must be exact, while the last row
  // lies beyond it and comes out black.
  for (uint32_t x = 0; x < 64; ++x) EXPECT_EQ(Pixel(b, x, 0), Attendu(d, x, 0));
  EXPECT_EQ(Pixel(b, 5, 63), (Bgra{0, 0, 0, 255}));
}

// Builds smooth ramps, which JPEG keeps closely, so the comparison can use a tight limit. At the
// default size, red goes up to 234 and green to 230 without wrapping.
DescriptionJpeg Jpeg(int composantes, bool progressif, uint32_t largeur = 40, uint32_t hauteur = 24) {
  DescriptionJpeg d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.composantes = composantes;
  d.progressif = progressif;
  for (uint32_t y = 0; y < d.hauteur; ++y)
    for (uint32_t x = 0; x < d.largeur; ++x) {
      const uint8_t r = uint8_t(x * 6), g = uint8_t(y * 10), b = uint8_t(128 + x - y);
      if (composantes == 1) d.echantillons.push_back(uint8_t((r + g) / 2));
      else if (composantes == 3) d.echantillons.insert(d.echantillons.end(), {r, g, b});
      else d.echantillons.insert(d.echantillons.end(), {uint8_t(255 - r), uint8_t(255 - g), uint8_t(255 - b), 0});
    }
  return d;
}

// The samples seen as the importer should give them. CMYK was stored as complements with black at
// 0, so 255 minus each ink gives back the colour: a cyan of 55 is a red of 200.
Bgra Source(const DescriptionJpeg& d, uint32_t x, uint32_t y) {
  const uint8_t* s = d.echantillons.data() + (size_t(y) * d.largeur + x) * size_t(d.composantes);
  if (d.composantes == 1) return {s[0], s[0], s[0], 255};
  if (d.composantes == 3) return {s[2], s[1], s[0], 255};
  return {255 - s[2], 255 - s[1], 255 - s[0], 255};
}

TEST(ImportationJpeg, GrisCouleurProgressifCmjn) {
  // Grey keeps 8 bits, and CMYK comes out in 24 like ordinary colour, with no fourth channel.
  const struct {
    int composantes;
    bool progressif;
    int profondeur;
  } cas[] = {{1, false, 8}, {3, false, 24}, {3, true, 24}, {1, true, 8}, {4, false, 24}};
  for (const auto& c : cas) {
    SCOPED_TRACE(std::to_string(c.composantes) + " composantes" + (c.progressif ? ", progressif" : ""));
    const DescriptionJpeg d = Jpeg(c.composantes, c.progressif);
    TFichierBitmap b;
    const BilanImportation bilan = b.ImporterFichier(Ecrire(FabriquerJpeg(d), "photo.jpg"));
    ASSERT_TRUE(b.FCharge);
    EXPECT_FALSE(bilan.endommage);
    EXPECT_EQ(b.FEnteteInfo.biBitCount, c.profondeur);
    // Within the loss of a quality-95 compression.
    int64_t ecart = 0;
    for (uint32_t y = 0; y < d.hauteur; ++y)
      for (uint32_t x = 0; x < d.largeur; ++x) {
        const Bgra p = Pixel(b, x, y), s = Source(d, x, y);
        ecart += std::abs(p.b - s.b) + std::abs(p.g - s.g) + std::abs(p.r - s.r);
      }
    // The mean difference for one channel of one pixel must stay under 3 levels. It is an average,
    // so a few pixels may differ by more.
    EXPECT_LT(double(ecart) / (3.0 * d.largeur * d.hauteur), 3.0);
  }
}

TEST(ImportationJpeg, TronqueOuEndommage) {
  // Cut well inside the entropy-coded data.
  const Octets entier = FabriquerJpeg(Jpeg(3, false, 256, 256));
  // At 256 by 256 the compressed data outweighs the headers, so keeping two thirds of the bytes
  // leaves the headers whole and cuts the picture.
  Octets coupe(entier.begin(), entier.begin() + long(entier.size() * 2 / 3));
  {
    TFichierBitmap b;
    EnregistreurMessages messages;
    // As with a cut PNG, what could be decoded is kept and the result reports the damage.
    EXPECT_TRUE(b.ImporterFichier(Ecrire(coupe, "coupe.jpg")).endommage);
    EXPECT_TRUE(b.FCharge);
  }
  // Only the signature and a start of frame cut in its length.
  const Octets abime = {0xFF, 0xD8, 0xFF, 0xC0, 0x00};
  const std::string chemin = Ecrire(abime, "abime.jpg");
  TFichierBitmap b;
  EnregistreurMessages messages;
  b.ImporterFichier(chemin);
  // No picture size can be read from these five bytes, so unlike the cut file above nothing is
  // loaded, and a single message names the file.
  EXPECT_FALSE(b.FCharge);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].texte, "Fichier JPEG endommagé.");
  EXPECT_EQ(messages.messages[0].fichier, chemin);
}

}  // namespace
