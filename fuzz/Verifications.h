#pragma once
// The checks run on one hostile input, shared by the fuzz targets and by the
// replay test of their corpora: load whatever the bytes are, and when they
// load, run every operation on copies, draw them, save them and read them
// back. Each check returns an empty text when it holds, else what broke.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"

namespace verification {

// Above these the operations are skipped (the load itself still runs), so the
// fuzz loop stays fast; 1-bit rows grow 32 times on conversion.
inline constexpr int64_t TAILLE_IMAGE_MAX = 4 << 20;
inline constexpr int64_t NB_PIXELS_MAX = 1 << 22;

// The three files one check works with; reused from one input to the next.
struct Chemins {
  std::string entree;
  std::string sortie;
  std::string palette;
};

inline bool EcrireOctets(const std::string& chemin, const uint8_t* octets, size_t taille) {
  FILE* f = std::fopen(chemin.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = taille == 0 || std::fwrite(octets, 1, taille, f) == taille;
  return std::fclose(f) == 0 && ok;
}

// Where the sums go, so that the reads are never optimised away.
inline volatile uint32_t gPuits = 0;

// Reads every byte of a block of the size the object claims, so that a block
// smaller than its recorded size is caught by AddressSanitizer.
inline uint32_t Parcourir(const void* bloc, int64_t taille) {
  const auto* octets = static_cast<const uint8_t*>(bloc);
  uint32_t somme = 0;
  for (int64_t i = 0; i < taille; ++i) somme += octets[i];
  gPuits = somme;
  return somme;
}

// The object's invariants: sizes agree with the header, the header exists
// twice with the same bytes, the blocks are as large as recorded.
inline std::string VerifierCoherence(const TFichierBitmap& b, const char* etape) {
  const std::string ou = std::string(" (") + etape + ")";
  const BITMAPINFOHEADER& info = b.FEnteteInfo;
  if (b.FInfo == nullptr || b.FTailleInfo < 40) return "bloc d'entête absent ou trop court" + ou;
  if (reinterpret_cast<const uint8_t*>(b.FPalette) != reinterpret_cast<const uint8_t*>(b.FInfo) + 40)
    return "FPalette hors du bloc d'entête" + ou;
  if (std::memcmp(b.FInfo, &info, sizeof info) != 0) return "les deux copies de l'entête diffèrent" + ou;
  if (info.biHeight < 0 || info.biWidth < 0) return "dimensions négatives" + ou;
  if (b.FTailleLigne != TailleLigne(info.biBitCount, info.biWidth)) return "FTailleLigne faux" + ou;
  if (int64_t(b.FTailleImage) != int64_t(info.biHeight) * b.FTailleLigne) return "FTailleImage faux" + ou;
  if ((b.FPixels == nullptr) != (b.FTailleImage == 0)) return "tampon de pixels absent ou en trop" + ou;
  if (b.FTaillePalette != 4 * b.FNbCouleurs || b.FNbCouleurs < 0) return "FTaillePalette faux" + ou;
  if (b.FMasques && (b.FNbCouleurs != 0 || b.FTailleInfo != 52)) return "image à masques mal décrite" + ou;
  if (40 + b.FTaillePalette > b.FTailleInfo) return "table plus grande que son bloc" + ou;
  Parcourir(b.FInfo, b.FTailleInfo);
  Parcourir(b.FPixels, b.FTailleImage);
  return "";
}

// After a failed load: not loaded, and whatever blocks remain hold what they say.
inline std::string VerifierEchec(const TFichierBitmap& b) {
  if (b.FCharge) return "FCharge vrai après un échec";
  if (b.FInfo == nullptr) return b.FPixels == nullptr ? "" : "pixels sans bloc d'entête après un échec";
  if (b.FTailleInfo < 40) return "bloc d'entête trop court après un échec";
  Parcourir(b.FInfo, b.FTailleInfo);
  // The sizes are the new file's from the moment they are computed; the pixel
  // buffer may not have been allocated yet.
  if (b.FPixels != nullptr) Parcourir(b.FPixels, b.FTailleImage);
  return "";
}

// Draws the image (and its table) into a small memory surface; every platform
// object made on the way must be gone afterwards.
inline std::string Dessiner(TFichierBitmap& b, const char* etape, bool palette) {
  const int avant = NombreObjetsGdi();
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(dc, 37, 23);
  HGDIOBJ ancien = SelectObject(dc, surface);
  if (ancien != nullptr) {
    b.Afficher(dc, 37, 23);
    if (palette) b.AfficherPalette(dc, 37, 23);
    SelectObject(dc, ancien);
  }
  DeleteObject(surface);
  DeleteDC(dc);
  if (ancien == nullptr) return "surface de dessin impossible";
  if (NombreObjetsGdi() != avant) return std::string("objets graphiques laissés (") + etape + ")";
  return "";
}

// Saves the image, reads it back and compares: the same headers (but the
// pixel offset, which the writer sets to its own layout), table, masks and pixels.
inline std::string VerifierAllerRetour(TFichierBitmap& b, const Chemins& chemins, const char* etape) {
  const std::string ou = std::string(" (") + etape + ")";
  if (!b.SauvegarderFichier(chemins.sortie)) return "sauvegarde refusée" + ou;
  TFichierBitmap relue;
  try {
    relue.ChargerFichier(chemins.sortie);
  } catch (const EInOutError& e) {
    return "relecture en erreur : " + std::string(e.what()) + ou;
  }
  if (!relue.FCharge) return "fichier écrit refusé à la relecture" + ou;
  BITMAPFILEHEADER attendu = b.FEnteteFichier;
  attendu.bfOffBits = uint32_t(54 + (b.FMasques ? 12 : 0) + b.FTaillePalette);
  // bfSize as stored, or the size written where the layout read was another.
  const uint32_t ecrite = uint32_t(std::filesystem::file_size(chemins.sortie));
  if (attendu.bfOffBits != b.FEnteteFichier.bfOffBits || relue.FEnteteFichier.bfSize == ecrite) attendu.bfSize = ecrite;
  if (std::memcmp(&relue.FEnteteFichier, &attendu, sizeof attendu) != 0) return "entête de fichier relu différent" + ou;
  if (std::memcmp(&relue.FEnteteInfo, &b.FEnteteInfo, sizeof b.FEnteteInfo) != 0)
    return "entête d'information relu différent" + ou;
  if (relue.FMasques != b.FMasques || relue.FNbCouleurs != b.FNbCouleurs || relue.FTailleImage != b.FTailleImage)
    return "tailles relues différentes" + ou;
  if (b.FMasques && (relue.FMasqueRouge != b.FMasqueRouge || relue.FMasqueVert != b.FMasqueVert ||
                     relue.FMasqueBleu != b.FMasqueBleu))
    return "masques relus différents" + ou;
  if (b.FTaillePalette > 0 && std::memcmp(relue.FPalette, b.FPalette, size_t(b.FTaillePalette)) != 0)
    return "table relue différente" + ou;
  if (b.FTailleImage > 0 && std::memcmp(relue.FPixels, b.FPixels, size_t(b.FTailleImage)) != 0)
    return "pixels relus différents" + ou;
  return "";
}

// A table written to a palette file and read back (into the same image, its
// table cleared first) comes back with the same colours and rgbReserved 1.
inline std::string VerifierFichierPalette(TFichierBitmap& b, const Chemins& chemins) {
  if (b.FEnteteInfo.biBitCount > 8) return "";
  b.EnregistrerPalette(chemins.palette);
  const std::vector<RGBQUAD> table(b.FPalette, b.FPalette + b.FNbCouleurs);
  for (RGBQUAD& entree : std::span(b.FPalette, size_t(b.FNbCouleurs))) entree = RGBQUAD{0, 0, 0, 0};
  b.ChargerPalette(chemins.palette);
  for (int32_t i = 0; i < b.FNbCouleurs; ++i) {
    const RGBQUAD& a = table[size_t(i)];
    const RGBQUAD& c = b.FPalette[i];
    if (a.rgbRed != c.rgbRed || a.rgbGreen != c.rgbGreen || a.rgbBlue != c.rgbBlue || c.rgbReserved != 1)
      return "table relue du fichier de palette différente à l'entrée " + std::to_string(i);
  }
  return "";
}

// Operation parameters drawn from the input, so that the fuzzer varies them.
struct Parametres {
  int8_t rouge, vert, bleu;
  uint8_t intensite, alpha;
};

inline Parametres ParametresDe(const uint8_t* octets, size_t taille) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < taille; ++i) h = (h ^ octets[i]) * 16777619u;
  auto pourcent = [](uint32_t v) { return int8_t(int(v % 201) - 100); };
  return {pourcent(h), pourcent(h >> 8), pourcent(h >> 16), uint8_t((h >> 24) % 101), uint8_t(h >> 3)};
}

