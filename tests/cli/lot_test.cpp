// krova-lot run as a separate process on fixtures built in code, against the
// engine called here on the same input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/Lot.h"
#include "engine/FichierBitmap.h"
#include "engine/Proprietes.h"
#include "platform/EInOutError.h"
#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"
#include "support/FabriqueImport.h"
#include "support/Surface.h"
#include "Processus.h"

namespace {

// Builds the description of a test picture for FabriquerBmp, with rows that come from LignesDImage
// for that size and depth. The filler value is a non-zero 0xA5, so filler that gets changed or
// lost shows in a byte comparison; ImageV5 and ImporterUnFichierEndommage set it back to 0 where
// the expected file needs zeros.
DescriptionBmp Image(int32_t largeur, int32_t hauteur, uint16_t nbBpp, std::vector<RGBQUAD> palette = {},
                     std::vector<uint32_t> masques = {}) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = nbBpp;
  d.palette = std::move(palette);
  d.masques = std::move(masques);
  // Colour masks count in a .bmp only when the header says BI_BITFIELDS, so giving masks switches
  // the compression. With no masks the field keeps the default of DescriptionBmp.
  if (!d.masques.empty()) d.compression = BI_BITFIELDS;
  d.lignes = LignesDImage(largeur, hauteur, nbBpp);
  d.remplissage = 0xA5;
  return d;
}

// A description with the label that SCOPED_TRACE prints, so that a failure in the loop over
// Fixtures tells which depth broke.
struct Fixture {
  const char* nom;
  DescriptionBmp description;
};

// At least one picture per depth, and for 16 and 32 bits one without masks and one with. The
// widths below 32 bits leave rows that are not a multiple of 4 bytes: 13 pixels of 1 bit need 2
// bytes, 5 of 4 bits need 3, 5 of 24 bits need 15. Row padding is therefore exercised as well as
// the pixels.
std::vector<Fixture> Fixtures() {
  return {
      {"1 bit", Image(13, 3, 1, {{10, 20, 30, 0}, {200, 150, 100, 0}})},
      {"4 bits", Image(5, 3, 4, PaletteRampe(16))},
      {"8 bits", Image(7, 4, 8, PaletteRampe(256))},
      {"16 bits", Image(5, 3, 16)},
      {"16 bits 5-6-5", Image(5, 3, 16, {}, {0xF800, 0x07E0, 0x001F})},
      {"24 bits", Image(5, 3, 24)},
      {"32 bits", Image(3, 3, 32)},
      {"32 bits masques", Image(3, 2, 32, {}, {0x00FF0000, 0x0000FF00, 0x000000FF})},
  };
}

// One operation written twice: as the command line spells it, and as calls on the engine.
// ImporterPuisOperer runs both and compares the files, so the two halves of an entry must stay
// equivalent.
struct CasOperation {
  std::vector<std::string> arguments;
  std::function<void(TFichierBitmap&)> moteur;
};

// The pairs cover default arguments as well as given ones: a bare 32bits must equal
// ConvertirEn32Bits(255). The last entry chains five operations, and its lambda makes the calls in
// the order of the arguments. That order matters, since negatif after 32bits works on another
// depth than negatif before it.
std::vector<CasOperation> Operations() {
  return {
      {{"horizontal"}, [](TFichierBitmap& b) { b.RenverserHorizontal(); }},
      {{"vertical"}, [](TFichierBitmap& b) { b.RenverserVertical(); }},
      {{"negatif"}, [](TFichierBitmap& b) { b.Inverser(); }},
      {{"pivoter-droite"}, [](TFichierBitmap& b) { b.PivoterDroite(); }},
      {{"pivoter-gauche"}, [](TFichierBitmap& b) { b.PivoterGauche(); }},
      {{"pivoter-180"}, [](TFichierBitmap& b) { b.Pivoter180(); }},
      {{"ajuster", "25", "-40", "100"}, [](TFichierBitmap& b) { b.AjusterCanaux(25, -40, 100); }},
      {{"ajuster", "-100", "0", "7"}, [](TFichierBitmap& b) { b.AjusterCanaux(-100, 0, 7); }},
      {{"griser", "35"}, [](TFichierBitmap& b) { b.ConvertirEnGris(35); }},
      {{"24bits"}, [](TFichierBitmap& b) { b.ConvertirEn24Bits(); }},
      {{"32bits"}, [](TFichierBitmap& b) { b.ConvertirEn32Bits(255); }},
      {{"32bits", "7"}, [](TFichierBitmap& b) { b.ConvertirEn32Bits(7); }},
      {{"horizontal", "griser", "60", "32bits", "0", "vertical", "negatif"},
       [](TFichierBitmap& b) {
         b.RenverserHorizontal();
         b.ConvertirEnGris(60);
         b.ConvertirEn32Bits(0);
         b.RenverserVertical();
         b.Inverser();
       }},
  };
}

// The file the engine writes after loading `entree` and applying `moteur`.
std::vector<uint8_t> Attendu(const std::string& entree, const std::function<void(TFichierBitmap&)>& moteur) {
  TFichierBitmap bitmap;
  bitmap.ChargerFichier(entree);
  moteur(bitmap);
  const std::string chemin = DossierTemporaire() + "/attendu.bmp";
  // An EXPECT and not an ASSERT, because the ASSERT macros of GoogleTest return without a value
  // and so do not compile in a function that returns something. After a failure here the read
  // below still runs.
  EXPECT_TRUE(bitmap.SauvegarderFichier(chemin));
  return LireFichier(chemin);
}

// Writes the fixture and returns its path. Several tests call this more than once with the default
// name and use all the paths afterwards, so they rely on DossierTemporaire giving a different
// folder at each call. Tests that count the entries of a folder rely on it too.
std::string EcrireFixture(const DescriptionBmp& description, const std::string& nom = "entree.bmp") {
  const std::string chemin = DossierTemporaire() + "/" + nom;
  EcrireFichier(chemin, FabriquerBmp(description));
  return chemin;
}

// Contents put in an output file before a run that must fail. The six letters are no bitmap and no
// PNG, so finding them again afterwards proves that the file was neither replaced nor cut short.
const std::vector<uint8_t> ANCIEN = {'a', 'n', 'c', 'i', 'e', 'n'};

}  // namespace

namespace {

// The used bytes of each pixel row of a written .bmp, in file order, and its depth.
std::pair<uint16_t, std::vector<std::vector<uint8_t>>> Rangees(const std::vector<uint8_t>& fichier) {
  // Reads a little-endian number by starting at its highest byte: for the bytes 54, 0, 0, 0 it
  // takes the three zeros first and ends with 54. The use of at() makes a file that is too short
  // throw instead of being read past its end.
  const auto mot = [&](std::size_t i, int octets) {
    uint32_t v = 0;
    for (int k = octets - 1; k >= 0; --k) v = v << 8 | fichier.at(i + std::size_t(k));
    return v;
  };
  // These are the offsets of the pixel data, the width, the height and, below, the depth in a .bmp
  // with a 40-byte header. The height is read as unsigned, so the function suits files stored
  // bottom row first; a negative height would turn into a huge row count.
  const uint32_t debut = mot(10, 4), largeur = mot(18, 4), hauteur = mot(22, 4);
  const uint16_t bits = uint16_t(mot(28, 2));
  // A row is padded to a multiple of 4 bytes, and the padding is left out of the result. Two
  // pixels of 24 bits make 48 bits: 6 useful bytes, and a step of (48 + 31) / 32 * 4 = 8. The
  // division by 8 rounds down, so the depth must be at least 8 bits or the width must fill whole
  // bytes.
  const std::size_t utiles = largeur * bits / 8, pas = (largeur * bits + 31) / 32 * 4;
  std::vector<std::vector<uint8_t>> rangees;
  for (uint32_t y = 0; y < hauteur; ++y) {
    const auto ligne = fichier.begin() + std::ptrdiff_t(debut + y * pas);
    rangees.emplace_back(ligne, ligne + std::ptrdiff_t(utiles));
  }
  return {bits, rangees};
}

}  // namespace

