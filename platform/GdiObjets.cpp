// The graphics layer's table of live objects: contexts, bitmaps and brushes
// made, selected and released, looked up by handle.
#include "platform/GdiObjets.h"

#include <unordered_map>

#include "platform/GdiQt.h"

namespace {

// At 4 bytes a pixel this is 1 GiB of image; 16384 x 16384 is exactly at the limit and still
// accepted.
constexpr int64_t PIXELS_MAX = int64_t(1) << 28;

struct Table {
  std::unordered_map<uintptr_t, std::unique_ptr<Objet>> objets;
  // Counting starts at 1 so that 0, the id of a null handle, never names an object.
  uintptr_t suivant = 1;  // handles are never reused
  uintptr_t pinceauBlanc = 0;

  uintptr_t Ajouter(std::unique_ptr<Objet> objet) {
    const uintptr_t id = suivant++;
    // The map holds pointers, so a later insertion does not move an object: CreateCompatibleDC and
    // OuvrirContexteQt keep a reference to their context while adding what it owns.
    objets.emplace(id, std::move(objet));
    return id;
  }
};

Table& LaTable() {
  static Table table;
  return table;
}

uintptr_t PinceauBlanc() {
  Table& t = LaTable();
  if (t.pinceauBlanc == 0) {
    auto o = std::make_unique<Objet>(Objet{Pinceau{0xFFFFFFFFu, false}});
    o->stock = true;
    t.pinceauBlanc = t.Ajouter(std::move(o));
  }
  return t.pinceauBlanc;
}

// A nonzero `proprietaire` ties the object to that context: DeleteObject refuses it,
// NombreObjetsGdi skips it, and it goes when the context is closed.
uintptr_t NouvelObjet(std::variant<Contexte, Bitmap, Pinceau> contenu, uintptr_t proprietaire = 0) {
  auto o = std::make_unique<Objet>();
  o->contenu = std::move(contenu);
  o->proprietaire = proprietaire;
  return LaTable().Ajouter(std::move(o));
}

// A black bitmap, or null when it is too large to make.
std::unique_ptr<Bitmap> FaireBitmap(int largeur, int hauteur) {
  // The product is taken in 64 bits, since 65536 x 65536 would overflow an int before the
  // comparison.
  if (largeur <= 0 || hauteur <= 0 || int64_t(largeur) * hauteur > PIXELS_MAX) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->image = QImage(largeur, hauteur, QImage::Format_RGB32);  // filled only when first drawn into
  if (b->image.isNull()) return nullptr;
  return b;
}

// Id 0 finds no object, so the same code fills a new context's empty place and, given 0, releases
// a selection. Selecting the same object again leaves its count unchanged (1, 0, then 1).
void Selectionner(uintptr_t& place, uintptr_t id) {
  if (Objet* ancien = Trouver(place)) --ancien->selections;
  if (Objet* nouveau = Trouver(id)) ++nouveau->selections;
  place = id;
}

}  // namespace

Objet* Trouver(uintptr_t id) {
  auto& objets = LaTable().objets;
  auto it = objets.find(id);
  return it == objets.end() ? nullptr : it->second.get();
}

DWORD GetObjectType(HGDIOBJ objet) {
  Objet* o = Trouver(Id(objet));
  if (!o) return 0;
  if (auto* c = std::get_if<Contexte>(&o->contenu)) return c->peintre ? OBJ_DC : OBJ_MEMDC;
  return std::holds_alternative<Bitmap>(o->contenu) ? OBJ_BITMAP : OBJ_BRUSH;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int largeur, int hauteur) {
  if (!TrouverContexte(dc)) return nullptr;
  // Windows answers a zero width or height with a 1 x 1 monochrome bitmap.
  if ((largeur == 0 && hauteur >= 0) || (hauteur == 0 && largeur >= 0)) largeur = hauteur = 1;
  // Here 0 x 5 has become 1 x 1, while 0 x -3 is unchanged and gets refused.
  std::unique_ptr<Bitmap> b = FaireBitmap(largeur, hauteur);
  if (!b) return nullptr;
  return reinterpret_cast<HBITMAP>(NouvelObjet(std::move(*b)));
}

