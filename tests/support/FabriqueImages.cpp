/*
 * Encodes known samples into PNG and JPEG files held in memory, with nothing written to disk. For
 * PNG, the samples are packed into rows and handed to libpng in one call, whose output callback
 * appends to the returned vector. For JPEG, rows go one at a time into a buffer that libjpeg
 * allocates, copied into a vector at the end. Both encoders need their settings made before the
 * first row is written.
 */
#include "support/FabriqueImages.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <png.h>

namespace {

void Ajouter(png_structp png, png_bytep octets, size_t taille) {
  auto* sortie = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  sortie->insert(sortie->end(), octets, octets + taille);
}
// Passed because libpng replaces a null flush callback with its own, which would treat the vector
// pointer as a FILE*.
void Rien(png_structp) {}
// libpng requires that its error handler never return; throwing leaves the encoder without setjmp.
[[noreturn]] void ErreurPng(png_structp, png_const_charp message) { throw std::runtime_error(message); }

}  // namespace

int CanauxPng(int type) {
  switch (type) {
    case 0: case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
  }
}

std::vector<uint8_t> FabriquerPng(const DescriptionPng& d) {
  std::vector<uint8_t> sortie;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErreurPng, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &sortie, Ajouter, Rien);
  png_set_IHDR(png, info, d.largeur, d.hauteur, d.profondeur, d.type,
               d.entrelace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (size_t i = 0; i + 2 < d.palette.size(); i += 3)
    palette.push_back(png_color{d.palette[i], d.palette[i + 1], d.palette[i + 2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  std::vector<png_byte> alphas;
  png_color_16 couleur{};
  if (!d.trns.empty()) {
    if (d.type == 3) {
      for (uint16_t a : d.trns) alphas.push_back(png_byte(a));
      png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    } else {
      couleur.gray = d.trns[0];
      if (d.trns.size() == 3) couleur.red = d.trns[0], couleur.green = d.trns[1], couleur.blue = d.trns[2];
      png_set_tRNS(png, info, nullptr, 0, &couleur);
    }
  }
  // Packed rows, 16-bit samples most significant byte first.
  const int canaux = CanauxPng(d.type);
  // Rounds each row up to whole bytes: 3 grey samples of 4 bits make 12 bits, so 2 bytes.
  const size_t pas = (size_t(d.largeur) * size_t(canaux * d.profondeur) + 7) / 8;
  std::vector<uint8_t> octets(pas * d.hauteur, 0);
  for (uint32_t y = 0; y < d.hauteur; ++y)
    for (size_t k = 0; k < size_t(d.largeur) * size_t(canaux); ++k) {
      const uint16_t v = d.echantillons[size_t(y) * d.largeur * size_t(canaux) + k];
      uint8_t* ligne = octets.data() + y * pas;
      if (d.profondeur == 16) {
        ligne[2 * k] = uint8_t(v >> 8), ligne[2 * k + 1] = uint8_t(v);
      } else if (d.profondeur == 8) {
        ligne[k] = uint8_t(v);
      } else {
        // Fills each byte from its high bits down: at depth 2, sample 5 starts at bit 10, so it
        // goes in byte 1 shifted left by 4. The OR relies on the zeroed buffer and on samples that
        // fit the depth, or they would spill into their neighbours.
        const size_t bit = k * size_t(d.profondeur);
        ligne[bit / 8] = uint8_t(ligne[bit / 8] | v << (8 - d.profondeur - int(bit % 8)));
      }
    }
  std::vector<png_bytep> rangees;
  for (uint32_t y = 0; y < d.hauteur; ++y) rangees.push_back(octets.data() + y * pas);
  // libpng keeps these pointers without copying the rows, so both vectors must live until
  // png_write_png returns.
  png_set_rows(png, info, rangees.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return sortie;
}

std::vector<uint8_t> FabriquerJpeg(const DescriptionJpeg& d) {
  jpeg_compress_struct c{};
  jpeg_error_mgr erreurs{};
  c.err = jpeg_std_error(&erreurs);
  jpeg_create_compress(&c);
  unsigned char* memoire = nullptr;
  unsigned long taille = 0;
  jpeg_mem_dest(&c, &memoire, &taille);
  c.image_width = d.largeur;
  c.image_height = d.hauteur;
  c.input_components = d.composantes;
  c.in_color_space = d.composantes == 1 ? JCS_GRAYSCALE : d.composantes == 3 ? JCS_RGB : JCS_CMYK;
  // Derives the defaults from in_color_space, so it must follow that choice and come before the
  // quality and progression settings, which it would reset.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, d.qualite, TRUE);
  if (d.progressif) jpeg_simple_progression(&c);
  if (d.composantes == 4) c.write_Adobe_marker = TRUE;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> ligne(size_t(d.largeur) * size_t(d.composantes));
  while (c.next_scanline < c.image_height) {
    const uint8_t* s = d.echantillons.data() + size_t(c.next_scanline) * ligne.size();
    // Adobe's CMYK stores each ink inverted.
    for (size_t k = 0; k < ligne.size(); ++k) ligne[k] = d.composantes == 4 ? uint8_t(255 - s[k]) : s[k];
    JSAMPROW rangee = ligne.data();
    jpeg_write_scanlines(&c, &rangee, 1);
  }
  jpeg_finish_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress. Destroying the compressor does
  // not release this malloc'd buffer, hence the separate free.
  std::vector<uint8_t> sortie(memoire, memoire + taille);
  jpeg_destroy_compress(&c);
  free(memoire);
  return sortie;
}
