#pragma once
// The infos of krova-lot: the properties window's seven lines, or with
// --json one JSON object a line with the file's exact fields.
#include <ostream>
#include <string>
#include <string_view>

struct BilanImportation;
struct LectureFichier;
class TFichierBitmap;

void EcrireInfos(const TFichierBitmap& bitmap, const std::string& chemin, const std::string& separateur,
                 bool espaceCouleursAbandonne, std::ostream& sortie);

// `bilan` is given for an imported file. The file's own fields (size,
// header size, compression, row order) are those its load noted in
// `lecture`, from the bytes it read: the engine keeps the picture in the
// classic form.
void EcrireInfosJson(const TFichierBitmap& bitmap, const std::string& chemin, const LectureFichier& lecture,
                     const BilanImportation* bilan, std::ostream& sortie);

// `texte` as a JSON string: UTF-8 as it is, every byte that is not part of
// valid UTF-8 as the lone surrogate U+DC80 + byte (as Python's
// "surrogateescape" reads it), so that the bytes of any name come back.
std::string ChaineJson(std::string_view texte);
