// krova-lot run as a separate process on fixtures built in code, against the
// engine called here on the same input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/Lot.h"
#include "engine/FichierBitmap.h"
#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/TexteTaille.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImport.h"

namespace {

struct Resultat {
  int statut = -1;
  std::string sortie;
  std::string erreurs;
};

std::string LireTexte(const std::string& chemin) {
  std::vector<uint8_t> octets = LireFichier(chemin);
  return {octets.begin(), octets.end()};
}

// Runs krova-lot with the C locale; `limiteFichier` caps the size of any file
// the process writes (its writes beyond fail with EFBIG), -1 for none.
Resultat Lancer(const std::vector<std::string>& arguments, int64_t limiteFichier = -1) {
  const std::string dossier = DossierTemporaire();
  const std::string sortie = dossier + "/stdout", erreurs = dossier + "/stderr";
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    const int s = ::open(sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (s < 0 || e < 0 || ::dup2(s, 1) < 0 || ::dup2(e, 2) < 0) ::_exit(126);
    ::setenv("LC_ALL", "C", 1);
    if (limiteFichier >= 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limite{rlim_t(limiteFichier), rlim_t(limiteFichier)};
      ::setrlimit(RLIMIT_FSIZE, &limite);
    }
    std::vector<char*> argv{const_cast<char*>(KROVA_LOT)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KROVA_LOT, argv.data());
    ::_exit(127);
  }
  int etat = 0;
  ::waitpid(enfant, &etat, 0);
  Resultat r;
  r.statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
  r.sortie = LireTexte(sortie);
  r.erreurs = LireTexte(erreurs);
  return r;
}

// Deterministic bytes for every used part of every row.
std::vector<std::vector<uint8_t>> Lignes(int32_t largeur, int32_t hauteur, uint16_t nbBpp) {
  std::vector<std::vector<uint8_t>> lignes;
  const size_t utiles = size_t((int64_t(largeur) * nbBpp + 7) / 8);
  for (int r = 0; r < hauteur; ++r) {
    std::vector<uint8_t> ligne(utiles);
    for (size_t i = 0; i < utiles; ++i) ligne[i] = uint8_t(r * 71 + i * 37 + 5);
    lignes.push_back(ligne);
  }
  return lignes;
}

DescriptionBmp Image(int32_t largeur, int32_t hauteur, uint16_t nbBpp, std::vector<RGBQUAD> palette = {},
                     std::vector<uint32_t> masques = {}) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = nbBpp;
  d.palette = std::move(palette);
  d.masques = std::move(masques);
  if (!d.masques.empty()) d.compression = BI_BITFIELDS;
  d.lignes = Lignes(largeur, hauteur, nbBpp);
  d.remplissage = 0xA5;
  return d;
}

struct Fixture {
  const char* nom;
  DescriptionBmp description;
};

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

struct CasOperation {
  std::vector<std::string> arguments;
  std::function<void(TFichierBitmap&)> moteur;
};

