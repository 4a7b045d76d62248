// PNG through libpng. libpng reports errors by longjmp: each call into it
// runs under SousProtection, with no object needing destruction in the
// frames it may jump over, and file exceptions are carried across as values.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <exception>

#include "platform/ImagesCompressees.h"

struct LecteurPng::Etat {
  explicit Etat(FichierLecture& f) : fichier(f) {}
  ~Etat() { png_destroy_read_struct(&png, &info, nullptr); }

  FichierLecture& fichier;
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool finAtteinte = false;
  uint32_t lignesFinies = 0;      // rows of the last pass completed so far
  uint32_t lignesAvantFin = 0;    // and when the data ended
  bool entrelace = false;
  std::exception_ptr exception;
  // The file read a block at a time: libpng asks for small pieces.
  png_byte tampon[65536];
  size_t debut = 0, fin = 0;
  char message[256] = {};
};

namespace {

using Etat = LecteurPng::Etat;

void Erreur(png_structp png, png_const_charp message) {
  Etat* e = static_cast<Etat*>(png_get_error_ptr(png));
  std::strncpy(e->message, message, sizeof e->message - 1);
  png_longjmp(png, 1);
}

void Avertissement(png_structp, png_const_charp) {}

void Lire(png_structp png, png_bytep destination, size_t taille) {
  Etat* e = static_cast<Etat*>(png_get_io_ptr(png));
  size_t lus = 0;
  try {
    while (lus < taille) {
      if (e->debut == e->fin) {
        e->debut = 0;
        e->fin = e->fichier.LireAuPlus(e->tampon, sizeof e->tampon);
        if (e->fin == 0) break;
      }
      const size_t n = std::min(taille - lus, e->fin - e->debut);
      std::memcpy(destination + lus, e->tampon + e->debut, n);
      e->debut += n;
      lus += n;
    }
  } catch (...) {
    e->exception = std::current_exception();
  }
  if (e->exception) png_error(png, "lecture interrompue");
  if (lus < taille) {
    // libpng asks for whole pieces: what the data gave is still decoded, the
    // rest of this piece given as zeros, and the rows from the one being made
    // when the data ended are cleared afterwards.
    if (e->finAtteinte) png_error(png, "fin de fichier");
    e->finAtteinte = true;
    e->lignesAvantFin = e->lignesFinies;
    std::memset(destination + lus, 0, taille - lus);
  }
}

void LigneFinie(png_structp png, png_uint_32 ligne, int passe) {
  Etat* e = static_cast<Etat*>(png_get_io_ptr(png));
  if (!e->entrelace || passe == 6) e->lignesFinies = ligne;
}

// Runs `f` (libpng calls only); false when libpng stopped on an error.
template <class F>
bool SousProtection(png_structp png, F&& f) {
  if (setjmp(png_jmpbuf(png))) return false;
  f();
  return true;
}

IssueDecodage Echec(Etat& e, std::string& erreur) {
  if (e.exception) std::rethrow_exception(e.exception);
  if (e.finAtteinte) return IssueDecodage::Tronquee;
  erreur = e.message;
  return IssueDecodage::Refusee;
}

}  // namespace

LecteurPng::LecteurPng(FichierLecture& fichier) : F(std::make_unique<Etat>(fichier)) {}
LecteurPng::~LecteurPng() = default;

IssueDecodage LecteurPng::LireEntete(EntetePng& entete, std::string& erreur) {
  F->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, F.get(), Erreur, Avertissement);
  if (F->png == nullptr) throw std::bad_alloc();
  F->info = png_create_info_struct(F->png);
  if (F->info == nullptr) throw std::bad_alloc();
  png_set_read_fn(F->png, F.get(), Lire);
  png_set_read_status_fn(F->png, LigneFinie);
  // Image data asked for in small pieces, so that a file cut short loses
  // only the rows made from its last piece.
  png_set_compression_buffer_size(F->png, 512);
  // The caller checks the sides against the data and its own ceiling.
  png_set_user_limits(F->png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  Etat& e = *F;
  if (!SousProtection(e.png, [&e] { png_read_info(e.png, e.info); })) {
    // A header cut short is no picture at all.
    const IssueDecodage issue = Echec(e, erreur);
    if (issue == IssueDecodage::Tronquee) erreur = "fin de fichier dans les entêtes";
    return IssueDecodage::Refusee;
  }
  png_uint_32 largeur = 0, hauteur = 0;
  int profondeur = 0, type = 0, entrelacement = 0;
  png_get_IHDR(e.png, e.info, &largeur, &hauteur, &profondeur, &type, &entrelacement, nullptr, nullptr);
  e.entrelace = entrelacement != PNG_INTERLACE_NONE;
  entete.largeur = largeur;
  entete.hauteur = hauteur;
  entete.profondeur = profondeur;
  switch (type) {
    case PNG_COLOR_TYPE_GRAY: entete.genre = GenrePng::Gris; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: entete.genre = GenrePng::GrisAlpha; break;
    case PNG_COLOR_TYPE_PALETTE: entete.genre = GenrePng::Palette; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: entete.genre = GenrePng::Rvba; break;
    default: entete.genre = GenrePng::Rvb; break;
  }
  entete.transparence = png_get_valid(e.png, e.info, PNG_INFO_tRNS) != 0;
  png_colorp palette = nullptr;
  int nombre = 0;
  if (png_get_PLTE(e.png, e.info, &palette, &nombre) != 0)
    for (int i = 0; i < nombre; ++i)
      entete.palette.push_back(RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0});
  png_uint_32 x = 0, y = 0;
  int unite = 0;
  if (png_get_pHYs(e.png, e.info, &x, &y, &unite) != 0 && unite == PNG_RESOLUTION_METER) {
    entete.pixelsParMetreX = x;
    entete.pixelsParMetreY = y;
  }
  const int canaux = png_get_channels(e.png, e.info);
  entete.octetsDonnees = uint64_t(hauteur) * (1 + (uint64_t(largeur) * uint64_t(canaux * profondeur) + 7) / 8);
  return IssueDecodage::Complete;
}

IssueDecodage LecteurPng::Decoder(SortiePng sortie, uint8_t* const* lignes, std::string& erreur) {
  Etat& e = *F;
  png_bytepp rangees = const_cast<png_bytepp>(lignes);
  const bool complete = SousProtection(e.png, [&e, sortie, rangees] {
    // The scaling rounds: (v × 255 + 32895) >> 16 is v × 255 / 65535 to the nearest.
    png_set_scale_16(e.png);
    if (sortie != SortiePng::Natif) {
      png_set_expand(e.png);  // palette, low grey depths, tRNS as alpha
      png_set_gray_to_rgb(e.png);
      png_set_bgr(e.png);
      if (sortie == SortiePng::Bgr) png_set_strip_alpha(e.png);
      else png_set_add_alpha(e.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(e.png);
    png_read_update_info(e.png, e.info);
    png_read_image(e.png, rangees);
  });
  if (complete && !e.finAtteinte) return IssueDecodage::Complete;
  if (!e.finAtteinte) return Echec(e, erreur);
  if (e.exception) std::rethrow_exception(e.exception);
  // Rows made from the zeros are cleared (an interlaced picture's earlier
  // passes are kept: they are the coarse picture the data gave).
  const png_uint_32 hauteur = png_get_image_height(e.png, e.info);
  const size_t octets = png_get_rowbytes(e.png, e.info);
  for (png_uint_32 y = e.lignesAvantFin; y < hauteur && !e.entrelace; ++y) std::memset(rangees[y], 0, octets);
  return IssueDecodage::Tronquee;
}
