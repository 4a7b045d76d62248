// Depth reductions: to 8, 4 or 1 bit per pixel through a colour table, and to
// 16-bit 5-6-5 or 5-5-5 words, with Floyd-Steinberg error diffusion or each
// pixel rounded to its nearest representable colour.
#include "engine/Reduction.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/FichierBitmap.h"
#include "engine/Quantification.h"
#include "platform/Memoire.h"
#include "platform/MessageBox.h"

const RGBQUAD PALETTE_VGA[16] = {
    {0, 0, 0, 0},       {0, 0, 128, 0},     {0, 128, 0, 0},     {0, 128, 128, 0},
    {128, 0, 0, 0},     {128, 0, 128, 0},   {128, 128, 0, 0},   {192, 192, 192, 0},
    {128, 128, 128, 0}, {0, 0, 255, 0},     {0, 255, 0, 0},     {0, 255, 255, 0},
    {255, 0, 0, 0},     {255, 0, 255, 0},   {255, 255, 0, 0},   {255, 255, 255, 0},
};

const char* RefusReduction(const OptionsReduction& o) {
  if (o.profondeur != 8 && o.profondeur != 4 && o.profondeur != 1) return "Profondeur de réduction non gérée.";
  const int entrees = 1 << o.profondeur;
  switch (o.palette) {
    case GenrePalette::Optimale:
    case GenrePalette::Gris:
      if (o.nbCouleurs < 0 || o.nbCouleurs > entrees || (o.palette == GenrePalette::Gris && o.nbCouleurs == 1))
        return "Nombre de couleurs incompatible avec la profondeur.";
      return nullptr;
    case GenrePalette::Vga: return o.profondeur >= 4 ? nullptr : "Les 16 couleurs standard demandent 4 bits au moins.";
    case GenrePalette::NoirEtBlanc: return nullptr;
    case GenrePalette::Donnee:
      if (o.couleurs.empty()) return "Format de palette non-reconnue.";
      return int64_t(o.couleurs.size()) <= entrees ? nullptr : "Taille de palette incompatible.";
  }
  return "Palette de réduction non gérée.";
}

namespace {

// Up to this many distinct colours (4 MiB of counts), the quantizer works on
// the exact colours rather than on cells of them.
constexpr int COULEURS_EXACTES = 1 << 17;

// Every source row, top row first, as words blue | green << 8 | red << 16,
// handed to `f(ligne, mots)` where `ligne` is the row's index in the buffer.
template <class F>
void ParcourirLignes(const TFichierBitmap& b, uint32_t* mots, F f) {
  const DecodeurPixels decodeur(b.Format(), 0);
  const int32_t w = b.FEnteteInfo.biWidth;
  for (int32_t y = b.FEnteteInfo.biHeight - 1; y >= 0; --y) {
    decodeur.Mots(b.FPixels + int64_t(y) * b.FTailleLigne, w, mots);
    f(y, mots);
  }
}

// Words as grey levels: the luma of ITU-R BT.601 rounded, in all three channels.
void EnGris(uint32_t* mots, int64_t n) {
  for (int64_t x = 0; x < n; ++x) {
    const uint32_t c = mots[x];
    const uint32_t y = (299 * uint32_t(Rouge(c)) + 587 * uint32_t(Vert(c)) + 114 * uint32_t(Bleu(c)) + 500) / 1000;
    mots[x] = y | y << 8 | y << 16;
  }
}

std::vector<RGBQUAD> NiveauxDeGris(int n) {
  std::vector<RGBQUAD> table;
  for (int i = 0; i < n; ++i) {
    const uint8_t v = uint8_t((510 * i + (n - 1)) / (2 * (n - 1)));
    table.push_back(RGBQUAD{v, v, v, 0});
  }
  return table;
}

// Maps each row of colours to codes, the error of each pixel spread over its
// unvisited neighbours (7/16 ahead, 3/16, 5/16, 1/16 on the next row), rows
// walked alternately left to right and back. Errors are kept in sixteenths,
// in integers, so every machine gives the same codes. `quantifier(r, g, b,
// rendu)` gives the code of a colour and writes the colour it stands for.
template <class Quantifier, class Poser>
class Diffusion {
 public:
  Diffusion(int64_t largeur, bool tramage, Quantifier& q, Poser& p)
      : FLargeur(largeur), FTramage(tramage), FQuantifier(q), FPoser(p),
        FErreurs(tramage ? size_t(6 * (largeur + 2)) : 0, 0) {}