std::vector<CasOperation> Operations() {
  return {
      {{"horizontal"}, [](TFichierBitmap& b) { b.RenverserHorizontal(); }},
      {{"vertical"}, [](TFichierBitmap& b) { b.RenverserVertical(); }},
      {{"negatif"}, [](TFichierBitmap& b) { b.Inverser(); }},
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

std::string Joindre(const std::vector<std::string>& mots) {
  std::string texte;
  for (const std::string& m : mots) texte += (texte.empty() ? "" : " ") + m;
  return texte;
}

// The file the engine writes after loading `entree` and applying `moteur`.
std::vector<uint8_t> Attendu(const std::string& entree, const std::function<void(TFichierBitmap&)>& moteur) {
  TFichierBitmap bitmap;
  bitmap.ChargerFichier(entree);
  moteur(bitmap);
  const std::string chemin = DossierTemporaire() + "/attendu.bmp";
  EXPECT_TRUE(bitmap.SauvegarderFichier(chemin));
  return LireFichier(chemin);
}

std::string EcrireFixture(const DescriptionBmp& description, const std::string& nom = "entree.bmp") {
  const std::string chemin = DossierTemporaire() + "/" + nom;
  EcrireFichier(chemin, FabriquerBmp(description));
  return chemin;
}

const std::vector<uint8_t> ANCIEN = {'a', 'n', 'c', 'i', 'e', 'n'};

}  // namespace

TEST(Lot, ChaqueOperationDonneLeResultatDuMoteur) {
  for (const Fixture& f : Fixtures()) {
    const std::string entree = EcrireFixture(f.description);
    for (const CasOperation& cas : Operations()) {
      SCOPED_TRACE(std::string(f.nom) + " : " + Joindre(cas.arguments));
      const std::string sortie = DossierTemporaire() + "/sortie.bmp";
      std::vector<std::string> arguments{entree};
      arguments.insert(arguments.end(), cas.arguments.begin(), cas.arguments.end());
      arguments.insert(arguments.end(), {"-o", sortie});
      const Resultat r = Lancer(arguments);
      EXPECT_EQ(r.statut, 0) << r.erreurs;
      EXPECT_EQ(r.erreurs, "");
      EXPECT_EQ(LireFichier(sortie), Attendu(entree, cas.moteur));
    }
  }
}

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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(entree).parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(Lot, PalettesCommeLeMoteur) {
  const std::string dossier = DossierTemporaire();
  const std::string entree = EcrireFixture(Image(7, 4, 8, PaletteRampe(256)));
  const std::string krv = dossier + "/couleurs.krv";
  EcrireFichier(krv, {'K', 'R', 'O', 'V', 'A', ' ', 'p', 'a', 'l', 'e', 't', 't', 'e', 's', ' ', '[', 'K', 'R',
                      'o', 'v', 'a', ']', '\r', '\n', '2', '\r', '\n', '1', ' ', '2', ' ', '3', '\r', '\n',
                      '$', 'F', 'F', ' ', '-', '1', ' ', '2', '5', '6', '\r', '\n'});
  const std::string sortie = dossier + "/sortie.bmp";
  const std::string ecrite = dossier + "/ecrite.krv";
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
  mauvaisType.bfType = 0x4D43;
  DescriptionBmp version = Image(5, 3, 24);
  version.biSize = 108;
  DescriptionBmp rle = Image(5, 3, 8, PaletteRampe(256));
  rle.compression = BI_RLE8;
  DescriptionBmp court = Image(5, 3, 24);
  court.tronquerA = 54 + 20;
  const std::string vraie24 = EcrireFixture(Image(5, 3, 24));
  const std::string vraie8 = EcrireFixture(Image(5, 3, 8, PaletteRampe(256)));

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
      {"fichier court", EcrireFixture(court), {}, 3,
       "krova-lot : erreur d'entrée-sortie 100 : lecture au-delà de la fin du fichier\n"},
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
    const std::string dossier = DossierTemporaire();
    const std::string sortie = dossier + "/sortie.bmp";
    EcrireFichier(sortie, ANCIEN);
    std::vector<std::string> arguments{c.entree};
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
}

TEST(Lot, EcritureImpossibleGardeLAncienFichier) {
  const std::string entree = EcrireFixture(Image(64, 64, 24));
  const std::string dossier = DossierTemporaire();
  const std::string sortie = dossier + "/sortie.bmp";
  EcrireFichier(sortie, ANCIEN);
  const Resultat r = Lancer({entree, "negatif", "-o", sortie}, 1000);
  EXPECT_EQ(r.statut, 3);
  EXPECT_EQ(r.erreurs, "KRova : Erreur de lecture\n");
  EXPECT_EQ(LireFichier(sortie), ANCIEN);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier), std::filesystem::directory_iterator()), 1);

  const Resultat absent = Lancer({entree, "-o", dossier + "/absent/sortie.bmp"});
  EXPECT_EQ(absent.statut, 3);
  EXPECT_EQ(absent.erreurs, "KRova : Erreur de lecture\n");
}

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
    EXPECT_EQ(r.erreurs.rfind("krova-lot : ", 0), 0u) << r.erreurs;
    EXPECT_NE(r.erreurs.find("\nUsage : krova-lot ENTRÉE.bmp"), std::string::npos);
  }
  // The arguments are checked before the image is read or anything written.
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  EXPECT_EQ(Lancer({entree, "negatif", "-o", sortie, "griser", "101"}).statut, 2);
  EXPECT_FALSE(std::filesystem::exists(sortie));
}

TEST(Lot, Aide) {
  for (const char* option : {"-h", "--aide"}) {
    const Resultat r = Lancer({option});
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.sortie, TEXTE_USAGE);
    EXPECT_EQ(r.erreurs, "");
  }
}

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

  const Resultat bits1 = Lancer({EcrireFixture(Image(512, 512, 32)), "infos"});
  EXPECT_NE(bits1.sortie.find("\nDimension de l'image en octets   :1.02E3 Ko\n"), std::string::npos);
}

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
  EXPECT_EQ(TexteTaille(1280, "."), "1.3 Ko");
}

