#pragma once
// Pixel formats of bitmap rows: the stride, the word reads, the bit field of a
// 16- or 32-bit word, the layout of an image classified once, and the one row
// decoder to 32-bit words (blue | green << 8 | red << 16 | fourth << 24) that
// drawing and the depth conversion both use, so the window shows what a
// conversion makes. The decoder picks one routine per row for its format.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/BitmapTypes.h"
#include "platform/OctetsLE.h"

// Stride of a row: the row's bits rounded up to whole bytes, then to 4 bytes.
inline int64_t TailleLigne(int64_t nbBpp, int64_t largeur) { return ((nbBpp * largeur + 31) / 32) * 4; }


// Swaps row i with row nbLignes - 1 - i through `tampon`, a scratch row of
// `pas` bytes: top-down rows become bottom-up, and back.
inline void EchangerLignes(uint8_t* pixels, int64_t nbLignes, int64_t pas, uint8_t* tampon) {
  for (int64_t haut = 0, bas = nbLignes - 1; haut < bas; ++haut, --bas) {
    uint8_t* a = pixels + haut * pas;
    uint8_t* b = pixels + bas * pas;
    std::memcpy(tampon, a, size_t(pas));
    std::memcpy(a, b, size_t(pas));
    std::memcpy(b, tampon, size_t(pas));
  }
}

// One bit field of a 16- or 32-bit pixel word.
struct Canal {
  uint32_t masque = 0;
  int decalage = 0;  // its lowest bit; 0 for a mask without bits, which reads as 0
  int bits = 0;
  uint64_t plusGrand = 0;  // 2^bits - 1, the value the widening rule takes as full

  constexpr Canal() = default;
  explicit constexpr Canal(uint32_t m)
      : masque(m),
        decalage(m != 0 ? std::countr_zero(m) : 0),
        bits(std::popcount(m)),
        plusGrand((uint64_t(1) << bits) - 1) {}

  constexpr uint32_t Lire(uint32_t mot) const { return (mot & masque) >> decalage; }
  constexpr uint32_t Ecrire(uint64_t valeur) const { return uint32_t(valeur << decalage) & masque; }
  // Largest value Lire can give for words of `largeurMot` (16 or 32) bits.
  constexpr uint32_t PlusGrandeLecture(uint32_t largeurMot) const {
    return (masque & (largeurMot == 32 ? 0xFFFFFFFFu : (1u << largeurMot) - 1)) >> decalage;
  }
  // The widening rule: 255 × c / (2^n − 1) rounded (the divisor is odd, so no
  // ties), kept as its low 8 bits; a field without bits gives 0.
  static constexpr uint8_t Elargir(uint64_t c, int nbBits) {
    const uint64_t maximum = (uint64_t(1) << nbBits) - 1;
    if (maximum == 0) return 0;
    return uint8_t((510 * c + maximum) / (2 * maximum));
  }
  constexpr uint8_t Octet(uint32_t mot) const { return Elargir(Lire(mot), bits); }
};

// The 32-bit fields that are exactly bytes 2, 1 and 0.
constexpr bool MasquesOctetsBgr(uint32_t rouge, uint32_t vert, uint32_t bleu) {
  return rouge == 0x00FF0000 && vert == 0x0000FF00 && bleu == 0x000000FF;
}

enum class GenrePixels {
  Aucun,      // not decoded
  Indexe1,    // colour-table entry numbers
  Indexe4,
  Indexe8,
  Mots16,     // bit fields of 16-bit words (5-5-5 without masks)
  Bgr24,
  Bgrx32,     // 32-bit words whose channels are bytes 0, 1, 2
  Masques32,  // other fields of 32-bit words
  Brut32,     // words taken as they are, fourth byte included
};

// The layout of an image's rows, classified once.
struct FormatPixels {
  GenrePixels genre = GenrePixels::Aucun;
  Canal rouge, vert, bleu;          // Mots16 and Masques32
  const RGBQUAD* couleurs = nullptr;  // indexed formats: the entries held, up to 2^depth read
  int64_t nbCouleurs = 0;
  int64_t pas = 0;  // the stride of the rows