  void Ligne(const uint32_t* mots, int32_t y) {
    if (!FTramage) {
      int rendu[3];
      for (int64_t x = 0; x < FLargeur; ++x)
        FPoser(y, x, FQuantifier(Rouge(mots[x]), Vert(mots[x]), Bleu(mots[x]), rendu));
      return;
    }
    // Two rows of three errors, with a pixel of margin at each end.
    int32_t* ici = FErreurs.data() + (FPaire ? 0 : 3 * (FLargeur + 2));
    int32_t* suivante = FErreurs.data() + (FPaire ? 3 * (FLargeur + 2) : 0);
    std::fill(suivante, suivante + 3 * (FLargeur + 2), 0);
    const int64_t sens = FPaire ? 1 : -1;
    for (int64_t k = 0; k < FLargeur; ++k) {
      const int64_t x = FPaire ? k : FLargeur - 1 - k;
      const int64_t e = 3 * (x + 1);
      const int source[3] = {Rouge(mots[x]), Vert(mots[x]), Bleu(mots[x])};
      int voulu[3], rendu[3];
      for (int c = 0; c < 3; ++c) voulu[c] = std::clamp(source[c] + ((ici[e + c] + 8) >> 4), 0, 255);
      FPoser(y, x, FQuantifier(voulu[0], voulu[1], voulu[2], rendu));
      for (int c = 0; c < 3; ++c) FBlocs[size_t(3 * (x / BLOC) + c)] += rendu[c] - source[c];
      for (int c = 0; c < 3; ++c) {
        const int32_t erreur = voulu[c] - rendu[c];
        ici[e + 3 * sens + c] += 7 * erreur;
        suivante[e - 3 * sens + c] += 3 * erreur;
        suivante[e + c] += 5 * erreur;
        suivante[e + 3 * sens + c] += erreur;
      }
    }
    FPaire = !FPaire;
    if (++FLignes % BLOC == 0) Vider();
  }

  // The squared error of the diffused picture's BLOC x BLOC means (its
  // colour as seen from a little further), over the rows so far.
  uint64_t Ecart() {
    Vider();
    return FEcart;
  }

 private:
  int64_t FLargeur;
  bool FTramage;
  Quantifier& FQuantifier;
  Poser& FPoser;
  std::vector<int32_t> FErreurs;
  bool FPaire = true;
  static constexpr int64_t BLOC = 4;
  void Vider() {
    for (int64_t& v : FBlocs) FEcart += uint64_t(v * v), v = 0;
  }
  std::vector<int64_t> FBlocs = std::vector<int64_t>(size_t(3 * (FLargeur / BLOC + 1)), 0);
  int64_t FLignes = 0;
  uint64_t FEcart = 0;
};

// The object's state for new rows of `profondeur` bits and a header block
// holding the info header then `nbCouleurs` entries or the three masks.
void Remplacer(TFichierBitmap& b, Bloc<uint8_t> pixels, Bloc<uint8_t> info, int profondeur, int64_t pas,
               int32_t nbCouleurs, bool masques) {
  const int64_t taille = int64_t(b.FEnteteInfo.biHeight) * pas;
  const int32_t tailleTable = masques ? 12 : 4 * nbCouleurs;
  BITMAPINFOHEADER& e = b.FEnteteInfo;
  e.biSize = 40;
  e.biPlanes = 1;
  e.biBitCount = uint16_t(profondeur);
  e.biCompression = masques ? BI_BITFIELDS : BI_RGB;
  e.biSizeImage = uint32_t(taille);
  // As the other writers: a table shorter than the depth allows gives its length.
  e.biClrUsed = nbCouleurs < (int64_t(1) << profondeur) && profondeur <= 8 ? uint32_t(nbCouleurs) : 0;
  e.biClrImportant = 0;
  std::memcpy(info.get(), &e, sizeof e);
  LibererBloc(b.FPixels);
  b.FPixels = pixels.release();
  LibererBloc(b.FInfo);
  b.FInfo = reinterpret_cast<BITMAPINFO*>(info.release());
  b.FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(b.FInfo) + sizeof(BITMAPINFOHEADER));
  b.FTailleLigne = int32_t(pas);
  b.FTailleImage = int32_t(taille);
  b.FNbBpp = uint8_t(profondeur);
  b.FNbCouleurs = nbCouleurs;
  b.FTaillePalette = masques ? 0 : tailleTable;
  b.FTailleInfo = int32_t(sizeof(BITMAPINFOHEADER)) + tailleTable;
  b.FMasques = masques;
  if (masques) b.LireMasques();
  b.FEnteteFichier.bfType = BMP_SIGNATURE;
  b.FEnteteFichier.bfOffBits = uint32_t(sizeof(BITMAPFILEHEADER)) + uint32_t(b.FTailleInfo);
  b.FEnteteFichier.bfSize = uint32_t(b.FEnteteFichier.bfOffBits + taille);
  b.FHauteur = e.biHeight;
}

