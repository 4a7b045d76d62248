// The graphics layer's drawing: DIB rows given to bitmaps, stretching between
// contexts, rounded rectangles and pixel reads, over memory surfaces backed by
// QImage (Format_RGB32) and contexts drawing through a QPainter. The DIB rows
// are decoded by the pixel-format layer.
#include "platform/Gdi.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/GdiObjets.h"
#include "platform/GdiQt.h"

namespace {

// The decoder for the rows a header block describes; null for what is not converted.
std::unique_ptr<DecodeurPixels> DecodeurPour(const BITMAPINFO* info) {
  const BITMAPINFOHEADER& entete = info->bmiHeader;
  if (entete.biSize != sizeof(BITMAPINFOHEADER)) return nullptr;
  const uint32_t compression = entete.biCompression;
  const int profondeur = entete.biBitCount;
  const bool masques = compression == BI_BITFIELDS && (profondeur == 16 || profondeur == 32);
  if (compression != BI_RGB && !masques) return nullptr;
  // The colour area follows the header: the table, or the three masks.
  const uint8_t* couleurs = reinterpret_cast<const uint8_t*>(info) + sizeof(BITMAPINFOHEADER);
  const int64_t entrees = entete.biClrUsed != 0 ? int64_t(entete.biClrUsed) : int64_t(1) << std::min(profondeur, 8);
  const FormatPixels format = FormatPixels::Classer(
      profondeur, entete.biWidth, masques, masques ? Lire32(couleurs) : 0, masques ? Lire32(couleurs + 4) : 0,
      masques ? Lire32(couleurs + 8) : 0, reinterpret_cast<const RGBQUAD*>(couleurs), entrees);
  if (format.genre == GenrePixels::Aucun) return nullptr;
  return std::make_unique<DecodeurPixels>(format, NOIR);
}

const DecodeurPixels& DecodeurRgb32() {
  static const DecodeurPixels d = [] {
    FormatPixels brut;
    brut.genre = GenrePixels::Brut32;
    return DecodeurPixels(brut, NOIR);
  }();
  return d;
}

uint32_t* LigneImage(QImage& image, int64_t y) { return reinterpret_cast<uint32_t*>(image.scanLine(int(y))); }

// Decodes the first n pixels of a row into a row of the image.
void DecoderLigne(const DecodeurPixels& d, const uint8_t* ligne, int64_t n, QImage& image, int64_t y) {
  d.Mots(ligne, n, LigneImage(image, y));
}

// Gives the bitmap its pixels in `image`, from the kept rows or black.
void Preparer(Bitmap& b) {
  if (b.etat == Bitmap::Etat::Noir) {
    b.image.fill(NOIR);
  } else if (b.etat == Bitmap::Etat::Differe) {
    for (int64_t y = 0; y < b.image.height(); ++y) DecoderLigne(*b.decodeur, b.lignes.Ligne(y), b.image.width(), b.image, y);
  }
  b.etat = Bitmap::Etat::Pret;
  b.decodeur.reset();
}

// What a bitmap is read through.
struct Vue {
  const DecodeurPixels* decodeur;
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
      vue.decodeur->Colonnes(vue.lignes.Ligne(sy), colonnes.data(), largeur, ligne);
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
  const double a = double(ew) / 2.0, b = double(eh) / 2.0;
  const double dy = (b - (double(bord) + 0.5)) / b;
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

int SetDIBits(HDC dc, HBITMAP bitmap, UINT premiereLigne, UINT nbLignes, const void* pixels, const BITMAPINFO* info,
              UINT usage) {
  Bitmap* b = TrouverDe<Bitmap>(Id(bitmap));
  if (!TrouverContexte(dc) || !b || !pixels || !info || usage != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& entete = info->bmiHeader;
  const int64_t largeur = entete.biWidth;
  const int64_t hauteur = entete.biHeight < 0 ? -int64_t(entete.biHeight) : int64_t(entete.biHeight);
  if (largeur <= 0 || hauteur <= 0 || premiereLigne >= hauteur) return 0;
  std::unique_ptr<DecodeurPixels> decodeur = DecodeurPour(info);
  if (!decodeur) return 0;
  const int64_t lignes = std::min<int64_t>(nbLignes, hauteur - premiereLigne);
  if (lignes <= 0) return 0;

  // Scan line s (in memory order) is image row s of a top-down DIB, row
  // hauteur - 1 - s of a bottom-up one; the rows handed start at premiereLigne.
  const bool basEnHaut = entete.biHeight > 0;
  const int64_t pas = TailleLigne(entete.biBitCount, largeur);
  const auto* octets = static_cast<const uint8_t*>(pixels);
  if (premiereLigne == 0 && lignes == hauteur && largeur == b->image.width() && hauteur == b->image.height()) {
    b->etat = Bitmap::Etat::Differe;
    b->decodeur = std::move(decodeur);
    b->lignes = basEnHaut ? Lignes{octets + (hauteur - 1) * pas, -pas} : Lignes{octets, pas};
    return int(lignes);
  }
  Preparer(*b);
  const int64_t colonnes = std::min<int64_t>(largeur, b->image.width());
  for (int64_t i = 0; i < lignes; ++i) {
    const int64_t s = premiereLigne + i;
    const int64_t y = basEnHaut ? hauteur - 1 - s : s;
    if (y >= b->image.height()) continue;
    DecoderLigne(*decodeur, octets + i * pas, colonnes, b->image, y);
  }
  return int(lignes);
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
  QImage copie;  // a bitmap stretched onto itself is read from a copy of its pixels
  Vue vue;
  if (&bs == &bd) {
    Preparer(bs);
    copie = bs.image.copy();
    vue = {&DecodeurRgb32(), {copie.constBits(), copie.bytesPerLine()}};
  } else {
    vue = VueDe(bs);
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
  vue.decodeur->Colonnes(vue.lignes.Ligne(y), &colonne, 1, &argb);
  return RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

QImage ImageDuContexte(HDC dc) {
  Contexte* c = TrouverMemoire(dc);
  if (!c) return QImage();
  Bitmap& b = *TrouverDe<Bitmap>(c->bitmap);
  Preparer(b);
  return b.image.copy();
}
