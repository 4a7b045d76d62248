#pragma once
// The importer's parts: one reader per input form (the .bmp versions, PNG,
// JPEG) describes the picture in the classic form and gives the decoder of
// its pixel layout; ImporterFichier checks the sizes, allocates, decodes and
// installs the result the same way for all of them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/BitmapTypes.h"
#include "platform/Fichiers.h"

// The classic picture a form describes, before any of its pixels is read:
// biWidth, biHeight (the number of rows), biBitCount, biCompression (BI_RGB,
// or BI_BITFIELDS with `masques`), the resolutions; an indexed picture's table.
struct FormeClassique {
  BITMAPINFOHEADER info{};
  std::vector<RGBQUAD> table;
  uint32_t masques[3] = {0, 0, 0};  // red, green, blue
};

// Writes a file's pixels as classic rows: bottom row first, `pas` bytes each,
// zeroed beforehand.
class DecodeurImport {
 public:
  virtual ~DecodeurImport() = default;
  // True when the data was damaged or ended early: the pixels it does not give
  // stay as they were (index 0, black).
  virtual bool Decoder(uint8_t* pixels, int64_t pas, int64_t nbLignes) = 0;
  // Every byte of the rows is written (nothing to zero first).
  virtual bool EcritTout() const { return false; }
  // The data cannot prove damaged: its reader checked that the file holds
  // all of it, so describing the picture needs none of its bytes.
  virtual bool Intacte() const { return false; }
};

// Thrown by a decoder whose data proves damaged beyond reading: the picture
// is refused, `texte` shown with the file's name and `cause` beside it.
struct DonneesEndommagees {
  std::string texte, cause;
};

// What a form's reader makes of the headers: the refusal's message, or the
// classic form and its decoder.
struct LectureForme {
  std::string refus;
  std::string cause;  // a library's reason, shown beside the refusal with the file's name
  FormeClassique forme;
  std::unique_ptr<DecodeurImport> decodeur;
  bool espaceCouleurs = false;  // colour-space data the classic form does not keep
  bool autreFormat = false;     // read from a PNG or a JPEG
};

inline LectureForme Refus(std::string texte) {
  LectureForme l;
  l.refus = std::move(texte);
  return l;
}

// Each reader starts at the file's first byte (the .bmp one just after the
// file header, read for it), and refuses before any allocation of the
// picture's size a picture the file's data cannot give.
LectureForme LireBmp(FichierLecture& fichier, const uint8_t* enteteFichier);
LectureForme LirePng(FichierLecture& fichier);
LectureForme LireJpeg(FichierLecture& fichier);

// The refusal of a picture of `tailleImage` classic bytes that compressed
// data of `tailleDonnees` bytes cannot stand for (at most `expansion` bytes
// each; any picture up to 64 MiB is accepted), or null.
const char* RefusExpansion(int64_t tailleImage, uint64_t tailleDonnees, int64_t expansion, const char* refus);
