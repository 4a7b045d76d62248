/*
 * Builds BMP files byte by byte from a description, so that a test can state a header that
 * disagrees with the data behind it. A description is filled by hand or with default colours,
 * serialised in memory, then written to disk and loaded through the reader under test. The row,
 * word and palette makers supply predictable content for it, and the last two functions copy
 * pixels back out of a loaded bitmap for comparison. File helpers throw on failure, so a broken
 * fixture is not mistaken for a reader's refusal.
 */
#include "support/FabriqueBmp.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace {
// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void Ajouter16(std::vector<uint8_t>& o, uint16_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}
void Ajouter32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> FabriquerBmp(const DescriptionBmp& d) {
  // Widened before the sign change, as negating the lowest 32-bit height would overflow. A
  // negative height yields as many rows, laid in the order given.
  const int64_t hauteur = d.hauteur < 0 ? -int64_t(d.hauteur) : d.hauteur;
  const int64_t stride = d.largeur > 0 ? TailleLigne(d.nbBpp, d.largeur) : 0;
  std::vector<uint8_t> couleurs;
  // Masks take the place of the palette: when both are set, the palette is not written.
  if (!d.masques.empty()) {
    for (uint32_t m : d.masques) Ajouter32(couleurs, m);
  } else {
    for (const RGBQUAD& q : d.palette) {
      couleurs.push_back(q.rgbBlue);
      couleurs.push_back(q.rgbGreen);
      couleurs.push_back(q.rgbRed);
      couleurs.push_back(q.rgbReserved);
    }
  }
  // Only a negative offBits asks for the computed offset; 0 is written as it stands.
  const uint32_t offBits = d.offBits >= 0 ? uint32_t(d.offBits) : uint32_t(54 + couleurs.size() + d.ecart);
  std::vector<uint8_t> o;
  const int64_t taillePixels = stride * hauteur;
  const uint32_t taille = uint32_t(54 + couleurs.size() + d.ecart + size_t(taillePixels) + d.apres.size());
  Ajouter16(o, d.bfType);
  // Zero means the computed size, so a test that wants a zero bfSize patches the bytes afterwards.
  // The computed size ignores the cut.
  Ajouter32(o, d.bfSize ? d.bfSize : taille);
  Ajouter16(o, 0);
  Ajouter16(o, 0);
  Ajouter32(o, offBits);
  Ajouter32(o, d.biSize);
  Ajouter32(o, uint32_t(d.largeur));
  Ajouter32(o, uint32_t(d.hauteur));
  Ajouter16(o, 1);
  Ajouter16(o, d.nbBpp);
  Ajouter32(o, d.compression);
  Ajouter32(o, uint32_t(taillePixels));
  Ajouter32(o, 2835);
  Ajouter32(o, 2835);
  Ajouter32(o, d.clrUsed);
  Ajouter32(o, 0);
  o.insert(o.end(), couleurs.begin(), couleurs.end());
  o.insert(o.end(), d.ecart, 0xEE);
  // Only ever grows: an offset that points inside the headers or colours changes the field, not
  // the layout.
  if (offBits > o.size()) o.resize(offBits, 0xEE);
  // Rows are made only up to the cut, so a header may claim huge sizes.
  const size_t limite = d.tronquerA >= 0 ? size_t(d.tronquerA) : SIZE_MAX;
  for (int64_t r = 0; r < hauteur && o.size() < limite; ++r) {
    const size_t debut = o.size();
    // The loop condition keeps debut below limite, so the subtraction cannot wrap. With 8-byte
    // rows from 1078 and a cut at 1090, the second row gets 4 bytes.
    const size_t longueur = std::min(size_t(stride), limite - debut);
    o.resize(debut + longueur, d.remplissage);
    if (size_t(r) < d.lignes.size() && !d.lignes[size_t(r)].empty()) {
      // A source longer than the row is clipped; a shorter one leaves the filler in the remaining
      // bytes, padding included.
      const auto& source = d.lignes[size_t(r)];
      // copy_n, not memcpy: an empty row has no data pointer to copy from.
      std::copy_n(source.begin(), std::min(source.size(), longueur), o.begin() + std::ptrdiff_t(debut));
    }
  }
  o.insert(o.end(), d.apres.begin(), d.apres.end());
  // Also cuts the headers, colours or trailing bytes when the limit falls there.
  if (o.size() > limite) o.resize(limite);
  return o;
}