// The new rows' buffer, refused as the conversions refuse a result the 32-bit sizes cannot describe.
Bloc<uint8_t> NouvellesLignes(const TFichierBitmap& b, int profondeur, int64_t& pas) {
  pas = TailleLigne(profondeur, b.FEnteteInfo.biWidth);
  const int64_t taille = int64_t(b.FEnteteInfo.biHeight) * pas;
  if (taille > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
  Bloc<uint8_t> pixels = AllouerBlocDe<uint8_t>(size_t(taille));
  if (taille > 0) std::memset(pixels.get(), 0, size_t(taille));
  return pixels;
}

// The source can be read: known depth, rows inside the buffer.
bool Lisible(const TFichierBitmap& b) {
  if (!b.ContientImage() || b.FEnteteInfo.biWidth < 0 || b.FEnteteInfo.biHeight < 0) return false;
  if (b.Format().genre == GenrePixels::Aucun) return false;
  // A picture without pixels has no rows to read.
  if (b.FEnteteInfo.biWidth == 0 || b.FEnteteInfo.biHeight == 0) return true;
  return b.LignesDansTampon((int64_t(b.FEnteteInfo.biWidth) * b.FEnteteInfo.biBitCount + 7) / 8);
}

std::vector<RGBQUAD> TableDemandee(const TFichierBitmap& b, const OptionsReduction& o, uint32_t* mots) {
  const int entrees = 1 << o.profondeur;
  const int nombre = o.nbCouleurs == 0 ? entrees : o.nbCouleurs;
  switch (o.palette) {
    case GenrePalette::Gris: return NiveauxDeGris(nombre);
    case GenrePalette::Vga: return std::vector<RGBQUAD>(PALETTE_VGA, PALETTE_VGA + 16);
    case GenrePalette::NoirEtBlanc: return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    case GenrePalette::Donnee: {
      std::vector<RGBQUAD> table = o.couleurs;
      for (RGBQUAD& q : table) q.rgbReserved = 0;
      return table;
    }
    case GenrePalette::Optimale: break;
  }
  // An image that already fits keeps its colours exactly; else the quantizer
  // chooses, refining on the exact colours while there are not too many.
  const int64_t w = b.FEnteteInfo.biWidth;
  CouleursDistinctes distinctes(COULEURS_EXACTES);
  ParcourirLignes(b, mots, [&](int32_t, const uint32_t* m) {
    for (int64_t x = 0; x < w && !distinctes.Depasse(); ++x) distinctes.Ajouter(m[x]);
  });
  std::vector<Case> points;
  if (!distinctes.Depasse()) {
    points = distinctes.Points();
    // A picture without pixels still gets one entry: a table of none reads as the depth's full one.
    if (points.empty()) return {RGBQUAD{0, 0, 0, 0}};
    if (points.size() <= size_t(nombre)) return distinctes.Palette();
  }
  Histogramme histogramme;
  if (!points.empty()) {
    for (const Case& p : points) histogramme.Ajouter(uint32_t(p.b / p.n | (p.g / p.n) << 8 | (p.r / p.n) << 16), p.n);
  } else {
    ParcourirLignes(b, mots, [&](int32_t, const uint32_t* m) {
      for (int64_t x = 0; x < w; ++x) histogramme.Ajouter(m[x]);
    });
  }
  return histogramme.Palette(nombre, points.empty() ? nullptr : &points);
}

// For 16-bit words: the field value of each byte whose widening is nearest to
// it (the lower of equals), and that widening.
struct Niveaux {
  uint8_t code[256];
  uint8_t rendu[256];
  explicit Niveaux(int bits) {
    const int plusGrand = (1 << bits) - 1;
    for (int v = 0; v < 256; ++v) {
      int meilleur = 0;
      for (int q = 1; q <= plusGrand; ++q)
        if (std::abs(Canal::Elargir(uint64_t(q), bits) - v) < std::abs(Canal::Elargir(uint64_t(meilleur), bits) - v))
          meilleur = q;
      code[v] = uint8_t(meilleur);
      rendu[v] = Canal::Elargir(uint64_t(meilleur), bits);
    }
  }
};

// A diffused pass over the picture with `table`, nothing written: how far
// its 4 x 4 means come out from the source's, and the sums of the colours
// (source plus carried error) each entry was asked for.
struct Essai {
  struct Somme {
    uint64_t n = 0, r = 0, g = 0, b = 0;
  };
  uint64_t ecart = 0;
  std::vector<Somme> sommes;
};

Essai Essayer(const TFichierBitmap& b, const std::vector<RGBQUAD>& table, uint32_t* mots) {
  Essai essai{0, std::vector<Essai::Somme>(table.size())};
  PlusProche proche(table);
  auto quantifier = [&](int r, int g, int bl, int* rendu) {
    const size_t i = size_t(proche.Index(r, g, bl));
    Essai::Somme& s = essai.sommes[i];
    ++s.n, s.r += uint64_t(r), s.g += uint64_t(g), s.b += uint64_t(bl);
    rendu[0] = table[i].rgbRed, rendu[1] = table[i].rgbGreen, rendu[2] = table[i].rgbBlue;
    return uint32_t(i);
  };
  auto rien = [](int32_t, int64_t, uint32_t) {};
  Diffusion<decltype(quantifier), decltype(rien)> diffusion(b.FEnteteInfo.biWidth, true, quantifier, rien);
  ParcourirLignes(b, mots, [&](int32_t y, uint32_t* m) { diffusion.Ligne(m, y); });
  essai.ecart = diffusion.Ecart();
  return essai;
}

// Each entry moved `quarts` quarters of the way to the mean it was asked for.
std::vector<RGBQUAD> Deplacer(const std::vector<RGBQUAD>& table, const Essai& essai, uint64_t quarts) {
  std::vector<RGBQUAD> nouvelle = table;
  for (size_t i = 0; i < table.size(); ++i) {
    const Essai::Somme& s = essai.sommes[i];
    if (s.n == 0) continue;
    const auto vers = [&s, quarts](uint8_t ancien, uint64_t somme) {
      return uint8_t(((4 - quarts) * ancien * s.n + quarts * somme + 2 * s.n) / (4 * s.n));
    };
    nouvelle[i] = RGBQUAD{vers(table[i].rgbBlue, s.b), vers(table[i].rgbGreen, s.g), vers(table[i].rgbRed, s.r), 0};
  }
  return nouvelle;
}

// A chosen table moved toward where diffusion uses it (half way, else a
// quarter; twice at most: a full step overshoots), each move kept only when
// the diffused picture's 4 x 4 means then come out closer to the source's.
void AjusterPourLaDiffusion(const TFichierBitmap& b, std::vector<RGBQUAD>& table, uint32_t* mots) {
  Essai courant = Essayer(b, table, mots);
  for (int etape = 0; etape < 2; ++etape) {
    bool mieux = false;
    for (const uint64_t quarts : {2, 1}) {
      std::vector<RGBQUAD> candidate = Deplacer(table, courant, quarts);
      Essai essai = Essayer(b, candidate, mots);
      if (essai.ecart < courant.ecart) {
        table = std::move(candidate);
        courant = std::move(essai);
        mieux = true;
        break;
      }
    }
    if (!mieux) break;
  }
}

}  // namespace

