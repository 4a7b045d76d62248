#pragma once
// What an image held when it was last loaded or saved, so that closing or
// replacing it can tell whether the user's changes would be lost.
#include <cstddef>
#include <cstdint>

class TFichierBitmap;

struct EmpreinteImage {
  int32_t tailleInfo = 0;
  int32_t tailleImage = 0;
  size_t somme = 0;  // of the file header, the header block and the pixels

  friend bool operator==(const EmpreinteImage&, const EmpreinteImage&) = default;
};

// Everything a save writes from the object.
EmpreinteImage Empreinte(const TFichierBitmap& bitmap);