// Each operation on a 2 x 2 24-bit picture whose pixels (blue, green, red,
// bottom row first) are 10 20 30, 200 100 50 / 1 2 3, 250 128 64: the
// pixels it must give, worked out by hand (percentages of each channel,
// rounded; grey = (R + G + B) x I / 300, rounded).
TEST(Lot, ChaqueOperationDonneLesPixelsAttendus) {
  const std::string entree =
      EcrireFixture(Description(2, 2, 24, {{10, 20, 30, 200, 100, 50}, {1, 2, 3, 250, 128, 64}}));
  using Rangs = std::vector<std::vector<uint8_t>>;
  // The numbers after ajuster are for red, green and blue, while the pixels are stored blue first.
  // With 10 -50 100, the pixel 10 20 30 becomes blue 20, green 10, red 33; in 200 100 50 the blue
  // would reach 400 and stops at 255. The last case fixes the order of a chain: the mirrored first
  // pixel 200 100 50 is inverted to 55 155 205, whose sum 415 x 60 / 300 gives 83.
  const struct {
    std::vector<std::string> arguments;
    uint16_t bits;
    Rangs pixels;
  } cas[] = {
      {{"horizontal"}, 24, {{200, 100, 50, 10, 20, 30}, {250, 128, 64, 1, 2, 3}}},
      {{"vertical"}, 24, {{1, 2, 3, 250, 128, 64}, {10, 20, 30, 200, 100, 50}}},
      {{"negatif"}, 24, {{245, 235, 225, 55, 155, 205}, {254, 253, 252, 5, 127, 191}}},
      {{"ajuster", "10", "-50", "100"}, 24, {{20, 10, 33, 255, 50, 55}, {2, 1, 3, 255, 64, 70}}},
      {{"ajuster", "-100", "0", "0"}, 24, {{10, 20, 0, 200, 100, 0}, {1, 2, 0, 250, 128, 0}}},
      {{"griser", "60"}, 24, {{12, 12, 12, 70, 70, 70}, {1, 1, 1, 88, 88, 88}}},
      {{"griser", "0"}, 24, {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}},
      {{"24bits"}, 24, {{10, 20, 30, 200, 100, 50}, {1, 2, 3, 250, 128, 64}}},
      {{"32bits"}, 32, {{10, 20, 30, 255, 200, 100, 50, 255}, {1, 2, 3, 255, 250, 128, 64, 255}}},
      {{"32bits", "7"}, 32, {{10, 20, 30, 7, 200, 100, 50, 7}, {1, 2, 3, 7, 250, 128, 64, 7}}},
      {{"horizontal", "negatif", "griser", "60"}, 24, {{83, 83, 83, 141, 141, 141}, {65, 65, 65, 152, 152, 152}}},
  };
  for (const auto& c : cas) {
    // Names the arguments in any failure below, since all the cases share the same assertions.
    SCOPED_TRACE(Joindre(c.arguments));
    const std::string sortie = DossierTemporaire() + "/sortie.bmp";
    const Resultat r = Lancer(Concatener(Concatener({entree}, c.arguments), {"-o", sortie}));
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    // A successful run on one file writes nothing on the error output. The folder form differs, as
    // it ends with a summary there.
    EXPECT_EQ(r.erreurs, "");
    const auto [bits, pixels] = Rangees(LireFichier(sortie));
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(pixels, c.pixels);
  }
  // A palette image: the operations change its colour table, not its indices.
  DescriptionBmp indexee = Description(2, 1, 8, {{0, 1}});
  // RGBQUAD holds blue, green, red and a reserved byte, in that order.
  indexee.palette = {{10, 20, 30, 0}, {200, 100, 50, 0}};
  // A count of 0 would mean the full 256 entries for an 8-bit image. With 2 the table takes 8
  // bytes, which places it at offsets 54 to 62 of the file.
  indexee.clrUsed = 2;
  const std::string huit = EcrireFixture(indexee, "huit.bmp");
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  // An ASSERT, because the lines below index into the file that this run writes.
  ASSERT_EQ(Lancer({huit, "negatif", "horizontal", "-o", sortie}).statut, 0);
  const std::vector<uint8_t> octets = LireFichier(sortie);
  // The headers take 14 + 40 = 54 bytes, so the table begins there. Each colour is inverted, 10
  // giving 245, while the reserved byte stays 0.
  EXPECT_EQ(std::vector<uint8_t>(octets.begin() + 54, octets.begin() + 62),
            (std::vector<uint8_t>{245, 235, 225, 0, 55, 155, 205, 0}));
  // The two indices have changed places because of horizontal, yet negatif has left their values
  // alone: inverting them as well would have given 254 and 255.
  EXPECT_EQ(Rangees(octets).second, (Rangs{{1, 0}}));
}

// Puts -o before the input and the operations. The parser must still take the first free argument
// as the input, and the result must equal the engine's for the same two calls.
TEST(Lot, LaSortiePeutPrecederLesOperations) {
  const std::string entree = EcrireFixture(Image(5, 3, 24));
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  EXPECT_EQ(Lancer({"-o", sortie, entree, "horizontal", "negatif"}).statut, 0);
  EXPECT_EQ(LireFichier(sortie), Attendu(entree, [](TFichierBitmap& b) {
              b.RenverserHorizontal();
              b.Inverser();
            }));
}