// What the importer leaves is the classic form: a 40-byte header without
// compression or with the bit fields the engine keeps, and the file header
// and sizes the layout of that form has.
inline std::string VerifierFormeClassique(const TFichierBitmap& b) {
  const BITMAPINFOHEADER& info = b.FEnteteInfo;
  const uint32_t offBits = uint32_t(54 + (b.FMasques ? 12 : 0) + b.FTaillePalette);
  if (info.biSize != 40) return "entête importé de " + std::to_string(info.biSize) + " octets";
  if (info.biCompression != (b.FMasques ? BI_BITFIELDS : BI_RGB)) return "compression importée non classique";
  if (b.FMasques && !((b.FMasqueRouge == 0x7C00 && b.FMasqueVert == 0x03E0 && b.FMasqueBleu == 0x001F) ||
                      (b.FMasqueRouge == 0xF800 && b.FMasqueVert == 0x07E0 && b.FMasqueBleu == 0x001F) ||
                      (b.FMasqueRouge == 0xFF0000 && b.FMasqueVert == 0xFF00 && b.FMasqueBleu == 0xFF)))
    return "masques importés que le moteur ne garde pas";
  if (b.FEnteteFichier.bfOffBits != offBits || b.FEnteteFichier.bfSize != offBits + uint32_t(b.FTailleImage) ||
      info.biSizeImage != uint32_t(b.FTailleImage))
    return "tailles de l'entête importé fausses";
  if (b.FNbBpp != 1 && b.FNbBpp != 4 && b.FNbBpp != 8 && b.FNbBpp != 16 && b.FNbBpp != 24 && b.FNbBpp != 32)
    return "profondeur importée non classique";
  return "";
}

