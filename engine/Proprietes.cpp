#include "engine/Proprietes.h"

#include <algorithm>

#include "engine/FichierBitmap.h"

namespace {
std::string Chiffres(int64_t valeur) { return std::to_string(valeur); }

// The number text of taille / 2^decalage, a value from 1 to 2048. The value
// is a dyadic fraction, so integer arithmetic rounds it exactly.
std::string TexteNombre(int64_t taille, int decalage, const std::string& separateur) {
  // Decimals kept: one, or fewer to stay within 3 significant digits (1, 0 or -1).
  const int decimales = std::min(1, 3 - int(Chiffres(taille >> decalage).size()));
  // The exact value with one digit more than kept, truncated: that last digit
  // is the first one dropped, and alone decides the rounding (half up).
  static constexpr int64_t PUISSANCES[] = {1, 10, 100};
  const int64_t tronque = (taille * PUISSANCES[decimales + 1]) >> decalage;
  const int64_t arrondi = tronque / 10 + (tronque % 10 >= 5 ? 1 : 0);
  const int64_t dixiemes = arrondi * PUISSANCES[1 - decimales];  // the rounded value in tenths
  if (dixiemes < 10000) return Chiffres(dixiemes / 10) + separateur + Chiffres(dixiemes % 10);

  // From 1000 the value is a whole number: its first digit, the other
  // significant digits without trailing zeros, then the power of ten.
  std::string chiffres = Chiffres(dixiemes / 10);
  const std::size_t exposant = chiffres.size() - 1;
  while (chiffres.back() == '0') chiffres.pop_back();
  std::string texte(1, chiffres[0]);
  if (chiffres.size() > 1) texte += separateur + chiffres.substr(1);
  return texte + "E" + std::to_string(exposant);
}
}  // namespace

std::string TexteTaille(int32_t taille, const std::string& separateurDecimal) {
  if (taille <= 1024) return Chiffres(taille) + " Octets";
  if (taille <= 1048576) return TexteNombre(taille, 10, separateurDecimal) + " Ko";
  return TexteNombre(taille, 20, separateurDecimal) + " Mo";
}

LignesProprietes Proprietes(const TFichierBitmap& bitmap, const std::string& chemin,
                            const std::function<std::string(int32_t)>& formaterTaille) {
  const std::string couleurs = bitmap.FNbBpp > 8
                                   ? std::string("Nombre de couleur dans la palette :Aucune palette")
                                   : "Nombre de couleur dans la palette : " + Chiffres(bitmap.FNbCouleurs) + " Couleurs ";
  return {LIBELLE_CHEMIN + chemin,
          "Largeur : " + Chiffres(bitmap.FLargeur) + " px",
          "Hauteur : " + Chiffres(bitmap.FHauteur) + " px",
          "Bits par Pixels : " + Chiffres(bitmap.FNbBpp) + " Bits",
          couleurs,
          "Dimension de l'image en octets   :" + formaterTaille(bitmap.FTailleImage),
          "Dimension de la palette en octets :" + formaterTaille(4 * bitmap.FNbCouleurs)};
}
