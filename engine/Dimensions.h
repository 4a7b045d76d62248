#pragma once
// The size checks both .bmp readers apply before any allocation: the sizes a
// 40-byte info header implies, computed in 64 bits, and the refusals of what
// the object's 32-bit fields cannot hold.
#include <cstdint>

#include "platform/BitmapTypes.h"
#include "platform/Fichiers.h"

struct LectureFichier;

// Sizes derived from the headers, computed in 64 bits before anything is kept.
struct TaillesBitmap {
  int64_t nbCouleurs = 0;
  bool masques = false;
  int64_t taillePalette = 0;
  int64_t tailleInfo = 0;
  int64_t tailleLigne = 0;
  int64_t nbLignes = 0;
  int64_t tailleImage = 0;
};

TaillesBitmap CalculerTailles(const BITMAPINFOHEADER& info);

// The message for headers whose sizes the object cannot hold, or none.
const char* RefusDimensions(const BITMAPINFOHEADER& info, const TaillesBitmap& t);

// A block the file cannot hold fails as the short read would, before any
// allocation of its size.
void VerifierDisponible(const FichierLecture& fichier, uint64_t debut, uint64_t taille);

// Top-down rows are put bottom row first, as every operation expects (and a
// vertical mirror swaps them the same way).
void InverserLignes(uint8_t* pixels, int64_t nbLignes, int64_t tailleLigne);

// The fields of `lecture` a file's first bytes give (its header size, and
// from a 16-byte header on, its compression and row order) and its size;
// `fichier` is left where it was.
void NoterEntetes(FichierLecture& fichier, LectureFichier& lecture);