TEST(Lot, SansSortieRienNEstEcrit) {
  const std::string entree = EcrireFixture(Image(5, 3, 24));
  EXPECT_EQ(Lancer({entree, "negatif"}).statut, 0);
  // Counts the entries of the input's own folder. The count of 1 is the input itself, so a result
  // or a leftover temporary beside it would fail the test.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(entree).parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Loads a palette from a text file, saves it again and writes the image, then does the same on the
// engine and compares the bytes of both files. What the odd numbers in the palette become is not
// fixed here, only that both ways agree.
TEST(Lot, PalettesCommeLeMoteur) {
  const std::string dossier = DossierTemporaire();
  const std::string entree = EcrireFixture(Image(7, 4, 8, PaletteRampe(256)));
  const std::string krv = dossier + "/couleurs.krv";
  // Two entries, written with CR LF line ends. The second mixes a hexadecimal number with -1 and
  // 256, which lie just outside a byte, so that the handling of such values is compared too.
  EcrireFichier(krv, {'K', 'R', 'O', 'V', 'A', ' ', 'p', 'a', 'l', 'e', 't', 't', 'e', 's', ' ', '[', 'K', 'R',
                      'o', 'v', 'a', ']', '\r', '\n', '2', '\r', '\n', '1', ' ', '2', ' ', '3', '\r', '\n',
                      '$', 'F', 'F', ' ', '-', '1', ' ', '2', '5', '6', '\r', '\n'});
  const std::string sortie = dossier + "/sortie.bmp";
  const std::string ecrite = dossier + "/ecrite.krv";
  // The order is part of the test: enregistrer-palette comes after charger-palette and so must
  // write the palette that was just loaded, not the one of the image.
  const Resultat r = Lancer({entree, "charger-palette", krv, "enregistrer-palette", ecrite, "-o", sortie});
  ASSERT_EQ(r.statut, 0) << r.erreurs;

  TFichierBitmap bitmap;
  bitmap.ChargerFichier(entree);
  bitmap.ChargerPalette(krv);
  const std::string attendue = dossier + "/attendue.krv";
  bitmap.EnregistrerPalette(attendue);
  EXPECT_EQ(LireFichier(ecrite), LireFichier(attendue));
  EXPECT_EQ(LireFichier(sortie), Attendu(entree, [&](TFichierBitmap& b) { b.ChargerPalette(krv); }));
}

// Each refused or failed step: its status and message, nothing written after
// it (an existing output keeps its bytes, no PNG appears).
TEST(Lot, EchecsEtStatuts) {
  DescriptionBmp mauvaisType = Image(5, 3, 24);
  // A bitmap starts with the letters BM, which read as the little-endian number 0x4D42. This value
  // changes the first letter only.
  mauvaisType.bfType = 0x4D43;
  DescriptionBmp version = Image(5, 3, 24);
  // The size of a V4 header, where the plain one has 40 bytes. The load must stop on it with the
  // message about the header version.
  version.biSize = 108;
  DescriptionBmp rle = Image(5, 3, 8, PaletteRampe(256));
  rle.compression = BI_RLE8;
  DescriptionBmp court = Image(5, 3, 24);
  // The whole file has 54 + 3 x 16 = 102 bytes, as 15 useful bytes are padded to 16. Cutting at 74
  // ends it 4 bytes into the second row, so the headers read well and the failure comes from the
  // pixels.
  court.tronquerA = 54 + 20;
  const std::string vraie24 = EcrireFixture(Image(5, 3, 24));
  const std::string vraie8 = EcrireFixture(Image(5, 3, 8, PaletteRampe(256)));
  // These paths are kept in variables because the messages quote them, or because several cases
  // share the file.
  const std::string fichierCourt = EcrireFixture(court);
  const std::string paletteInvalide = DossierTemporaire() + "/invalide.krv";
  // The last number of the entry is a letter, which makes the reading fail with error 106 rather
  // than with a refusal by the engine.
  const std::string texteInvalide = "Krova Palettes [KRova]\r\n2\r\n1  2  x\r\n";
  EcrireFichier(paletteInvalide, {texteInvalide.begin(), texteInvalide.end()});

  // Status 1 goes with a refusal that has its own message, status 3 with an input or output error.
  // The operations that follow the failing one, such as the rendu to r.png, are there to prove
  // that they do not run.
  struct Cas {
    const char* nom;
    std::string entree;
    std::vector<std::string> operations;
    int statut;
    std::string message;
  };
  const std::vector<Cas> cas = {
      {"fichier absent", DossierTemporaire() + "/absent.bmp", {"negatif"}, 1, "KRova : Fichier innexistant.\n"},
      {"signature", EcrireFixture(mauvaisType), {}, 1, "KRova : Mauvais format de bitmap.\n"},
      {"version d'entête", EcrireFixture(version), {}, 1, "KRova : Mauvaise version des entêtes.\n"},
      {"compression", EcrireFixture(rle), {}, 1, "KRova : Ce type de compression n'est pas gèré..\n"},
      {"fichier court", fichierCourt, {}, 3,
       "krova-lot : " + fichierCourt + " : erreur d'entrée-sortie 100 (lecture au-delà de la fin du fichier)\n"},
      {"pas de palette à écrire", vraie24, {"negatif", "enregistrer-palette", "p.krv", "rendu", "4", "4", "r.png"},
       1, "KRova : Ce bitmap ne possède pas de palette.\n"},
      {"pas de palette à lire", vraie24, {"charger-palette", "p.krv"}, 1,
       "KRova : Ce Bitmap ne peut possèder de Palette.\n"},
      {"palette absente", vraie8, {"horizontal", "charger-palette", "absente.krv"}, 1,
       "KRova : Fichier inexistant.\n"},
      {"palette d'une image 24 bits", vraie24, {"palette", "64", "64", "p.png", "rendu", "4", "4", "r.png"}, 1,
       "Krova : Ce bitmap ne possède pas de palette.\nkrova-lot : palette non dessinée\n"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    // A folder for each case, so that a file left by one cannot hide or cause a failure in the
    // next.
    const std::string dossier = DossierTemporaire();
    const std::string sortie = dossier + "/sortie.bmp";
    EcrireFichier(sortie, ANCIEN);
    std::vector<std::string> arguments{c.entree};
    // An argument with a dot is taken for a file name and moved into the case's folder: p.krv
    // becomes a full path, while negatif and 64 stay as they are. An operation argument with a dot
    // that is not a file would be changed as well.
    for (const std::string& o : c.operations)
      arguments.push_back(o.find('.') != std::string::npos ? dossier + "/" + o : o);
    arguments.insert(arguments.end(), {"-o", sortie});
    const Resultat r = Lancer(arguments);
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_EQ(r.erreurs, c.message);
    EXPECT_EQ(r.sortie, "");
    EXPECT_EQ(LireFichier(sortie), ANCIEN);
    EXPECT_FALSE(std::filesystem::exists(dossier + "/r.png"));
    EXPECT_FALSE(std::filesystem::exists(dossier + "/p.png"));
  }
  // A bad number names the palette it was read from.
  const Resultat r = Lancer({vraie8, "charger-palette", paletteInvalide});
  EXPECT_EQ(r.statut, 3);
  EXPECT_EQ(r.erreurs,
            "krova-lot : " + paletteInvalide + " : erreur d'entrée-sortie 106 (format numérique invalide)\n");
}

// A failed save must leave the previous output whole. The picture takes 54 + 64 x 192 = 12342
// bytes, far over the limit of 1000 given to Lancer, so the failure comes in the middle of the
// writing.
TEST(Lot, EcritureImpossibleGardeLAncienFichier) {
  const std::string entree = EcrireFixture(Image(64, 64, 24));
  const std::string dossier = DossierTemporaire();
  const std::string sortie = dossier + "/sortie.bmp";
  EcrireFichier(sortie, ANCIEN);
  const Resultat r = Lancer({entree, "negatif", "-o", sortie}, 1000);
  EXPECT_EQ(r.statut, 3);
  EXPECT_EQ(r.erreurs, "krova-lot : " + sortie + " : Erreur de lecture (fichier trop volumineux, à l'écriture du fichier)\n");
  EXPECT_EQ(LireFichier(sortie), ANCIEN);
  // One entry, the old output: the unfinished new file has been removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier), std::filesystem::directory_iterator()), 1);

  // The folder of -o is not created in the single-file form, unlike the folders of the files that
  // operations write, so the run fails when it opens the output.
  const std::string horsDossier = dossier + "/absent/sortie.bmp";
  const Resultat absent = Lancer({entree, "-o", horsDossier});
  EXPECT_EQ(absent.statut, 3);
  EXPECT_EQ(absent.erreurs, "krova-lot : " + horsDossier +
                                " : Erreur de lecture (aucun fichier ou dossier de ce nom, à l'ouverture du fichier)\n");
}

// Command lines that must be refused with status 2: missing words, numbers just outside their
// range such as 101, -101, 256 and 16385, and spellings that a lenient number parser would accept,
// such as +5, a trailing space, 0x10 or 1x. 99999999999 does not fit in 32 bits and must not wrap
// round to an accepted value.
TEST(Lot, ErreursDUsage) {
  const std::string entree = EcrireFixture(Image(5, 3, 24));
  const std::vector<std::vector<std::string>> cas = {
      {},
      {"-o", "x.bmp"},
      {"--inconnue"},
      {entree, "miroir"},
      {entree, "ajuster", "10", "20"},
      {entree, "ajuster", "101", "0", "0"},
      {entree, "ajuster", "0", "-101", "0"},
      {entree, "ajuster", "+5", "0", "0"},
      {entree, "ajuster", "5 ", "0", "0"},
      {entree, "griser"},
      {entree, "griser", "1x"},
      {entree, "griser", "-1"},
      {entree, "griser", "0x10"},
      {entree, "griser", "99999999999"},
      {entree, "32bits", "256"},
      {entree, "32bits", "-1"},
      {entree, "32bits", "12a"},
      {entree, "rendu", "0", "10", "r.png"},
      {entree, "rendu", "10", "16385", "r.png"},
      {entree, "rendu", "10", "10"},
      {entree, "palette", "10"},
      {entree, "charger-palette"},
      {entree, "charger-palette", ""},
      {entree, "-o"},
      {entree, "-o", "a.bmp", "-o", "b.bmp"},
  };
  for (const std::vector<std::string>& arguments : cas) {
    SCOPED_TRACE(Joindre(arguments));
    const Resultat r = Lancer(arguments);
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.sortie, "");
    // rfind with position 0 can match at the start only, which makes this a prefix test.
    EXPECT_EQ(r.erreurs.rfind("krova-lot : ", 0), 0u) << r.erreurs;
    // Everything from the first line break on must be the hint, so the reason itself has to fit on
    // a single line.
    EXPECT_EQ(r.erreurs.substr(r.erreurs.find('\n')), "\nessayez « krova-lot --aide »\n");
  }
  // The arguments are checked before the image is read or anything written.
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  // The wrong number comes last, after a valid operation and the output. A program that worked
  // while reading its arguments would have written the file before finding it.
  EXPECT_EQ(Lancer({entree, "negatif", "-o", sortie, "griser", "101"}).statut, 2);
  EXPECT_FALSE(std::filesystem::exists(sortie));
}

// Checks the text of infos before and after a conversion in one run, so each infos must describe
// the image as it is at its place in the chain. At 8 bits the rows take 100 bytes, and 5000 / 1024
// gives 4.9; at 24 bits they take 300, and 15000 / 1024 gives 14.6. The palette of 256 x 4 = 1024
// bytes is still shown in bytes.
TEST(Lot, InfosCommeLaFenetreDesProprietes) {
  const std::string entree = EcrireFixture(Image(100, 50, 8, PaletteRampe(256)), "image 8 bits.bmp");
  const Resultat r = Lancer({entree, "infos", "24bits", "infos"});
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_EQ(r.sortie,
            "Chemin  : " + entree + "\n"
            "Largeur : 100 px\n"
            "Hauteur : 50 px\n"
            "Bits par Pixels : 8 Bits\n"
            "Nombre de couleur dans la palette : 256 Couleurs \n"
            "Dimension de l'image en octets   :4.9 Ko\n"
            "Dimension de la palette en octets :1024 Octets\n"
            "Chemin  : " + entree + "\n"
            "Largeur : 100 px\n"
            "Hauteur : 50 px\n"
            "Bits par Pixels : 24 Bits\n"
            "Nombre de couleur dans la palette :Aucune palette\n"
            "Dimension de l'image en octets   :14.6 Ko\n"
            "Dimension de la palette en octets :0 Octets\n");

  // 512 x 512 x 4 is exactly 1048576 bytes, or 1024 Ko. That value still belongs to the Ko range,
  // where numbers of a thousand or more are shown with an exponent.
  const Resultat bits1 = Lancer({EcrireFixture(Image(512, 512, 32)), "infos"});
  EXPECT_NE(bits1.sortie.find("\nDimension de l'image en octets   :1.02E3 Ko\n"), std::string::npos);
}

// Calls the formatting directly to test its limits. 1024 is the last size shown in bytes and
// 1048576 the last in Ko. From 999.5 up the text goes to the exponent form, so 999 Ko gives 999,0
// and half a Ko more gives 1E3. Above 100 the decimal is rounded away yet still shown: 146.5 gives
// 147,0.
TEST(Lot, FormaterTaille) {
  const struct {
    int32_t octets;
    const char* texte;
  } cas[] = {
      {0, "0 Octets"},           {1024, "1024 Octets"},      {1025, "1,0 Ko"},
      {1280, "1,3 Ko"},          {1536, "1,5 Ko"},           {146 * 1024 + 512, "147,0 Ko"},
      {999 * 1024, "999,0 Ko"},  {999 * 1024 + 512, "1E3 Ko"}, {1048576, "1,02E3 Ko"},
      {1048577, "1,0 Mo"},       {3 * 1048576, "3,0 Mo"},    {5000, "4,9 Ko"},
      {10188, "9,9 Ko"},         {10189, "10,0 Ko"},         {102349, "100,0 Ko"},
      {1024 * 1024 - 1, "1,02E3 Ko"}, {INT32_MAX, "2,05E3 Mo"}, {1010 * 1048576, "1,01E3 Mo"},
  };
  for (const auto& c : cas) EXPECT_EQ(TexteTaille(c.octets, ","), c.texte) << c.octets;
  // The decimal separator is an argument, and no other part of the text depends on it.
  EXPECT_EQ(TexteTaille(1280, "."), "1.3 Ko");
}

namespace {
// The engine's drawing of `entree` on a fresh L × H memory surface, as the
// editor's graphics layer gives it.
QImage DessinDuMoteur(const std::string& entree, int largeur, int hauteur) {
  TFichierBitmap bitmap;
  bitmap.ChargerFichier(entree);
  QImage image = DessinSurSurface(bitmap, largeur, hauteur);
  // Reported without stopping, as the function has to return an image; a null one then fails the
  // caller's comparison with a real picture too.
  EXPECT_FALSE(image.isNull());
  return image;
}
}  // namespace

// Compares the PNG of rendu with the engine's own drawing, for each depth. The size of 40 x 17
// keeps the proportions of none of the fixtures, so stretching in both directions is compared.
TEST(Lot, RenduCommeAfficher) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.nom);
    const std::string entree = EcrireFixture(f.description);
    const std::string png = DossierTemporaire() + "/rendu.png";
    const Resultat r = Lancer({entree, "rendu", "40", "17", png});
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    // Naming the format makes the load fail if the contents are not a PNG, instead of letting Qt
    // try other formats.
    QImage image(QString::fromStdString(png), "PNG");
    EXPECT_FALSE(image.isNull());
    // A PNG may load in another pixel format than the one of the drawing, so it is converted first
    // and the comparison is about colours.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), DessinDuMoteur(entree, 40, 17));
  }
}

