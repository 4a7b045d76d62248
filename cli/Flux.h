#pragma once
// Standard input as the input "-", standard output as the output "-o -".
#include <cstdint>
#include <ostream>

#include "platform/Fichiers.h"
#include "platform/SystemeRelais.h"

class TFichierBitmap;

// Every file call of `systeme`, except that opening the name "-" opens the
// bitmap read from standard input. That is read at construction into an
// anonymous memory file: its signature and headers first, checked before
// anything else is read, then up to the size they give and not one byte
// more (RLE data of no given size up to its end-of-picture code), so that
// the rest of the stream stays for the next reader. The readers then judge
// it as any file.
class SystemeEntreeStandard : public SystemeRelais {
 public:
  // Throws EInOutError when the stream cannot be read.
  SystemeEntreeStandard(SystemeFichiers& systeme, int descripteur);
  ~SystemeEntreeStandard() override;
  SystemeEntreeStandard(const SystemeEntreeStandard&) = delete;
  SystemeEntreeStandard& operator=(const SystemeEntreeStandard&) = delete;

  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override;

 private:
  int FMemoire = -1;
};

// The bytes a stream's bitmap has, from its headers (`lus` bytes: the file
// header and the whole info header), at least `lus`: its file size, or more
// where its rows or colour table reach further, at most 4 GiB; for RLE data
// of no given size, the most it can take. Only `lus` when the headers are
// not those of a bitmap a loader reads, or give sizes it refuses.
uint64_t TailleAnnoncee(const unsigned char* debut, std::size_t lus);

// Writes the image as the .bmp writer lays it out, to `descripteur`.
// Returns false (errno set) when a write fails.
bool EcrireBitmapSurFlux(const TFichierBitmap& bitmap, int descripteur);
