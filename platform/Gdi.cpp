// The graphics layer: a table of live objects, memory surfaces backed by
// QImage (Format_RGB32) and contexts drawing through a QPainter.
#include "platform/Gdi.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/CanalElargi.h"
#include "platform/GdiQt.h"

namespace {

constexpr int64_t PIXELS_MAX = int64_t(1) << 28;
constexpr uint32_t NOIR = 0xFF000000u;

// ---------------------------------------------------------------------------
// Pixel decoding: one rule per source format, each giving 0xFFRRGGBB.

enum class FormatSource { Indexe1, Indexe4, Indexe8, Masques16, Bgr24, Bgrx32, Masques32, Rgb32 };

// One bit-field channel widened to 8 bits: 255 x c / (2^n - 1), rounded, low
// 8 bits kept; a mask without bits gives 0.
struct Decodeur {
  FormatSource format = FormatSource::Rgb32;
  uint32_t couleurs[256]{};  // colour-table formats: by index, black beyond the table
  CanalElargi rouge, vert, bleu;
  std::vector<uint32_t> mots16;  // 16 bits: the colour of every pixel word
};

uint32_t Assembler(uint32_t r, uint32_t g, uint32_t b) { return NOIR | (r << 16) | (g << 8) | b; }
uint32_t Mot16(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }
uint32_t Mot32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint32_t Masquer(const Decodeur& d, uint32_t v) {
  return Assembler(d.rouge(v), d.vert(v), d.bleu(v));
}

uint32_t Pixel1(const Decodeur& d, const uint8_t* l, int32_t x) { return d.couleurs[(l[x >> 3] >> (7 - (x & 7))) & 1]; }
// High nibble for even x, low for odd, without a branch: the sampled columns alternate unpredictably.
uint32_t Pixel4(const Decodeur& d, const uint8_t* l, int32_t x) {
  return d.couleurs[(l[x >> 1] >> ((~x & 1) << 2)) & 0x0F];
}
uint32_t Pixel8(const Decodeur& d, const uint8_t* l, int32_t x) { return d.couleurs[l[x]]; }
uint32_t Pixel16(const Decodeur& d, const uint8_t* l, int32_t x) { return d.mots16[Mot16(l + 2 * int64_t(x))]; }
uint32_t Pixel24(const Decodeur&, const uint8_t* l, int32_t x) {
  const uint8_t* p = l + 3 * int64_t(x);
  return Assembler(p[2], p[1], p[0]);
}
uint32_t Pixel32(const Decodeur&, const uint8_t* l, int32_t x) { return NOIR | Mot32(l + 4 * int64_t(x)); }
uint32_t Pixel32Masques(const Decodeur& d, const uint8_t* l, int32_t x) { return Masquer(d, Mot32(l + 4 * int64_t(x))); }
uint32_t PixelRgb32(const Decodeur&, const uint8_t* l, int32_t x) { return Mot32(l + 4 * int64_t(x)); }

template <uint32_t (*Regle)(const Decodeur&, const uint8_t*, int32_t)>
void Parcourir(const Decodeur& d, const uint8_t* ligne, const int32_t* colonnes, int64_t n, uint32_t* sortie) {
  for (int64_t i = 0; i < n; ++i) sortie[i] = Regle(d, ligne, colonnes[i]);
}

// Pixels colonnes[0..n) of one source row.
void Echantillonner(const Decodeur& d, const uint8_t* ligne, const int32_t* colonnes, int64_t n, uint32_t* sortie) {
  switch (d.format) {
    case FormatSource::Indexe1: return Parcourir<Pixel1>(d, ligne, colonnes, n, sortie);
    case FormatSource::Indexe4: return Parcourir<Pixel4>(d, ligne, colonnes, n, sortie);
    case FormatSource::Indexe8: return Parcourir<Pixel8>(d, ligne, colonnes, n, sortie);
    case FormatSource::Masques16: return Parcourir<Pixel16>(d, ligne, colonnes, n, sortie);
    case FormatSource::Bgr24: return Parcourir<Pixel24>(d, ligne, colonnes, n, sortie);
    case FormatSource::Bgrx32: return Parcourir<Pixel32>(d, ligne, colonnes, n, sortie);
    case FormatSource::Masques32: return Parcourir<Pixel32Masques>(d, ligne, colonnes, n, sortie);
    case FormatSource::Rgb32: return Parcourir<PixelRgb32>(d, ligne, colonnes, n, sortie);
  }
}

void RemplirTable(Decodeur& d, const uint8_t* couleurs, const BITMAPINFOHEADER& entete) {
  const int64_t possibles = int64_t(1) << entete.biBitCount;
  const int64_t entrees = entete.biClrUsed != 0 ? int64_t(entete.biClrUsed) : possibles;
  const int64_t lues = std::min(entrees, possibles);
  std::fill(std::begin(d.couleurs), std::end(d.couleurs), NOIR);
  for (int64_t i = 0; i < lues; ++i) {
    const uint8_t* q = couleurs + 4 * i;  // blue, green, red, reserved
    d.couleurs[i] = Assembler(q[2], q[1], q[0]);
  }
}

void PrendreMasques(Decodeur& d, uint32_t r, uint32_t g, uint32_t b, uint32_t largeurMot) {
  d.rouge = CanalElargi(r, largeurMot);
  d.vert = CanalElargi(g, largeurMot);
  d.bleu = CanalElargi(b, largeurMot);
}

// Every 16-bit word's colour, once per conversion.
void RemplirMots16(Decodeur& d) {
  d.mots16.resize(0x10000);
  for (uint32_t v = 0; v < 0x10000; ++v) d.mots16[v] = Masquer(d, v);
}

// The decoder for the rows a header block describes; null for what is not converted.
std::unique_ptr<Decodeur> DecodeurPour(const BITMAPINFO* info) {
  const BITMAPINFOHEADER& entete = info->bmiHeader;
  if (entete.biSize != sizeof(BITMAPINFOHEADER)) return nullptr;
  const uint8_t* couleurs = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
  auto d = std::make_unique<Decodeur>();
  const uint32_t compression = entete.biCompression;
  switch (entete.biBitCount) {
    case 1:
    case 4:
    case 8:
      if (compression != BI_RGB) return nullptr;
      d->format = entete.biBitCount == 1   ? FormatSource::Indexe1
                  : entete.biBitCount == 4 ? FormatSource::Indexe4
                                           : FormatSource::Indexe8;
      RemplirTable(*d, couleurs, entete);
      return d;
    case 16:
      d->format = FormatSource::Masques16;
      if (compression == BI_RGB)
        PrendreMasques(*d, 0x7C00, 0x03E0, 0x001F, 16);
      else if (compression == BI_BITFIELDS)
        PrendreMasques(*d, Mot32(couleurs), Mot32(couleurs + 4), Mot32(couleurs + 8), 16);
      else
        return nullptr;
      RemplirMots16(*d);
      return d;
    case 24:
      if (compression != BI_RGB) return nullptr;
      d->format = FormatSource::Bgr24;
      return d;
    case 32:
      if (compression == BI_RGB) {
        d->format = FormatSource::Bgrx32;
      } else if (compression == BI_BITFIELDS) {
        d->format = FormatSource::Masques32;
        PrendreMasques(*d, Mot32(couleurs), Mot32(couleurs + 4), Mot32(couleurs + 8), 32);
      } else {
        return nullptr;
      }
      return d;
    default:
      return nullptr;
  }
}

const Decodeur& DecodeurRgb32() {
  static const Decodeur d;
  return d;
}

// ---------------------------------------------------------------------------
// Objects.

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
  std::unique_ptr<Decodeur> decodeur;
  Lignes lignes;
};

