// Reliability of every path that reads or writes a file: the fuzz corpora and
// every input that once failed, replayed through the fuzz targets' checks;
// I/O faults at every byte of a load and of a save, for every depth.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/Verifications.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"
#include "support/Profondeurs.h"
#include "support/Shell.h"

namespace fs = std::filesystem;

namespace {

verification::Chemins CheminsDans(const std::string& dossier) {
  return {dossier + "/entree.bmp", dossier + "/sortie.bmp", dossier + "/palette.krv"};
}

// The files of a folder with that extension, in name order.
std::vector<fs::path> Fichiers(const std::string& dossier, const std::string& extension) {
  std::vector<fs::path> fichiers;
  for (const auto& entree : fs::directory_iterator(dossier))
    if (entree.path().extension() == extension) fichiers.push_back(entree.path());
  std::sort(fichiers.begin(), fichiers.end());
  return fichiers;
}

// The seeds as `make fuzz` writes them (KROVA_GEN is the generator built with
// the tests), and the saved failures (KROVA_REGRESSIONS).
std::vector<fs::path> Corpus(const char* mode, const std::string& extension) {
  const std::string dossier = DossierTemporaire();
  const std::string commande = CiteShell(KROVA_GEN) + " " + mode + " " + CiteShell(dossier);
  EXPECT_EQ(std::system(commande.c_str()), 0) << commande;
  std::vector<fs::path> fichiers = Fichiers(dossier, extension);
  for (const fs::path& f : Fichiers(KROVA_REGRESSIONS, extension)) fichiers.push_back(f);
  return fichiers;
}

std::vector<uint8_t> Octets(const fs::path& chemin) { return LireFichier(chemin.string()); }

// Everything a failed operation must leave as it was.
struct Etat {
  int32_t largeur, hauteur, nbBpp, nbCouleurs, tailleImage;
  std::vector<uint8_t> entetes, bloc, pixels;

  explicit Etat(const TFichierBitmap& b)
      : largeur(b.FLargeur), hauteur(b.FHauteur), nbBpp(b.FNbBpp), nbCouleurs(b.FNbCouleurs),
        tailleImage(b.FTailleImage) {
    const auto* f = reinterpret_cast<const uint8_t*>(&b.FEnteteFichier);
    const auto* i = reinterpret_cast<const uint8_t*>(&b.FEnteteInfo);
    entetes.assign(f, f + sizeof b.FEnteteFichier);
    entetes.insert(entetes.end(), i, i + sizeof b.FEnteteInfo);
    const auto* info = reinterpret_cast<const uint8_t*>(b.FInfo);
    bloc.assign(info, info + b.FTailleInfo);
    pixels.assign(b.FPixels, b.FPixels + b.FTailleImage);
  }
  bool operator==(const Etat&) const = default;
};

PannesFichiers LectureEnPanneA(int64_t octet) {
  PannesFichiers pannes;
  pannes.lectureApresOctets = octet;
  return pannes;
}

}  // namespace

TEST(Fiabilite, CorpusBmpEtRegressions) {
  EnregistreurMessages enregistreur;
  const verification::Chemins chemins = CheminsDans(DossierTemporaire());
  const std::vector<fs::path> fichiers = Corpus("corpus", ".bmp");
  ASSERT_GE(fichiers.size(), 20u);
  for (const fs::path& f : fichiers) {
    const std::vector<uint8_t> octets = Octets(f);
    EXPECT_EQ(verification::VerifierBmp(octets.data(), octets.size(), chemins), "") << f;
  }
}

TEST(Fiabilite, LesGrainesSeChargentToutes) {
  // A seed that is refused would only exercise the refusal.
  EnregistreurMessages enregistreur;
  for (const fs::path& f : Corpus("corpus", ".bmp")) {
    if (f.parent_path() == fs::path(KROVA_REGRESSIONS)) continue;
    TFichierBitmap b;
    b.ChargerFichier(f.string());
    EXPECT_TRUE(b.FCharge) << f;
  }
  EXPECT_TRUE(enregistreur.messages.empty());
}

TEST(Fiabilite, CorpusImportEtRegressions) {
  EnregistreurMessages enregistreur;
  const verification::Chemins chemins = CheminsDans(DossierTemporaire());
  std::vector<fs::path> fichiers = Corpus("corpus-import", ".bmp");
  ASSERT_GE(fichiers.size(), 10u);
  for (const fs::path& f : Corpus("corpus", ".bmp")) fichiers.push_back(f);
  for (const fs::path& f : fichiers) {
    const std::vector<uint8_t> octets = Octets(f);
    EXPECT_EQ(verification::VerifierBmp(octets.data(), octets.size(), chemins, true), "") << f;
  }
}