TEST(Lot, PaletteSurFondBlanc) {
  // The entries are stored blue first, so {0, 0, 255} is red and {255, 0, 0} is blue. A swap of
  // the channels would exchange the two cells checked below.
  const std::string entree = EcrireFixture(Image(13, 3, 1, {{0, 0, 255, 0}, {255, 0, 0, 0}}));
  const std::string png = DossierTemporaire() + "/palette.png";
  const Resultat r = Lancer({entree, "palette", "64", "64", png});
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  QImage image(QString::fromStdString(png), "PNG");
  ASSERT_EQ(image.size(), QSize(64, 64));
  // Cells of 4 × 4: entry 0 (red) at column 0, entry 1 (blue) at column 1, the rest untouched.
  EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(image.pixel(6, 2) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(image.pixel(12, 2) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(40, 40) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(Lot, PngImpossibleAEcrire) {
  const std::string entree = EcrireFixture(Image(5, 3, 24));
  const std::string dossier = DossierTemporaire();
  const std::string png = dossier + "/rendu.png";
  // A folder stands where the PNG should go, so the new file cannot take that name.
  std::filesystem::create_directory(png);
  const Resultat r = Lancer({entree, "rendu", "8", "8", png, "-o", dossier + "/sortie.bmp"});
  EXPECT_EQ(r.statut, 3);
  // Only the start of the message is compared, as the cause in the brackets is left open here.
  EXPECT_EQ(r.erreurs.rfind("krova-lot : " + png + " : écriture impossible (", 0), 0u) << r.erreurs;
  // The failed drawing stops the chain before the bitmap is saved.
  EXPECT_FALSE(std::filesystem::exists(dossier + "/sortie.bmp"));
}

// The operations' files of the single-file form get their folders, as -d
// makes its own: the documented examples write into folders not made yet.
TEST(Lot, LesDossiersDesFichiersDOperationSontFaits) {
  // An 8-bit picture, because enregistrer-palette refuses an image without a palette.
  const std::string entree = EcrireFixture(Image(5, 3, 8, PaletteRampe(256)));
  const std::string dossier = DossierTemporaire();
  const Resultat r = Lancer({entree, "rendu", "8", "8", dossier + "/a/b/rendu.png", "enregistrer-palette",
                             dossier + "/c/p.krv", "-o", dossier + "/sortie.bmp"});
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_TRUE(std::filesystem::is_regular_file(dossier + "/a/b/rendu.png"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dossier + "/c/p.krv"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dossier + "/sortie.bmp"));
}

// ---------------------------------------------------------------- folder mode

namespace {

// One input per depth, each under its own name in one folder.
std::vector<std::string> EntreesDeDossier(const std::string& dossier) {
  // InfosEtFichiersParEntree picks entries 0 and 1 by position as the ones with a palette, and
  // MemesOctetsQueLaCommandeSimple expects 5 files in its summary. Both must follow any change to
  // this list.
  const std::vector<std::pair<const char*, DescriptionBmp>> images = {
      {"un bit.bmp", Image(13, 3, 1, {{10, 20, 30, 0}, {200, 150, 100, 0}})},
      {"huit.bmp", Image(7, 4, 8, PaletteRampe(256))},
      {"seize-565.bmp", Image(5, 3, 16, {}, {0xF800, 0x07E0, 0x001F})},
      {"vingt-quatre.bmp", Image(5, 3, 24)},
      {"trente-deux.bmp", Image(3, 2, 32, {}, {0x00FF0000, 0x0000FF00, 0x000000FF})},
  };
  std::vector<std::string> entrees;
  for (const auto& [nom, description] : images) {
    entrees.push_back(dossier + "/" + nom);
    EcrireFichier(entrees.back(), FabriquerBmp(description));
  }
  return entrees;
}

}  // namespace

// File for file the bytes of the single-file command, whatever the number of
// workers, into a folder made on the way.
TEST(LotDossier, MemesOctetsQueLaCommandeSimple) {
  const std::string entrees = DossierTemporaire();
  const std::vector<std::string> fichiers = EntreesDeDossier(entrees);
  const std::vector<std::vector<std::string>> chaines = {
      {"negatif"},
      {"horizontal", "griser", "60", "32bits", "0", "vertical", "ajuster", "25", "-40", "100"},
  };
  // Each chain runs with one worker and with eight. The second one changes depth on the way and
  // passes numbers to several operations, so a state shared between workers would be likely to
  // show in the bytes.
  for (const std::vector<std::string>& chaine : chaines) {
    for (const char* travailleurs : {"1", "8"}) {
      SCOPED_TRACE(Joindre(chaine) + " -j " + travailleurs);
      // Neither of the two last folders exists yet, so the run has to make both.
      const std::string dossier = DossierTemporaire() + "/sorties/nouveau";
      std::vector<std::string> options = {"-d", dossier, "-j", travailleurs};
      if (std::string(travailleurs) == "8") options.push_back("--sync");  // changes nothing but the wait
      const Resultat r = Lancer(Concatener(Concatener(fichiers, chaine), options));
      EXPECT_EQ(r.statut, 0) << r.erreurs;
      // The summary goes to the error output even when all went well, which leaves the standard
      // output free for infos.
      EXPECT_EQ(r.erreurs, "krova-lot : 5 fichiers traités, 0 échec\n");
      EXPECT_EQ(r.sortie, "");
      EXPECT_EQ(FichiersDe(dossier).size(), fichiers.size());
      for (const std::string& entree : fichiers) {
        SCOPED_TRACE(entree);
        const std::string seul = DossierTemporaire() + "/seul.bmp";
        // The reference comes from a run of the command on that input alone, not from the engine,
        // so this test holds the two forms of the command to each other.
        EXPECT_EQ(Lancer(Concatener(Concatener({entree}, chaine), {"-o", seul})).statut, 0);
        EXPECT_EQ(LireFichier(dossier + "/" + std::filesystem::path(entree).filename().string()), LireFichier(seul));
      }
    }
  }
}

// Faults of a folder run that must be found from the arguments, before any work. Several cases
// name files that do not exist, such as a.dib, and still expect the message about the names: the
// clash is detected without opening the inputs.
TEST(LotDossier, ErreursDUsageAvantToutTravail) {
  const std::string dossier = DossierTemporaire();
  const std::string a = EcrireFixture(Image(5, 3, 24), "a.bmp");
  std::filesystem::create_directory(dossier + "/autre");
  // Same file name as the first input but in another folder. With -d both results would go to the
  // same place, the second over the first.
  const std::string aBis = dossier + "/autre/a.bmp";
  EcrireFichier(aBis, LireFichier(a));
  const std::string b = EcrireFixture(Image(5, 3, 8, PaletteRampe(256)), "b.bmp");
  // Named so that patterns can collide: %f-r applied to a.bmp and %f applied to this file both
  // give a-r, and %f-r.bmp in this folder is this input itself.
  const std::string aR = dossier + "/a-r.bmp";
  EcrireFichier(aR, LireFichier(a));
  // Shared by all the cases and never created by the test. A case that made it would fail its own
  // check at the end of the loop.
  const std::string cible = dossier + "/cible";
  const struct {
    const char* nom;
    std::vector<std::string> arguments;
    std::string raison;
  } cas[] = {
      {"plusieurs entrées sans dossier", {a, b, "negatif", "-o", dossier + "/x.bmp"}, "-o ne prend qu'une entrée ; pour plusieurs, -d DOSSIER"},
      {"plusieurs entrées changées sans dossier", {a, b, "negatif"}, "plusieurs entrées : -d DOSSIER manque pour les images changées"},
      {"-d et -o", {a, "negatif", "-d", cible, "-o", dossier + "/x.bmp"}, "-d et -o ne vont pas ensemble"},
      {"même nom deux fois", {a, b, aBis, "negatif", "-d", cible},
       "deux entrées s'appellent « a.bmp » pour le dossier « " + cible + " »"},
      {"aucune entrée", {"-d", cible, "-j", "2"}, "fichier d'entrée manquant"},
      {"-o pour un dossier d'une image", {dossier + "/autre", "negatif", "-o", cible}, "-o ne prend qu'une entrée ; pour plusieurs, -d DOSSIER"},
      {"-o pour un dossier lu seulement", {dossier + "/autre", "infos", "-o", cible}, "-o ne prend qu'une entrée ; pour plusieurs, -d DOSSIER"},
      {"-o pour une tranche", {a, "--tranche", "1/1", "-o", cible}, "-o ne prend qu'une entrée ; pour plusieurs, -d DOSSIER"},
      {"dossier manquant", {a, b, "negatif", "-d"}, "-d : dossier de sortie manquant"},
      {"-d deux fois", {a, "-d", cible, "-d", cible}, "-d donné deux fois"},
      {"-j nul", {a, b, "-d", cible, "-j", "0"},
       "-j : nombre de fichiers à la fois « 0 » invalide (entier de 1 à 1024 attendu)"},
      {"-j non numérique", {a, b, "-d", cible, "-j", "tous"},
       "-j : nombre de fichiers à la fois « tous » invalide (entier de 1 à 1024 attendu)"},
      {"rendu sans motif", {a, b, "rendu", "4", "4", dossier + "/r.png", "-d", cible},
       "« " + dossier + "/r.png » : avec plusieurs entrées, le nom doit contenir %f ou %r"},
      {"palette écrite deux fois", {a, aBis + "x", "enregistrer-palette", dossier + "/p.krv", "-d", cible},
       "« " + dossier + "/p.krv » : avec plusieurs entrées, le nom doit contenir %f ou %r"},
      {"motif sans extension distincte", {a, dossier + "/a.dib", "rendu", "4", "4", dossier + "/%f.png", "-d", cible},
       "« " + dossier + "/a.png » serait écrit deux fois"},
      {"deux opérations, deux entrées, un fichier",
       {a, aR, "rendu", "4", "4", dossier + "/%f-r.png", "rendu", "8", "8", dossier + "/%f.png", "-d", cible},
       "« " + dossier + "/a-r.png » serait écrit deux fois"},
      {"opération sur l'entrée d'une autre", {a, aR, "rendu", "4", "4", dossier + "/%f-r.bmp", "-d", cible},
       "« " + dossier + "/a-r.bmp » serait lu pour une entrée et écrit pour une autre"},
      {"palette écrite pour une entrée, lue pour une autre",
       {a, b, "enregistrer-palette", dossier + "/%f.krv", "charger-palette", dossier + "/a.krv", "-d", cible},
       "« " + dossier + "/a.krv » serait lu pour une entrée et écrit pour une autre"},
      {"opération sur un résultat, chemin détourné",
       {a, "rendu", "4", "4", dossier + "/./autre/../cible/%f.bmp", "-d", cible},
       "« " + dossier + "/./autre/../cible/a.bmp » serait écrit deux fois"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const Resultat r = Lancer(c.arguments);
    EXPECT_EQ(r.statut, 2);
    EXPECT_EQ(r.sortie, "");
    // The comparison stops at the first line break and so leaves out any line after the reason.
    EXPECT_EQ(r.erreurs.substr(0, r.erreurs.find('\n')), "krova-lot : " + c.raison);
    // A refused command must not even create its output folder.
    EXPECT_FALSE(std::filesystem::exists(cible));
    EXPECT_FALSE(std::filesystem::exists(dossier + "/r.png"));
  }
}

// A refused, unreadable or unwritable file gets its prefixed messages and
// stops nothing else; its output, if one existed, keeps its bytes; the status
// is the worst of the files'.
TEST(LotDossier, UnEchecNArreteRien) {
  // Mixes good and bad inputs in one folder run. The good ones must come out as the engine writes
  // them, the bad ones must keep the old bytes of their output.
  const std::string dossier = DossierTemporaire();
  const std::string bon1 = EcrireFixture(Image(5, 3, 24), "bon1.bmp");
  const std::string bon2 = EcrireFixture(Image(7, 4, 8, PaletteRampe(256)), "bon2.bmp");
  const std::string absent = dossier + "/absent.bmp";
  DescriptionBmp tronquee = Image(5, 3, 24);
  tronquee.tronquerA = 54 + 20;
  const std::string court = EcrireFixture(tronquee, "court.bmp");
  DescriptionBmp rle = Image(5, 3, 8, PaletteRampe(256));
  rle.compression = BI_RLE8;
  const std::string compresse = EcrireFixture(rle, "rle.bmp");
  const std::string grand = EcrireFixture(Image(64, 64, 24), "grand.bmp");  // more than the size limit below

  // A summary counts successes and failures apart, and the status follows the worst failure: with
  // one refusal (1) and one truncated file (3) the run ends with 3. In the third case both files
  // fail at the same step for different reasons, the 24-bit one for its depth and the 8-bit one
  // for the missing palette.
  const struct {
    const char* nom;
    std::vector<std::string> entrees;
    std::vector<std::string> operations;
    int statut;
    std::vector<std::string> messages;  // in any order, before the summary; SORTIES is the output folder
    std::string bilan;
    // -1 means no limit. The last case sets 4000: the good files take 102 and 1110 bytes and pass,
    // while the large one needs 12342.
    int64_t limiteFichier = -1;
  } cas[] = {
      {"refus", {bon1, absent, bon2, compresse}, {"negatif"}, 1,
       {absent + " : KRova : Fichier innexistant.", compresse + " : KRova : Ce type de compression n'est pas gèré.."},
       "krova-lot : 2 fichiers traités, 2 échecs"},
      {"refus et entrée-sortie", {bon1, court, absent, bon2}, {"negatif"}, 3,
       {court + " : krova-lot : " + court + " : erreur d'entrée-sortie 100 (lecture au-delà de la fin du fichier)",
        absent + " : KRova : Fichier innexistant."},
       "krova-lot : 2 fichiers traités, 2 échecs"},
      {"étape refusée", {bon1, bon2}, {"charger-palette", dossier + "/absente.krv"}, 1,
       {bon1 + " : KRova : Ce Bitmap ne peut possèder de Palette.", bon2 + " : KRova : Fichier inexistant."},
       "krova-lot : 0 fichier traité, 2 échecs"},
      {"écriture impossible", {bon1, grand, bon2}, {"negatif"}, 3, {grand + " : krova-lot : SORTIES/grand.bmp : Erreur de lecture (fichier trop volumineux, à l'écriture du fichier)"},
       "krova-lot : 2 fichiers traités, 1 échec", 4000},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string sorties = DossierTemporaire();
    // Each input gets an old output, including the one that does not exist, so that the loop below
    // can check all of them in the same way.
    for (const std::string& e : c.entrees)
      EcrireFichier(sorties + "/" + std::filesystem::path(e).filename().string(), ANCIEN);
    const Resultat r =
        Lancer(Concatener(Concatener(c.entrees, c.operations), {"-d", sorties, "-j", "3"}), c.limiteFichier);
    EXPECT_EQ(r.statut, c.statut);
    std::vector<std::string> lignes = LignesDe(r.erreurs);
    EXPECT_FALSE(lignes.empty());
    // Leaves this case when there are no lines, since back() on an empty vector is undefined
    // behaviour.
    if (lignes.empty()) continue;
    EXPECT_EQ(lignes.back(), c.bilan);
    // The summary must be the last line. It is taken off here, so that the rest can be compared
    // whatever its order.
    lignes.pop_back();
    std::vector<std::string> attendues = c.messages;
    // The output folder is known at run time only, so the word of 7 letters that stands for it in
    // the table is replaced here.
    for (std::string& m : attendues)
      if (const std::size_t i = m.find("SORTIES"); i != std::string::npos) m.replace(i, 7, sorties);
    // Three workers finish in no fixed order, so both lists are sorted before they are compared.
    // Equal lists also prove that no message is missing, doubled or added.
    std::sort(lignes.begin(), lignes.end());
    std::sort(attendues.begin(), attendues.end());
    EXPECT_EQ(lignes, attendues);
    for (const std::string& e : c.entrees) {
      const std::string sortie = sorties + "/" + std::filesystem::path(e).filename().string();
      // An input counts as successful when no expected message starts with its path, which spares
      // the table a second list to keep in step.
      const bool reussi = std::none_of(c.messages.begin(), c.messages.end(),
                                       [&](const std::string& m) { return m.rfind(e + " : ", 0) == 0; });
      if (reussi)
        EXPECT_EQ(LireFichier(sortie), Attendu(e, [](TFichierBitmap& b) { b.Inverser(); })) << e;
      else
        EXPECT_EQ(LireFichier(sortie), ANCIEN) << e;
    }
    // As many files as were put there at the start.
    EXPECT_EQ(FichiersDe(sorties).size(), c.entrees.size());  // no temporary left
  }
}

// A folder that cannot be made fails every file, as an input/output error.
TEST(LotDossier, DossierImpossibleACreer) {
  const std::string a = EcrireFixture(Image(5, 3, 24), "a.bmp");
  const std::string b = EcrireFixture(Image(5, 3, 24), "b.bmp");
  // A regular file used as if it were a folder: making a subfolder in it fails with ENOTDIR, whose
  // text the message must give.
  const std::string fichier = DossierTemporaire() + "/fichier";
  EcrireFichier(fichier, ANCIEN);
  const Resultat r = Lancer({a, b, "negatif", "-d", fichier + "/sous"});
  EXPECT_EQ(r.statut, 3);
  // The first line tells about the folder and the last is the summary. What lies between is not
  // checked.
  EXPECT_EQ(LignesDe(r.erreurs).front(),
            "krova-lot : dossier « " + fichier + "/sous » impossible à créer (" + CauseSysteme(ENOTDIR) + ")");
  EXPECT_EQ(LignesDe(r.erreurs).back(), "krova-lot : 0 fichier traité, 2 échecs");
}

// More workers than the open-file limit can serve: the limit is raised
// toward its hard value, or the workers are fewer; every file is done.
TEST(LotDossier, PlusDeTravailleursQueDeDescripteurs) {
  // Asks for 1024 workers, the highest number that -j accepts, with 60 inputs and room for 12 open
  // files. Running out of descriptors must not show as a failed file.
  const std::string entrees = DossierTemporaire();
  // Large enough that the workers' files are open at the same time.
  const std::vector<uint8_t> image = FabriquerBmp(Image(300, 200, 24));
  std::vector<std::string> arguments;
  for (int i = 0; i < 60; ++i) {
    arguments.push_back(entrees + "/f" + std::to_string(i) + ".bmp");
    EcrireFichier(arguments.back(), image);
  }
  // Soft limit first, then hard limit. With 12 and 12 the program cannot raise it and has to
  // manage with few files open; with 12 and 4096 it has room to raise it.
  for (const rlimit limite : {rlimit{12, 12}, rlimit{12, 4096}}) {
    SCOPED_TRACE(std::to_string(limite.rlim_cur) + " / " + std::to_string(limite.rlim_max));
    const std::string sorties = DossierTemporaire() + "/sorties";
    // The -1 and the empty braces leave the file size and the environment as they are, in order to
    // reach the argument for the open-file limit.
    const Resultat r = Lancer(Concatener(arguments, {"negatif", "-d", sorties, "-j", "1024"}), -1, {}, limite);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.erreurs, "krova-lot : 60 fichiers traités, 0 échec\n");
    EXPECT_EQ(FichiersDe(sorties).size(), 60u);
  }
}

// infos: one block per file, in the order of the inputs; the files the
// operations write are named after each input, in folders made as needed.
TEST(LotDossier, InfosEtFichiersParEntree) {
  const std::string entrees = DossierTemporaire();
  const std::vector<std::string> fichiers = EntreesDeDossier(entrees);
  const std::string sorties = DossierTemporaire();
  // %f is replaced by the name of each input without its extension, as the comparison with stem
  // below requires. One pattern leads to a folder still to be made, the other to one that exists.
  const std::string krv = sorties + "/palettes/%f.krv", png = sorties + "/%f-rendu.png";
  // The two inputs that have a palette, in the reverse of the order in which they were created.
  // The output must follow the order of the command line.
  const std::vector<std::string> huitEtUn = {fichiers[1], fichiers[0]};
  // The palettes' folder does not exist: it is made as -d's is.
  const Resultat ok = Lancer(Concatener(huitEtUn, {"infos", "enregistrer-palette", krv, "rendu", "9", "5", png,
                                                   "-d", sorties + "/images", "-j", "8"}));
  ASSERT_EQ(ok.statut, 0) << ok.erreurs;
  std::string attendues;
  for (const std::string& e : huitEtUn) {
    const std::string stem = std::filesystem::path(e).stem().string();
    const std::string seul = DossierTemporaire();
    SCOPED_TRACE(e);
    // Each input is run alone with fixed names. Its infos are appended to the expected text and
    // its files are the references for the ones named by pattern.
    const Resultat s = Lancer({e, "infos", "enregistrer-palette", seul + "/p.krv", "rendu", "9", "5", seul + "/r.png"});
    EXPECT_EQ(s.statut, 0) << s.erreurs;
    attendues += s.sortie;
    EXPECT_EQ(LireFichier(sorties + "/palettes/" + stem + ".krv"), LireFichier(seul + "/p.krv"));
    EXPECT_EQ(LireFichier(sorties + "/" + stem + "-rendu.png"), LireFichier(seul + "/r.png"));
  }
  // Plain concatenation in input order: with 8 workers the blocks must neither mix nor change
  // places, even if the second file is finished first.
  EXPECT_EQ(ok.sortie, attendues);
}

// On a terminal shared by both outputs, the infos of a file that finishes
// while the progress line is drawn start on a line of their own.
TEST(LotDossier, InfosApresLaLigneDeProgression) {
  // Holds the second input's first opening past the second after which the
  // progress line appears.
  struct SystemeLent : SystemeFichiers {
    // Remembers that the delay has been spent. It is atomic because openings may come from a
    // worker thread.
    std::atomic<bool> retenu{false};
    int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
      // The exchange is reached only when the name matches, so other files do not use up the
      // delay. It returns the former value, so the first matching opening waits and later ones,
      // such as that of the output of the same name, do not.
      if (std::string_view(nom).find("b.bmp") != std::string_view::npos && !retenu.exchange(true))
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
      return SystemeFichiers::Ouvrir(dossier, nom, drapeaux, mode);
    }
  };
  const std::string a = EcrireFixture(Image(5, 3, 24), "a.bmp"), b = EcrireFixture(Image(6, 2, 24), "b.bmp");
  const std::string cible = DossierTemporaire() + "/cible";
  SystemeLent systeme;
  std::ostringstream terminal;
  // Runs in this process, as the file access could not be replaced in a separate one. Both outputs
  // go to the same stream, which keeps the true order of infos and progress line, and a single
  // worker finishes the first file before it is held up on the second.
  ASSERT_EQ(ExecuterLot(AnalyserArguments({a, b, "infos", "-d", cible, "-j", "1"}), ".", terminal, terminal, true,
                        systeme),
            0)
      << terminal.str();
  const std::string texte = terminal.str();
  // Without a progress line the loop below would pass without testing anything, so its absence is
  // itself a failure.
  ASSERT_NE(texte.find(" / 2 fichiers"), std::string::npos) << "no progress line was drawn";
  // Each block must begin at the start of the text, after a line break, or after the 4 characters
  // that return to the first column and erase the line. The test i >= 4 keeps the look back inside
  // the text.
  for (std::size_t i = texte.find("Chemin"); i != std::string::npos; i = texte.find("Chemin", i + 1))
    EXPECT_TRUE(i == 0 || texte[i - 1] == '\n' || (i >= 4 && texte.compare(i - 4, 4, "\r\033[K") == 0))
        << texte;
}

// New files get the mode the creation mask gives, however many workers save
// at once.
TEST(LotDossier, ModeDesFichiersNouveaux) {
  const std::string dossier = DossierTemporaire();
  std::vector<std::string> arguments;
  for (int i = 0; i < 32; ++i) arguments.push_back(EcrireFixture(Image(5, 3, 24), std::to_string(i) + ".bmp"));
  const std::string sorties = DossierTemporaire() + "/sorties";
  arguments.insert(arguments.end(), {"negatif", "-d", sorties, "-j", "8"});
  // A child process inherits the mask, so it is set just before the run and put back right after.
  // Otherwise the files of later tests in this process would get it too.
  const mode_t ancien = ::umask(027);
  const Resultat r = Lancer(arguments);
  ::umask(ancien);
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  for (const std::string& nom : FichiersDe(sorties)) {
    SCOPED_TRACE(nom);
    struct stat etat;
    EXPECT_EQ(::stat((sorties + "/" + nom).c_str(), &etat), 0);
    // New files ask for 0666, and the mask 027 takes away the group's write right and all rights
    // of others: 0640. The 07777 drops the file type and keeps the special bits, which must be
    // clear.
    EXPECT_EQ(etat.st_mode & 07777, 0640u);
  }
}

// Qt is loaded for the drawings only: the loader's trace of a run names its
// libraries.
TEST(Lot, QtChargeSeulementPourDessiner) {
  const std::string entree = EcrireFixture(Image(4, 4, 24));
  const std::string dossier = DossierTemporaire();
  // LD_DEBUG=libs makes the dynamic loader list on the error output the libraries it looks for.
  // That output is therefore searched for a name and not expected to be empty.
  const Resultat sansDessin = Lancer({entree, "negatif", "infos", "-o", dossier + "/s.bmp"}, -1, {"LD_DEBUG=libs"});
  EXPECT_EQ(sansDessin.statut, 0);
  EXPECT_EQ(sansDessin.erreurs.find("libQt6"), std::string::npos);
  // The counterpart of the run above: it proves that the trace does show Qt when Qt is loaded,
  // without which the first search would prove nothing.
  const Resultat dessin = Lancer({entree, "rendu", "4", "4", dossier + "/r.png"}, -1, {"LD_DEBUG=libs"});
  EXPECT_EQ(dessin.statut, 0);
  EXPECT_NE(dessin.erreurs.find("libQt6Gui"), std::string::npos);
}

// The PNG goes through the file writer: a full disk at every byte of it, the
// close and the naming each fail with status 3 and its cause, and leave the
// old PNG byte for byte and no temporary.
TEST(Lot, PngSurDisquePleinGardeLAncien) {
  const std::string entree = EcrireFixture(Image(5, 3, 24));
  const std::string dossier = DossierTemporaire();
  const std::string png = dossier + "/rendu.png";
  // Parsed once and run again for each fault, in this process, because the faults are injected
  // through the file access object given to ExecuterLot.
  CommandeLot commande = AnalyserArguments({entree, "rendu", "8", "8", png});
  {
    std::ostringstream sortie, erreurs;
    // A first run without faults gives the length of the PNG, from which PannesDEcriture derives
    // the points of failure.
    ASSERT_EQ(ExecuterLot(commande, ".", sortie, erreurs), 0) << erreurs.str();
  }
  const std::vector<uint8_t> rendu = LireFichier(png);
  ASSERT_GT(rendu.size(), 8u);
  // Puts old contents back in place of the good PNG, so that each failing run has something to
  // preserve.
  EcrireFichier(png, ANCIEN);
  for (const auto& [panne, reglage] : PannesDEcriture(int64_t(rendu.size()))) {
    std::ostringstream sortie, erreurs;
    SystemeEnPanne systeme(reglage);
    EXPECT_EQ(ExecuterLot(commande, ".", sortie, erreurs, false, systeme), 3) << panne;
    // The expected cause follows from the fault that was set: a byte count of 0 or more means a
    // full disk during writing, otherwise the close fails, otherwise the naming of the new file.
    const std::string cause =
        reglage.ecritureApresOctets >= 0 ? "plus de place sur le périphérique, à l'écriture du fichier"
        : reglage.fermeture              ? "erreur d'entrée-sortie du périphérique, à la fermeture du fichier"
                                         : "permission refusée, au nommage du nouveau fichier";
    EXPECT_EQ(erreurs.str(), "krova-lot : " + png + " : écriture impossible (" + cause + ")\n") << panne;
    EXPECT_EQ(LireFichier(png), ANCIEN) << panne;
    // One entry, the old PNG, as the input lies in another folder: the temporary is removed after
    // each kind of fault.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier), std::filesystem::directory_iterator()), 1)
        << panne;
  }
}

// Devices are written straight through, every write checked; names are
// bytes, never re-encoded.
TEST(Lot, PeripheriquesEtNomsNonUtf8) {
  const std::string entree = EcrireFixture(Image(4, 4, 24));
  // /dev/full accepts being opened and refuses each write for lack of space. This shows that the
  // error of a write reaches the status, for the bitmap here and for the PNG below.
  const Resultat plein = Lancer({entree, "-o", "/dev/full"});
  EXPECT_EQ(plein.statut, 3);
  EXPECT_EQ(plein.erreurs, "krova-lot : /dev/full : Erreur de lecture (plus de place sur le périphérique, à l'écriture du fichier)\n");
  const Resultat rendu = Lancer({entree, "rendu", "4", "4", "/dev/full"});
  EXPECT_EQ(rendu.statut, 3);
  EXPECT_EQ(rendu.erreurs, "krova-lot : /dev/full : écriture impossible (plus de place sur le périphérique, à l'écriture du fichier)\n");
  const Resultat nul = Lancer({entree, "rendu", "4", "4", "/dev/null", "-o", "/dev/null"});
  EXPECT_EQ(nul.statut, 0) << nul.erreurs;
  struct stat etat;
  // After being used for both outputs, the device must still be a character device. Replacing it
  // by a new file under the same name, as is done for ordinary outputs, would have turned it into
  // a regular file.
  ASSERT_EQ(::stat("/dev/null", &etat), 0);
  EXPECT_TRUE(S_ISCHR(etat.st_mode));

  const std::string dossier = DossierTemporaire();
  // Single bytes that are not valid UTF-8. The two names differ in that byte alone, so a
  // conversion that replaced it by a substitute character would send both drawings to one file;
  // the count of 2 at the end rules that out.
  const std::string latin1 = dossier + "/r\xE9sultat.png", autre = dossier + "/r\xE8sultat.png";
  ASSERT_EQ(Lancer({entree, "rendu", "4", "4", latin1}).statut, 0);
  ASSERT_EQ(Lancer({entree, "rendu", "4", "4", autre}).statut, 0);
  EXPECT_TRUE(std::filesystem::exists(latin1));
  EXPECT_TRUE(std::filesystem::exists(autre));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier), std::filesystem::directory_iterator()), 2);
}

