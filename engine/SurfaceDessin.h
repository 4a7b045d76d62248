#pragma once
// The compatible bitmap and memory context a drawing converts rows through,
// made with the drawing's messages when either cannot be, and released
// context first, so that the context no longer holds the bitmap when the
// bitmap is deleted.
#include <cstdint>

#include "engine/FichierBitmap.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"

// Caption of the drawing messages that do not use TITRE_KROVA.
inline constexpr const char* TITRE_DESSIN = "Krova";

class SurfaceDessin {
 public:
  SurfaceDessin(FabriqueGdi& fabrique, HDC dc, int32_t largeur, int32_t hauteur)
      : FBitmap(fabrique.CreerBitmap(dc, largeur, hauteur)) {
    if (FBitmap == nullptr) {
      MessageBox("Erreur à la création du Bitmap.", TITRE_KROVA, IconeMessage::Erreur);
      return;
    }
    FMemoire = fabrique.CreerContexteMemoire(dc);
    if (FMemoire == nullptr)
      MessageBox("Erreur à la création du contexte graphique temporaire.", TITRE_DESSIN, IconeMessage::Erreur);
  }
  ~SurfaceDessin() {
    if (FMemoire != nullptr) DeleteDC(FMemoire);
    if (FBitmap != nullptr) DeleteObject(FBitmap);
  }
  SurfaceDessin(const SurfaceDessin&) = delete;
  SurfaceDessin& operator=(const SurfaceDessin&) = delete;

  // Both objects were made (else the message has been shown).
  bool Prete() const { return FMemoire != nullptr; }
  HBITMAP Bitmap() const { return FBitmap; }
  HDC Memoire() const { return FMemoire; }

 private:
  HBITMAP FBitmap = nullptr;
  HDC FMemoire = nullptr;
};
