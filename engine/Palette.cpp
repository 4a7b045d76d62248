// The palette text file (.krv): a signature line, the entry count, then one
// "red  green  blue" line per colour-table entry.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FichierBitmap.h"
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

// Reads the text of a palette file held in memory by line and by integer token.
class LecteurTexte {
 public:
  explicit LecteurTexte(std::string_view texte) : FTexte(texte) {}

  // Everything before the next CR; the line end (CR, then an optional LF) is passed.
  std::string_view LireLigne() {
    const std::size_t debut = FPosition;
    while (FPosition < FTexte.size() && FTexte[FPosition] != CR) ++FPosition;
    std::string_view ligne = FTexte.substr(debut, FPosition - debut);
    PasserFinLigne();
    return ligne;
  }

  void SauterLigne() {
    while (FPosition < FTexte.size() && FTexte[FPosition] != CR) ++FPosition;
    PasserFinLigne();
  }

  // Blanks, line ends included, come before the token; at the end of the text
  // a number reads 0.
  uint32_t LireNombre() {
    while (FPosition < FTexte.size() && EstBlanc(FTexte[FPosition])) ++FPosition;
    const std::size_t debut = FPosition;
    while (FPosition < FTexte.size() && !EstBlanc(FTexte[FPosition])) ++FPosition;
    if (FPosition == debut) return 0;
    return LireEntier(FTexte.substr(debut, FPosition - debut));
  }

 private:
  void PasserFinLigne() {
    if (FPosition < FTexte.size()) ++FPosition;  // the CR
    if (FPosition < FTexte.size() && FTexte[FPosition] == LF) ++FPosition;
  }

  std::string_view FTexte;
  std::size_t FPosition = 0;
};

std::vector<char> LireTout(const std::string& chemin) {
  FichierLecture fichier(chemin);
  std::vector<char> contenu(static_cast<std::size_t>(fichier.Taille()));
  fichier.Lire(contenu.data(), contenu.size());
  return contenu;
}

}  // namespace

void TFichierBitmap::EnregistrerPalette(const std::string& chemin) {
  if (!ContientImage()) return;
  if (FEnteteInfo.biBitCount > 8) {
    MessageBox("Ce bitmap ne possède pas de palette.", TITRE_KROVA);
    return;
  }
  // At most "255  255  255\r\n" per entry.
  std::string texte;
  texte.reserve(SIGNATURE.size() + 2 * FIN_LIGNE.size() + 11 + 15 * std::size_t(FNbCouleurs));
  texte.append(SIGNATURE).append(FIN_LIGNE);
  AjouterNombre(texte, FNbCouleurs);
  texte.append(FIN_LIGNE);
  for (int32_t i = 0; i < FNbCouleurs; ++i) {
    const RGBQUAD& couleur = FPalette[i];
    AjouterNombre(texte, couleur.rgbRed);
    texte.append("  ");
    AjouterNombre(texte, couleur.rgbGreen);
    texte.append("  ");
    AjouterNombre(texte, couleur.rgbBlue);
    texte.append(FIN_LIGNE);
  }
  // Written beside the target and renamed over it once complete, so a failed
  // write leaves an existing file as it was.
  FichierEcriture fichier(chemin);
  fichier.Ecrire(texte.data(), texte.size());
  fichier.Valider();
}

void TFichierBitmap::ChargerPalette(const std::string& chemin) {
  if (!ContientImage()) return;
  if (FEnteteInfo.biBitCount > 8) {
    MessageBox("Ce Bitmap ne peut possèder de Palette.", TITRE_KROVA);
    return;
  }
  if (!FichierExiste(chemin)) {
    MessageBox("Fichier inexistant.", TITRE_KROVA);
    return;
  }
  const std::vector<char> contenu = LireTout(chemin);
  LecteurTexte lecteur(std::string_view(contenu.data(), contenu.size()));

  if (!EstSignature(lecteur.LireLigne())) {
    MessageBox("Format de palette non-reconnue.", TITRE_KROVA);
    return;
  }
  const uint32_t nombre = lecteur.LireNombre();
  lecteur.SauterLigne();
  if (nombre == 0) {
    MessageBox("Format de palette non-reconnue.", TITRE_KROVA);
    return;
  }
  if (int64_t(nombre) > int64_t(FNbCouleurs)) {
    MessageBox("Taille de palette incompatible.", TITRE_KROVA);
    return;
  }

  // Every entry is read before the table changes, so an invalid token leaves
  // the colour table as it was.
  std::vector<RGBQUAD> couleurs(nombre);
  for (RGBQUAD& couleur : couleurs) {
    couleur.rgbRed = uint8_t(lecteur.LireNombre());
    couleur.rgbGreen = uint8_t(lecteur.LireNombre());
    couleur.rgbBlue = uint8_t(lecteur.LireNombre());
    couleur.rgbReserved = 1;
    lecteur.SauterLigne();
  }
  for (uint32_t i = 0; i < nombre; ++i) FPalette[i] = couleurs[i];
}
