// Colour operations in place: negative, RGB adjustment by percentages, greyscale.
// Fractional channel arithmetic is 64-bit-significand floating point, each
// step rounded to nearest even (Etendu).
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/FichierBitmap.h"
#include "engine/GrisVectoriel.h"
#include "engine/PasCouleurs.h"

namespace {

// The image has pixels of this depth to process.
bool ALignesATraiter(const TFichierBitmap& b, int profondeur) {
  const int32_t w = b.FEnteteInfo.biWidth;
  return w > 0 && b.FEnteteInfo.biHeight > 0 && b.LignesDansTampon((int64_t(w) * profondeur + 7) / 8);
}

// Calls f(row, width) for every row when the image has pixels of this depth to process.
template <class F>
void PourChaqueLigne(TFichierBitmap& b, int profondeur, F f) {
  if (!ALignesATraiter(b, profondeur)) return;
  for (int32_t i = 0; i < b.FEnteteInfo.biHeight; ++i) f(b.FPixels + int64_t(i) * b.FTailleLigne, b.FEnteteInfo.biWidth);
}

// 32-bit pixels whose channels are exactly bytes 2, 1 and 0.
bool OctetsBgr32(const TFichierBitmap& b) { return b.Format().genre == GenrePixels::Bgrx32; }

// A channel transfer through a table when the field is narrow enough, else computed.
template <class F>
class Transfert {
 public:
  Transfert(F calcul, uint32_t plusGrandIndex) : FCalcul(calcul) {
    if (plusGrandIndex <= 0xFFFF) {
      FTable.resize(size_t(plusGrandIndex) + 1);
      for (uint32_t v = 0; v <= plusGrandIndex; ++v) FTable[v] = FCalcul(v);
    }
  }
  uint32_t operator()(uint32_t v) const { return v < FTable.size() ? FTable[v] : FCalcul(v); }

 private:
  F FCalcul;
  std::vector<uint32_t> FTable;
};

// A 16-bit pixel mapped word to word through one table of every word.
template <class F>
void TransformerMots16(TFichierBitmap& b, F mot) {
  std::vector<uint16_t> table(65536);
  for (uint32_t v = 0; v < 65536; ++v) table[v] = uint16_t(mot(v));
  PourChaqueLigne(b, 16, [&](uint8_t* row, int32_t w) {
    for (int32_t x = 0; x < w; ++x, row += 2) Ecrire16(row, table[Lire16(row)]);
  });
}

// ---- negative

void ComplementerOctets(uint8_t* p, int64_t n) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    v = ~v;
    std::memcpy(p + i, &v, 8);
  }
  for (; i < n; ++i) p[i] = uint8_t(~p[i]);
}

void InverserPalette(TFichierBitmap& b) {
  for (int32_t k = 0, n = b.NbEntrees(); k < n; ++k) {
    RGBQUAD& q = b.FPalette[k];
    q.rgbRed = uint8_t(255 - q.rgbRed);
    q.rgbGreen = uint8_t(255 - q.rgbGreen);
    q.rgbBlue = uint8_t(255 - q.rgbBlue);
  }
}

// ---- adjustment

struct TableOctet {
  uint8_t t[256];
};

TableOctet TableAjustement(Etendu facteur) {
  TableOctet table;
  for (unsigned v = 0; v < 256; ++v) table.t[v] = uint8_t(ValeurAjustee(facteur, v, 255));
  return table;
}

struct AjusterChamp {
  Etendu facteur;
  uint64_t plusGrand;
  uint32_t operator()(uint32_t v) const { return ValeurAjustee(facteur, v, plusGrand); }
};

// Pixels whose bytes 0, 1, 2 are blue, green, red: blue and green go through
// one table of both bytes, which halves their lookups and stores.
void AjusterOctets(TFichierBitmap& b, int octetsParPixel, const TableOctet& bleu, const TableOctet& vert,
                   const TableOctet& rouge) {
  std::vector<uint16_t> bleuVert(65536);
  for (unsigned v = 0; v < 65536; ++v) bleuVert[v] = uint16_t(bleu.t[v & 255] | vert.t[v >> 8] << 8);
  PourChaqueLigne(b, 8 * octetsParPixel, [&](uint8_t* row, int32_t w) {
    if (octetsParPixel == 4) {
      for (int32_t x = 0; x < w; ++x, row += 4) {
        const uint32_t v = Lire32(row);
        Ecrire32(row, (v & 0xFF000000) | uint32_t(rouge.t[v >> 16 & 255]) << 16 | bleuVert[v & 0xFFFF]);
      }
      return;
    }
    for (int32_t x = 0; x < w; ++x, row += 3) {
      Ecrire16(row, bleuVert[Lire16(row)]);
      row[2] = rouge.t[row[2]];
    }
  });
}

