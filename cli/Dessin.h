#pragma once
// The PNG drawings of krova-lot (rendu, palette): the only part of the tool
// that needs Qt, built as a module that krova-lot loads the first time one is
// asked, so that every other run starts without loading Qt.
#include <ostream>

#include "cli/Commande.h"
#include "platform/Fichiers.h"

class TFichierBitmap;

// Draws the image (Rendu) or its colour table on white (Palette) on an
// op.largeur × op.hauteur surface and writes it to op.fichier as PNG through
// the file writer on `systeme`, which admits `admises` under that name.
// Returns the exit status of the step. Safe to call from several threads:
// the graphics layer is used by one at a time.
extern "C" int KrovaLotDessiner(TFichierBitmap& bitmap, const Operation& op, SystemeFichiers& systeme,
                                CiblesAdmises admises, std::ostream& erreurs);
using FonctionDessin = int (*)(TFichierBitmap&, const Operation&, SystemeFichiers&, CiblesAdmises, std::ostream&);
inline constexpr const char* SYMBOLE_DESSIN = "KrovaLotDessiner";
