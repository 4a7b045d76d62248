// The pixel-format layer: each format's rows decoded to 32-bit words, whole
// rows and sampled columns alike, the fourth byte as asked, entries past the
// table black; the classification of a layout; the channel and its widening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FormatPixels.h"

namespace {

// RGBQUAD holds blue, green, red, then a reserved byte, so the first entry decodes to 0x302010.
// The third entry's reserved 0x99 must not reach the output: the fourth byte is the one asked of
// the decoder.
const RGBQUAD TABLE[3] = {{0x10, 0x20, 0x30, 0}, {0xA0, 0xB0, 0xC0, 0}, {0x01, 0x02, 0x03, 0x99}};

// Layout without masks, over the shared table. A test passes a smaller nbCouleurs to have entries
// that exist in TABLE treated as absent.
FormatPixels Classe(int profondeur, int64_t largeur, int64_t nbCouleurs = 3) {
  return FormatPixels::Classer(profondeur, largeur, false, 0, 0, 0, TABLE, nbCouleurs);
}
// Layout with explicit channel masks and no colour table, for the 16- and 32-bit cases.
FormatPixels Masques(int profondeur, int64_t largeur, uint32_t r, uint32_t g, uint32_t b) {
  return FormatPixels::Classer(profondeur, largeur, true, r, g, b, nullptr, 0);
}

// One layout with a source row and the pixels it must give. The expected words leave the fourth
// byte at zero, so that the test can OR in whichever one it asks for.
struct CasFormat {
  const char* nom;
  FormatPixels format;
  GenrePixels genre;
  std::vector<uint8_t> ligne;     // exactly the row's used bytes, so that a read past them is caught
  std::vector<uint32_t> attendu;  // blue | green << 8 | red << 16, fourth byte apart
};

// Lays words out low byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
std::vector<uint8_t> Octets32(std::initializer_list<uint32_t> mots) {
  std::vector<uint8_t> o;
  for (uint32_t m : mots)
    for (int i = 0; i < 4; ++i) o.push_back(uint8_t(m >> (8 * i)));
  return o;
}
std::vector<uint8_t> Octets16(std::initializer_list<uint16_t> mots) {
  std::vector<uint8_t> o;
  for (uint16_t m : mots) o.insert(o.end(), {uint8_t(m), uint8_t(m >> 8)});
  return o;
}

// The indexed rows are read from the high bits down: 0x21 at 4 bits is entry 2, then entry 1.
// Masked fields widen to 8 bits with rounding: in 5-6-5, the word 0x0020 is green 1 of 63, which
// gives 4; in 10-10-10, 0x20000000 is red 512 of 1023, which gives 0x80, while a lone 1 rounds to
// 0. In 5-5-5, 0x8000 sets only the bit outside the three fields and stays black.
std::vector<CasFormat> Cas() {
  return {
      {"1 bit", Classe(1, 5), GenrePixels::Indexe1, {0b10100000}, {0xC0B0A0, 0x302010, 0xC0B0A0, 0x302010, 0x302010}},
      {"1 bit, one entry held", Classe(1, 2, 1), GenrePixels::Indexe1, {0b01000000}, {0x302010, 0}},
      {"4 bits", Classe(4, 3), GenrePixels::Indexe4, {0x21, 0xF0}, {0x030201, 0xC0B0A0, 0}},
      {"8 bits", Classe(8, 4), GenrePixels::Indexe8, {0, 2, 3, 255}, {0x302010, 0x030201, 0, 0}},
      {"16 bits without masks: 5-5-5",
       Classe(16, 4),
       GenrePixels::Mots16,
       Octets16({0x7FFF, 0x7C00, 0x0001, 0x8000}),
       {0xFFFFFF, 0xFF0000, 0x000008, 0}},
      {"16 bits 5-6-5",
       Masques(16, 3, 0xF800, 0x07E0, 0x001F),
       GenrePixels::Mots16,
       Octets16({0xF800, 0x07E0, 0x0020}),
       {0xFF0000, 0x00FF00, 0x000400}},
      {"16 bits, a field without bits", Masques(16, 1, 0x7C00, 0x03E0, 0), GenrePixels::Mots16, Octets16({0x7FFF}),
       {0xFFFF00}},
      {"24 bits", Classe(24, 3), GenrePixels::Bgr24, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {0x030201, 0x060504, 0x090807}},
      {"32 bits without masks", Classe(32, 2), GenrePixels::Bgrx32, Octets32({0x12345678, 0xFFABCDEF}),
       {0x345678, 0xABCDEF}},
      {"32 bits, masks of the bytes",
       Masques(32, 1, 0x00FF0000, 0x0000FF00, 0x000000FF),
       GenrePixels::Bgrx32,
       Octets32({0x77123456}),
       {0x123456}},
      {"32 bits 10-10-10",
       Masques(32, 3, 0x3FF00000, 0x000FFC00, 0x000003FF),
       GenrePixels::Masques32,
       Octets32({0x3FFFFFFF, 0x20000000, 0x00100001}),
       {0xFFFFFF, 0x800000, 0}},
      {"32 bits, a field wider than a table",
       Masques(32, 2, 0xFFFFF000, 0x00000F00, 0x000000FF),
       GenrePixels::Masques32,
       Octets32({0xFFFFF000, 0x80000F01}),
       {0xFF0000, 0x80FF01}},
  };
}

TEST(FormatPixels, ChaqueFormatDecodeEnMots32) {
  for (const CasFormat& c : Cas()) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(c.format.genre, c.genre);
    const int64_t n = int64_t(c.attendu.size());
    // Opaque, an arbitrary value and zero: the decoder takes the fourth byte when it is built, so
    // each value needs its own.
    for (uint32_t quatrieme : {0xFF000000u, 0x7F000000u, 0u}) {
      SCOPED_TRACE(quatrieme);
      const DecodeurPixels d(c.format, quatrieme);
      std::vector<uint32_t> attendu;
      for (uint32_t p : c.attendu) attendu.push_back(p | quatrieme);

      // Filled with a pattern beforehand, so that a pixel the decoder leaves unwritten shows up as
      // a difference.
      std::vector<uint32_t> ligne(size_t(n), 0xDEADBEEF);
      d.Ligne<4>(c.ligne.data(), n, reinterpret_cast<uint8_t*>(ligne.data()));
      for (uint32_t& m : ligne) m = Lire32(reinterpret_cast<const uint8_t*>(&m));  // little-endian words
      EXPECT_EQ(ligne, attendu);

      std::vector<uint8_t> octets(size_t(3 * n), 0xEE);
      // Three-byte output has no room for the fourth byte, so it is compared with c.attendu, not
      // with the words completed above. Rows already in 24 bits are left out of this check.
      if (c.genre != GenrePixels::Bgr24) {
        d.Ligne<3>(c.ligne.data(), n, octets.data());
        for (int64_t x = 0; x < n; ++x)
          EXPECT_EQ(uint32_t(octets[size_t(3 * x)] | octets[size_t(3 * x + 1)] << 8 | octets[size_t(3 * x + 2)] << 16),
                    c.attendu[size_t(x)])
              << "24-bit pixel " << x;
      }

      // Columns in any order, repeated, as a stretch samples them.
      std::vector<int32_t> colonnes;
      // For three pixels the list is 2, 2, 1, 1, 0, 0, so a sample cannot rely on the column
      // before it being to its left.
      for (int64_t x = n - 1; x >= 0; --x) colonnes.insert(colonnes.end(), {int32_t(x), int32_t(x)});
      std::vector<uint32_t> echantillons(colonnes.size());
      d.Colonnes(c.ligne.data(), colonnes.data(), int64_t(colonnes.size()), echantillons.data());
      for (size_t i = 0; i < colonnes.size(); ++i)
        EXPECT_EQ(echantillons[i], attendu[size_t(colonnes[i])]) << "column " << colonnes[i];
    }
  }
}