// ---- greyscale

// 24-bit pixels, or 32-bit ones whose channels are bytes 0, 1, 2: by the
// kernel, or colour by colour.
void GriserOctets(TFichierBitmap& b, int octetsParPixel, unsigned intensite, CheminGris chemin) {
  if (!ALignesATraiter(b, 8 * octetsParPixel)) return;
  if (chemin == CheminGris::Vectoriel) {
    GriserLignesOctets(b.FPixels, b.FEnteteInfo.biHeight, b.FTailleLigne, b.FEnteteInfo.biWidth, octetsParPixel,
                       intensite);
    return;
  }
  PourChaqueLigne(b, 8 * octetsParPixel, [&](uint8_t* row, int32_t w) {
    for (int32_t x = 0; x < w; ++x, row += octetsParPixel)
      std::memset(row, int(GrisDeCouleur(row[2], row[1], row[0], intensite)), 3);
  });
}

// Each channel's own field receives h limited to that field's largest value.
uint32_t GrisDansChamps(const FormatPixels& c, uint64_t h) {
  return c.rouge.Ecrire(std::min(h, c.rouge.plusGrand)) | c.vert.Ecrire(std::min(h, c.vert.plusGrand)) |
         c.bleu.Ecrire(std::min(h, c.bleu.plusGrand));
}

}  // namespace

void TFichierBitmap::Inverser() {
  if (!ContientImage()) return;
  const uint16_t profondeur = FEnteteInfo.biBitCount;
  switch (profondeur) {
    case 1: case 4: case 8: InverserPalette(*this); break;
    case 16: case 24: case 32:
      // Every bit of every pixel flips, so the used bytes of a row flip as a whole.
      PourChaqueLigne(*this, profondeur,
                      [&](uint8_t* row, int32_t w) { ComplementerOctets(row, int64_t(w) * (profondeur / 8)); });
      break;
    default: break;
  }
}

void TFichierBitmap::AjusterCanaux(int8_t rouge, int8_t vert, int8_t bleu) {
  if (!ContientImage()) return;
  const Etendu fr = FacteurCanal(rouge), fv = FacteurCanal(vert), fb = FacteurCanal(bleu);
  switch (FEnteteInfo.biBitCount) {
    case 1: case 4: case 8: {
      const TableOctet tr = TableAjustement(fr), tv = TableAjustement(fv), tb = TableAjustement(fb);
      for (int32_t k = 0, n = NbEntrees(); k < n; ++k) {
        RGBQUAD& q = FPalette[k];
        q.rgbRed = tr.t[q.rgbRed];
        q.rgbGreen = tv.t[q.rgbGreen];
        q.rgbBlue = tb.t[q.rgbBlue];
      }
      break;
    }
    case 16: {
      // Bits outside the three fields become 0.
      const FormatPixels c = Format();
      const Transfert r(AjusterChamp{fr, c.rouge.plusGrand}, c.rouge.PlusGrandeLecture(16));
      const Transfert v(AjusterChamp{fv, c.vert.plusGrand}, c.vert.PlusGrandeLecture(16));
      const Transfert bl(AjusterChamp{fb, c.bleu.plusGrand}, c.bleu.PlusGrandeLecture(16));
      TransformerMots16(*this, [&](uint32_t mot) {
        return c.rouge.Ecrire(r(c.rouge.Lire(mot))) | c.vert.Ecrire(v(c.vert.Lire(mot))) |
               c.bleu.Ecrire(bl(c.bleu.Lire(mot)));
      });
      break;
    }
    case 24: AjusterOctets(*this, 3, TableAjustement(fb), TableAjustement(fv), TableAjustement(fr)); break;
    case 32: {
      if (OctetsBgr32(*this)) {
        AjusterOctets(*this, 4, TableAjustement(fb), TableAjustement(fv), TableAjustement(fr));
        break;
      }
      // Other masks: each result goes back into its own field, other bits kept.
      const FormatPixels c = Format();
      const uint32_t autres = ~(c.rouge.masque | c.vert.masque | c.bleu.masque);
      const Transfert r(AjusterChamp{fr, c.rouge.plusGrand}, c.rouge.PlusGrandeLecture(32));
      const Transfert v(AjusterChamp{fv, c.vert.plusGrand}, c.vert.PlusGrandeLecture(32));
      const Transfert bl(AjusterChamp{fb, c.bleu.plusGrand}, c.bleu.PlusGrandeLecture(32));
      PourChaqueLigne(*this, 32, [&](uint8_t* row, int32_t w) {
        for (int32_t x = 0; x < w; ++x, row += 4) {
          const uint32_t mot = Lire32(row);
          Ecrire32(row, (mot & autres) | c.rouge.Ecrire(r(c.rouge.Lire(mot))) | c.vert.Ecrire(v(c.vert.Lire(mot))) |
                            c.bleu.Ecrire(bl(c.bleu.Lire(mot))));
        }
      });
      break;
    }
    default: break;
  }
}