TEST(Fiabilite, LesGrainesDeLImportSImportentToutes) {
  EnregistreurMessages enregistreur;
  for (const fs::path& f : Corpus("corpus-import", ".bmp")) {
    if (f.parent_path() == fs::path(KROVA_REGRESSIONS)) continue;
    TFichierBitmap b;
    const BilanImportation bilan = b.ImporterFichier(f.string());
    EXPECT_TRUE(b.FCharge) << f;
    EXPECT_FALSE(bilan.endommage) << f;
  }
  EXPECT_TRUE(enregistreur.messages.empty());
}

TEST(Fiabilite, ImportDeFichiersCoupesAChaqueOctet) {
  // Every length of every seed: an I/O error, a refusal or an image in the
  // classic form whose blocks hold what they claim (RLE data cut short is damaged).
  EnregistreurMessages enregistreur;
  const std::string chemin = DossierTemporaire() + "/coupe.bmp";
  for (const fs::path& f : Corpus("corpus-import", ".bmp")) {
    const std::vector<uint8_t> octets = Octets(f);
    for (size_t longueur = 0; longueur <= octets.size(); ++longueur) {
      EcrireFichier(chemin, std::vector<uint8_t>(octets.begin(), octets.begin() + long(longueur)));
      TFichierBitmap b;
      std::string erreur;
      try {
        b.ImporterFichier(chemin);
        erreur = b.FCharge ? verification::VerifierCoherence(b, "import") + verification::VerifierFormeClassique(b)
                           : verification::VerifierEchec(b);
      } catch (const EInOutError&) {
        erreur = verification::VerifierEchec(b);
      }
      EXPECT_EQ(erreur, "") << f << " coupé à " << longueur;
    }
  }
}

TEST(Fiabilite, CorpusPaletteEtRegressions) {
  // Counts the refusals, as the fuzz target does.
  int messages = 0;
  struct Compteur {
    PresentateurMessages precedent;
    explicit Compteur(int& n)
        : precedent(InstallerPresentateur([&n](const Message&) {
            ++n;
            return ReponseMessage::Ok;
          })) {}
    ~Compteur() { InstallerPresentateur(precedent); }
  } compteur(messages);
  const verification::Chemins chemins = CheminsDans(DossierTemporaire());
  std::vector<std::unique_ptr<TFichierBitmap>> images;
  for (uint16_t nbBpp : std::to_array<uint16_t>({1, 4, 8})) {
    DescriptionBmp d;
    d.largeur = 3;
    d.hauteur = 2;
    d.nbBpp = nbBpp;
    d.palette = PaletteRampe(1 << nbBpp);
    images.push_back(std::make_unique<TFichierBitmap>());
    ChargerDescription(*images.back(), d);
    ASSERT_TRUE(images.back()->FCharge);
  }
  const std::vector<fs::path> fichiers = Corpus("corpus-palette", ".krv");
  ASSERT_GE(fichiers.size(), 10u);
  for (const fs::path& f : fichiers) {
    const std::vector<uint8_t> octets = Octets(f);
    for (auto& image : images)
      EXPECT_EQ(verification::VerifierPalette(octets.data(), octets.size(), chemins, *image, messages), "") << f;
  }
}

