// Running out of memory on a valid file too large for the address space: the
// engine raises std::bad_alloc and keeps a consistent object, krova-lot ends
// with status 3 and says why. Each case runs in a child process whose
// address space is limited (RLIMIT_AS), so the rest of the suite is unaffected.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "fuzz/Verifications.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImport.h"
#include "support/Sanitiseurs.h"

// AddressSanitizer reserves terabytes of address space: no limit can be set under it.
#ifdef KROVA_ASAN
#define SAUTER_SOUS_ASAN() GTEST_SKIP() << "espace d'adressage réservé par AddressSanitizer"
#else
#define SAUTER_SOUS_ASAN() (void)0
#endif

namespace {

constexpr uint64_t MIO = 1 << 20;

// A valid file of that size whose pixel rows are a hole: nothing on disk.
std::string FichierCreux(uint16_t nbBpp, int32_t largeur, int32_t hauteur) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = nbBpp;
  d.palette = PaletteRampe(nbBpp <= 8 ? 1 << nbBpp : 0);
  d.tronquerA = 54 + 4 * int64_t(d.palette.size());
  const std::string chemin = DossierTemporaire() + "/grand.bmp";
  EcrireFichier(chemin, FabriquerBmp(d));
  std::filesystem::resize_file(chemin, uint64_t(d.tronquerA) + uint64_t(TailleLigne(nbBpp, largeur)) * uint64_t(hauteur));
  return chemin;
}

uint64_t EspaceAdresses() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

void LimiterEspace(uint64_t octets) {
  const rlim_t plafond = octets > RLIM_INFINITY ? RLIM_INFINITY : rlim_t(octets);
  const rlimit limite{plafond, plafond};
  if (::setrlimit(RLIMIT_AS, &limite) != 0) ::_exit(90);
}

// Runs `corps` in a child process and gives its exit status (128 + signal
// when it was killed, 99 for an exception that escaped).
int DansUnEnfant(const std::function<int()>& corps) {
  std::fflush(nullptr);
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    int statut = 99;
    try {
      statut = corps();
    } catch (...) {
    }
    ::_exit(statut);
  }
  int etat = 0;
  if (enfant < 0 || ::waitpid(enfant, &etat, 0) != enfant) return -1;
  return WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
}

uint64_t Empreinte(const uint8_t* octets, int64_t taille) {
  uint64_t h = 14695981039346656037u;
  for (int64_t i = 0; i < taille; ++i) h = (h ^ octets[i]) * 1099511628211u;
  return h;
}

}  // namespace

TEST(Memoire, ChargementTropGrandPourLEspaceDAdresses) {
  SAUTER_SOUS_ASAN();
  const std::string grand = FichierCreux(24, 26000, 26000);  // about 2 GB of rows
  DescriptionBmp petite;
  petite.largeur = 3;
  petite.hauteur = 2;
  const std::string petit = DossierTemporaire() + "/petit.bmp";
  EcrireFichier(petit, FabriquerBmp(petite));

  const int statut = DansUnEnfant([&] {
    EnregistreurMessages enregistreur;
    TFichierBitmap b;
    b.ChargerFichier(petit);
    LimiterEspace(EspaceAdresses() + 256 * MIO);
    try {
      b.ChargerFichier(grand);
      return 1;  // loaded: the limit did not bite
    } catch (const std::bad_alloc&) {
    }
    // The header block was made before the pixel buffer failed; the previous
    // image's dimensions stay.
    if (b.FCharge || b.FPixels != nullptr || b.FInfo == nullptr || b.FTailleInfo != 40) return 2;
    if (!verification::VerifierEchec(b).empty() || b.FLargeur != 3 || b.FHauteur != 2) return 3;
    b.ChargerFichier(petit);
    if (!b.FCharge || !verification::VerifierCoherence(b, "").empty()) return 4;
    return enregistreur.messages.empty() ? 0 : 5;
  });
  EXPECT_EQ(statut, 0);
}