void TFichierBitmap::ConvertirEnGris(uint8_t intensite) { GriserImage(*this, intensite, CheminGris::Vectoriel); }

void GriserImage(TFichierBitmap& b, uint8_t intensite, CheminGris chemin) {
  if (!b.ContientImage()) return;
  const unsigned I = std::min<unsigned>(intensite, 100);
  switch (b.FEnteteInfo.biBitCount) {
    case 1: case 4: case 8: {
      for (int32_t k = 0, n = b.NbEntrees(); k < n; ++k) {
        RGBQUAD& q = b.FPalette[k];
        const uint8_t g = uint8_t(GrisDeCouleur(q.rgbRed, q.rgbGreen, q.rgbBlue, I));
        q.rgbRed = g;
        q.rgbGreen = g;
        q.rgbBlue = g;
      }
      break;
    }
    case 16: {
      const FormatPixels c = b.Format();
      // 5-6-5 takes the grey in its 5-bit fields and twice it in the 6-bit green.
      const bool cinqSixCinq =
          b.FMasques && b.FMasqueRouge == 0xF800 && b.FMasqueVert == 0x07E0 && b.FMasqueBleu == 0x001F;
      TransformerMots16(b, [&](uint32_t mot) {
        const uint32_t h = GrisDeCouleur(c.rouge.Lire(mot), c.vert.Lire(mot), c.bleu.Lire(mot), I);
        if (!cinqSixCinq) return GrisDansChamps(c, h);
        const uint32_t g = std::min<uint32_t>(h, 31);
        return g * 2048 + g * 64 + g;
      });
      break;
    }
    case 24: GriserOctets(b, 3, I, chemin); break;
    case 32: {
      if (OctetsBgr32(b)) {
        GriserOctets(b, 4, I, chemin);
        break;
      }
      const FormatPixels c = b.Format();
      const uint32_t autres = ~(c.rouge.masque | c.vert.masque | c.bleu.masque);
      // The first step of every field value through one table when the fields are narrow enough.
      const uint32_t plusGrand = std::max({c.rouge.PlusGrandeLecture(32), c.vert.PlusGrandeLecture(32),
                                           c.bleu.PlusGrandeLecture(32)});
      std::vector<Etendu> termes(plusGrand <= 0xFFFF ? size_t(plusGrand) + 1 : 0);
      for (size_t v = 0; v < termes.size(); ++v) termes[v] = TermeGris(v, I);
      const auto terme = [&](uint64_t v) { return v < termes.size() ? termes[size_t(v)] : TermeGris(v, I); };
      PourChaqueLigne(b, 32, [&](uint8_t* row, int32_t w) {
        for (int32_t x = 0; x < w; ++x, row += 4) {
          const uint32_t mot = Lire32(row);
          const uint32_t h = GrisDeCouleur(c.rouge.Lire(mot), c.vert.Lire(mot), c.bleu.Lire(mot), I, terme);
          Ecrire32(row, (mot & autres) | GrisDansChamps(c, h));
        }
      });
      break;
    }
    default: break;
  }
}