TEST(Fiabilite, ChargementEnPanneAChaqueOctet) {
  EnregistreurMessages enregistreur;
  const std::string dossier = DossierTemporaire();
  const std::string precedente = dossier + "/precedente.bmp";
  DescriptionBmp autre;
  autre.largeur = 7;
  autre.hauteur = 2;
  EcrireFichier(precedente, FabriquerBmp(autre));

  for (const CasProfondeur& c : PROFONDEURS_ET_DISPOSITIONS) {
    SCOPED_TRACE(c.nom);
    const std::string chemin = dossier + "/image.bmp";
    const std::vector<uint8_t> fichier = FabriquerBmp(ImageDeProfondeur(c));
    EcrireFichier(chemin, fichier);
    TFichierBitmap reference;
    reference.ChargerFichier(chemin);
    EXPECT_TRUE(reference.FCharge);
    if (!reference.FCharge) continue;
    const Etat attendu(reference);

    // A read fault at every byte, then a file cut at every length: both are
    // I/O errors that leave the previous image's dimensions and blocks that
    // hold what they claim; the same object then loads the whole file.
    for (int64_t octet = 0; octet <= int64_t(fichier.size()); ++octet) {
      for (bool coupe : {false, true}) {
        const std::string nom = std::string(c.nom) + (coupe ? ", coupé à " : ", panne à ") + std::to_string(octet);
        const std::string source = coupe ? dossier + "/coupe.bmp" : chemin;
        if (coupe) EcrireFichier(source, std::vector<uint8_t>(fichier.begin(), fichier.begin() + octet));
        TFichierBitmap b;
        b.ChargerFichier(precedente);
        bool erreur = false;
        try {
          SystemeEnPanne systeme(LectureEnPanneA(coupe ? -1 : octet));
          b.ChargerFichier(source, systeme);
        } catch (const EInOutError&) {
          erreur = true;
        }
        const bool complet = octet == int64_t(fichier.size());
        EXPECT_EQ(erreur, !complet) << nom;
        if (complet) {
          EXPECT_EQ(Etat(b), attendu) << nom;
          continue;
        }
        EXPECT_EQ(verification::VerifierEchec(b), "") << nom;
        EXPECT_EQ(b.FLargeur, 7) << nom;
        EXPECT_EQ(b.FHauteur, 2) << nom;
        EXPECT_EQ(b.FNbBpp, 24) << nom;
        b.ChargerFichier(chemin);
        EXPECT_TRUE(b.FCharge) << nom;
        EXPECT_EQ(Etat(b), attendu) << nom;
      }
    }
  }
  EXPECT_TRUE(enregistreur.messages.empty());
}

// A read large enough to be shared out between threads gives the bytes of a
// read from the start, continues where it ends, and reports the failure such
// a read meets first: a fault, or the end of a file cut short after opening.
TEST(Fiabilite, GrandeLectureEnTranches) {
  constexpr int32_t COTE = 8192;  // 64 MiB of 8-bit rows
  std::vector<uint8_t> fichier;
  {
    // Each row starts with its number, so bytes read to the wrong place show.
    std::vector<std::vector<uint8_t>> lignes(COTE, std::vector<uint8_t>(COTE));
    for (int32_t r = 0; r < COTE; ++r) {
      for (int32_t i = 0; i < COTE; ++i) lignes[size_t(r)][size_t(i)] = uint8_t(i * 37 + 5);
      std::memcpy(lignes[size_t(r)].data(), &r, sizeof r);
    }
    fichier = FabriquerBmp(Description(COTE, COTE, 8, std::move(lignes)));
  }
  const std::string dossier = DossierTemporaire();
  const std::string chemin = dossier + "/grande.bmp";
  EcrireFichier(chemin, fichier);
  const size_t taille = fichier.size();
  const size_t debutPixels = taille - size_t(COTE) * COTE;

  std::vector<uint8_t> lu(taille);
  FichierLecture f;
  ASSERT_TRUE(f.Ouvrir(chemin));
  f.Lire(lu.data(), debutPixels);
  f.Lire(lu.data() + debutPixels, taille - debutPixels - 1);
  f.Lire(lu.data() + taille - 1, 1);
  f.Fermer();
  EXPECT_TRUE(lu == fichier);

  TFichierBitmap b;
  b.ChargerFichier(chemin);
  ASSERT_TRUE(b.FCharge);
  EXPECT_TRUE(Pixels(b) == std::vector<uint8_t>(fichier.begin() + long(debutPixels), fichier.end()));

  struct Cas {
    const char* nom;
    int64_t panne;  // the first byte a read fails at, or -1
    int64_t coupe;  // the length the file is cut to once opened, or -1
    int code;
  };
  const int64_t MIO = int64_t(1) << 20;
  const int64_t fin = int64_t(taille);
  const Cas cas[] = {
      {"panne au début", MIO, -1, IO_ERREUR_SYSTEME + EIO},
      {"panne au dernier octet", fin - 1, -1, IO_ERREUR_SYSTEME + EIO},
      {"fichier coupé vers la fin", -1, fin - MIO, IO_LECTURE_FIN_FICHIER},
      // A later slice meets the fault, the first one the cut: the cut is what
      // a read from the start meets.
      {"fichier coupé au début, panne au milieu", 32 * MIO, MIO, IO_LECTURE_FIN_FICHIER},
  };
  const std::string copie = dossier + "/coupee.bmp";
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EcrireFichier(copie, fichier);
    SystemeEnPanne systeme(LectureEnPanneA(c.panne));
    FichierLecture lecture(systeme);
    ASSERT_TRUE(lecture.Ouvrir(copie));
    if (c.coupe >= 0) {
      ASSERT_EQ(::truncate(copie.c_str(), c.coupe), 0);
    }
    try {
      lecture.Lire(lu.data(), taille);
      ADD_FAILURE() << "lecture sans erreur";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, c.code);
    }
  }
}