  // Depth 1, 4, 8 (table), 16 (masks or 5-5-5), 24, 32 (masks or bytes);
  // `masques` tells whether the three masks apply. Other depths give Aucun.
  static FormatPixels Classer(int profondeur, int64_t largeur, bool masques, uint32_t masqueRouge,
                              uint32_t masqueVert, uint32_t masqueBleu, const RGBQUAD* couleurs, int64_t nbCouleurs) {
    FormatPixels f;
    f.pas = TailleLigne(profondeur, largeur);
    switch (profondeur) {
      case 1: f.genre = GenrePixels::Indexe1; break;
      case 4: f.genre = GenrePixels::Indexe4; break;
      case 8: f.genre = GenrePixels::Indexe8; break;
      case 16:
        f.genre = GenrePixels::Mots16;
        if (!masques) masqueRouge = 0x7C00, masqueVert = 0x03E0, masqueBleu = 0x001F;
        break;
      case 24: f.genre = GenrePixels::Bgr24; return f;
      case 32:
        f.genre = !masques || MasquesOctetsBgr(masqueRouge, masqueVert, masqueBleu) ? GenrePixels::Bgrx32
                                                                                   : GenrePixels::Masques32;
        break;
      default: return f;
    }
    if (profondeur <= 8) {
      f.couleurs = couleurs;
      f.nbCouleurs = couleurs != nullptr ? std::min(nbCouleurs, int64_t(1) << profondeur) : 0;
    } else {
      f.rouge = Canal(masqueRouge);
      f.vert = Canal(masqueVert);
      f.bleu = Canal(masqueBleu);
    }
    return f;
  }
};

// Decodes rows of one format to 32-bit words; `quatrieme` is the fourth byte
// of every word (already in place, << 24), colour-table entries past those
// held are black. Its tables are made here, once per image.
class DecodeurPixels {
 public:
  DecodeurPixels(const FormatPixels& format, uint32_t quatrieme) : FGenre(format.genre), FQuatrieme(quatrieme) {
    switch (FGenre) {
      case GenrePixels::Indexe1:
      case GenrePixels::Indexe4:
      case GenrePixels::Indexe8: {
        const int profondeur = FGenre == GenrePixels::Indexe1 ? 1 : FGenre == GenrePixels::Indexe4 ? 4 : 8;
        FTable.assign(size_t(1) << profondeur, quatrieme);
        for (int64_t k = 0; k < format.nbCouleurs; ++k) {
          const RGBQUAD& q = format.couleurs[k];
          FTable[size_t(k)] = Assembler(q.rgbBlue, q.rgbGreen, q.rgbRed, quatrieme);
        }
        break;
      }
      case GenrePixels::Mots16: {
        // Every word's colour, through each field's table of its 2^bits values.
        const Canal canaux[3] = {format.bleu, format.vert, format.rouge};
        for (int i = 0; i < 3; ++i) RemplirChamp(i, canaux[i], 16);
        const Pixels r = Regles();
        FTable.resize(0x10000);
        for (uint32_t v = 0; v < 0x10000; ++v) FTable[v] = r.Masques(v);
        break;
      }
      case GenrePixels::Masques32: {
        const Canal canaux[3] = {format.bleu, format.vert, format.rouge};
        for (int i = 0; i < 3; ++i) RemplirChamp(i, canaux[i], 32);
        break;
      }
      default: break;
    }
  }

  GenrePixels Genre() const { return FGenre; }

