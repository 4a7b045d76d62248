// What a script relies on, checked from outside: --json lines that a strict
// parser reads back into the names' bytes, parts of the inputs that do not
// depend on their order, "-" read as the file is, a result found under
// another case where the folder ignores it, and the help naming every
// operation, option and exit status.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Processus.h"
#include "cli/Entrees.h"
#include "cli/Flux.h"
#include "cli/Infos.h"
#include "cli/Lot.h"
#include "cli/Verifications.h"
#include "platform/EInOutError.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A strict reader of one JSON value (RFC 8259), whose strings are given
// back as bytes: UTF-8 as it is, and a lone escaped U+DC80..U+DCFF as the
// byte it stands for. Raw control characters, invalid UTF-8 (surrogates and
// overlong forms included) and bad escapes are refused.
class LecteurJson {
 public:
  explicit LecteurJson(std::string_view texte) : FTexte(texte) {}

  // The whole text as one value; its strings (keys included) in order.
  bool Lire(std::vector<std::string>& chaines) {
    FChaines = &chaines;
    return Valeur() && (Blancs(), FPosition == FTexte.size());
  }

 private:
  bool Fini() const { return FPosition >= FTexte.size(); }
  unsigned char Courant() const { return static_cast<unsigned char>(FTexte[FPosition]); }
  void Blancs() {
    while (!Fini() && (Courant() == ' ' || Courant() == '\t' || Courant() == '\n' || Courant() == '\r')) ++FPosition;
  }
  bool Mot(std::string_view mot) {
    if (FTexte.substr(FPosition, mot.size()) != mot) return false;
    FPosition += mot.size();
    return true;
  }
  bool Valeur() {
    Blancs();
    if (Fini()) return false;
    switch (Courant()) {
      case '{': return Objet();
      case '[': return Tableau();
      case '"': {
        std::string chaine;
        if (!Chaine(chaine)) return false;
        FChaines->push_back(chaine);
        return true;
      }
      case 't': return Mot("true");
      case 'f': return Mot("false");
      case 'n': return Mot("null");
      default: return Nombre();
    }
  }
  bool Objet() {
    ++FPosition;
    Blancs();
    if (!Fini() && Courant() == '}') return ++FPosition, true;
    for (;;) {
      Blancs();
      std::string cle;
      if (Fini() || Courant() != '"' || !Chaine(cle)) return false;
      FChaines->push_back(cle);
      Blancs();
      if (Fini() || Courant() != ':') return false;
      ++FPosition;
      if (!Valeur()) return false;
      Blancs();
      if (Fini()) return false;
      if (Courant() == '}') return ++FPosition, true;
      if (Courant() != ',') return false;
      ++FPosition;
    }
  }
  bool Tableau() {
    ++FPosition;
    Blancs();
    if (!Fini() && Courant() == ']') return ++FPosition, true;
    for (;;) {
      if (!Valeur()) return false;
      Blancs();
      if (Fini()) return false;
      if (Courant() == ']') return ++FPosition, true;
      if (Courant() != ',') return false;
      ++FPosition;
    }
  }
  bool Nombre() {
    const std::size_t debut = FPosition;
    if (!Fini() && Courant() == '-') ++FPosition;
    if (Fini() || !std::isdigit(Courant())) return false;
    if (Courant() == '0') ++FPosition;
    else while (!Fini() && std::isdigit(Courant())) ++FPosition;
    return FPosition > debut;
  }
  bool Hexa(uint32_t& valeur) {
    if (FPosition + 4 > FTexte.size()) return false;
    valeur = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = FTexte[FPosition++];
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      valeur = valeur * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
  }
  static void Utf8(uint32_t c, std::string& sortie) {
    if (c < 0x80) {
      sortie += char(c);
    } else if (c < 0x800) {
      sortie += char(0xC0 | c >> 6);
      sortie += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      sortie += char(0xE0 | c >> 12);
      sortie += char(0x80 | (c >> 6 & 0x3F));
      sortie += char(0x80 | (c & 0x3F));
    } else {
      sortie += char(0xF0 | c >> 18);
      sortie += char(0x80 | (c >> 12 & 0x3F));
      sortie += char(0x80 | (c >> 6 & 0x3F));
      sortie += char(0x80 | (c & 0x3F));
    }
  }
  // One UTF-8 character as the text holds it, checked strictly.
  bool Caractere(std::string& sortie) {
    const unsigned char c = Courant();
    int suite;
    uint32_t point;
    if (c < 0x80) suite = 0, point = c;
    else if (c >= 0xC2 && c <= 0xDF) suite = 1, point = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) suite = 2, point = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) suite = 3, point = c & 0x07;
    else return false;
    if (FPosition + std::size_t(suite) >= FTexte.size()) return false;
    for (int i = 1; i <= suite; ++i) {
      const unsigned char o = static_cast<unsigned char>(FTexte[FPosition + std::size_t(i)]);
      if ((o & 0xC0) != 0x80) return false;
      point = point << 6 | (o & 0x3F);
    }
    const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (point < minimum[suite] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    sortie.append(FTexte.substr(FPosition, std::size_t(suite) + 1));
    FPosition += std::size_t(suite) + 1;
    return true;
  }
  bool Chaine(std::string& sortie) {
    ++FPosition;
    for (;;) {
      if (Fini()) return false;
      const unsigned char c = Courant();
      if (c == '"') return ++FPosition, true;
      if (c < 0x20) return false;
      if (c != '\\') {
        if (!Caractere(sortie)) return false;
        continue;
      }
      if (++FPosition >= FTexte.size()) return false;
      const char e = FTexte[FPosition++];
      switch (e) {
        case '"': case '\\': case '/': sortie += e; break;
        case 'b': sortie += '\b'; break;
        case 'f': sortie += '\f'; break;
        case 'n': sortie += '\n'; break;
        case 'r': sortie += '\r'; break;
        case 't': sortie += '\t'; break;
        case 'u': {
          uint32_t point;
          if (!Hexa(point)) return false;
          if (point >= 0xDC80 && point <= 0xDCFF) {
            sortie += char(point - 0xDC00);  // a byte that was no UTF-8
          } else if (point >= 0xD800 && point <= 0xDBFF) {
            uint32_t bas;
            if (!Mot("\\u") || !Hexa(bas) || bas < 0xDC00 || bas > 0xDFFF) return false;
            Utf8(0x10000 + ((point - 0xD800) << 10) + (bas - 0xDC00), sortie);
          } else if (point >= 0xDC00 && point <= 0xDFFF) {
            return false;
          } else {
            Utf8(point, sortie);
          }
          break;
        }
        default: return false;
      }
    }
  }

  std::string_view FTexte;
  std::size_t FPosition = 0;
  std::vector<std::string>* FChaines = nullptr;
};