// This kind is set by hand, not obtained from Classer. The decoder is asked for 0xFF as fourth
// byte, yet the source's own 0x80 and 0x00 must come through, for whole rows and sampled columns
// alike.
TEST(FormatPixels, Brut32GardeLesMots) {
  FormatPixels brut;
  brut.genre = GenrePixels::Brut32;
  const DecodeurPixels d(brut, 0xFF000000u);
  const std::vector<uint8_t> source = Octets32({0x80123456, 0x00ABCDEF});
  std::vector<uint32_t> ligne(2);
  d.Ligne<4>(source.data(), 2, reinterpret_cast<uint8_t*>(ligne.data()));
  for (uint32_t& m : ligne) m = Lire32(reinterpret_cast<const uint8_t*>(&m));
  EXPECT_EQ(ligne, (std::vector<uint32_t>{0x80123456, 0x00ABCDEF}));
  const int32_t colonne = 1;
  uint32_t pixel = 0;
  d.Colonnes(source.data(), &colonne, 1, &pixel);
  EXPECT_EQ(pixel, 0x00ABCDEFu);
}

// Rows are padded to 4 bytes: 33 pixels of 1 bit take 5 bytes and give 8, five of 24 bits take 15
// and give 16. A depth of 2 has no pixel kind but still has a row size, and a zero width or depth
// gives zero.
TEST(FormatPixels, ClassementEtPas) {
  struct Cas {
    int profondeur;
    int64_t largeur;
    GenrePixels genre;
    int64_t pas;
  };
  const Cas cas[] = {
      {1, 1, GenrePixels::Indexe1, 4},  {1, 33, GenrePixels::Indexe1, 8},  {4, 9, GenrePixels::Indexe4, 8},
      {8, 5, GenrePixels::Indexe8, 8},  {16, 3, GenrePixels::Mots16, 8},   {24, 5, GenrePixels::Bgr24, 16},
      {32, 3, GenrePixels::Bgrx32, 12}, {2, 16, GenrePixels::Aucun, 4},    {0, 3, GenrePixels::Aucun, 0},
      {8, 0, GenrePixels::Indexe8, 0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(std::to_string(c.profondeur) + " bits, " + std::to_string(c.largeur) + " px");
    const FormatPixels f = Classe(c.profondeur, c.largeur);
    EXPECT_EQ(f.genre, c.genre);
    EXPECT_EQ(f.pas, c.pas);
    EXPECT_EQ(TailleLigne(c.profondeur, c.largeur), c.pas);
  }
  // The table is read up to 2^depth entries, whatever the count held says.
  EXPECT_EQ(Classe(1, 1, 3).nbCouleurs, 2);
  // Without a table no entry may be read, so the count falls to 0 although 3 is passed.
  EXPECT_EQ(FormatPixels::Classer(8, 1, false, 0, 0, 0, nullptr, 3).nbCouleurs, 0);
}

TEST(FormatPixels, CanalEtElargissement) {
  // The mask's lowest set bit is bit 5 and five bits are set, hence a largest value of 31.
  const Canal vert(0x03E0);
  EXPECT_EQ(vert.decalage, 5);
  EXPECT_EQ(vert.bits, 5);
  EXPECT_EQ(vert.plusGrand, 31u);
  EXPECT_EQ(vert.Lire(0x7FFF), 31u);
  EXPECT_EQ(vert.Ecrire(40), 0x0100u);  // 40 keeps its low 5 bits in the field
  // The field lies wholly above a 16-bit pixel, so no such pixel can give it anything but 0.
  EXPECT_EQ(Canal(0x00FF0000).PlusGrandeLecture(16), 0u);
  EXPECT_EQ(Canal(0xFFFF0000).PlusGrandeLecture(32), 0xFFFFu);
  // An empty mask must have a defined shift and read as 0, as for a layout that lacks a channel.
  EXPECT_EQ(Canal(0).decalage, 0);
  EXPECT_EQ(Canal(0).Octet(0xFFFFFFFF), 0);
  // 255 × c / (2^n − 1) rounded; a field of one bit is all or nothing.
  EXPECT_EQ(Canal::Elargir(1, 1), 255);
  EXPECT_EQ(Canal::Elargir(1, 5), 8);
  // 255 × 16 / 31 is 131.6, so truncating instead of rounding would give 131.
  EXPECT_EQ(Canal::Elargir(16, 5), 132);
  EXPECT_EQ(Canal::Elargir(255, 8), 255);
  EXPECT_EQ(Canal::Elargir(512, 10), 128);
  // Scattered bits count as a field of their number: 0b101 holds 2 bits, read up to 5.
  EXPECT_EQ(Canal(0b101).Octet(0b101), uint8_t((510 * 5 + 3) / 6));
}

TEST(FormatPixels, EchangerLignes) {
  std::vector<uint8_t> pixels = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
  uint8_t tampon[2];
  // Five rows of 2 bytes: the outer pairs swap through a buffer one row long, and the middle row
  // stays where it is.
  EchangerLignes(pixels.data(), 5, 2, tampon);
  EXPECT_EQ(pixels, (std::vector<uint8_t>{5, 5, 4, 4, 3, 3, 2, 2, 1, 1}));
  // A single row has no partner and must be left unchanged.
  EchangerLignes(pixels.data(), 1, 2, tampon);
  EXPECT_EQ(pixels[0], 5);
}

}  // namespace