struct Pinceau {
  uint32_t couleur = 0;     // 0xFFRRGGBB
  bool duPeintre = false;   // a painter context's own brush: the painter's brush at drawing time
};

struct Contexte {
  QPainter* peintre = nullptr;  // null for a memory context
  uintptr_t bitmap = 0;         // memory context: the selected bitmap
  uintptr_t pinceau = 0;
  uintptr_t propre = 0;         // its own default bitmap (memory) or brush (painter)
};

struct Objet {
  std::variant<Contexte, Bitmap, Pinceau> contenu;
  uintptr_t proprietaire = 0;  // the context an object belongs to, 0 for the caller's
  int selections = 0;          // contexts it is selected into
  bool stock = false;
};

struct Table {
  std::unordered_map<uintptr_t, std::unique_ptr<Objet>> objets;
  uintptr_t suivant = 1;  // handles are never reused
  uintptr_t pinceauBlanc = 0;

  uintptr_t Ajouter(std::unique_ptr<Objet> objet) {
    const uintptr_t id = suivant++;
    objets.emplace(id, std::move(objet));
    return id;
  }
};

Table& LaTable() {
  static Table table;
  return table;
}

uintptr_t Id(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

Objet* Trouver(uintptr_t id) {
  auto& objets = LaTable().objets;
  auto it = objets.find(id);
  return it == objets.end() ? nullptr : it->second.get();
}

template <class T>
T* TrouverDe(uintptr_t id) {
  Objet* o = Trouver(id);
  return o ? std::get_if<T>(&o->contenu) : nullptr;
}

Contexte* TrouverContexte(HDC dc) { return TrouverDe<Contexte>(Id(dc)); }
Contexte* TrouverMemoire(HDC dc) {
  Contexte* c = TrouverContexte(dc);
  return c && !c->peintre ? c : nullptr;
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

uintptr_t NouvelObjet(std::variant<Contexte, Bitmap, Pinceau> contenu, uintptr_t proprietaire = 0) {
  auto o = std::make_unique<Objet>();
  o->contenu = std::move(contenu);
  o->proprietaire = proprietaire;
  return LaTable().Ajouter(std::move(o));
}

// A black bitmap, or null when it is too large to make.
std::unique_ptr<Bitmap> FaireBitmap(int largeur, int hauteur) {
  if (largeur <= 0 || hauteur <= 0 || int64_t(largeur) * hauteur > PIXELS_MAX) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->image = QImage(largeur, hauteur, QImage::Format_RGB32);  // filled only when first drawn into
  if (b->image.isNull()) return nullptr;
  return b;
}

void Selectionner(uintptr_t& place, uintptr_t id) {
  if (Objet* ancien = Trouver(place)) --ancien->selections;
  if (Objet* nouveau = Trouver(id)) ++nouveau->selections;
  place = id;
}

std::vector<int32_t> Identite(int64_t n) {
  std::vector<int32_t> colonnes(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) colonnes[size_t(i)] = int32_t(i);
  return colonnes;
}

uint32_t* LigneImage(QImage& image, int64_t y) { return reinterpret_cast<uint32_t*>(image.scanLine(int(y))); }

// Gives the bitmap its pixels in `image`, from the kept rows or black.
void Preparer(Bitmap& b) {
  if (b.etat == Bitmap::Etat::Noir) {
    b.image.fill(NOIR);
  } else if (b.etat == Bitmap::Etat::Differe) {
    const std::vector<int32_t> colonnes = Identite(b.image.width());
    for (int64_t y = 0; y < b.image.height(); ++y)
      Echantillonner(*b.decodeur, b.lignes.Ligne(y), colonnes.data(), b.image.width(), LigneImage(b.image, y));
  }
  b.etat = Bitmap::Etat::Pret;
  b.decodeur.reset();
}

// What a bitmap is read through.
struct Vue {
  const Decodeur* decodeur;
  Lignes lignes;
};

Vue VueDe(Bitmap& b) {
  if (b.etat == Bitmap::Etat::Differe) return {b.decodeur.get(), b.lignes};
  Preparer(b);
  return {&DecodeurRgb32(), {b.image.constBits(), b.image.bytesPerLine()}};
}

// Rectangles in 64 bits, right and bottom exclusive.
struct Zone {
  int64_t gauche, haut, droite, bas;
  bool Vide() const { return droite <= gauche || bas <= haut; }
  int64_t Largeur() const { return droite - gauche; }
  int64_t Hauteur() const { return bas - haut; }
  Zone Inter(const Zone& z) const {
    return {std::max(gauche, z.gauche), std::max(haut, z.haut), std::min(droite, z.droite), std::min(bas, z.bas)};
  }
};

Zone ZoneImage(const QImage& image) { return {0, 0, image.width(), image.height()}; }

// The part of the painter's logical plane that reaches its device: its
// window (the rectangle the view maps onto the whole device, whatever the
// device's pixel ratio) seen through the world transform.
Zone ZoneVisible(QPainter& peintre) {
  bool inversible = true;
  const QTransform inverse =
      peintre.worldMatrixEnabled() ? peintre.worldTransform().inverted(&inversible) : QTransform();
  if (!inversible) return {0, 0, 0, 0};
  QRectF zone = inverse.mapRect(QRectF(peintre.window()));
  if (peintre.hasClipping()) zone &= peintre.clipBoundingRect();
  const QRect r = zone.toAlignedRect();
  return {r.left(), r.top(), int64_t(r.left()) + r.width(), int64_t(r.top()) + r.height()};
}

// Nearest-pixel stretch of `source` (within the view) over `cible`; only the
// part `zone` of the target is written, its top-left pixel at `sortie`, rows
// `pas` words apart. Each destination pixel takes the source pixel under its centre.
void Etirer(const Vue& vue, const Zone& source, const Zone& cible, const Zone& zone, uint32_t* sortie, int64_t pas) {
  const int64_t largeur = zone.Largeur();
  std::vector<int32_t> colonnes(static_cast<size_t>(largeur));
  for (int64_t i = 0; i < largeur; ++i) {
    const int64_t dx = zone.gauche + i - cible.gauche;
    colonnes[size_t(i)] = int32_t(source.gauche + (2 * dx + 1) * source.Largeur() / (2 * cible.Largeur()));
  }
  int64_t precedente = -1;
  const uint32_t* lignePrecedente = nullptr;
  for (int64_t j = 0; j < zone.Hauteur(); ++j) {
    const int64_t dy = zone.haut + j - cible.haut;
    const int64_t sy = source.haut + (2 * dy + 1) * source.Hauteur() / (2 * cible.Hauteur());
    uint32_t* ligne = sortie + j * pas;
    if (sy == precedente)
      std::memcpy(ligne, lignePrecedente, size_t(largeur) * 4);
    else
      Echantillonner(*vue.decodeur, vue.lignes.Ligne(sy), colonnes.data(), largeur, ligne);
    precedente = sy;
    lignePrecedente = ligne;
  }
}

QColor Couleur(uint32_t argb) { return QColor::fromRgb(argb); }

// ---------------------------------------------------------------------------
// Rounded rectangles, as spans of the outline and of the inside per row.

// Pixels cut at each end of row k of a figure `hauteur` rows high whose
// corners are quarters of an ellipse `ew` x `eh` (pixel centres inside it).
int64_t Retrait(int64_t k, int64_t hauteur, int64_t largeur, int64_t ew, int64_t eh) {
  if (k < 0 || k >= hauteur || ew <= 0 || eh <= 0) return 0;
  const int64_t bord = std::min(k, hauteur - 1 - k);
  if (2 * bord + 1 >= eh) return 0;
  const double a = ew / 2.0, b = eh / 2.0;
  const double dy = (b - (bord + 0.5)) / b;
  const double demi = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
  const int64_t retrait = int64_t(std::ceil(a - demi - 0.5 - 1e-9));
  return std::clamp<int64_t>(retrait, 0, (largeur - 1) / 2);
}

template <class Tracer>
void TracerRoundRect(Zone figure, int64_t ew, int64_t eh, const Zone& visible, bool contour, bool interieur,
                     Tracer tracer) {
  const int64_t largeur = figure.Largeur(), hauteur = figure.Hauteur();
  ew = std::min(ew, largeur);
  eh = std::min(eh, hauteur);
  const int64_t debut = std::max(figure.haut, visible.haut), fin = std::min(figure.bas, visible.bas);
  for (int64_t y = debut; y < fin; ++y) {
    const int64_t k = y - figure.haut;
    const int64_t retrait = Retrait(k, hauteur, largeur, ew, eh);
    const int64_t gauche = figure.gauche + retrait, droite = figure.droite - 1 - retrait;
    if (!contour) {
      if (interieur) tracer(y, gauche, droite, false);
      continue;
    }
    if (k == 0 || k == hauteur - 1) {
      tracer(y, gauche, droite, true);
      continue;
    }
    // Pixels with a neighbour outside the figure in the rows above or below belong to the outline.
    const int64_t voisin = std::max(Retrait(k - 1, hauteur, largeur, ew, eh), Retrait(k + 1, hauteur, largeur, ew, eh));
    const int64_t finGauche = std::max(gauche, figure.gauche + voisin - 1);
    const int64_t debutDroite = std::max(finGauche + 1, std::min(droite, figure.droite - voisin));
    tracer(y, gauche, finGauche, true);
    if (debutDroite <= droite) tracer(y, debutDroite, droite, true);
    if (interieur && finGauche + 1 <= debutDroite - 1) tracer(y, finGauche + 1, debutDroite - 1, false);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

DWORD GetObjectType(HGDIOBJ objet) {
  Objet* o = Trouver(Id(objet));
  if (!o) return 0;
  if (auto* c = std::get_if<Contexte>(&o->contenu)) return c->peintre ? OBJ_DC : OBJ_MEMDC;
  return std::holds_alternative<Bitmap>(o->contenu) ? OBJ_BITMAP : OBJ_BRUSH;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int largeur, int hauteur) {
  if (!TrouverContexte(dc) || PannesGraphiques().bitmap) return nullptr;
  // Windows answers a zero width or height with a 1 x 1 monochrome bitmap.
  if ((largeur == 0 && hauteur >= 0) || (hauteur == 0 && largeur >= 0)) largeur = hauteur = 1;
  std::unique_ptr<Bitmap> b = FaireBitmap(largeur, hauteur);
  if (!b) return nullptr;
  return reinterpret_cast<HBITMAP>(NouvelObjet(std::move(*b)));
}

HDC CreateCompatibleDC(HDC dc) {
  if ((dc && !TrouverContexte(dc)) || PannesGraphiques().contexteMemoire) return nullptr;
  const uintptr_t id = NouvelObjet(Contexte{});
  Contexte& c = *TrouverDe<Contexte>(id);
  std::unique_ptr<Bitmap> defaut = FaireBitmap(1, 1);
  c.propre = NouvelObjet(std::move(*defaut), id);
  Selectionner(c.bitmap, c.propre);
  Selectionner(c.pinceau, PinceauBlanc());
  return reinterpret_cast<HDC>(id);
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT premiereLigne, UINT nbLignes, const void* pixels, const BITMAPINFO* info,
              UINT usage) {
  Bitmap* b = TrouverDe<Bitmap>(Id(bitmap));
  if (!TrouverContexte(dc) || !b || !pixels || !info || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& entete = info->bmiHeader;
  const int64_t largeur = entete.biWidth;
  const int64_t hauteur = entete.biHeight < 0 ? -int64_t(entete.biHeight) : int64_t(entete.biHeight);
  if (largeur <= 0 || hauteur <= 0 || premiereLigne >= hauteur) return 0;
  std::unique_ptr<Decodeur> decodeur = DecodeurPour(info);
  if (!decodeur) return 0;
  const int64_t lignes = std::min<int64_t>(nbLignes, hauteur - premiereLigne);
  if (lignes <= 0) return 0;

  // Scan line s (in memory order) is image row s of a top-down DIB, row
  // hauteur - 1 - s of a bottom-up one; the rows handed start at premiereLigne.
  const bool basEnHaut = entete.biHeight > 0;
  const int64_t pas = ((int64_t(entete.biBitCount) * largeur + 31) / 32) * 4;
  const auto* octets = static_cast<const uint8_t*>(pixels);
  if (premiereLigne == 0 && lignes == hauteur && largeur == b->image.width() && hauteur == b->image.height()) {
    b->etat = Bitmap::Etat::Differe;
    b->decodeur = std::move(decodeur);
    b->lignes = basEnHaut ? Lignes{octets + (hauteur - 1) * pas, -pas} : Lignes{octets, pas};
    return int(lignes);
  }
  Preparer(*b);
  const int64_t colonnes = std::min<int64_t>(largeur, b->image.width());
  const std::vector<int32_t> identite = Identite(colonnes);
  for (int64_t i = 0; i < lignes; ++i) {
    const int64_t s = premiereLigne + i;
    const int64_t y = basEnHaut ? hauteur - 1 - s : s;
    if (y >= b->image.height()) continue;
    Echantillonner(*decodeur, octets + i * pas, identite.data(), colonnes, LigneImage(b->image, y));
  }
  return int(lignes);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ objet) {
  Contexte* c = TrouverContexte(dc);
  Objet* o = Trouver(Id(objet));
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

BOOL StretchBlt(HDC destination, int x, int y, int largeur, int hauteur, HDC source, int xSource, int ySource,
                int largeurSource, int hauteurSource, DWORD operation) {
  Contexte* cd = TrouverContexte(destination);
  Contexte* cs = TrouverMemoire(source);
  if (!cd || !cs || operation != SRCCOPY || largeur < 0 || hauteur < 0 || largeurSource <= 0 || hauteurSource <= 0)
    return 0;
  Bitmap& bs = *TrouverDe<Bitmap>(cs->bitmap);
  const Zone zoneSource{xSource, ySource, int64_t(xSource) + largeurSource, int64_t(ySource) + hauteurSource};
  if (zoneSource.Inter(ZoneImage(bs.image)).Largeur() != largeurSource ||
      zoneSource.Inter(ZoneImage(bs.image)).Hauteur() != hauteurSource)
    return 0;
  const Zone cible{x, y, int64_t(x) + largeur, int64_t(y) + hauteur};
  if (cible.Vide()) return 1;

  if (cd->peintre) {
    QPainter& peintre = *cd->peintre;
    if (!peintre.isActive()) return 0;
    const Zone zone = cible.Inter(ZoneVisible(peintre));
    if (zone.Vide()) return 1;
    QImage etiree(int(zone.Largeur()), int(zone.Hauteur()), QImage::Format_RGB32);
    if (etiree.isNull()) return 0;
    Etirer(VueDe(bs), zoneSource, cible, zone, LigneImage(etiree, 0), etiree.bytesPerLine() / 4);
    peintre.drawImage(QPoint(int(zone.gauche), int(zone.haut)), etiree);
    return 1;
  }

  Bitmap& bd = *TrouverDe<Bitmap>(cd->bitmap);
  const Zone zone = cible.Inter(ZoneImage(bd.image));
  if (zone.Vide()) return 1;
  QImage copie;  // a bitmap stretched onto itself is read from a copy
  Vue vue = VueDe(bs);
  if (&bs == &bd) {
    copie = bs.image.copy();
    vue = {&DecodeurRgb32(), {copie.constBits(), copie.bytesPerLine()}};
  }
  // A destination covered whole needs no earlier pixels.
  if (zone.Largeur() == bd.image.width() && zone.Hauteur() == bd.image.height()) {
    bd.etat = Bitmap::Etat::Pret;
    bd.decodeur.reset();
  } else {
    Preparer(bd);
  }
  Etirer(vue, zoneSource, cible, zone, LigneImage(bd.image, zone.haut) + zone.gauche, bd.image.bytesPerLine() / 4);
  return 1;
}

BOOL DeleteDC(HDC dc) {
  Contexte* c = TrouverMemoire(dc);
  if (!c) return 0;
  Selectionner(c->bitmap, 0);
  Selectionner(c->pinceau, 0);
  LaTable().objets.erase(c->propre);
  LaTable().objets.erase(Id(dc));
  return 1;
}

BOOL DeleteObject(HGDIOBJ objet) {
  Objet* o = Trouver(Id(objet));
  if (!o || std::holds_alternative<Contexte>(o->contenu)) return 0;
  if (o->stock) return 1;
  if (o->proprietaire != 0 || o->selections > 0) return 0;
  LaTable().objets.erase(Id(objet));
  return 1;
}

HBRUSH CreateSolidBrush(COLORREF couleur) {
  const uint32_t argb = NOIR | (uint32_t(GetRValue(couleur)) << 16) | (uint32_t(GetGValue(couleur)) << 8) |
                        GetBValue(couleur);
  return reinterpret_cast<HBRUSH>(NouvelObjet(Pinceau{argb, false}));
}

BOOL RoundRect(HDC dc, int gauche, int haut, int droite, int bas, int largeurEllipse, int hauteurEllipse) {
  Contexte* c = TrouverContexte(dc);
  if (!c) return 0;
  const Pinceau& pinceau = *TrouverDe<Pinceau>(c->pinceau);
  // The figure covers gauche .. droite - 1 and haut .. bas - 1.
  const Zone figure{std::min(gauche, droite), std::min(haut, bas), std::max(gauche, droite), std::max(haut, bas)};
  if (figure.Vide()) return 1;
  const int64_t ew = std::max(largeurEllipse, 0), eh = std::max(hauteurEllipse, 0);

  if (c->peintre) {
    QPainter& peintre = *c->peintre;
    if (!peintre.isActive()) return 0;
    const QPen stylo = peintre.pen();
    const bool contour = stylo.style() != Qt::NoPen;
    const QColor trait = stylo.color();
    bool interieur = true;
    QColor fond = Couleur(pinceau.couleur);
    if (pinceau.duPeintre) {
      interieur = peintre.brush().style() != Qt::NoBrush;
      fond = peintre.brush().color();
    }
    TracerRoundRect(figure, ew, eh, ZoneVisible(peintre), contour, interieur,
                    [&](int64_t y, int64_t x0, int64_t x1, bool deContour) {
                      peintre.fillRect(QRect(int(x0), int(y), int(x1 - x0 + 1), 1), deContour ? trait : fond);
                    });
    return 1;
  }

  Bitmap& b = *TrouverDe<Bitmap>(c->bitmap);
  Preparer(b);
  const Zone visible = ZoneImage(b.image);
  TracerRoundRect(figure, ew, eh, visible, true, true, [&](int64_t y, int64_t x0, int64_t x1, bool deContour) {
    x0 = std::max(x0, visible.gauche);
    x1 = std::min(x1, visible.droite - 1);
    if (x0 > x1) return;
    uint32_t* ligne = LigneImage(b.image, y);
    std::fill(ligne + x0, ligne + x1 + 1, deContour ? NOIR : pinceau.couleur);
  });
  return 1;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Contexte* c = TrouverMemoire(dc);
  if (!c) return CLR_INVALID;
  Bitmap& b = *TrouverDe<Bitmap>(c->bitmap);
  if (x < 0 || y < 0 || x >= b.image.width() || y >= b.image.height()) return CLR_INVALID;
  const Vue vue = VueDe(b);
  uint32_t argb;
  const int32_t colonne = x;
  Echantillonner(*vue.decodeur, vue.lignes.Ligne(y), &colonne, 1, &argb);
  return RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

int NombreObjetsGdi() {
  int nombre = 0;
  for (const auto& [id, objet] : LaTable().objets)
    if (!objet->stock && objet->proprietaire == 0) ++nombre;
  return nombre;
}

PannesGdi& PannesGraphiques() {
  static PannesGdi pannes;
  return pannes;
}

HDC OuvrirContexteQt(QPainter& peintre) {
  const uintptr_t id = NouvelObjet(Contexte{&peintre});
  Contexte& c = *TrouverDe<Contexte>(id);
  c.propre = NouvelObjet(Pinceau{0, true}, id);
  Selectionner(c.pinceau, c.propre);
  return reinterpret_cast<HDC>(id);
}

void FermerContexteQt(HDC dc) {
  Contexte* c = TrouverContexte(dc);
  if (!c || !c->peintre) return;
  Selectionner(c->pinceau, 0);
  LaTable().objets.erase(c->propre);
  LaTable().objets.erase(Id(dc));
}

QImage ImageDuContexte(HDC dc) {
  Contexte* c = TrouverMemoire(dc);
  if (!c) return QImage();
  Bitmap& b = *TrouverDe<Bitmap>(c->bitmap);
  Preparer(b);
  return b.image.copy();
}