// One .bmp input: load it (with the classic reader or the importer); a
// refusal, an I/O error or a failed allocation are expected results; a loaded
// image must survive every operation.
inline std::string VerifierBmp(const uint8_t* octets, size_t taille, const Chemins& chemins, bool importer = false) {
  if (!EcrireOctets(chemins.entree, octets, taille)) return "entrée impossible à écrire";
  TFichierBitmap b;
  try {
    if (importer)
      b.ImporterFichier(chemins.entree);
    else
      b.ChargerFichier(chemins.entree);
  } catch (const EInOutError&) {
    return VerifierEchec(b);
  } catch (const std::bad_alloc&) {
    return VerifierEchec(b);
  }
  if (!b.FCharge) return VerifierEchec(b);
  if (std::string e = VerifierCoherence(b, "chargement"); !e.empty()) return e;
  if (importer)
    if (std::string e = VerifierFormeClassique(b); !e.empty()) return e;
  if (b.FTailleImage > TAILLE_IMAGE_MAX || int64_t(b.FLargeur) * b.FHauteur > NB_PIXELS_MAX) return "";

  const Parametres p = ParametresDe(octets, taille);
  struct Etape {
    const char* nom;
    std::function<void(TFichierBitmap&)> appliquer;
  };
  const Etape etapes[] = {
      {"copie", [](TFichierBitmap&) {}},
      {"miroir horizontal", [](TFichierBitmap& c) { c.RenverserHorizontal(); }},
      {"miroir vertical", [](TFichierBitmap& c) { c.RenverserVertical(); }},
      {"négatif", [](TFichierBitmap& c) { c.Inverser(); }},
      {"ajustement", [&p](TFichierBitmap& c) { c.AjusterCanaux(p.rouge, p.vert, p.bleu); }},
      {"gris", [&p](TFichierBitmap& c) { c.ConvertirEnGris(p.intensite); }},
      {"24 bits", [](TFichierBitmap& c) { c.ConvertirEn24Bits(); }},
      {"32 bits", [&p](TFichierBitmap& c) { c.ConvertirEn32Bits(p.alpha); }},
  };
  for (const Etape& etape : etapes) {
    TFichierBitmap copie;
    copie.Copier(&b);
    etape.appliquer(copie);
    if (std::string e = VerifierCoherence(copie, etape.nom); !e.empty()) return e;
    // A copy without pixels (width or height 0) holds no image: nothing to draw or save.
    if (!copie.ContientImage()) continue;
    if (std::string e = Dessiner(copie, etape.nom, false); !e.empty()) return e;
    if (std::string e = VerifierAllerRetour(copie, chemins, etape.nom); !e.empty()) return e;
  }
  // The table is the same in every copy: it is drawn once, from the original.
  if (std::string e = Dessiner(b, "original", true); !e.empty()) return e;
  if (std::string e = VerifierAllerRetour(b, chemins, "original"); !e.empty()) return e;
  return VerifierFichierPalette(b, chemins);
}

