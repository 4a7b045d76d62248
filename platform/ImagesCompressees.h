#pragma once
// PNG and JPEG pictures read through the distribution's libraries (libpng,
// libjpeg-turbo), from a FichierLecture: the headers first, so the caller can
// check the sizes before allocating, then every row into the caller's rows.
// Nothing of the libraries shows here. A failure of the file itself comes out
// as the EInOutError the file raised; a library error as the outcome's text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/BitmapTypes.h"
#include "platform/Fichiers.h"

// How a decoding ended.
enum class IssueDecodage {
  Complete,
  Tronquee,    // the data ended early: the rows hold what it gave
  Endommagee,  // the data is damaged (JPEG: decoded through the damage, the library's warning given)
  Refusee,     // the library stopped on an error: the text says which
};

enum class GenrePng { Gris, GrisAlpha, Rvb, Rvba, Palette };

struct EntetePng {
  uint32_t largeur = 0, hauteur = 0;
  int profondeur = 0;  // bits per sample: 1, 2, 4, 8 or 16
  GenrePng genre = GenrePng::Rvb;
  bool transparence = false;    // a tRNS chunk
  std::vector<RGBQUAD> palette;  // GenrePng::Palette
  uint32_t pixelsParMetreX = 0, pixelsParMetreY = 0;  // pHYs in metres, else 0
  uint64_t octetsDonnees = 0;   // the raw rows' size, filter bytes included
};

// The rows a PNG is decoded to.
enum class SortiePng {
  Natif,  // indexes or grey samples packed at the file's depth (16-bit grey rounded to 8)
  Bgr,    // blue, green, red bytes, 16-bit samples rounded to 8
  Bgra,   // the same with alpha (tRNS made alpha, grey made colour)
};

class LecteurPng {
 public:
  explicit LecteurPng(FichierLecture& fichier);
  ~LecteurPng();
  LecteurPng(const LecteurPng&) = delete;
  LecteurPng& operator=(const LecteurPng&) = delete;

  // Reads the signature and the chunks up to the image data.
  IssueDecodage LireEntete(EntetePng& entete, std::string& erreur);
  // Every row, lignes[0] the top one, each at least as long as the output needs.
  IssueDecodage Decoder(SortiePng sortie, uint8_t* const* lignes, std::string& erreur);

  struct Etat;  // the library's state, defined beside the calls

 private:
  std::unique_ptr<Etat> F;
};

enum class GenreJpeg { Gris, Couleur, Cmjn };

struct EnteteJpeg {
  uint32_t largeur = 0, hauteur = 0;
  GenreJpeg genre = GenreJpeg::Couleur;
  uint32_t pixelsParMetreX = 0, pixelsParMetreY = 0;
};

class LecteurJpeg {
 public:
  explicit LecteurJpeg(FichierLecture& fichier);
  ~LecteurJpeg();
  LecteurJpeg(const LecteurJpeg&) = delete;
  LecteurJpeg& operator=(const LecteurJpeg&) = delete;

  IssueDecodage LireEntete(EnteteJpeg& entete, std::string& erreur);
  // Every row, lignes[0] the top one: grey bytes, or blue, green, red bytes
  // (CMYK made so).
  IssueDecodage Decoder(uint8_t* const* lignes, std::string& erreur);

  struct Etat;  // the library's state, defined beside the calls

 private:
  std::unique_ptr<Etat> F;
};
