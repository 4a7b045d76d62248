// The palette text file: writing, reading rules, messages and failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/Memoire.h"
#include "support/Pannes.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"

// Colour-table entries compare byte by byte and print as their four bytes.
static bool operator==(const RGBQUAD& a, const RGBQUAD& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// with RGBQUAD. The int casts make the bytes print as numbers instead of characters.
static void PrintTo(const RGBQUAD& q, std::ostream* os) {
  *os << "{b " << int(q.rgbBlue) << ", g " << int(q.rgbGreen) << ", r " << int(q.rgbRed) << ", res "
      << int(q.rgbReserved) << "}";
}

namespace {

namespace fs = std::filesystem;

// The CR LF pair belongs to the signature: a file without it, or with a lone LF, is refused.
const std::string SIGNATURE = "Krova Palettes [KRova]\r\n";

// A 1 x 1 image of the given depth holding the given colour table.
void Remplir(TFichierBitmap& bitmap, uint16_t nbBpp, const std::vector<RGBQUAD>& palette) {
  // Depth and table size are set apart, so a test can hold 4 entries in an 8-bit image; clrUsed
  // carries the count that the reader must then report in FNbCouleurs. A failed ASSERT here leaves
  // only this helper, not the calling test.
  DescriptionBmp description;
  description.nbBpp = nbBpp;
  description.clrUsed = uint32_t(palette.size());
  description.palette = palette;
  ChargerDescription(bitmap, description);
  ASSERT_TRUE(bitmap.FCharge);
  ASSERT_EQ(bitmap.FNbCouleurs, int32_t(palette.size()));
}

// Returns a copy, so a table taken before a call can be compared with the one after it.
std::vector<RGBQUAD> Table(const TFichierBitmap& bitmap) {
  return {bitmap.FPalette, bitmap.FPalette + bitmap.FNbCouleurs};
}

// Shared ground for the palette tests: a temporary folder, a file path in it, and a recorder that
// captures messages from construction to the end of the test. SetUp only names the file; a test
// that needs it on disk calls Ecrire or EnregistrerPalette first.
class Palette : public ::testing::Test {
 protected:
  void SetUp() override {
    dossier = DossierTemporaire();
    chemin = (dossier / "palette.krv").string();
  }

  void Ecrire(const std::string& texte) const { EcrireFichier(chemin, {texte.begin(), texte.end()}); }
  std::string Lire() const {
    const std::vector<uint8_t> octets = LireFichier(chemin);
    return {octets.begin(), octets.end()};
  }

  fs::path dossier;
  std::string chemin;
  EnregistreurMessages messages;
};

TEST_F(Palette, FichierEcritDUneImageNoirEtBlanc) {
  TFichierBitmap bitmap;
  // The reserved byte is 9 here to show that it does not reach the file.
  Remplir(bitmap, 1, {{0, 0, 0, 9}, {255, 255, 255, 9}});
  bitmap.EnregistrerPalette(chemin);
  EXPECT_EQ(Lire(), "Krova Palettes [KRova]\r\n2\r\n0  0  0\r\n255  255  255\r\n");
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(Palette, AllerRetourRendChaqueCouleurAvecLOctetReserveAUn) {
  TFichierBitmap bitmap;
  const std::vector<RGBQUAD> origine = PaletteRampe(16);
  Remplir(bitmap, 4, origine);
  bitmap.EnregistrerPalette(chemin);
  // Clears all 16 entries of 4 bytes, so the colours found afterwards can only come from the file.
  std::memset(bitmap.FPalette, 0, 64);

  bitmap.ChargerPalette(chemin);

  EXPECT_TRUE(messages.messages.empty());
  for (int i = 0; i < 16; ++i) {
    RGBQUAD attendu = origine[size_t(i)];
    // Reading stamps 1 in the reserved byte of each entry it sets, whatever the image held before.
    attendu.rgbReserved = 1;
    EXPECT_EQ(bitmap.FPalette[i], attendu) << "entry " << i;
  }
  // The table follows the 40-byte header in the same block, so an entry written too low would
  // damage it.
  EXPECT_EQ(std::memcmp(bitmap.FInfo, &bitmap.FEnteteInfo, 40), 0);
}

TEST_F(Palette, SeizeEntreesDansDeuxCentCinquanteSixChangentLesSeizePremieresSeulement) {
  TFichierBitmap source, cible;
  // Fields run blue, green, red, while the file puts red first: this entry is written as "30  20
  // 10".
  std::vector<RGBQUAD> seize(16, RGBQUAD{10, 20, 30, 0});
  Remplir(source, 4, seize);
  source.EnregistrerPalette(chemin);
  std::vector<RGBQUAD> attendu = PaletteRampe(256);
  Remplir(cible, 8, attendu);

  cible.ChargerPalette(chemin);

  // Entries 16 to 255 keep a reserved byte of 0, which shows that they were not rewritten.
  for (int i = 0; i < 16; ++i) attendu[size_t(i)] = {10, 20, 30, 1};
  EXPECT_EQ(Table(cible), attendu);
  EXPECT_TRUE(messages.messages.empty());
}

// Files refused with a message: the colour table stays as it was.
struct CasRefus {
  const char* nom;
  const char* contenu;  // null: no file
  uint16_t nbBpp;
  const char* message;
};

// Makes GoogleTest show the case name instead of the raw bytes of the structure.
void PrintTo(const CasRefus& cas, std::ostream* os) { *os << cas.nom; }

// Joins the fixture and the parameter, so each case runs with its own recorder.
class PaletteRefusee : public Palette, public ::testing::WithParamInterface<CasRefus> {};

TEST_P(PaletteRefusee, AfficheSonMessageEtGardeLaTable) {
  const CasRefus& cas = GetParam();
  TFichierBitmap bitmap;
  // A full table for the depth, 256 entries at 8 bits; the 24-bit case has none.
  Remplir(bitmap, cas.nbBpp, cas.nbBpp <= 8 ? PaletteRampe(1 << cas.nbBpp) : std::vector<RGBQUAD>{});
  const std::vector<RGBQUAD> avant = Table(bitmap);
  // A null content leaves the path absent, whereas an empty string creates an empty file; the two
  // give different messages.
  if (cas.contenu != nullptr) Ecrire(cas.contenu);

  bitmap.ChargerPalette(chemin);

  // An assertion, because the lines below index the first message.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].texte, cas.message);
  EXPECT_EQ(messages.messages[0].titre, "KRova");
  EXPECT_EQ(messages.messages[0].icone, IconeMessage::Erreur);
  EXPECT_EQ(messages.messages[0].boutons, BoutonsMessage::Ok);
  EXPECT_EQ(Table(bitmap), avant);
}

// The count decides between two messages: one above the table size or below zero is a size error,
// while 0 is a format error. A count of 3 against 2 entries is refused even with no entry lines
// after it, so the count is judged before the entries. The signature must match to its last byte,
// its line end included; a space on either side is enough to refuse it.
INSTANTIATE_TEST_SUITE_P(
    Messages, PaletteRefusee,
    ::testing::Values(
        CasRefus{"TropDEntrees", "Krova Palettes [KRova]\r\n300\r\n1  2  3\r\n", 8, "Taille de palette incompatible."},
        CasRefus{"UneDePlusQueLaTable", "Krova Palettes [KRova]\r\n3\r\n", 1, "Taille de palette incompatible."},
        CasRefus{"NombreNegatif", "Krova Palettes [KRova]\r\n-1\r\n1  2  3\r\n", 8, "Taille de palette incompatible."},
        CasRefus{"NombreNul", "Krova Palettes [KRova]\r\n0\r\n1  2  3\r\n", 8, "Format de palette non-reconnue."},
        CasRefus{"FinApresLaSignature", "Krova Palettes [KRova]\r\n", 8, "Format de palette non-reconnue."},
        CasRefus{"FichierVide", "", 8, "Format de palette non-reconnue."},
        CasRefus{"SignatureSansFinDeLigne", "Krova Palettes [KRova]", 8, "Format de palette non-reconnue."},
        CasRefus{"SignatureSuivieDUnEspace", "Krova Palettes [KRova] \r\n1\r\n1  2  3\r\n", 8,
                 "Format de palette non-reconnue."},
        CasRefus{"SignatureApresUnEspace", " Krova Palettes [KRova]\r\n1\r\n1  2  3\r\n", 8, "Format de palette non-reconnue."},
        CasRefus{"AccoladesAuLieuDeCrochets", "Krova Palettes {KRova}\r\n1\r\n1  2  3\r\n", 8, "Format de palette non-reconnue."},
        CasRefus{"SautsDeLigneSeuls", "Krova Palettes [KRova]\n1\n1  2  3\n", 8, "Format de palette non-reconnue."},
        CasRefus{"FichierAbsent", nullptr, 8, "Fichier inexistant."},
        CasRefus{"PlusDeHuitBits", "Krova Palettes [KRova]\r\n1\r\n1  2  3\r\n", 24,
                 "Ce Bitmap ne peut possèder de Palette."}),
    [](const ::testing::TestParamInfo<CasRefus>& cas) { return std::string(cas.param.nom); });

// Reading rules: a file and the entries it gives to a 4-colour image whose
// table starts as {9, 9, 9, 9}.
struct CasLecture {
  const char* nom;
  std::string texte;
  std::vector<RGBQUAD> attendu;  // blue, green, red, reserved
};

void PrintTo(const CasLecture& cas, std::ostream* os) { *os << cas.nom; }

// Same pairing as for the refused files, but these cases must load without a message.
class LecturePalette : public Palette, public ::testing::WithParamInterface<CasLecture> {};

TEST_P(LecturePalette, DonneLesEntreesAttendues) {
  const CasLecture& cas = GetParam();
  TFichierBitmap bitmap;
  // Two bits give 4 entries. The value 9, reserved byte included, marks those the file did not
  // reach.
  Remplir(bitmap, 2, std::vector<RGBQUAD>(4, RGBQUAD{9, 9, 9, 9}));
  Ecrire(cas.texte);

  bitmap.ChargerPalette(chemin);

  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(Table(bitmap), cas.attendu);
}

constexpr RGBQUAD I{9, 9, 9, 9};  // an entry left as it was

// Each number keeps its low 8 bits: 256, 300 and -1 become red 0, green 44 and blue 255, stored as
// {255, 44, 0, 1}. Three numbers make an entry and may spread over several lines, but what follows
// the third on its line is dropped. Numbers missing at the end of the file count as 0, so a lone
// "4" gives {0, 0, 4, 1}. The string pieces are split after \x01 and \x1f because a hexadecimal
// escape would otherwise swallow the next digit.
INSTANTIATE_TEST_SUITE_P(
    Regles, LecturePalette,
    ::testing::Values(
        CasLecture{"HuitBitsDuBas", SIGNATURE + "3\r\n256  300  -1\r\n$FF  $ffffffff  +7\r\n-2147483648  2147483647  $00000000100\r\n",
                   {{255, 44, 0, 1}, {7, 255, 255, 1}, {0, 255, 0, 1}, I}},
        CasLecture{"SignatureEnMinusculesEtNombreEgalALaTable", "krova palettes [krova]\r\n4\r\n1  2  3\r\n4  5  6\r\n7  8  9\r\n10  11  12\r\n",
                   {{3, 2, 1, 1}, {6, 5, 4, 1}, {9, 8, 7, 1}, {12, 11, 10, 1}}},
        CasLecture{"NombresEnTropIgnores", SIGNATURE + "2 9 9\r\n1  2  3  4  5\r\n6  7  8 trailing words\r\n",
                   {{3, 2, 1, 1}, {8, 7, 6, 1}, I, I}},
        CasLecture{"NombresRepartisSurPlusieursLignes", SIGNATURE + "\r\n\r\n 2\r\n1\r\n\r\n2\r\n3\r\n4  5\r\n6\r\n", {{3, 2, 1, 1}, {6, 5, 4, 1}, I, I}},
        CasLecture{"CaracteresDeControleCommeBlancs", SIGNATURE + "2\r\n\t1\x01" "2\x1f" "3\r\n4 5\t6\r\n", {{3, 2, 1, 1}, {6, 5, 4, 1}, I, I}},
        CasLecture{"RetoursChariotSeuls", SIGNATURE + "2\r1  2  3\r4  5  6\r", {{3, 2, 1, 1}, {6, 5, 4, 1}, I, I}},
        CasLecture{"NombreHexadecimal", SIGNATURE + "$2\r\n1  2  3\r\n4  5  6\r\n", {{3, 2, 1, 1}, {6, 5, 4, 1}, I, I}},
        CasLecture{"FinPrematuree", SIGNATURE + "3\r\n1  2  3\r\n4", {{3, 2, 1, 1}, {0, 0, 4, 1}, {0, 0, 0, 1}, I}},
        CasLecture{"FinApresLeNombre", SIGNATURE + "1", {{0, 0, 0, 1}, I, I, I}}),
    [](const ::testing::TestParamInfo<CasLecture>& cas) { return std::string(cas.param.nom); });

// Tokens that are not 32-bit integers, in the count or in the last entry.
class JetonInvalide : public Palette, public ::testing::WithParamInterface<const char*> {};

// A bad number is thrown to the caller as an EInOutError, while a bad signature or count shows a
// message; both leave the table alone.
TEST_P(JetonInvalide, LeveLErreurDeFormatNumeriqueEtGardeLaTable) {
  for (bool dansLeNombre : {true, false}) {
    TFichierBitmap bitmap;
    Remplir(bitmap, 2, PaletteRampe(4));
    const std::vector<RGBQUAD> avant = Table(bitmap);
    const std::string jeton = GetParam();
    // In the second round the token comes after two valid entries. The table must still be
    // unchanged, so entries may be applied only once the whole file has been read.
    Ecrire(SIGNATURE + (dansLeNombre ? jeton + "\r\n" : "3\r\n1  2  3\r\n4  5  6\r\n7  " + jeton + "  9\r\n"));

    try {
      bitmap.ChargerPalette(chemin);
      // Reached only when nothing was thrown; the test would otherwise pass without checking
      // anything.
      ADD_FAILURE() << "no error for " << jeton;
    } catch (const EInOutError& erreur) {
      EXPECT_EQ(erreur.ErrorCode, 106);
      EXPECT_EQ(erreur.what(), TexteErreurES(IO_FORMAT_NUMERIQUE));
    }
    EXPECT_EQ(Table(bitmap), avant) << jeton;
    EXPECT_TRUE(messages.messages.empty());
  }
}

// The decimal limits are those of a signed 32-bit integer: 2147483648 and -2147483649 are each one
// too far. Hexadecimal goes up to $ffffffff, so $100000000 fails, and a sign before $ is refused
// too.
INSTANTIATE_TEST_SUITE_P(Jetons, JetonInvalide,
                         ::testing::Values("abc", "12a", "1.5", "2147483648", "-2147483649", "99999999999999999999",
                                           "$100000000", "$", "$G", "-$1", "+", "-", "--1", "\xe9"));

TEST_F(Palette, ImagePlusProfondeAfficheSonMessageSansEcrireDeFichier) {
  TFichierBitmap bitmap;
  Remplir(bitmap, 24, {});
  bitmap.EnregistrerPalette(chemin);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].texte, "Ce bitmap ne possède pas de palette.");
  EXPECT_EQ(messages.messages[0].titre, "KRova");
  EXPECT_EQ(messages.messages[0].icone, IconeMessage::Erreur);
  EXPECT_EQ(messages.messages[0].boutons, BoutonsMessage::Ok);
  // The refusal comes before any file is created, a temporary one included.
  EXPECT_TRUE(fs::is_empty(dossier));
}

// Without an image both calls return silently. The absent file brings no message either, so the
// image has to be tested before the file.
TEST_F(Palette, SansImageRienNeSePasse) {
  TFichierBitmap vide;
  vide.EnregistrerPalette(chemin);
  EXPECT_FALSE(fs::exists(chemin));
  Ecrire("Krova Palettes [KRova]\r\n1\r\n1  2  3\r\n");
  vide.ChargerPalette(chemin);
  vide.ChargerPalette((dossier / "absent.krv").string());
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_EQ(vide.FInfo, nullptr);
}

TEST_F(Palette, EcritureEchoueeGardeLAncienFichierSansTemporaire) {
  const std::string ancien = "Krova Palettes [KRova]\r\n1\r\n1  2  3\r\n";
  Ecrire(ancien);
  TFichierBitmap bitmap;
  Remplir(bitmap, 8, PaletteRampe(256));
  // The failure is set at 100 bytes, well inside the file: 256 entries of at least 9 bytes each
  // need more than 2300.
  PannesFichiers pannes;
  pannes.ecritureApresOctets = 100;
  SystemeEnPanne systeme(pannes);

  EXPECT_THROW(bitmap.EnregistrerPalette(chemin, systeme), EInOutError);

  // The old palette survives whole, so the new text cannot be written straight over it.
  EXPECT_EQ(Lire(), ancien);
  // One entry in the folder means the partial file was removed after the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(dossier), fs::directory_iterator()), 1);
}

TEST_F(Palette, LectureEchoueeRemonteALAppelant) {
  Ecrire("Krova Palettes [KRova]\r\n1\r\n1  2  3\r\n");
  TFichierBitmap bitmap;
  Remplir(bitmap, 1, PaletteRampe(2));
  const std::vector<RGBQUAD> avant = Table(bitmap);
  PannesFichiers pannes;
  // Falls inside the 24-byte signature line, before a count or colour could be read.
  pannes.lectureApresOctets = 10;
  SystemeEnPanne systeme(pannes);
  // A read failure is thrown, not turned into the message for an unknown format.
  EXPECT_THROW(bitmap.ChargerPalette(chemin, systeme), EInOutError);
  EXPECT_EQ(Table(bitmap), avant);
}

}  // namespace

