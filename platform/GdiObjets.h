#pragma once
// Inside the graphics layer: the table of live objects the handles name, and
// the bitmaps' pixels (kept DIB rows decoded when read, or an RGB32 image).
#include <QImage>
#include <cstdint>
#include <memory>
#include <variant>

#include "platform/FormatPixels.h"
#include "platform/Gdi.h"

class QPainter;

inline constexpr uint32_t NOIR = 0xFF000000u;

// Rows of an image: the top row and the distance in bytes to the row below.
struct Lignes {
  const uint8_t* haut = nullptr;
  int64_t pas = 0;
  const uint8_t* Ligne(int64_t y) const { return haut + y * pas; }
};

struct Bitmap {
  // Noir: never drawn, black. Differe: its pixels are the DIB rows kept by
  // SetDIBits, decoded when read. Pret: its pixels are in `image`.
  enum class Etat { Noir, Differe, Pret };
  QImage image;
  Etat etat = Etat::Noir;
  std::unique_ptr<DecodeurPixels> decodeur;
  Lignes lignes;
};

struct Pinceau {
  uint32_t couleur = 0;    // 0xFFRRGGBB
  bool duPeintre = false;  // a painter context's own brush: the painter's brush at drawing time
};

struct Contexte {
  QPainter* peintre = nullptr;  // null for a memory context
  uintptr_t bitmap = 0;         // memory context: the selected bitmap
  uintptr_t pinceau = 0;
  uintptr_t propre = 0;  // its own default bitmap (memory) or brush (painter)
};

struct Objet {
  std::variant<Contexte, Bitmap, Pinceau> contenu;
  uintptr_t proprietaire = 0;  // the context an object belongs to, 0 for the caller's
  int selections = 0;          // contexts it is selected into
  bool stock = false;
};

inline uintptr_t Id(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

// The live object of that handle, null when there is none.
Objet* Trouver(uintptr_t id);

template <class T>
T* TrouverDe(uintptr_t id) {
  Objet* o = Trouver(id);
  return o ? std::get_if<T>(&o->contenu) : nullptr;
}

inline Contexte* TrouverContexte(HDC dc) { return TrouverDe<Contexte>(Id(dc)); }
inline Contexte* TrouverMemoire(HDC dc) {
  Contexte* c = TrouverContexte(dc);
  return c && !c->peintre ? c : nullptr;
}