TEST(Memoire, UneOperationSansMemoireLaisseLImageIntacte) {
  SAUTER_SOUS_ASAN();
  const std::string chemin = FichierCreux(8, 9000, 9000);  // 81 MB of rows, 324 MB at 32 bits
  struct Cas {
    const char* nom;
    std::function<void(TFichierBitmap& image, TFichierBitmap& copie)> operation;
  };
  const Cas cas[] = {
      {"Copier", [](TFichierBitmap& image, TFichierBitmap& copie) { copie.Copier(&image); }},
      {"ConvertirEn24Bits", [](TFichierBitmap& image, TFichierBitmap&) { image.ConvertirEn24Bits(); }},
      {"ConvertirEn32Bits", [](TFichierBitmap& image, TFichierBitmap&) { image.ConvertirEn32Bits(255); }},
  };
  for (const Cas& c : cas) {
    const int statut = DansUnEnfant([&] {
      TFichierBitmap image, copie;
      image.ChargerFichier(chemin);
      if (!image.FCharge) return 1;
      const BITMAPINFOHEADER info = image.FEnteteInfo;
      const uint8_t* pixels = image.FPixels;
      const uint64_t empreinte = Empreinte(image.FPixels, image.FTailleImage);
      LimiterEspace(EspaceAdresses() + 40 * MIO);
      try {
        c.operation(image, copie);
        return 2;
      } catch (const std::bad_alloc&) {
      }
      if (std::memcmp(&info, &image.FEnteteInfo, sizeof info) != 0 || image.FPixels != pixels ||
          !verification::VerifierCoherence(image, c.nom).empty() ||
          Empreinte(image.FPixels, image.FTailleImage) != empreinte)
        return 3;
      return copie.FInfo == nullptr && copie.FPixels == nullptr ? 0 : 4;
    });
    EXPECT_EQ(statut, 0) << c.nom;
  }
}

// RLE data is read only as far as the picture can use it: a 64 x 64 picture
// in a sparse file of 5 GB, with no biSizeImage to bound it, imports within
// a few megabytes.
TEST(Memoire, ImportRleDUnFichierCreuxEnMemoireBornee) {
  SAUTER_SOUS_ASAN();
  DescriptionImport d;
  d.largeur = d.hauteur = 64;
  d.nbBpp = 8;
  d.compression = BI_RLE8;
  d.palette = PaletteRampe(256);
  d.flux = {0, 1};  // the end of picture at once
  std::vector<uint8_t> octets = FabriquerImport(d);
  std::memset(octets.data() + 34, 0, 4);  // biSizeImage
  const std::string chemin = DossierTemporaire() + "/creux-rle.bmp";
  EcrireFichier(chemin, octets);
  std::filesystem::resize_file(chemin, uint64_t(5) << 30);

  const int statut = DansUnEnfant([&] {
    EnregistreurMessages enregistreur;
    TFichierBitmap b;
    LimiterEspace(EspaceAdresses() + 64 * MIO);
    const BilanImportation bilan = b.ImporterFichier(chemin);
    if (!b.FCharge || bilan.endommage || b.FTailleImage != 64 * 64) return 1;
    return enregistreur.messages.empty() ? 0 : 2;
  });
  EXPECT_EQ(statut, 0);
  std::filesystem::remove(chemin);
}

// KROVA_LOT is the path of the command built with the tests.
TEST(Memoire, KrovaLotSansMemoireFinitEnStatut3) {
  SAUTER_SOUS_ASAN();
  struct Cas {
    const char* nom;
    std::string fichier;
    const char* operation;  // null: the load alone
  };
  const Cas cas[] = {
      {"chargement", FichierCreux(24, 26000, 26000), nullptr},
      {"conversion", FichierCreux(8, 12000, 12000), "32bits"},  // 144 MB, then 576 MB
  };
  for (const Cas& c : cas) {
    const std::string erreurs = DossierTemporaire() + "/erreurs.txt";
    const int statut = DansUnEnfant([&] {
      std::FILE* sortie = std::freopen(erreurs.c_str(), "w", stderr);
      if (sortie == nullptr) return 91;
      LimiterEspace(512 * MIO);
      if (c.operation != nullptr)
        ::execl(KROVA_LOT, "krova-lot", c.fichier.c_str(), c.operation, static_cast<char*>(nullptr));
      else
        ::execl(KROVA_LOT, "krova-lot", c.fichier.c_str(), static_cast<char*>(nullptr));
      return 92;
    });
    EXPECT_EQ(statut, 3) << c.nom;
    std::ifstream flux(erreurs);
    const std::string texte((std::istreambuf_iterator<char>(flux)), std::istreambuf_iterator<char>());
    EXPECT_EQ(texte, "krova-lot : mémoire insuffisante\n") << c.nom;
  }
}
