#pragma once
// Standard input as the input "-", standard output as the output "-o -".
#include <cstdint>
#include <ostream>

#include "platform/Fichiers.h"

class TFichierBitmap;

// The file calls of `systeme`, except that opening the name "-" opens the
// bitmap read from standard input. That is read whole at construction, up
// to the size its own headers give (the rest of the stream is left unread),
// into an anonymous memory file: the readers then judge it as any file.
class SystemeEntreeStandard : public SystemeFichiers {
 public:
  // Throws EInOutError when the stream cannot be read.
  SystemeEntreeStandard(SystemeFichiers& systeme, int descripteur);
  ~SystemeEntreeStandard() override;
  SystemeEntreeStandard(const SystemeEntreeStandard&) = delete;
  SystemeEntreeStandard& operator=(const SystemeEntreeStandard&) = delete;

  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override;
  ssize_t Lire(int descripteur, void* destination, std::size_t taille) override;
  ssize_t LireA(int descripteur, void* destination, std::size_t taille, off_t position) override;
  int Fermer(int descripteur) override;

 private:
  SystemeFichiers& FSysteme;
  int FMemoire = -1;
};

// The bytes a stream holding a bitmap may carry, from its first bytes (file
// header, then the start of the info header): at least `lus`.
uint64_t TailleAnnoncee(const unsigned char* debut, std::size_t lus);

// Writes the image as the .bmp writer lays it out, to `descripteur`.
// Returns false (errno set) when a write fails.
bool EcrireBitmapSurFlux(const TFichierBitmap& bitmap, int descripteur);