namespace {
// A 24-bit picture in a V5 header, rows top-down, and its plain 40-byte file.
std::pair<std::string, std::string> ImageV5() {
  DescriptionImport v5;
  // The length of a V5 header. The negative height below is how a .bmp says that its rows run from
  // the top down.
  v5.biSize = 124;
  v5.largeur = 5;
  v5.hauteur = -3;
  v5.nbBpp = 24;
  v5.lignes = LignesDImage(5, 3, 24);
  const std::string dossier = DossierTemporaire();
  EcrireFichier(dossier + "/v5.bmp", FabriquerImport(v5));
  DescriptionBmp classique = Image(5, 3, 24);
  // The result of an import is compared byte for byte with files made from this one, so the filler
  // must be 0 here and not the usual 0xA5.
  classique.remplissage = 0;
  EcrireFichier(dossier + "/classique.bmp", FabriquerBmp(classique));
  return {dossier + "/v5.bmp", dossier + "/classique.bmp"};
}
}  // namespace

// Importing and then operating must give the same bytes as operating on the plain file of the same
// picture, for each entry of Operations. The expected file therefore comes from the engine on the
// plain version, which needs no import.
TEST(Lot, ImporterPuisOperer) {
  const auto [v5, classique] = ImageV5();
  for (const CasOperation& cas : Operations()) {
    SCOPED_TRACE(Joindre(cas.arguments));
    const std::string sortie = DossierTemporaire() + "/sortie.bmp";
    std::vector<std::string> arguments{"importer", v5};
    arguments.insert(arguments.end(), cas.arguments.begin(), cas.arguments.end());
    arguments.insert(arguments.end(), {"-o", sortie});
    const Resultat r = Lancer(arguments);
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    EXPECT_EQ(r.erreurs, "");
    EXPECT_EQ(LireFichier(sortie), Attendu(classique, cas.moteur));
  }
  // Without importer the file is refused as the editor refuses it.
  const Resultat refus = Lancer({v5, "-o", DossierTemporaire() + "/sortie.bmp"});
  EXPECT_EQ(refus.statut, 1);
  EXPECT_EQ(refus.erreurs, "KRova : Mauvaise version des entêtes.\n");
}