bool TFichierBitmap::ReduireProfondeur(const OptionsReduction& options) {
  if (const char* refus = RefusReduction(options)) {
    MessageBox(refus, TITRE_KROVA);
    return false;
  }
  if (!Lisible(*this)) return false;
  const int64_t w = FEnteteInfo.biWidth;
  std::vector<uint32_t> mots(size_t(std::max<int64_t>(w, 1)) + 1);
  std::vector<RGBQUAD> table = TableDemandee(*this, options, mots.data());
  if (options.tramage && options.palette == GenrePalette::Optimale) AjusterPourLaDiffusion(*this, table, mots.data());

  int64_t pas = 0;
  Bloc<uint8_t> pixels = NouvellesLignes(*this, options.profondeur, pas);
  Bloc<uint8_t> info = AllouerBlocDe<uint8_t>(sizeof(BITMAPINFOHEADER) + 4 * table.size());
  std::memcpy(info.get() + sizeof(BITMAPINFOHEADER), table.data(), 4 * table.size());

  PlusProche proche(table);
  auto quantifier = [&](int r, int g, int b, int* rendu) {
    const int i = proche.Index(r, g, b);
    rendu[0] = table[size_t(i)].rgbRed, rendu[1] = table[size_t(i)].rgbGreen, rendu[2] = table[size_t(i)].rgbBlue;
    return uint32_t(i);
  };
  uint8_t* cible = pixels.get();
  const int profondeur = options.profondeur;
  auto poser = [&](int32_t y, int64_t x, uint32_t index) {
    uint8_t* ligne = cible + int64_t(y) * pas;
    if (profondeur == 8) ligne[x] = uint8_t(index);
    else if (profondeur == 4) ligne[x >> 1] |= uint8_t(index << ((~x & 1) << 2));
    else ligne[x >> 3] |= uint8_t(index << (7 - (x & 7)));
  };
  Diffusion<decltype(quantifier), decltype(poser)> diffusion(w, options.tramage, quantifier, poser);
  const bool gris = options.palette == GenrePalette::Gris;
  ParcourirLignes(*this, mots.data(), [&](int32_t y, uint32_t* m) {
    if (gris) EnGris(m, w);
    diffusion.Ligne(m, y);
  });
  Remplacer(*this, std::move(pixels), std::move(info), profondeur, pas, int32_t(table.size()), false);
  return true;
}