// The strings of one JSON line, or nothing when it does not parse.
std::optional<std::vector<std::string>> ChainesDe(std::string_view ligne) {
  std::vector<std::string> chaines;
  if (!LecteurJson(ligne).Lire(chaines)) return std::nullopt;
  return chaines;
}

// Texts that are no plain UTF-8: every control byte, and invalid sequences
// (a lone continuation byte, an overlong form, surrogates, beyond U+10FFFF,
// a sequence cut short, 0xFE/0xFF), beside valid ones.
std::vector<std::string> TextesDifficiles() {
  std::vector<std::string> textes;
  for (int c = 0; c < 0x20; ++c) textes.push_back(std::string("a") + char(c) + "b");
  for (const char* t : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xED\xA0\xBD\xED\xB8\x80",
                        "\xF4\x90\x80\x80", "\xF0\x80\x80\xAF", "\xE2\x82", "\xF0\x9F\x98", "\xFE\xFF", "\x7F",
                        "\"\\/", "é€😀", "\xC3\xA9\xFF\xC3"})
    textes.push_back(t);
  return textes;
}

// Every text comes back, byte for byte, from a strict parse of its JSON form.
TEST(LotGaranties, ChaineJsonSeRelitOctetPourOctet) {
  for (const std::string& texte : TextesDifficiles()) {
    const std::string json = ChaineJson(texte);
    SCOPED_TRACE(json);
    const std::optional<std::vector<std::string>> relu = ChainesDe(json);
    ASSERT_TRUE(relu.has_value());
    ASSERT_EQ(relu->size(), 1u);
    EXPECT_EQ(relu->front(), texte);
  }
}

