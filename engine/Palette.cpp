// The palette text file (.krv): a signature line, the entry count, then one
// "red  green  blue" line per colour-table entry.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FichierBitmap.h"
#include "engine/Reduction.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/MessageBox.h"

namespace {

constexpr std::string_view SIGNATURE = "Krova Palettes [KRova]";
constexpr std::string_view FIN_LIGNE = "\r\n";
constexpr char CR = '\r';
constexpr char LF = '\n';

void AjouterNombre(std::string& texte, int64_t valeur) {
  char chiffres[24];
  auto resultat = std::to_chars(chiffres, chiffres + sizeof chiffres, valeur);
  texte.append(chiffres, resultat.ptr);
}

bool EstBlanc(char c) { return static_cast<unsigned char>(c) <= 32; }

char Majuscule(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool EstSignature(std::string_view ligne) {
  if (ligne.size() != SIGNATURE.size()) return false;
  for (std::size_t i = 0; i < ligne.size(); ++i)
    if (Majuscule(ligne[i]) != Majuscule(SIGNATURE[i])) return false;
  return true;
}

int ValeurHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void FormatNumeriqueInvalide() {
  throw EInOutError(IO_FORMAT_NUMERIQUE, TexteErreurES(IO_FORMAT_NUMERIQUE));
}

// A token as a 32-bit pattern: a decimal integer with an optional sign, in
// -2147483648..2147483647, or "$" and hexadecimal digits up to FFFFFFFF.
// Leading zeros do not count against either range.
uint32_t LireEntier(std::string_view jeton) {
  if (jeton.front() == '$') {
    jeton.remove_prefix(1);
    if (jeton.empty()) FormatNumeriqueInvalide();
    uint64_t valeur = 0;
    for (char c : jeton) {
      const int chiffre = ValeurHexa(c);
      if (chiffre < 0) FormatNumeriqueInvalide();
      valeur = valeur * 16 + uint64_t(chiffre);
      if (valeur > 0xFFFFFFFFu) FormatNumeriqueInvalide();
    }
    return uint32_t(valeur);
  }
  const bool negatif = jeton.front() == '-';
  if (jeton.front() == '-' || jeton.front() == '+') jeton.remove_prefix(1);
  if (jeton.empty()) FormatNumeriqueInvalide();
  const uint64_t limite = negatif ? 0x80000000u : 0x7FFFFFFFu;
  uint64_t valeur = 0;
  for (char c : jeton) {
    if (c < '0' || c > '9') FormatNumeriqueInvalide();
    valeur = valeur * 10 + uint64_t(c - '0');
    if (valeur > limite) FormatNumeriqueInvalide();
  }
  return negatif ? uint32_t(0u - valeur) : uint32_t(valeur);
}

// The longest line a palette file may hold: far above the 22 characters of
// the signature and the few of a count or an entry, so a file that is not a
// palette (or a huge one) is refused after at most this many bytes per line.
constexpr std::size_t LONGUEUR_LIGNE_MAX = 4096;

// A line longer than LONGUEUR_LIGNE_MAX: the file is not a palette.
struct LigneTropLongue {};

// Reads a palette file by line and by integer token through a small buffer,
// never holding more than one block of the file.
class LecteurTexte {
 public:
  explicit LecteurTexte(FichierLecture& fichier) : FFichier(fichier) {}

  // Everything before the next CR; the line end (CR, then an optional LF) is passed.
  std::string LireLigne() {
    std::string ligne;
    while (Disponible() && Courant() != CR) ligne += Prendre();
    PasserFinLigne();
    return ligne;
  }

  void SauterLigne() {
    while (Disponible() && Courant() != CR) Prendre();
    PasserFinLigne();
  }

  // Blanks, line ends included, come before the token; at the end of the text
  // a number reads 0.
  uint32_t LireNombre() {
    while (Disponible() && EstBlanc(Courant())) Prendre();
    std::string jeton;
    while (Disponible() && !EstBlanc(Courant())) jeton += Prendre();
    if (jeton.empty()) return 0;
    return LireEntier(jeton);
  }

 private:
  bool Disponible() {
    if (FPosition < FFin) return true;
    FFin = FFichier.LireAuPlus(FTampon, sizeof FTampon);
    FPosition = 0;
    return FFin > 0;
  }
  char Courant() const { return FTampon[FPosition]; }
  char Prendre() {
    const char c = FTampon[FPosition++];
    // A line's length counts neither its CR nor the LF right after it.
    const bool finLigne = c == CR || (c == LF && FPrecedent == CR);
    FPrecedent = c;
    if (finLigne)
      FLongueurLigne = 0;
    else if (++FLongueurLigne > LONGUEUR_LIGNE_MAX)
      throw LigneTropLongue{};
    return c;
  }
  void PasserFinLigne() {
    if (Disponible()) Prendre();  // the CR
    if (Disponible() && Courant() == LF) Prendre();
  }

  FichierLecture& FFichier;
  char FTampon[16384];
  std::size_t FPosition = 0;
  std::size_t FFin = 0;
  std::size_t FLongueurLigne = 0;
  char FPrecedent = 0;
};

}  // namespace

void TFichierBitmap::EnregistrerPalette(const std::string& chemin, SystemeFichiers& systeme, CiblesAdmises admises) {
  if (!ContientImage()) return;
  if (FEnteteInfo.biBitCount > 8) {
    MessageBox("Ce bitmap ne possède pas de palette.", TITRE_KROVA);
    return;
  }
  // At most "255  255  255\r\n" per entry.
  const int32_t nbEntrees = NbEntrees();
  std::string texte;
  texte.reserve(SIGNATURE.size() + 2 * FIN_LIGNE.size() + 11 + 15 * std::size_t(nbEntrees));
  texte.append(SIGNATURE).append(FIN_LIGNE);
  AjouterNombre(texte, nbEntrees);
  texte.append(FIN_LIGNE);
  for (int32_t i = 0; i < nbEntrees; ++i) {
    const RGBQUAD& couleur = FPalette[i];
    AjouterNombre(texte, couleur.rgbRed);
    texte.append("  ");
    AjouterNombre(texte, couleur.rgbGreen);
    texte.append("  ");
    AjouterNombre(texte, couleur.rgbBlue);
    texte.append(FIN_LIGNE);
  }
  // Through the file writer, so a failed write leaves an existing file as it was.
  EcrireFichierEntier(chemin, texte.data(), texte.size(), systeme, admises);
}

namespace {

// The entries of an open palette file, at most `maximum` of them; empty after
// its message when the file is not a palette or holds more.
std::vector<RGBQUAD> LireEntrees(FichierLecture& fichier, const std::string& chemin, int64_t maximum) {
  LecteurTexte lecteur(fichier);
  std::vector<RGBQUAD> couleurs;
  try {
    if (!EstSignature(lecteur.LireLigne())) {
      MessageBox("Format de palette non-reconnue.", TITRE_KROVA);
      return {};
    }
    const uint32_t nombre = lecteur.LireNombre();
    lecteur.SauterLigne();
    if (nombre == 0) {
      MessageBox("Format de palette non-reconnue.", TITRE_KROVA);
      return {};
    }
    if (int64_t(nombre) > maximum) {
      MessageBox("Taille de palette incompatible.", TITRE_KROVA);
      return {};
    }
    couleurs.resize(nombre);
    for (RGBQUAD& couleur : couleurs) {
      couleur.rgbRed = uint8_t(lecteur.LireNombre());
      couleur.rgbGreen = uint8_t(lecteur.LireNombre());
      couleur.rgbBlue = uint8_t(lecteur.LireNombre());
      couleur.rgbReserved = 1;
      lecteur.SauterLigne();
    }
  } catch (const LigneTropLongue&) {
    MessageBox("Format de palette non-reconnue.", TITRE_KROVA);
    return {};
  } catch (EInOutError& erreur) {
    // A bad number does not know the file it was read from.
    if (erreur.Fichier.empty()) erreur.Fichier = chemin;
    throw;
  }
  return couleurs;
}

}  // namespace

void TFichierBitmap::ChargerPalette(const std::string& chemin, SystemeFichiers& systeme) {
  if (!ContientImage()) return;
  if (FEnteteInfo.biBitCount > 8) {
    MessageBox("Ce Bitmap ne peut possèder de Palette.", TITRE_KROVA);
    return;
  }
  FichierLecture fichier(systeme);
  if (!fichier.Ouvrir(chemin)) {
    MessageBox("Fichier inexistant.", TITRE_KROVA);
    return;
  }
  // Every entry is read before the table changes, so an invalid token or
  // line leaves the colour table as it was.
  const std::vector<RGBQUAD> couleurs = LireEntrees(fichier, chemin, NbEntrees());
  for (std::size_t i = 0; i < couleurs.size(); ++i) FPalette[i] = couleurs[i];
}

std::vector<RGBQUAD> LireFichierPalette(const std::string& chemin, SystemeFichiers& systeme) {
  FichierLecture fichier(systeme);
  if (!fichier.Ouvrir(chemin)) {
    MessageBox("Fichier inexistant.", TITRE_KROVA);
    return {};
  }
  return LireEntrees(fichier, chemin, 256);
}