void TFichierBitmap::ConvertirEn16Bits(bool masques565, bool tramage) {
  if (!Lisible(*this)) return;
  const int64_t w = FEnteteInfo.biWidth;
  std::vector<uint32_t> mots(size_t(std::max<int64_t>(w, 1)) + 1);
  int64_t pas = 0;
  Bloc<uint8_t> pixels = NouvellesLignes(*this, 16, pas);
  Bloc<uint8_t> info = AllouerBlocDe<uint8_t>(sizeof(BITMAPINFOHEADER) + (masques565 ? 12 : 0));
  if (masques565) {
    const uint8_t masques[12] = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0x00, 0, 0};
    std::memcpy(info.get() + sizeof(BITMAPINFOHEADER), masques, sizeof masques);
  }
  const Niveaux cinq(5), vert(masques565 ? 6 : 5);
  const int decalageRouge = masques565 ? 11 : 10;
  auto quantifier = [&](int r, int g, int b, int* rendu) {
    rendu[0] = cinq.rendu[r], rendu[1] = vert.rendu[g], rendu[2] = cinq.rendu[b];
    return uint32_t(cinq.code[r]) << decalageRouge | uint32_t(vert.code[g]) << 5 | cinq.code[b];
  };
  uint8_t* cible = pixels.get();
  auto poser = [&](int32_t y, int64_t x, uint32_t mot) {
    uint8_t* p = cible + int64_t(y) * pas + 2 * x;
    p[0] = uint8_t(mot & 0xFF);
    p[1] = uint8_t(mot >> 8);
  };
  Diffusion<decltype(quantifier), decltype(poser)> diffusion(w, tramage, quantifier, poser);
  ParcourirLignes(*this, mots.data(), [&](int32_t y, uint32_t* m) { diffusion.Ligne(m, y); });
  Remplacer(*this, std::move(pixels), std::move(info), 16, pas, 0, masques565);
}
