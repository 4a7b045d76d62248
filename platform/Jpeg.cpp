// JPEG through libjpeg-turbo. Its fatal errors leave by longjmp from
// error_exit: each call into it runs under SousProtection, with no object
// needing destruction in the frames it may jump over; file exceptions are
// carried across as values. Its warnings (corrupt data, data ended early)
// are counted: the picture is still decoded through them.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <exception>
#include <new>

#include "platform/ImagesCompressees.h"
#include "platform/Memoire.h"

namespace {

constexpr size_t TAMPON = 65536;

}  // namespace

struct LecteurJpeg::Etat {
  explicit Etat(FichierLecture& f) : fichier(f) {}
  ~Etat() {
    if (cree) jpeg_destroy_decompress(&info);
  }

  FichierLecture& fichier;
  jpeg_decompress_struct info{};
  jpeg_error_mgr erreurs{};
  jpeg_source_mgr source{};
  bool cree = false;
  bool finAtteinte = false;
  bool avertie = false;
  bool inverse = false;  // CMYK stored inverted (Adobe)
  std::exception_ptr exception;
  std::jmp_buf saut;
  char message[JMSG_LENGTH_MAX] = {};
  JOCTET tampon[TAMPON];
  JOCTET finImage[2] = {0xFF, JPEG_EOI};
};

namespace {

using Etat = LecteurJpeg::Etat;

Etat* EtatDe(j_common_ptr info) { return static_cast<Etat*>(info->client_data); }

[[noreturn]] void Sortir(j_common_ptr info) {
  Etat* e = EtatDe(info);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->saut, 1);
}

void Emettre(j_common_ptr info, int niveau) {
  // Level -1 is a warning (corrupt data, data ended early); the others are traces.
  if (niveau < 0) EtatDe(info)->avertie = true;
}

void Initialiser(j_decompress_ptr) {}

boolean Remplir(j_decompress_ptr info) {
  Etat* e = EtatDe(reinterpret_cast<j_common_ptr>(info));
  size_t lus = 0;
  try {
    lus = e->fichier.LireAuPlus(e->tampon, TAMPON);
  } catch (...) {
    e->exception = std::current_exception();
  }
  if (e->exception) std::longjmp(e->saut, 1);
  if (lus == 0) {
    // The usual remedy: an end-of-image marker, after which the rows not
    // reached come out as the decoder fills them.
    e->finAtteinte = true;
    e->source.next_input_byte = e->finImage;
    e->source.bytes_in_buffer = 2;
    return TRUE;
  }
  e->source.next_input_byte = e->tampon;
  e->source.bytes_in_buffer = lus;
  return TRUE;
}

void Sauter(j_decompress_ptr info, long nombre) {
  Etat* e = EtatDe(reinterpret_cast<j_common_ptr>(info));
  while (nombre > 0) {
    if (e->source.bytes_in_buffer == 0) Remplir(info);
    const size_t pas = std::min<size_t>(size_t(nombre), e->source.bytes_in_buffer);
    e->source.next_input_byte += pas;
    e->source.bytes_in_buffer -= pas;
    nombre -= long(pas);
  }
}

void Terminer(j_decompress_ptr) {}

template <class F>
bool SousProtection(Etat& e, F&& f) {
  if (setjmp(e.saut)) return false;
  f();
  return true;
}

IssueDecodage Echec(Etat& e, std::string& erreur) {
  if (e.exception) std::rethrow_exception(e.exception);
  erreur = e.message;
  return IssueDecodage::Refusee;
}

uint32_t ParMetre(unsigned densite, int unite) {
  // 1: dots per inch, 2: per centimetre; 0 gives only the aspect ratio.
  if (unite == 1) return uint32_t((uint64_t(densite) * 10000 + 127) / 254);
  if (unite == 2) return uint32_t(densite) * 100;
  return 0;
}

}  // namespace