  // The first n pixels of a row, as words of `OctetsParPixel` (3 or 4) bytes:
  // 3 keeps blue, green, red.
  template <int OctetsParPixel>
  void Ligne(const uint8_t* s, int64_t n, uint8_t* d) const {
    const Pixels r = Regles();
    switch (FGenre) {
      case GenrePixels::Indexe1: return Parcourir<OctetsParPixel>(n, d, [r, s](int64_t x) { return r.Index1(s, x); });
      case GenrePixels::Indexe4: return Parcourir<OctetsParPixel>(n, d, [r, s](int64_t x) { return r.Index4(s, x); });
      case GenrePixels::Indexe8: return Parcourir<OctetsParPixel>(n, d, [r, s](int64_t x) { return r.table[s[x]]; });
      case GenrePixels::Mots16:
        return Parcourir<OctetsParPixel>(n, d, [r, s](int64_t x) { return r.table[Lire16(s + 2 * x)]; });
      case GenrePixels::Bgr24: return Ligne24<OctetsParPixel>(s, n, d, r.quatrieme);
      case GenrePixels::Bgrx32: return LigneBgrx32<OctetsParPixel>(s, n, d, r.quatrieme);
      case GenrePixels::Masques32:
        return Parcourir<OctetsParPixel>(n, d, [r, s](int64_t x) { return r.Masques(Lire32(s + 4 * x)); });
      case GenrePixels::Brut32:
        if constexpr (OctetsParPixel == 4) std::memcpy(d, s, size_t(4 * n));
        return;
      case GenrePixels::Aucun: return;
    }
  }

  // The first n pixels of a row as 32-bit words in the processor's order.
  void Mots(const uint8_t* s, int64_t n, uint32_t* d) const {
    Ligne<4>(s, n, reinterpret_cast<uint8_t*>(d));
    if constexpr (std::endian::native == std::endian::big)
      for (int64_t x = 0; x < n; ++x) d[x] = Lire32(reinterpret_cast<const uint8_t*>(d + x));
  }

  // Pixels colonnes[0..n) of a row, as 32-bit words.
  void Colonnes(const uint8_t* s, const int32_t* colonnes, int64_t n, uint32_t* d) const {
    const Pixels r = Regles();
    switch (FGenre) {
      case GenrePixels::Indexe1: return Echantillonner(colonnes, n, d, [r, s](int64_t x) { return r.Index1(s, x); });
      case GenrePixels::Indexe4: return Echantillonner(colonnes, n, d, [r, s](int64_t x) { return r.Index4(s, x); });
      case GenrePixels::Indexe8: return Echantillonner(colonnes, n, d, [r, s](int64_t x) { return r.table[s[x]]; });
      case GenrePixels::Mots16:
        return Echantillonner(colonnes, n, d, [r, s](int64_t x) { return r.table[Lire16(s + 2 * x)]; });
      case GenrePixels::Bgr24:
        return Echantillonner(colonnes, n, d, [r, s](int64_t x) {
          const uint8_t* p = s + 3 * x;
          return r.Mot(p[0], p[1], p[2]);
        });
      case GenrePixels::Bgrx32:
        return Echantillonner(colonnes, n, d,
                              [r, s](int64_t x) { return (Lire32(s + 4 * x) & 0x00FFFFFF) | r.quatrieme; });
      case GenrePixels::Masques32:
        return Echantillonner(colonnes, n, d, [r, s](int64_t x) { return r.Masques(Lire32(s + 4 * x)); });
      case GenrePixels::Brut32:
        return Echantillonner(colonnes, n, d, [s](int64_t x) { return Lire32(s + 4 * x); });
      case GenrePixels::Aucun: return;
    }
  }

 private:
  static uint32_t Assembler(uint32_t bleu, uint32_t vert, uint32_t rouge, uint32_t quatrieme) {
    return bleu | vert << 8 | rouge << 16 | quatrieme;
  }

  // One field widened through a table of its values when it is narrow enough, else computed.
  struct Champ {
    Canal canal;
    const uint8_t* table = nullptr;
    uint32_t taille = 0;
    uint8_t operator()(uint32_t mot) const {
      const uint32_t v = canal.Lire(mot);
      return v < taille ? table[v] : Canal::Elargir(v, canal.bits);
    }
  };

  // What the pixel rules read, copied out of the decoder once per row: the
  // compiler keeps a local in registers across the byte stores, which may
  // alias any member.
  struct Pixels {
    const uint32_t* table;  // indexed: by entry number; 16 bits: by word
    uint32_t quatrieme;
    Champ bleu, vert, rouge;

