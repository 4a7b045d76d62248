#pragma once
// The pixel decoders of the .bmp layouts the importer reads, one per layout:
// rows as they are, 2-bit indexes widened to 4 bits, bit fields spread into
// bytes, RLE8/RLE4 data. Each reads from `debut` in the file, whose size the
// form's reader has checked.
#include <cstdint>
#include <memory>

#include "engine/Importation.h"
#include "platform/Fichiers.h"

// The file's rows are the classic rows (top-down ones are turned over).
std::unique_ptr<DecodeurImport> DecodeurCopie(FichierLecture& fichier, uint64_t debut, bool hautEnBas);
// 2-bit indexes, `pasSource` bytes a row, into 4-bit rows.
std::unique_ptr<DecodeurImport> DecodeurDeuxBits(FichierLecture& fichier, uint64_t debut, int64_t pasSource,
                                                 int64_t largeur, bool hautEnBas);
// Words of `octetsSource` bytes with the red, green, blue and alpha `masques`
// into blue, green, red (and alpha when `octetsCible` is 4) bytes.
std::unique_ptr<DecodeurImport> DecodeurChamps(FichierLecture& fichier, uint64_t debut, int64_t pasSource,
                                               int64_t largeur, bool hautEnBas, int octetsSource, int octetsCible,
                                               const uint32_t (&masques)[4]);
// `taille` bytes of RLE8 or RLE4 data.
std::unique_ptr<DecodeurImport> DecodeurRleBmp(FichierLecture& fichier, uint64_t debut, uint64_t taille,
                                               int64_t largeur, bool quatreBits);
