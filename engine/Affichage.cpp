// Drawing: the image stretched over a rectangle, and the colour table as a grid of swatches.
#include <algorithm>
#include <climits>

#include "engine/FichierBitmap.h"
#include "engine/SurfaceDessin.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"

namespace {
constexpr int32_t COLONNES = 16;

// Cells far below the area may lie beyond the coordinate range; they are clipped all the same.
int Coordonnee(int64_t valeur) { return int(std::clamp<int64_t>(valeur, INT_MIN, INT_MAX)); }
}  // namespace

bool TFichierBitmap::Afficher(HDC dc, int32_t largeur, int32_t hauteur, FabriqueGdi& fabrique) {
  if (!ContientImage()) return false;
  if (GetObjectType(dc) == 0) {
    MessageBox("Mauvais contexte graphique en paramètre.", TITRE_KROVA, IconeMessage::Erreur);
    return false;
  }
  const int32_t largeurImage = FEnteteInfo.biWidth;
  const int32_t hauteurImage = FEnteteInfo.biHeight;
  const SurfaceDessin surface(fabrique, dc, largeurImage, hauteurImage);
  if (!surface.Prete()) return false;
  if (SetDIBits(surface.Memoire(), surface.Bitmap(), 0, UINT(hauteurImage), FPixels, FInfo, DIB_RGB_COLORS) <= 0) {
    MessageBox("Erreur à l'affichage du Bitmap.", TITRE_DESSIN, IconeMessage::Erreur);
    return false;
  }
  // The context's own bitmap is not needed again: deleting the context frees it.
  SelectObject(surface.Memoire(), surface.Bitmap());
  return StretchBlt(dc, 0, 0, largeur, hauteur, surface.Memoire(), 0, 0, largeurImage, hauteurImage, SRCCOPY) != 0;
}

bool TFichierBitmap::AfficherPalette(HDC dc, int32_t largeur, int32_t hauteur) {
  if (!ContientImage()) return false;
  if (GetObjectType(dc) == 0) {
    MessageBox("Mauvais contexte graphique en paramètre.", TITRE_DESSIN, IconeMessage::Erreur);
    return false;
  }
  if (FEnteteInfo.biBitCount > 8) {
    MessageBox("Ce bitmap ne possède pas de palette.", TITRE_DESSIN, IconeMessage::Erreur);
    return false;
  }
  const int64_t largeurCase = largeur / COLONNES;
  const int64_t hauteurCase = hauteur / COLONNES;
  for (int32_t i = 0, n = NbEntrees(); i < n; ++i) {
    const int64_t colonne = i % COLONNES, rangee = i / COLONNES;
    const RGBQUAD& entree = FPalette[i];
    HBRUSH pinceau = CreateSolidBrush(RGB(entree.rgbRed, entree.rgbGreen, entree.rgbBlue));
    HGDIOBJ precedent = SelectObject(dc, pinceau);
    RoundRect(dc, Coordonnee(colonne * largeurCase), Coordonnee(rangee * hauteurCase),
              Coordonnee((colonne + 1) * largeurCase), Coordonnee((rangee + 1) * hauteurCase), 5, 5);
    SelectObject(dc, precedent);
    DeleteObject(pinceau);
  }
  return true;
}