    uint32_t Mot(uint32_t b, uint32_t g, uint32_t r) const { return Assembler(b, g, r, quatrieme); }
    uint32_t Index1(const uint8_t* s, int64_t x) const { return table[(s[x >> 3] >> (7 - (x & 7))) & 1]; }
    // High nibble for even x, low for odd, without a branch: sampled columns alternate unpredictably.
    uint32_t Index4(const uint8_t* s, int64_t x) const { return table[(s[x >> 1] >> ((~x & 1) << 2)) & 0x0F]; }
    uint32_t Masques(uint32_t mot) const { return Mot(bleu(mot), vert(mot), rouge(mot)); }
  };

  Pixels Regles() const {
    Pixels r{FTable.data(), FQuatrieme, {}, {}, {}};
    Champ* champs[3] = {&r.bleu, &r.vert, &r.rouge};
    for (int i = 0; i < 3; ++i)
      *champs[i] = {FCanaux[i], FChamps[i].data(), uint32_t(FChamps[i].size())};
    return r;
  }

  void RemplirChamp(int i, const Canal& c, uint32_t largeurMot) {
    FCanaux[i] = c;
    const uint32_t plusGrand = c.PlusGrandeLecture(largeurMot);
    if (plusGrand > 0xFFFF) return;
    FChamps[i].resize(size_t(plusGrand) + 1);
    for (uint32_t v = 0; v <= plusGrand; ++v) FChamps[i][v] = Canal::Elargir(v, c.bits);
  }

  template <int OctetsParPixel>
  static void Poser(uint8_t* d, uint32_t pixel) {
    if constexpr (OctetsParPixel == 4)
      Ecrire32(d, pixel);
    else
      Ecrire24(d, pixel);
  }

  template <int OctetsParPixel, class Regle>
  static void Parcourir(int64_t n, uint8_t* d, Regle regle) {
    for (int64_t x = 0; x < n; ++x, d += OctetsParPixel) Poser<OctetsParPixel>(d, regle(x));
  }

  template <class Regle>
  static void Echantillonner(const int32_t* colonnes, int64_t n, uint32_t* d, Regle regle) {
    for (int64_t i = 0; i < n; ++i) d[i] = regle(colonnes[i]);
  }

  // 24 bits: four bytes are read at once except for the last pixel, which may end the buffer.
  template <int OctetsParPixel>
  static void Ligne24(const uint8_t* s, int64_t n, uint8_t* d, uint32_t quatrieme) {
    if constexpr (OctetsParPixel == 3) {
      std::memcpy(d, s, size_t(3 * n));
    } else {
      int64_t x = 0;
      for (; x + 1 < n; ++x, s += 3, d += 4) Poser<4>(d, (Lire32(s) & 0x00FFFFFF) | quatrieme);
      if (x < n) Poser<4>(d, Assembler(s[0], s[1], s[2], quatrieme));
    }
  }

  // Bytes 0, 1, 2 of 32-bit words: four bytes are written at once except for
  // the last 24-bit pixel, which may end the buffer.
  template <int OctetsParPixel>
  static void LigneBgrx32(const uint8_t* s, int64_t n, uint8_t* d, uint32_t quatrieme) {
    int64_t x = 0;
    if constexpr (OctetsParPixel == 3)
      for (; x + 1 < n; ++x, s += 4, d += 3) Poser<4>(d, Lire32(s));
    for (; x < n; ++x, s += 4, d += OctetsParPixel) Poser<OctetsParPixel>(d, (Lire32(s) & 0x00FFFFFF) | quatrieme);
  }

  GenrePixels FGenre;
  uint32_t FQuatrieme;
  std::vector<uint32_t> FTable;     // indexed: by entry number; 16 bits: by word
  Canal FCanaux[3];                 // 16 and 32 bits: blue, green, red
  std::vector<uint8_t> FChamps[3];  // their widening tables, when narrow enough
};