TEST(Fiabilite, SauvegardeEnPanneAChaqueOctet) {
  const std::vector<uint8_t> ancien = {'a', 'n', 'c', 'i', 'e', 'n', '\r', '\n'};

  for (const CasProfondeur& c : PROFONDEURS_ET_DISPOSITIONS) {
    SCOPED_TRACE(c.nom);
    const std::string dossier = DossierTemporaire();
    const std::string cible = dossier + "/ancien.bmp";
    TFichierBitmap b;
    ChargerDescription(b, ImageDeProfondeur(c));
    EXPECT_TRUE(b.FCharge);
    if (!b.FCharge) continue;
    const Etat avant(b);
    const int64_t longueur = 54 + (b.FMasques ? 12 : 0) + b.FTaillePalette + b.FTailleImage;

    for (const auto& [panne, reglage] : PannesDEcriture(longueur)) {
      // Over an existing file, and where there was none.
      for (bool existant : {true, false}) {
        const std::string nom = std::string(c.nom) + ", " + panne + (existant ? "" : ", sans fichier");
        fs::remove(cible);
        if (existant) EcrireFichier(cible, ancien);
        EnregistreurMessages enregistreur;
        bool resultat;
        {
          SystemeEnPanne systeme(reglage);
          resultat = b.SauvegarderFichier(cible, systeme);
        }
        EXPECT_FALSE(resultat) << nom;
        EXPECT_EQ(enregistreur.messages.size(), 1u) << nom;
        if (!enregistreur.messages.empty()) {
          EXPECT_EQ(enregistreur.messages[0].texte, "Erreur de lecture") << nom;
          EXPECT_EQ(enregistreur.messages[0].titre, "KRova") << nom;
        }
        if (existant) {
          EXPECT_EQ(LireFichier(cible), ancien) << nom;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), existant ? 1 : 0) << nom;
        EXPECT_EQ(Etat(b), avant) << nom;
      }
    }
    // The same object then saves, and the file reads back as the image.
    EnregistreurMessages enregistreur;
    EXPECT_TRUE(b.SauvegarderFichier(cible));
    EXPECT_EQ(int64_t(LireFichier(cible).size()), longueur);
    EXPECT_EQ(verification::VerifierAllerRetour(b, CheminsDans(DossierTemporaire()), c.nom), "");
    EXPECT_TRUE(enregistreur.messages.empty());
  }
}

TEST(Fiabilite, EnregistrementDePaletteEnPanneAChaqueOctet) {
  const std::string dossier = DossierTemporaire();
  const std::string cible = dossier + "/ancienne.krv";
  const std::vector<uint8_t> ancienne = {'K', 'r', 'o', 'v', 'a', '\r', '\n'};

  for (const CasProfondeur& c : PROFONDEURS_ET_DISPOSITIONS) {
    SCOPED_TRACE(c.nom);
    if (c.nbBpp > 8) continue;
    TFichierBitmap b;
    ChargerDescription(b, ImageDeProfondeur(c));
    EXPECT_TRUE(b.FCharge);
    if (!b.FCharge) continue;
    const Etat avant(b);
    const std::string ecrite = dossier + "/ecrite.krv";
    b.EnregistrerPalette(ecrite);
    const int64_t longueur = int64_t(LireFichier(ecrite).size());
    fs::remove(ecrite);

    for (const auto& [panne, reglage] : PannesDEcriture(longueur)) {
      const std::string nom = std::string(c.nom) + ", " + panne;
      EcrireFichier(cible, ancienne);
      EnregistreurMessages enregistreur;
      {
        SystemeEnPanne systeme(reglage);
        EXPECT_THROW(b.EnregistrerPalette(cible, systeme), EInOutError) << nom;
      }
      EXPECT_TRUE(enregistreur.messages.empty()) << nom;
      EXPECT_EQ(LireFichier(cible), ancienne) << nom;
      EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), 1) << nom;
      EXPECT_EQ(Etat(b), avant) << nom;
    }
  }
}

