// The preview copy: only the pixels that stretching the image over a small
// box samples, with the same depth, colour table or masks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/Memoire.h"

namespace {
// Source index under the centre of each of n destination cells, for a
// source of `taille` pixels stretched over n: the drawing's nearest-pixel rule.
std::vector<int64_t> Echantillons(int64_t taille, int64_t n) {
  std::vector<int64_t> indices(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) indices[size_t(i)] = (2 * i + 1) * taille / (2 * n);
  return indices;
}

// Copies pixel `de` of one row into pixel `vers` of another.
void CopierPixel(const uint8_t* source, int64_t de, uint8_t* cible, int64_t vers, int nbBpp) {
  if (nbBpp >= 8) {
    const int octets = nbBpp / 8;
    std::memcpy(cible + vers * octets, source + de * octets, size_t(octets));
    return;
  }
  const int parOctet = 8 / nbBpp;
  const uint8_t masque = uint8_t((1u << nbBpp) - 1);
  // The leftmost pixel of a byte is in its high bits.
  const int decalageSource = (parOctet - 1 - int(de % parOctet)) * nbBpp;
  const int decalageCible = (parOctet - 1 - int(vers % parOctet)) * nbBpp;
  const uint8_t valeur = uint8_t((source[de / parOctet] >> decalageSource) & masque);
  uint8_t& octet = cible[vers / parOctet];
  octet = uint8_t((octet & ~(masque << decalageCible)) | (valeur << decalageCible));
}
}  // namespace

void TFichierBitmap::CopierApercu(const TFichierBitmap* source, int32_t largeur, int32_t hauteur) {
  const int nbBpp = source != nullptr ? source->FEnteteInfo.biBitCount : 0;
  const bool profondeurCopiee = nbBpp == 1 || nbBpp == 2 || nbBpp == 4 || nbBpp % 8 == 0;
  // Anything the sampling does not cover is copied whole, as Copier does.
  if (source == nullptr || source->FInfo == nullptr || nbBpp == 0 || !profondeurCopiee || largeur <= 0 ||
      hauteur <= 0 || source->FEnteteInfo.biWidth <= 0 || source->FEnteteInfo.biHeight <= 0 ||
      !source->LignesDansTampon(TailleLigne(nbBpp, source->FEnteteInfo.biWidth))) {
    Copier(source);
    return;
  }
  const int64_t largeurSource = source->FEnteteInfo.biWidth, hauteurSource = source->FEnteteInfo.biHeight;
  // A side no longer than the box keeps all its pixels: each is sampled.
  const int64_t l = std::min<int64_t>(largeurSource, largeur), h = std::min<int64_t>(hauteurSource, hauteur);
  const int64_t pas = TailleLigne(nbBpp, l);
  const int64_t taille = pas * h;

  Bloc<BITMAPINFO> info = AllouerBlocDe<BITMAPINFO>(size_t(source->FTailleInfo));
  Bloc<uint8_t> pixels = AllouerBlocDe<uint8_t>(size_t(taille));
  std::memset(pixels.get(), 0, size_t(taille));
  const std::vector<int64_t> colonnes = Echantillons(largeurSource, l);
  const std::vector<int64_t> rangees = Echantillons(hauteurSource, h);  // from the top
  for (int64_t j = 0; j < h; ++j) {
    // Rows are stored bottom row first.
    const uint8_t* ligneSource = source->FPixels + (hauteurSource - 1 - rangees[size_t(j)]) * source->FTailleLigne;
    uint8_t* ligne = pixels.get() + (h - 1 - j) * pas;
    for (int64_t i = 0; i < l; ++i) CopierPixel(ligneSource, colonnes[size_t(i)], ligne, i, nbBpp);
  }
  std::memcpy(info.get(), source->FInfo, size_t(source->FTailleInfo));
  LibererBlocs();

  ReprendreDescription(*source);
  FEnteteInfo.biWidth = int32_t(l);
  FEnteteInfo.biHeight = int32_t(h);
  FEnteteInfo.biSizeImage = uint32_t(taille);
  FEnteteFichier.bfSize = uint32_t(FEnteteFichier.bfOffBits + taille);
  FLargeur = int32_t(l);
  FHauteur = int32_t(h);
  FTailleLigne = int32_t(pas);
  FTailleImage = int32_t(taille);
  FInfo = info.release();
  std::memcpy(FInfo, &FEnteteInfo, sizeof(BITMAPINFOHEADER));
  FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(FInfo) + sizeof(BITMAPINFOHEADER));
  FPixels = pixels.release();
}
