/*
 * Chains one hash through the file header, the info block and the pixels, each result seeding the
 * next; a null block is skipped.
 */
#include "ui/Empreinte.h"

#include <QHashFunctions>

#include "engine/FichierBitmap.h"

EmpreinteImage Empreinte(const TFichierBitmap& bitmap) {
  size_t somme = qHashBits(&bitmap.FEnteteFichier, sizeof bitmap.FEnteteFichier);
  if (bitmap.FInfo != nullptr) somme = qHashBits(bitmap.FInfo, size_t(bitmap.FTailleInfo), somme);
  if (bitmap.FPixels != nullptr) somme = qHashBits(bitmap.FPixels, size_t(bitmap.FTailleImage), somme);
  return {bitmap.FTailleInfo, bitmap.FTailleImage, somme};
}