DescriptionBmp Description(int32_t largeur, int32_t hauteur, uint16_t nbBpp, std::vector<std::vector<uint8_t>> lignes,
                           std::vector<uint32_t> masques) {
  DescriptionBmp d;
  d.largeur = largeur;
  d.hauteur = hauteur;
  d.nbBpp = nbBpp;
  d.lignes = std::move(lignes);
  d.masques = std::move(masques);
  if (!d.masques.empty()) d.compression = BI_BITFIELDS;
  if (nbBpp <= 8) d.palette = PaletteRampe(1 << nbBpp);
  return d;
}

std::vector<std::vector<uint8_t>> LignesDImage(int32_t largeur, int32_t hauteur, uint16_t nbBpp) {
  std::vector<std::vector<uint8_t>> lignes;
  // Rounded up to whole bytes, without row padding: 3 pixels of 4 bits take (12 + 7) / 8 = 2
  // bytes.
  const size_t utiles = size_t((int64_t(largeur) * nbBpp + 7) / 8);
  for (int r = 0; r < hauteur; ++r) {
    std::vector<uint8_t> ligne(utiles);
    for (size_t i = 0; i < utiles; ++i) ligne[i] = uint8_t(size_t(r) * 71 + i * 37 + 5);
    lignes.push_back(ligne);
  }
  return lignes;
}

std::vector<uint8_t> Mots16(std::initializer_list<uint16_t> mots) {
  std::vector<uint8_t> o;
  for (uint16_t m : mots) Ajouter16(o, m);
  return o;
}

std::vector<uint8_t> Mots32(std::initializer_list<uint32_t> mots) {
  std::vector<uint8_t> o;
  for (uint32_t m : mots) Ajouter32(o, m);
  return o;
}

void EcrireFichier(const std::string& chemin, const std::vector<uint8_t>& octets) {
  std::ofstream f(chemin, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(octets.data()), std::streamsize(octets.size()));
  if (!f) throw std::runtime_error("cannot write fixture " + chemin);
}

std::vector<uint8_t> LireFichier(const std::string& chemin) {
  std::ifstream f(chemin, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + chemin);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Does not check that the load succeeded; the caller looks at FCharge.
std::string ChargerDescription(TFichierBitmap& bitmap, const DescriptionBmp& description) {
  std::string chemin = DossierTemporaire() + "/image.bmp";
  EcrireFichier(chemin, FabriquerBmp(description));
  bitmap.ChargerFichier(chemin);
  return chemin;
}

std::vector<RGBQUAD> PaletteRampe(int n) {
  std::vector<RGBQUAD> palette;
  for (int i = 0; i < n; ++i) {
    // A single entry would divide by zero, hence the test. With 16 entries, entry 3 gives v = 51:
    // blue 34, green 51, red 204, so swapped channels show.
    uint8_t v = uint8_t(n > 1 ? i * 255 / (n - 1) : 0);
    palette.push_back({uint8_t(v ^ 0x11), v, uint8_t(255 - v), 0});
  }
  return palette;
}

std::vector<uint8_t> Ligne(const TFichierBitmap& bitmap, int ligne) {
  // The product is taken in 64 bits; ligne counts rows as stored in memory and is not
  // bounds-checked.
  const uint8_t* debut = bitmap.FPixels + int64_t(ligne) * bitmap.FTailleLigne;
  return {debut, debut + bitmap.FTailleLigne};
}

std::vector<uint8_t> Pixels(const TFichierBitmap& bitmap) {
  return {bitmap.FPixels, bitmap.FPixels + bitmap.FTailleImage};
}
