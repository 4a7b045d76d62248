/*
 * Turns a loaded bitmap into the text printed for it and writes that to the caller's stream.
 * EcrireInfos passes on the lines Proprietes gives; EcrireInfosJson builds one object whole in a
 * string and writes it last. Its text values go through ChaineJson, which steps through the bytes
 * one UTF-8 sequence at a time and escapes what can't stand as it is. No state is kept between
 * calls.
 */
#include "cli/Infos.h"

#include <cstdio>
#include <cstring>

#include "cli/Visible.h"
#include "engine/FichierBitmap.h"
#include "engine/Proprietes.h"
#include "platform/Dispositions.h"
#include "platform/Fichiers.h"

namespace {

// The length of the valid UTF-8 sequence at the start of `s`, 0 if none.
std::size_t LongueurUtf8(std::string_view s) {
  // Read as unsigned, since a signed char would make the bytes from 0x80 up negative and break the
  // range tests. `s` must not be empty: o(0) is read without a check.
  const auto o = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto suite = [&](std::size_t i) { return i < s.size() && (o(i) & 0xC0) == 0x80; };
  const unsigned char c = o(0);
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they end in the 0 below, as a stray
  // continuation byte does.
  if (c >= 0xC2 && c <= 0xDF) return suite(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!suite(1) || !suite(2)) return 0;
    if ((c == 0xE0 && o(1) < 0xA0) || (c == 0xED && o(1) >= 0xA0)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!suite(1) || !suite(2) || !suite(3)) return 0;
    if ((c == 0xF0 && o(1) < 0x90) || (c == 0xF4 && o(1) >= 0x90)) return 0;  // overlong, beyond U+10FFFF
    return 4;
  }
  return 0;
}

std::string Echappement(unsigned valeur) {
  char texte[8];
  std::snprintf(texte, sizeof texte, "\\u%04x", valeur);
  return texte;
}

const char* NomCompression(uint32_t compression) {
  switch (compression) {
    case BI_RGB: return "BI_RGB";
    case BI_RLE8: return "BI_RLE8";
    case BI_RLE4: return "BI_RLE4";
    case BI_BITFIELDS: return "BI_BITFIELDS";
    case 4: return "BI_JPEG";
    case 5: return "BI_PNG";
    case 6: return "BI_ALPHABITFIELDS";
    default: return nullptr;
  }
}

}  // namespace

void EcrireInfos(const TFichierBitmap& bitmap, const std::string& chemin, const std::string& separateur,
                 bool espaceCouleursAbandonne, std::ostream& sortie) {
  const auto taille = [&separateur](int32_t octets) { return TexteTaille(octets, separateur); };
  for (const std::string& ligne : Proprietes(bitmap, Visible(chemin), taille)) sortie << ligne << '\n';
  if (espaceCouleursAbandonne) sortie << "Espace de couleurs et profil : non repris à l'importation\n";
}

std::string ChaineJson(std::string_view texte) {
  std::string json = "\"";
  for (std::size_t i = 0; i < texte.size();) {
    const unsigned char c = static_cast<unsigned char>(texte[i]);
    const std::size_t n = LongueurUtf8(texte.substr(i));
    if (n == 0) {
      json += Echappement(0xDC00u + c);
      ++i;
      continue;
    }
    if (c == '"' || c == '\\')
      json += {'\\', char(c)};
    else if (c < 0x20)
      json += Echappement(c);
    else
      json.append(texte.substr(i, n));
    i += n;
  }
  return json + "\"";
}

void EcrireInfosJson(const TFichierBitmap& bitmap, const std::string& chemin, const LectureFichier& entete,
                     const BilanImportation* bilan, std::ostream& sortie) {
  // A compression with a name comes out as a JSON string, any other as a bare number.
  const char* compression = NomCompression(entete.compression);
  std::string ligne = "{\"chemin\":" + ChaineJson(chemin) + ",\"largeur\":" + std::to_string(bitmap.FLargeur) +
                      ",\"hauteur\":" + std::to_string(bitmap.FHauteur) +
                      ",\"bits_par_pixel\":" + std::to_string(bitmap.FNbBpp) +
                      ",\"couleurs\":" + std::to_string(bitmap.FNbCouleurs) + ",\"compression\":" +
                      (compression ? ChaineJson(compression) : std::to_string(entete.compression)) +
                      ",\"taille_entete\":" + std::to_string(entete.tailleEntete) +
                      ",\"de_haut_en_bas\":" + (entete.deHautEnBas ? "true" : "false") +
                      ",\"octets_fichier\":" + std::to_string(entete.octets) +
                      ",\"octets_pixels\":" + std::to_string(bitmap.FTailleImage) +
                      ",\"octets_palette\":" + std::to_string(4 * int64_t(bitmap.FNbCouleurs));
  // Without `bilan` both fields are absent, not false or empty; with it the list is there even
  // when nothing was dropped.
  if (bilan != nullptr) {
    ligne += std::string(",\"endommage\":") + (bilan->endommage ? "true" : "false") + ",\"abandonne\":[";
    if (bilan->espaceCouleurs) ligne += ChaineJson("espace de couleurs et profil");
    ligne += "]";
  }
  sortie << ligne << "}\n";
}
