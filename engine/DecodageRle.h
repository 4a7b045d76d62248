#pragma once
// BI_RLE8 and BI_RLE4 data decoded into classic rows, read from the file a
// slice at a time so that memory never depends on the size of the file.
#include <cstdint>

#include "platform/Fichiers.h"

// The longest stream a picture of `nbLignes` rows of `tailleLigne` bytes can
// take without a wasted code. Each code but the end of picture moves at least
// one position along a padded row, or at least one row down, and costs at most
// 4 bytes for each (a delta of one; the pixels of a run cost at most 2 each):
// at most 4 × (positions of a padded row + 1) bytes a row, and 2 for the end.
// The sizes are those of a picture the dimension checks accepted.
int64_t TailleRleMaximale(int64_t tailleLigne, int64_t nbLignes, bool quatreBits);

// Decodes `taille` bytes of `fichier` from its current position into zeroed
// bottom-up rows. Pixels that fall outside the picture are dropped; data that
// ends before the end of picture leaves the rest at index 0. Either makes the
// picture damaged: the result is true then.
bool DecoderRle(FichierLecture& fichier, uint64_t taille, uint8_t* pixels, int64_t largeur, int64_t nbLignes,
                int64_t tailleLigne, bool quatreBits);