LecteurJpeg::LecteurJpeg(FichierLecture& fichier) : F(std::make_unique<Etat>(fichier)) {}
LecteurJpeg::~LecteurJpeg() = default;

IssueDecodage LecteurJpeg::LireEntete(EnteteJpeg& entete, std::string& erreur) {
  Etat& e = *F;
  e.info.err = jpeg_std_error(&e.erreurs);
  e.erreurs.error_exit = Sortir;
  e.erreurs.emit_message = Emettre;
  e.info.client_data = &e;
  e.source.init_source = Initialiser;
  e.source.fill_input_buffer = Remplir;
  e.source.skip_input_data = Sauter;
  e.source.resync_to_restart = jpeg_resync_to_restart;
  e.source.term_source = Terminer;
  if (!SousProtection(e, [&e] {
        jpeg_create_decompress(&e.info);
        e.cree = true;
        e.info.src = &e.source;
        jpeg_read_header(&e.info, TRUE);
      }))
    return Echec(e, erreur);
  if (e.finAtteinte) {
    erreur = "fin de fichier dans les entêtes";
    return IssueDecodage::Refusee;
  }
  entete.largeur = e.info.image_width;
  entete.hauteur = e.info.image_height;
  switch (e.info.jpeg_color_space) {
    case JCS_GRAYSCALE: entete.genre = GenreJpeg::Gris; break;
    case JCS_CMYK:
    case JCS_YCCK: entete.genre = GenreJpeg::Cmjn; break;
    default: entete.genre = GenreJpeg::Couleur; break;
  }
  e.inverse = e.info.saw_Adobe_marker != 0;
  if (e.info.saw_JFIF_marker) {
    entete.pixelsParMetreX = ParMetre(e.info.X_density, e.info.density_unit);
    entete.pixelsParMetreY = ParMetre(e.info.Y_density, e.info.density_unit);
  }
  return IssueDecodage::Complete;
}

IssueDecodage LecteurJpeg::Decoder(uint8_t* const* lignes, std::string& erreur) {
  Etat& e = *F;
  const bool cmjn = e.info.jpeg_color_space == JCS_CMYK || e.info.jpeg_color_space == JCS_YCCK;
  e.info.out_color_space = e.info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : cmjn ? JCS_CMYK : JCS_EXT_BGR;
  // CMYK rows come through one row of four bytes a pixel.
  Bloc<uint8_t> ligneCmjn = AllouerBlocDe<uint8_t>(cmjn ? size_t(4) * e.info.image_width : 0);
  uint8_t* tampon = ligneCmjn.get();
  const bool inverse = e.inverse;
  const bool complete = SousProtection(e, [&e, lignes, tampon, inverse] {
    jpeg_start_decompress(&e.info);
    while (e.info.output_scanline < e.info.output_height) {
      uint8_t* cible = lignes[e.info.output_scanline];
      JSAMPROW rangee = tampon != nullptr ? tampon : cible;
      jpeg_read_scanlines(&e.info, &rangee, 1);
      if (tampon == nullptr) continue;
      // Each ink darkens its channel in proportion; Adobe files store the inks inverted.
      for (JDIMENSION x = 0; x < e.info.output_width; ++x) {
        const uint8_t* p = tampon + 4 * x;
        const unsigned c = inverse ? p[0] : 255u - p[0], m = inverse ? p[1] : 255u - p[1],
                       j = inverse ? p[2] : 255u - p[2], k = inverse ? p[3] : 255u - p[3];
        cible[3 * x] = uint8_t((j * k + 127) / 255);
        cible[3 * x + 1] = uint8_t((m * k + 127) / 255);
        cible[3 * x + 2] = uint8_t((c * k + 127) / 255);
      }
    }
    jpeg_finish_decompress(&e.info);
  });
  if (!complete) return Echec(e, erreur);
  if (e.finAtteinte) return IssueDecodage::Tronquee;
  return e.avertie ? IssueDecodage::Endommagee : IssueDecodage::Complete;
}