// The same through the program: files whose names hold those bytes (all
// but NUL and '/'), walked in a folder, each infos line parsed back to its
// path.
TEST(LotGaranties, InfosJsonDeNomsDifficilesSeRelisent) {
  const std::string dossier = DossierTemporaire() + "/noms";
  fs::create_directory(dossier);
  const std::vector<uint8_t> image = FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24)));
  std::set<std::string> attendus;
  for (const std::string& texte : TextesDifficiles()) {
    if (texte.find_first_of(std::string("/\0", 2)) != std::string::npos) continue;
    const std::string chemin = dossier + "/" + texte + ".bmp";
    EcrireFichier(chemin, image);
    attendus.insert(chemin);
  }
  const Resultat r = Lancer({dossier, "infos", "--json"});
  EXPECT_EQ(r.statut, 0) << r.erreurs;
  std::set<std::string> relus;
  for (const std::string& ligne : LignesDe(r.sortie)) {
    const std::optional<std::vector<std::string>> chaines = ChainesDe(ligne);
    ASSERT_TRUE(chaines.has_value()) << ligne;
    ASSERT_GE(chaines->size(), 2u);
    EXPECT_EQ((*chaines)[0], "chemin");
    relus.insert((*chaines)[1]);
  }
  EXPECT_EQ(relus, attendus);
}

// Processes given the same inputs in different orders take disjoint parts
// that cover them all: the parts are cut from the inputs sorted.
TEST(LotGaranties, LesTranchesNeDependentPasDeLOrdreDesEntrees) {
  std::vector<FichierLot> tous;
  for (int i = 0; i < 23; ++i) tous.push_back(FichierLot{"/e/" + std::to_string(i * 37 % 23) + ".bmp"});
  std::mt19937 hasard(27);
  for (const uint32_t n : {2u, 3u, 7u, 23u}) {
    SCOPED_TRACE(n);
    std::vector<std::string> vus;
    for (uint32_t k = 1; k <= n; ++k) {
      std::vector<FichierLot> entrees = tous;
      std::shuffle(entrees.begin(), entrees.end(), hasard);
      GarderTranche(entrees, k, n);
      for (const FichierLot& f : entrees) vus.push_back(f.chemin);
    }
    std::vector<std::string> attendus;
    for (const FichierLot& f : tous) attendus.push_back(f.chemin);
    std::sort(attendus.begin(), attendus.end());
    EXPECT_EQ(vus, attendus);  // each once, part after part
  }
  // Through the program, inputs named in two orders.
  const std::string dossier = DossierTemporaire();
  std::vector<std::string> noms;
  for (int i = 0; i < 6; ++i) {
    noms.push_back(dossier + "/" + std::string(1, char('a' + i)) + ".bmp");
    EcrireFichier(noms.back(), FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24))));
  }
  std::vector<std::string> inverses(noms.rbegin(), noms.rend());
  std::vector<std::string> vus;
  for (const auto& [k, entrees] : {std::pair{1, noms}, std::pair{2, inverses}}) {
    const Resultat r = Lancer(Concatener(entrees, {"infos", "--json", "--tranche", std::to_string(k) + "/2"}));
    EXPECT_EQ(r.statut, 0) << r.erreurs;
    for (const std::string& ligne : LignesDe(r.sortie)) vus.push_back((*ChainesDe(ligne))[1]);
  }
  EXPECT_EQ(vus, noms);
}

// "-" holds what the file holds, the bytes its size counts after the rows
// included: the same result and the same infos.
TEST(LotGaranties, LEntreeStandardSeLitCommeLeFichier) {
  DescriptionBmp description = Description(5, 3, 24, LignesDImage(5, 3, 24));
  description.apres.assign(4000, 0x5A);  // beyond any colour area a header allows
  const std::vector<uint8_t> octets = FabriquerBmp(description);
  const std::string fichier = DossierTemporaire() + "/suivi.bmp";
  EcrireFichier(fichier, octets);
  const std::string flux(octets.begin(), octets.end());
  Lancement depuisLeFlux;
  depuisLeFlux.entree = &flux;
  for (const std::vector<std::string>& chaine : {std::vector<std::string>{"negatif", "-o", "-"},
                                                 std::vector<std::string>{"infos", "--json"}}) {
    SCOPED_TRACE(Joindre(chaine));
    const Resultat duFichier = Lancer(Concatener({fichier}, chaine));
    const Resultat duFlux = Lancer(Concatener({"-"}, chaine), depuisLeFlux);
    EXPECT_EQ(duFichier.statut, 0) << duFichier.erreurs;
    EXPECT_EQ(duFlux.statut, 0) << duFlux.erreurs;
    std::string attendu = duFichier.sortie;
    if (chaine.front() == "infos") {
      const std::string chemin = ChaineJson(fichier);
      attendu.replace(attendu.find(chemin), chemin.size(), ChaineJson("-"));
    }
    EXPECT_EQ(duFlux.sortie, attendu);
  }
}