HDC CreateCompatibleDC(HDC dc) {
  if (dc && !TrouverContexte(dc)) return nullptr;
  // The context enters the table first because its bitmap needs the context's id as owner.
  const uintptr_t id = NouvelObjet(Contexte{});
  Contexte& c = *TrouverDe<Contexte>(id);
  std::unique_ptr<Bitmap> defaut = FaireBitmap(1, 1);
  c.propre = NouvelObjet(std::move(*defaut), id);
  Selectionner(c.bitmap, c.propre);
  Selectionner(c.pinceau, PinceauBlanc());
  return reinterpret_cast<HDC>(id);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ objet) {
  Contexte* c = TrouverContexte(dc);
  Objet* o = Trouver(Id(objet));
  // An owned object goes back only into its own context, which lets a caller restore the default
  // bitmap it received from an earlier selection.
  if (!c || !o || (o->proprietaire != 0 && o->proprietaire != Id(dc))) return nullptr;
  uintptr_t* place = nullptr;
  if (std::holds_alternative<Bitmap>(o->contenu)) {
    // A bitmap goes into one memory context at a time.
    if (c->peintre || (o->selections > 0 && c->bitmap != Id(objet))) return nullptr;
    place = &c->bitmap;
  } else if (std::holds_alternative<Pinceau>(o->contenu)) {
    place = &c->pinceau;
  } else {
    return nullptr;
  }
  const uintptr_t ancien = *place;
  Selectionner(*place, Id(objet));
  return reinterpret_cast<HGDIOBJ>(ancien);
}

BOOL DeleteDC(HDC dc) {
  Contexte* c = TrouverMemoire(dc);
  if (!c) return 0;
  // The selections are dropped while the context still exists, so that the caller's bitmap and
  // brush become deletable; `propre` is likewise read before the context is erased.
  Selectionner(c->bitmap, 0);
  Selectionner(c->pinceau, 0);
  LaTable().objets.erase(c->propre);
  LaTable().objets.erase(Id(dc));
  return 1;
}

BOOL DeleteObject(HGDIOBJ objet) {
  Objet* o = Trouver(Id(objet));
  if (!o || std::holds_alternative<Contexte>(o->contenu)) return 0;
  // Tested before the selection count, because the stock brush is usually selected somewhere and
  // must still give success.
  if (o->stock) return 1;
  if (o->proprietaire != 0 || o->selections > 0) return 0;
  LaTable().objets.erase(Id(objet));
  return 1;
}

HBRUSH CreateSolidBrush(COLORREF couleur) {
  // A COLORREF has red in its low byte, the pixels have blue there: 0x00332211 becomes 0xFF112233.
  const uint32_t argb = NOIR | (uint32_t(GetRValue(couleur)) << 16) | (uint32_t(GetGValue(couleur)) << 8) |
                        GetBValue(couleur);
  return reinterpret_cast<HBRUSH>(NouvelObjet(Pinceau{argb, false}));
}

int NombreObjetsGdi() {
  int nombre = 0;
  for (const auto& [id, objet] : LaTable().objets)
    if (!objet->stock && objet->proprietaire == 0) ++nombre;
  return nombre;
}

HDC FabriqueGdi::CreerContexteMemoire(HDC dc) { return CreateCompatibleDC(dc); }

HBITMAP FabriqueGdi::CreerBitmap(HDC dc, int largeur, int hauteur) {
  return CreateCompatibleBitmap(dc, largeur, hauteur);
}

FabriqueGdi& FabriqueReelle() {
  static FabriqueGdi fabrique;
  return fabrique;
}

HDC OuvrirContexteQt(QPainter& peintre) {
  const uintptr_t id = NouvelObjet(Contexte{&peintre});
  Contexte& c = *TrouverDe<Contexte>(id);
  // The brush's colour of 0 is not used for drawing: its flag makes RoundRect take the painter's
  // brush instead. `bitmap` stays 0, as SelectObject refuses bitmaps over a painter.
  c.propre = NouvelObjet(Pinceau{0, true}, id);
  Selectionner(c.pinceau, c.propre);
  return reinterpret_cast<HDC>(id);
}

void FermerContexteQt(HDC dc) {
  Contexte* c = TrouverContexte(dc);
  // Memory contexts are left alone here; DeleteDC releases those, and in turn refuses painter
  // contexts.
  if (!c || !c->peintre) return;
  Selectionner(c->pinceau, 0);
  LaTable().objets.erase(c->propre);
  LaTable().objets.erase(Id(dc));
}