TEST(Lot, ImporterUnFichierEndommage) {
  // A compressed 8-bit image whose data stop early. The import succeeds with status 0 and a
  // warning, and fills the gap with index 0.
  DescriptionImport rle;
  rle.largeur = 4;
  rle.hauteur = 2;
  rle.nbBpp = 8;
  rle.compression = BI_RLE8;
  rle.palette = PaletteRampe(256);
  // Each pair is a count and an index: four pixels of 7, then 0, 0 to end the row, then two pixels
  // of 9.
  rle.flux = {4, 7, 0, 0, 2, 9};  // the second row stops after two pixels, with no end of picture
  const std::string entree = DossierTemporaire() + "/rle.bmp";
  EcrireFichier(entree, FabriquerImport(rle));
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  const Resultat r = Lancer({"importer", entree, "-o", sortie});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "krova-lot : « " + entree +
                           " » est endommagé : les pixels que ses données ne donnent pas sont à l'index 0\n");
  DescriptionBmp attendu = Image(4, 2, 8, PaletteRampe(256));
  // The rows that must come out, in file order and uncompressed: the first is complete, and the
  // second has its two missing pixels at index 0.
  attendu.lignes = {{7, 7, 7, 7}, {9, 9, 0, 0}};
  attendu.remplissage = 0;
  EXPECT_EQ(LireFichier(sortie), FabriquerBmp(attendu));
}