TEST(Fiabilite, LecturePaletteEnPanneAChaqueOctet) {
  const std::string dossier = DossierTemporaire();
  const std::string fichier = dossier + "/palette.krv";
  TFichierBitmap b;
  ChargerDescription(b, ImageDeProfondeur(PROFONDEURS[1]));
  b.EnregistrerPalette(fichier);
  const int64_t longueur = int64_t(LireFichier(fichier).size());
  for (int32_t i = 0; i < b.FNbCouleurs; ++i) b.FPalette[i] = RGBQUAD{9, 9, 9, 0};
  const Etat avant(b);

  // Every entry is read before the table changes: a fault anywhere leaves it
  // untouched.
  for (int64_t octet = 0; octet < longueur; ++octet) {
    EnregistreurMessages enregistreur;
    SystemeEnPanne systeme(LectureEnPanneA(octet));
    EXPECT_THROW(b.ChargerPalette(fichier, systeme), EInOutError) << octet;
    EXPECT_EQ(Etat(b), avant) << octet;
    EXPECT_TRUE(enregistreur.messages.empty()) << octet;
  }
}

// Headers that claim sizes beyond the file or beyond 32 bits: refused before
// any block of that size is allocated, whether by a message or by the I/O
// error of the short read they would meet.
TEST(Fiabilite, EntetesHostiles) {
  struct Cas {
    const char* nom;
    int32_t largeur, hauteur;
    uint16_t nbBpp;
    uint32_t clrUsed;
    int64_t offBits;
    const char* message;  // null: an I/O error, or a load when `charge`
    bool charge;
  };
  const Cas cas[] = {
      {"largeur × profondeur au-delà de 32 bits", 0x7FFFFFFF, 1, 24, 0, -1, "Dimensions du bitmap trop grandes.", false},
      {"lignes × hauteur au-delà de 32 bits", 0x7FFFFFFF, 0x7FFFFFFF, 1, 0, -1, "Dimensions du bitmap trop grandes.", false},
      {"produit au-delà de 64 bits", 67108870, -1912602621, 2048, 0, -1, "Dimensions du bitmap trop grandes.", false},
      {"hauteur minimale", 1, INT32_MIN, 24, 0, -1, "Dimensions du bitmap trop grandes.", false},
      {"largeur négative", -5, 3, 24, 0, -1, "Largeur de bitmap négative non gérée.", false},
      {"table de 2^32 entrées", 3, 2, 8, 0xFFFFFFFF, -1, "Palette du bitmap trop grande.", false},
      {"table de 4 Go", 3, 2, 8, 0x40000000, -1, "Palette du bitmap trop grande.", false},
      {"table plus longue que le fichier", 3, 2, 8, 1000000, -1, nullptr, false},
      {"lignes plus longues que le fichier", 1000, 1000, 24, 0, -1, nullptr, false},
      {"décalage au-delà du fichier", 3, 2, 24, 0, 0xFFFFFFF0, nullptr, false},
      {"largeur 0, haut en bas", 0, -184, 16, 0, -1, nullptr, true},
      {"profondeur 0", 5, 5, 0, 0, -1, nullptr, true},
  };
  // A 24-bit 1 x 1 file whose fields are then set in place: the sizes they
  // claim are never built.
  DescriptionBmp benin;
  const std::vector<uint8_t> base = FabriquerBmp(benin);
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    std::vector<uint8_t> octets = base;
    auto poser = [&octets](size_t position, uint32_t valeur, size_t taille) {
      for (size_t i = 0; i < taille; ++i) octets[position + i] = uint8_t(valeur >> (8 * i));  // little-endian
    };
    poser(18, uint32_t(c.largeur), 4);
    poser(22, uint32_t(c.hauteur), 4);
    poser(28, c.nbBpp, 2);
    poser(46, c.clrUsed, 4);
    if (c.offBits >= 0) poser(10, uint32_t(c.offBits), 4);
    const std::string chemin = DossierTemporaire() + "/hostile.bmp";
    EcrireFichier(chemin, octets);
    EnregistreurMessages enregistreur;
    TFichierBitmap b;
    bool erreur = false;
    try {
      b.ChargerFichier(chemin);
    } catch (const EInOutError&) {
      erreur = true;
    }
    EXPECT_EQ(b.FCharge, c.charge);
    EXPECT_EQ(erreur, c.message == nullptr && !c.charge);
    EXPECT_EQ(enregistreur.messages.size(), c.message != nullptr ? 1u : 0u);
    if (c.message != nullptr && !enregistreur.messages.empty()) {
      EXPECT_EQ(enregistreur.messages[0].texte, c.message);
    }
    EXPECT_EQ(b.FPixels, nullptr);
    EXPECT_EQ(c.charge ? verification::VerifierCoherence(b, c.nom) : verification::VerifierEchec(b), "");
  }
}