namespace {

// Peak resident memory of the test process, in bytes.
int64_t MemoireMaximale() {
  // Linux gives ru_maxrss in kilobytes, hence the factor. It is a peak that does not come down, so
  // the difference between two calls shows only growth beyond the earlier peak.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return int64_t(usage.ru_maxrss) * 1024;
}

// Files that are no palette, however large, are refused after one bounded
// line, holding no more than a block of them; the table stays as it was.
TEST_F(Palette, LonguesLignesEtFichiersEnormesRefusesEnMemoireBornee) {
  struct Cas {
    const char* nom;
    std::string debut;
    // 0 leaves the file at the length of its text.
    int64_t taille;  // the file is extended to this size with a hole (zero bytes)
  };
  // The entry text "1  2  3 " is 8 bytes long, which is why 8 is taken off the number of x's to
  // reach an exact line length.
  const std::string entree = "Krova Palettes [KRova]\r\n1\r\n1  2  3 ";
  const Cas cas[] = {
      {"a 4097-byte entry line", entree + std::string(4097 - 8, 'x') + "\r\n", 0},
      {"a 4097-byte signature line", std::string(4097, 'K') + "\r\n1\r\n1  2  3\r\n", 0},
      {"6 GB of zeros", "", int64_t(6) << 30},
      {"6 GB of zeros after a count", "Krova Palettes [KRova]\r\n1\r\n", int64_t(6) << 30},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    Ecrire(c.debut);
    if (c.taille > 0) {
      // Extending with a hole gives the file its size without writing 6 GB.
      ASSERT_EQ(::truncate(chemin.c_str(), c.taille), 0);
    }
    TFichierBitmap bitmap;
    Remplir(bitmap, 8, PaletteRampe(256));
    const std::vector<RGBQUAD> avant = Table(bitmap);
    // Taken once the image is loaded, so that only the reading of the palette is measured.
    const int64_t memoire = MemoireMaximale();
    // Stands in for the fixture's recorder during this turn and hands over again at its end, so
    // each case counts its own messages.
    EnregistreurMessages enregistreur;
    bitmap.ChargerPalette(chemin);
    // The allowance is 16 MiB, far under the 6 GB a reader taking the whole file would need.
    EXPECT_LT(MemoireMaximale() - memoire, int64_t(16) << 20);
    EXPECT_EQ(enregistreur.messages.size(), 1u);
    // The size check above does not stop the test, so the other cases still run; this guard keeps
    // a missing message from being indexed.
    if (!enregistreur.messages.empty()) {
      EXPECT_EQ(enregistreur.messages[0].texte, "Format de palette non-reconnue.");
    }
    EXPECT_EQ(Table(bitmap), avant);
  }
  // A 4096-byte line is still a line.
  Ecrire(entree + std::string(4096 - 8, 'x') + "\r\n");
  // The 4088 x's after the third number are dropped like other trailing text, and the entry loads
  // with red 1.
  TFichierBitmap bitmap;
  Remplir(bitmap, 8, PaletteRampe(256));
  EnregistreurMessages enregistreur;
  bitmap.ChargerPalette(chemin);
  EXPECT_TRUE(enregistreur.messages.empty());
  EXPECT_EQ(bitmap.FPalette[0].rgbRed, 1);
}

// What is not a regular file is no palette file: refused as a missing one,
// without waiting on a FIFO that no one writes.
TEST_F(Palette, ToutSaufUnFichierOrdinaireEstInexistant) {
  const std::string fifo = (dossier / "tube.krv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A FIFO, a folder and a character device: all three exist, so a test of existence alone would
  // let them through.
  for (const std::string& nom : {fifo, dossier.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(nom);
    TFichierBitmap bitmap;
    Remplir(bitmap, 8, PaletteRampe(256));
    EnregistreurMessages enregistreur;
    bitmap.ChargerPalette(nom);
    EXPECT_EQ(enregistreur.messages.size(), 1u);
    if (!enregistreur.messages.empty()) {
      EXPECT_EQ(enregistreur.messages[0].texte, "Fichier inexistant.");
    }
  }
}

}  // namespace

// A header block holding fewer entries than FNbCouleurs says: the file
// written and the counts read are bounded by the entries really held.
TEST_F(Palette, TableBorneeParLesEntreesDuBloc) {
  struct Cas {
    const char* nom;
    // Alters the loaded bitmap just before the palette calls.
    std::function<void(TFichierBitmap&)> abimer;
    // Entries the block really holds, whatever FNbCouleurs says.
    int32_t entrees;
  };
  const Cas cas[] = {
      {"bloc de 4 entrées pour 300 couleurs", [](TFichierBitmap& b) { b.FNbCouleurs = 300; }, 4},
      {"sans bloc d'entête",
       [](TFichierBitmap& b) {
         // The table lies in this block, so FPalette has to be cleared along with FInfo or it
         // would point into freed memory.
         LibererBloc(b.FInfo);
         b.FInfo = nullptr;
         b.FPalette = nullptr;
       },
       0},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    TFichierBitmap bitmap;
    const std::vector<RGBQUAD> table = PaletteRampe(4);
    // Four entries at 8 bits, so the block is much smaller than the depth would allow.
    Remplir(bitmap, 8, table);
    c.abimer(bitmap);

    bitmap.EnregistrerPalette(chemin);
    // With 300 announced and 4 held, the file must say 4; with no block it is the signature and a
    // count of 0.
    std::string attendu = SIGNATURE + std::to_string(c.entrees) + "\r\n";
    for (int32_t i = 0; i < c.entrees; ++i)
      attendu += std::to_string(table[size_t(i)].rgbRed) + "  " + std::to_string(table[size_t(i)].rgbGreen) + "  " +
                 std::to_string(table[size_t(i)].rgbBlue) + "\r\n";
    EXPECT_EQ(Lire(), attendu);

    // One more than is held: 5 is under the announced 300, and 1 is under the 4 still in
    // FNbCouleurs, so a check against that field would accept both.
    std::string tropLongue = SIGNATURE + std::to_string(c.entrees + 1) + "\r\n";
    for (int32_t i = 0; i <= c.entrees; ++i) tropLongue += "1  2  3\r\n";
    Ecrire(tropLongue);
    bitmap.ChargerPalette(chemin);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].texte, "Taille de palette incompatible.");
    // Both cases share the fixture's recorder, so it is emptied to let the next one expect exactly
    // one message.
    messages.messages.clear();
    // The case without a block has no table left to compare.
    if (bitmap.FPalette != nullptr) {
      EXPECT_EQ(std::vector<RGBQUAD>(bitmap.FPalette, bitmap.FPalette + 4), table);
    }
  }
}
