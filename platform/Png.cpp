// PNG through libpng. libpng reports errors by longjmp: each call into it
// runs under SousProtection, with no object needing destruction in the
// frames it may jump over, and file exceptions are carried across as values.
#include <png.h>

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
  std::exception_ptr exception;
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
      const size_t n = e->fichier.LireAuPlus(destination + lus, taille - lus);
      if (n == 0) break;
      lus += n;
    }
  } catch (...) {
    e->exception = std::current_exception();
  }
  if (e->exception) png_error(png, "lecture interrompue");
  if (lus < taille) {
    e->finAtteinte = true;
    png_error(png, "fin de fichier");
  }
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
  return complete ? IssueDecodage::Complete : Echec(e, erreur);
}