namespace {
// The engine's drawing of `entree` on a fresh L × H memory surface, as the
// editor's graphics layer gives it.
QImage DessinDuMoteur(const std::string& entree, int largeur, int hauteur) {
  TFichierBitmap bitmap;
  bitmap.ChargerFichier(entree);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, largeur, hauteur);
  HGDIOBJ ancien = SelectObject(dc, surface);
  EXPECT_TRUE(bitmap.Afficher(dc, largeur, hauteur));
  QImage image = ImageDuContexte(dc);
  SelectObject(dc, ancien);
  DeleteDC(dc);
  DeleteObject(surface);
  return image.convertToFormat(QImage::Format_RGB32);
}
}  // namespace

TEST(Lot, RenduCommeAfficher) {
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.nom);
    const std::string entree = EcrireFixture(f.description);
    const std::string png = DossierTemporaire() + "/rendu.png";
    const Resultat r = Lancer({entree, "rendu", "40", "17", png});
    ASSERT_EQ(r.statut, 0) << r.erreurs;
    QImage image(QString::fromStdString(png), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), DessinDuMoteur(entree, 40, 17));
  }
}

TEST(Lot, PaletteSurFondBlanc) {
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
  const std::string png = dossier + "/absent/rendu.png";
  const Resultat r = Lancer({entree, "rendu", "8", "8", png, "-o", dossier + "/sortie.bmp"});
  EXPECT_EQ(r.statut, 3);
  EXPECT_EQ(r.erreurs.rfind("krova-lot : écriture de « " + png + " » impossible", 0), 0u) << r.erreurs;
  EXPECT_FALSE(std::filesystem::exists(dossier + "/sortie.bmp"));
}

namespace {
// A 24-bit picture in a V5 header, rows top-down, and its plain 40-byte file.
std::pair<std::string, std::string> ImageV5() {
  DescriptionImport v5;
  v5.biSize = 124;
  v5.largeur = 5;
  v5.hauteur = -3;
  v5.nbBpp = 24;
  v5.lignes = Lignes(5, 3, 24);
  const std::string dossier = DossierTemporaire();
  EcrireFichier(dossier + "/v5.bmp", FabriquerImport(v5));
  DescriptionBmp classique = Image(5, 3, 24);
  classique.remplissage = 0;
  EcrireFichier(dossier + "/classique.bmp", FabriquerBmp(classique));
  return {dossier + "/v5.bmp", dossier + "/classique.bmp"};
}
}  // namespace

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
  DescriptionImport rle;
  rle.largeur = 4;
  rle.hauteur = 2;
  rle.nbBpp = 8;
  rle.compression = BI_RLE8;
  rle.palette = PaletteRampe(256);
  rle.flux = {4, 7, 0, 0, 2, 9};  // the second row stops after two pixels, with no end of picture
  const std::string entree = DossierTemporaire() + "/rle.bmp";
  EcrireFichier(entree, FabriquerImport(rle));
  const std::string sortie = DossierTemporaire() + "/sortie.bmp";
  const Resultat r = Lancer({"importer", entree, "-o", sortie});
  EXPECT_EQ(r.statut, 0);
  EXPECT_EQ(r.erreurs, "krova-lot : « " + entree +
                           " » est endommagé : les pixels que ses données ne donnent pas sont à l'index 0\n");
  DescriptionBmp attendu = Image(4, 2, 8, PaletteRampe(256));
  attendu.lignes = {{7, 7, 7, 7}, {9, 9, 0, 0}};
  attendu.remplissage = 0;
  EXPECT_EQ(LireFichier(sortie), FabriquerBmp(attendu));
}

TEST(Lot, ImporterRefuse) {
  DescriptionImport jpeg;
  jpeg.biSize = 124;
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
  EXPECT_EQ(Lancer({classique, "importer"}).statut, 2);
  EXPECT_EQ(Lancer({"importer"}).statut, 2);
}

TEST(Lot, InfosDUnFichierImporte) {
  const auto [v5, classique] = ImageV5();
  const Resultat r = Lancer({"importer", v5, "infos"});
  ASSERT_EQ(r.statut, 0) << r.erreurs;
  EXPECT_NE(r.sortie.find("\nBits par Pixels : 24 Bits\n"), std::string::npos);
  EXPECT_NE(r.sortie.find("\nEspace de couleurs et profil : non repris à l'importation\n"), std::string::npos);
  const Resultat plain = Lancer({"importer", classique, "infos"});
  EXPECT_EQ(plain.sortie.find("Espace de couleurs"), std::string::npos);
  EXPECT_EQ(plain.sortie, Lancer({classique, "infos"}).sortie);
}