TEST(Lot, ImporterRefuse) {
  DescriptionImport jpeg;
  jpeg.biSize = 124;
  // In a .bmp that embeds a JPEG the depth is given as 0, since the embedded image carries its
  // own.
  jpeg.nbBpp = 0;
  jpeg.compression = BI_JPEG;
  jpeg.flux = {0xFF, 0xD8, 0xFF, 0xD9};
  const std::string entree = DossierTemporaire() + "/jpeg.bmp";
  EcrireFichier(entree, FabriquerImport(jpeg));
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  const Resultat r = Lancer({"importer", entree, "negatif", "-o", sortie});
  EXPECT_EQ(r.statut, 1);
  EXPECT_EQ(r.erreurs, "KRova : Image JPEG incluse non gérée.\n");
  EXPECT_FALSE(std::filesystem::exists(sortie));
  // importer is only a first argument.
  const auto [v5, classique] = ImageV5();
  // After an input the word importer is not an operation, and alone it lacks its input. Both are
  // usage errors, with status 2.
  EXPECT_EQ(Lancer({classique, "importer"}).statut, 2);
  EXPECT_EQ(Lancer({"importer"}).statut, 2);
}

TEST(Lot, InfosDUnFichierImporte) {
  const auto [v5, classique] = ImageV5();
  const Resultat r = Lancer({"importer", v5, "infos"});
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_NE(r.sortie.find("\nBits par Pixels : 24 Bits\n"), std::string::npos);
  // The V5 header can carry a colour space and a profile, and infos says that the import leaves
  // them out. The plain header has neither, so the line must be absent for it below.
  EXPECT_NE(r.sortie.find("\nEspace de couleurs et profil : non repris à l'importation\n"), std::string::npos);
  const Resultat plain = Lancer({"importer", classique, "infos"});
  EXPECT_EQ(plain.sortie.find("Espace de couleurs"), std::string::npos);
  // For a file the editor can open as it is, importing must change nothing in the infos, down to
  // the byte.
  EXPECT_EQ(plain.sortie, Lancer({classique, "infos"}).sortie);
}

// A folder run with importer imports every input, each result as the
// single-file import gives it.
TEST(LotDossier, ImporterChaqueEntree) {
  // Both inputs hold the same picture in two kinds of header, so one expected file serves for
  // both. Their different names keep the two results apart in the output folder.
  const auto [v5, classique] = ImageV5();
  const std::string sorties = DossierTemporaire() + "/sorties";
  const Resultat r = Lancer({"importer", v5, classique, "negatif", "-d", sorties, "-j", "2"});
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  const auto attendu = Attendu(classique, [](TFichierBitmap& b) { b.Inverser(); });
  EXPECT_EQ(LireFichier(sorties + "/v5.bmp"), attendu);
  EXPECT_EQ(LireFichier(sorties + "/classique.bmp"), attendu);
}