// A folder that ignores case (as vfat or a casefold folder does) holds
// "a.bmp" where the run writes "A.bmp": the checks see that result as one
// that exists, as a second run into such a folder must.
TEST(LotGaranties, UnResultatSousUneAutreCasseEstVuExistant) {
  struct SystemeSansCasse : SystemeEnPanne {
    int EtatNom(int dossier, const char* nom, struct stat& etat, int drapeaux) override {
      std::string chemin(nom);
      const std::size_t barre = chemin.find_last_of('/');
      for (std::size_t i = barre + 1; i < chemin.size(); ++i)
        chemin[i] = char(std::tolower(static_cast<unsigned char>(chemin[i])));
      return SystemeEnPanne::EtatNom(dossier, chemin.c_str(), etat, drapeaux);
    }
  } systeme;
  const std::string entrees = DossierTemporaire(), sorties = DossierTemporaire();
  EcrireFichier(sorties + "/a.bmp", {'x'});
  CommandeLot commande;
  commande.dossier = sorties;
  commande.operations = {Operation{TypeOperation::Negatif}};
  EntreesLot lot;
  lot.fichiers = {FichierLot{entrees + "/A.bmp", uint32_t(entrees.size() + 1)},
                  FichierLot{entrees + "/B.bmp", uint32_t(entrees.size() + 1)}};
  VerifierAvantTravail(commande, lot, systeme);
  EXPECT_TRUE(lot.fichiers[0].resultatExistant);
  EXPECT_FALSE(lot.fichiers[1].resultatExistant);
}

// The help names every operation and option a script may use, and the exit
// statuses it can test, on standard output with status 0.
TEST(LotGaranties, LAideNommeCeQueLesScriptsUtilisent) {
  for (const char* option : {"-h", "--help", "--aide"}) {
    SCOPED_TRACE(option);
    const Resultat r = Lancer({option});
    EXPECT_EQ(r.statut, 0);
    EXPECT_EQ(r.erreurs, "");
    for (const char* mot : {"horizontal", "vertical", "negatif", "ajuster R V B", "griser I", "24bits", "32bits [ALPHA]",
                            "charger-palette", "enregistrer-palette", "infos", "rendu L H", "palette L H",
                            "-o SORTIE", "-d DOSSIER", "--sur-place", "--liste FICHIER", "-0", "--base DOSSIER",
                            "-L", "--tranche K/N", "--json", "-j N", "--sync", "-- ", "-h, --help, --aide",
                            "--version"})
      EXPECT_NE(r.sortie.find("\n  " + std::string(mot)), std::string::npos) << mot;  // a line of its own
    EXPECT_NE(r.sortie.find("[importer]"), std::string::npos);
    for (const char* statut : {"0 succès", "1 étape refusée", "2 erreur d'usage", "3 erreur d'entrée-sortie"})
      EXPECT_NE(r.sortie.find(statut), std::string::npos) << statut;
  }
}