// One palette input loaded into an image with a table: either refused (a
// message or an I/O error) with the table untouched, or only the first N
// entries changed, each with rgbReserved 1. Headers and pixels never change.
inline std::string VerifierPalette(const uint8_t* octets, size_t taille, const Chemins& chemins,
                                   TFichierBitmap& image, int& messages) {
  if (!EcrireOctets(chemins.palette, octets, taille)) return "entrée impossible à écrire";
  const int32_t n = image.FNbCouleurs;
  // rgbReserved 0 everywhere, so that the entries the load sets are told apart.
  for (int32_t i = 0; i < n; ++i) image.FPalette[i] = RGBQUAD{uint8_t(i), uint8_t(3 * i), uint8_t(~i), 0};
  const std::vector<uint8_t> bloc(reinterpret_cast<const uint8_t*>(image.FInfo),
                                  reinterpret_cast<const uint8_t*>(image.FInfo) + image.FTailleInfo);
  const BITMAPINFOHEADER info = image.FEnteteInfo;
  const uint32_t pixels = Parcourir(image.FPixels, image.FTailleImage);
  const int messagesAvant = messages;
  bool erreur = false;
  try {
    image.ChargerPalette(chemins.palette);
  } catch (const EInOutError&) {
    erreur = true;
  }
  const bool refus = erreur || messages != messagesAvant;
  const std::string profondeur = " (" + std::to_string(info.biBitCount) + " bits)";
  if (std::memcmp(&image.FEnteteInfo, &info, sizeof info) != 0 || std::memcmp(image.FInfo, &info, sizeof info) != 0 ||
      Parcourir(image.FPixels, image.FTailleImage) != pixels || image.FNbCouleurs != n)
    return "entêtes ou pixels changés par une palette" + profondeur;
  int32_t lues = 0;
  while (lues < n && image.FPalette[lues].rgbReserved == 1) ++lues;
  if (refus && lues != 0) return "table changée par une palette refusée" + profondeur;
  if (!refus && lues == 0) return "palette acceptée sans entrée lue" + profondeur;
  if (std::memcmp(reinterpret_cast<const uint8_t*>(image.FPalette) + 4 * lues, bloc.data() + 40 + 4 * lues,
                  size_t(4 * (n - lues))) != 0)
    return "entrées au-delà des N lues changées" + profondeur;
  return "";
}

}  // namespace verification
