// The .bmp writer: headers, masks, colour table and pixel rows, one after the
// other, into a temporary file that replaces the target once complete.
#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/MessageBox.h"

bool TFichierBitmap::SauvegarderFichier(const std::string& chemin) {
  if (!ContientImage()) return false;

  // The pixel offset is that of the layout written here, so a file read with
  // a gap before its rows is saved consistent.
  BITMAPFILEHEADER entete = FEnteteFichier;
  entete.bfOffBits = uint32_t(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + (FMasques ? 12 : 0) +
                              uint32_t(FTaillePalette));
  const BITMAPINFOHEADER& info = FInfo != nullptr ? FInfo->bmiHeader : FEnteteInfo;
  try {
    FichierEcriture fichier(chemin);
    fichier.Ecrire(&entete, sizeof entete);
    fichier.Ecrire(&info, sizeof info);
    if (FMasques) {
      const uint32_t masques[3] = {FMasqueRouge, FMasqueVert, FMasqueBleu};
      fichier.Ecrire(masques, sizeof masques);
    }
    if (FTaillePalette > 0) fichier.Ecrire(FPalette, size_t(FTaillePalette));
    if (FTailleImage > 0) fichier.Ecrire(FPixels, size_t(FTailleImage));
    fichier.Valider();
  } catch (const EInOutError&) {
    MessageBox("Erreur de lecture", TITRE_KROVA);
    return false;
  }
  return true;
}