// Standard input's stand-in passes every call but the opening of "-" to the
// system it was given, so that a system that records or fails calls sees
// them all: none goes to the real system behind its back.
TEST(LotGaranties, LEntreeStandardPasseChaqueAppelAuSystemeDonne) {
  struct SystemeTemoin : SystemeRelais {
    SystemeTemoin() : SystemeRelais(SystemeReel()) {}
    std::set<std::string> vus;
    void Noter(const char* appel) { vus.insert(appel); }
#define TEMOIN(type, nom, parametres, arguments) \
  type nom parametres override {                 \
    Noter(#nom);                                 \
    return SystemeRelais::nom arguments;         \
  }
    TEMOIN(int, Ouvrir, (int dossier, const char* nom, int drapeaux, mode_t mode), (dossier, nom, drapeaux, mode))
    TEMOIN(ssize_t, Lire, (int descripteur, void* destination, std::size_t taille), (descripteur, destination, taille))
    TEMOIN(ssize_t, LireA, (int descripteur, void* destination, std::size_t taille, off_t position), (descripteur, destination, taille, position))
    TEMOIN(ssize_t, Ecrire, (int descripteur, const void* source, std::size_t taille), (descripteur, source, taille))
    TEMOIN(ssize_t, EcrireA, (int descripteur, const void* source, std::size_t taille, off_t position), (descripteur, source, taille, position))
    TEMOIN(off_t, Deplacer, (int descripteur, off_t position, int depart), (descripteur, position, depart))
    TEMOIN(int, Tronquer, (int descripteur, off_t taille), (descripteur, taille))
    TEMOIN(int, Reserver, (int descripteur, off_t longueur), (descripteur, longueur))
    TEMOIN(int, Synchroniser, (int descripteur), (descripteur))
    TEMOIN(int, SynchroniserSysteme, (int descripteur), (descripteur))
    TEMOIN(int, Envoyer, (int descripteur, off_t debut, off_t longueur), (descripteur, debut, longueur))
    TEMOIN(int, Fermer, (int descripteur), (descripteur))
    TEMOIN(int, Lier, (int descripteur, int dossier, const char* nom), (descripteur, dossier, nom))
    TEMOIN(int, Renommer, (int dossier, const char* ancien, const char* nouveau), (dossier, ancien, nouveau))
    TEMOIN(int, Supprimer, (int dossier, const char* nom), (dossier, nom))
    TEMOIN(int, Etat, (int descripteur, struct stat& etat), (descripteur, etat))
    TEMOIN(int, EtatNom, (int dossier, const char* nom, struct stat& etat, int drapeaux), (dossier, nom, etat, drapeaux))
    TEMOIN(ssize_t, LireLien, (const char* chemin, char* destination, std::size_t taille), (chemin, destination, taille))
    TEMOIN(int, Resoudre, (const char* chemin, std::string& resolu), (chemin, resolu))
    TEMOIN(int, Acceder, (int dossier, const char* nom, int droits), (dossier, nom, droits))
    TEMOIN(int, ChangerProprietaire, (int descripteur, uid_t proprietaire, gid_t groupe), (descripteur, proprietaire, groupe))
    TEMOIN(int, ChangerMode, (int descripteur, mode_t mode), (descripteur, mode))
    TEMOIN(ssize_t, ListerAttributs, (int descripteur, char* noms, std::size_t taille), (descripteur, noms, taille))
    TEMOIN(ssize_t, LireAttribut, (int descripteur, const char* nom, void* valeur, std::size_t taille), (descripteur, nom, valeur, taille))
    TEMOIN(int, EcrireAttribut, (int descripteur, const char* nom, const void* valeur, std::size_t taille), (descripteur, nom, valeur, taille))
    TEMOIN(int, SupprimerAttribut, (int descripteur, const char* nom), (descripteur, nom))
    TEMOIN(int, LireDrapeaux, (int descripteur, int& drapeaux), (descripteur, drapeaux))
    TEMOIN(int, EcrireDrapeaux, (int descripteur, int drapeaux), (descripteur, drapeaux))
    TEMOIN(int, EssayerVerrou, (int descripteur, short type), (descripteur, type))
    TEMOIN(std::chrono::steady_clock::time_point, Maintenant, (), ())
    TEMOIN(void, Patienter, (std::chrono::nanoseconds duree), (duree))
    TEMOIN(std::uint64_t, LimiteTaille, (), ())
#undef TEMOIN
  } temoin;
  const std::string flux = "BM";  // too short for a bitmap: "-" then opens as an empty file
  int tube[2];
  ASSERT_EQ(::pipe(tube), 0);
  ASSERT_EQ(::write(tube[1], flux.data(), flux.size()), ssize_t(flux.size()));
  ::close(tube[1]);
  SystemeEntreeStandard entree(temoin, tube[0]);
  ::close(tube[0]);
  SystemeFichiers& systeme = entree;
  char tampon[16] = {};
  struct stat etat {};
  std::string resolu;
  int drapeaux = 0;
  systeme.Ouvrir(-1, "absent", -1, 0); systeme.Lire(-1, tampon, sizeof tampon);
  systeme.LireA(-1, tampon, sizeof tampon, 0); systeme.Ecrire(-1, tampon, sizeof tampon);
  systeme.EcrireA(-1, tampon, sizeof tampon, 0); systeme.Deplacer(-1, 0, -1); systeme.Tronquer(-1, 0);
  systeme.Reserver(-1, 0); systeme.Synchroniser(-1);
  systeme.SynchroniserSysteme(-1); systeme.Envoyer(-1, 0, 0); systeme.Fermer(-1);
  systeme.Lier(-1, -1, "absent"); systeme.Renommer(-1, "absent", "absent"); systeme.Supprimer(-1, "absent");
  systeme.Etat(-1, etat); systeme.EtatNom(-1, "absent", etat, -1); systeme.LireLien("absent", tampon, sizeof tampon);
  systeme.Resoudre("absent", resolu); systeme.Acceder(-1, "absent", -1); systeme.ChangerProprietaire(-1, 0, 0);
  systeme.ChangerMode(-1, 0); systeme.ListerAttributs(-1, tampon, sizeof tampon);
  systeme.LireAttribut(-1, "absent", tampon, sizeof tampon);
  systeme.EcrireAttribut(-1, "absent", tampon, sizeof tampon); systeme.SupprimerAttribut(-1, "absent");
  systeme.LireDrapeaux(-1, drapeaux); systeme.EcrireDrapeaux(-1, -1); systeme.EssayerVerrou(-1, F_RDLCK);
  systeme.Maintenant(); systeme.Patienter(0ns); systeme.LimiteTaille();
  EXPECT_EQ(temoin.vus.size(), 32u);  // every call of the seam
  temoin.vus.clear();
  const int d = systeme.Ouvrir(AT_FDCWD, "-", O_RDONLY, 0);
  EXPECT_GE(d, 0);
  EXPECT_TRUE(temoin.vus.empty());
  systeme.Fermer(d);
  EXPECT_EQ(temoin.vus, std::set<std::string>{"Fermer"});
}

// A run of several files goes through the system it is given for every
// call it makes on the outputs: --sync's syncfs, and the look for a result
// that appeared while the run went on.
TEST(LotGaranties, UnLotPasseParLeSystemeDonne) {
  struct SystemeDuLot : SystemeEnPanne {
    std::string apparu;  // a name said to exist once the checks are done
    int synchronisations = 0;
    int SynchroniserSysteme(int descripteur) override {
      ++synchronisations;
      (void)descripteur;
      errno = EIO;
      return -1;
    }
    int EtatNom(int dossier, const char* nom, struct stat& etat, int drapeaux) override {
      if (apparu == nom) return SystemeEnPanne::EtatNom(dossier, "/", etat, drapeaux);
      return SystemeEnPanne::EtatNom(dossier, nom, etat, drapeaux);
    }
  } systeme;
  const std::string entrees = DossierTemporaire(), sorties = DossierTemporaire() + "/sorties";
  for (const char* nom : {"a.bmp", "b.bmp"})
    EcrireFichier(entrees + "/" + nom, FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24))));
  systeme.apparu = sorties + "/b.bmp";
  const CommandeLot commande = AnalyserArguments({entrees, "negatif", "-d", sorties, "--sync", "-j", "1"});
  std::ostringstream sortie, erreurs;
  EXPECT_EQ(ExecuterLot(commande, ",", sortie, erreurs, false, systeme), STATUT_ES);
  EXPECT_EQ(systeme.synchronisations, 1);
  EXPECT_NE(erreurs.str().find("« " + sorties + "/b.bmp » est apparu pendant le traitement"), std::string::npos)
      << erreurs.str();
  EXPECT_NE(erreurs.str().find("synchronisation de « " + sorties + " » impossible (" + CauseSysteme(EIO) + ")"),
            std::string::npos)
      << erreurs.str();
  EXPECT_TRUE(fs::exists(sorties + "/a.bmp"));
  EXPECT_FALSE(fs::exists(sorties + "/b.bmp"));
}

// Among several inputs, a missing file named as a bitmap (any case of
// ".bmp") is that file's failure; only a bare word is taken for a misspelt
// operation.
TEST(LotGaranties, UnBitmapAbsentNEstPasUneOperationInconnue) {
  const std::string dossier = DossierTemporaire();
  const std::string present = dossier + "/a.bmp";
  EcrireFichier(present, FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24))));
  for (const char* absent : {"x.bmp", "X.BMP"}) {
    SCOPED_TRACE(absent);
    const Resultat r = Lancer({present, absent, "infos"});
    EXPECT_NE(r.statut, STATUT_USAGE);
    EXPECT_EQ(r.erreurs.find("opération inconnue"), std::string::npos) << r.erreurs;
    EXPECT_NE(r.erreurs.find(absent), std::string::npos) << r.erreurs;
  }
  const Resultat mot = Lancer({present, "negatf", "infos"});
  EXPECT_EQ(mot.statut, STATUT_USAGE);
  EXPECT_EQ(mot.erreurs, "krova-lot : opération inconnue « negatf »\nessayez « krova-lot --aide »\n");
}

}  // namespace
