#pragma once
// The channel arithmetic of the colour operations: binary floating point with
// a 64-bit significand, every result rounded to nearest with ties to even (the
// x87 extended format's arithmetic), done on integers so that it gives the
// same bits on every processor and compiler. Only what the operations reach
// is there: finite values far from overflow and underflow, no infinities,
// no NaN.
#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

class Etendu {
 public:
  constexpr Etendu() = default;
  // An integer, exactly.
  template <std::integral T>
  constexpr Etendu(T n) : Etendu(EstNegatif(n), EstNegatif(n) ? 0 - uint64_t(n) : uint64_t(n), 0) {}
  // significande × 2^exposant, exactly (the significand has at most 64 bits).
  static constexpr Etendu Puissance(uint64_t significande, int exposant) { return {false, significande, exposant}; }

  // The format's values nearest 0.01 (a little below it) and 1/3 (a little above).
  static constexpr Etendu Centieme() { return Puissance(0xA3D70A3D70A3D70Aull, -70); }
  static constexpr Etendu Tiers() { return Puissance(0xAAAAAAAAAAAAAAABull, -65); }

  constexpr bool Negatif() const { return FNegatif; }
  constexpr bool Nul() const { return FSignificande == 0; }
  // The value is Significande() × 2^Exposant(); a value other than 0 has bit 63 of its significand set.
  constexpr uint64_t Significande() const { return FSignificande; }
  constexpr int Exposant() const { return FExposant; }

  friend constexpr Etendu operator*(Etendu a, Etendu b) {
    if (a.Nul() || b.Nul()) return Etendu(false, 0, 0);
#if defined(__SIZEOF_INT128__)
    {
      // The product of two significands has its top bit at 127 or 126.
      using u128 = unsigned __int128;
      const u128 produit = u128(a.FSignificande) * b.FSignificande;
      const int zeros = int(uint64_t(produit >> 64) >> 63 ^ 1);
      return ArrondiDe128(a.FNegatif != b.FNegatif, produit << zeros, a.FExposant + b.FExposant + 64 - zeros);
    }
#endif
    uint64_t haut = 0, bas = 0;
    Multiplier(a.FSignificande, b.FSignificande, haut, bas);
    return Arrondi(a.FNegatif != b.FNegatif, haut, bas, a.FExposant + b.FExposant + 128);
  }
  friend constexpr Etendu operator+(Etendu a, Etendu b) {
    if (a.Nul()) return b.Nul() ? Etendu(false, 0, 0) : b;
    if (b.Nul()) return a;
#if defined(__SIZEOF_INT128__)
    // Same signs and exponents less than 64 apart (the colour operations'
    // sums): the exact sum in 128 bits, rounded without a branch on the data.
    if (a.FNegatif == b.FNegatif) {
      const bool echange = a.FExposant < b.FExposant;
      const Etendu grand = echange ? b : a, petit = echange ? a : b;
      const int d = grand.FExposant - petit.FExposant;
      if (d < 64) {
        using u128 = unsigned __int128;
        const u128 somme = (u128(grand.FSignificande) << 63) + ((u128(petit.FSignificande) << 63) >> d);
        // The sum × 2^(grand's exponent − 63), its top bit at 127 or 126.
        const int zeros = int(uint64_t(somme >> 64) >> 63 ^ 1);
        return ArrondiDe128(grand.FNegatif, somme << zeros, grand.FExposant + 1 - zeros);
      }
    }
#endif
    if (PlusPetitEnGrandeur(a, b)) {
      const Etendu t = a;
      a = b;
      b = t;
    }
    // |a| >= |b|: b is brought to a's exponent in 128 bits, bits shifted out
    // past them kept as a sticky bit (enough guard bits remain to round).
    uint64_t haut = b.FSignificande, bas = 0;
    DecalerADroite(haut, bas, a.FExposant - b.FExposant);
    uint64_t rHaut = a.FSignificande, rBas = 0;
    int exposant = a.FExposant + 64;  // rHaut:rBas × 2^(exposant − 128) is a
    if (a.FNegatif == b.FNegatif) {
      rBas = bas;
      rHaut += haut;
      const bool retenue = rHaut < haut;
      if (retenue) {
        const uint64_t colle = rBas & 1;
        rBas = (rBas >> 1) | (rHaut << 63) | colle;
        rHaut = (rHaut >> 1) | (uint64_t(1) << 63);
        ++exposant;
      }
    } else {
      rBas = 0 - bas;
      rHaut = rHaut - haut - (bas != 0 ? 1 : 0);
      if (rHaut == 0 && rBas == 0) return Etendu(false, 0, 0);
    }
    return Arrondi(a.FNegatif, rHaut, rBas, exposant);
  }
  friend constexpr Etendu operator-(Etendu a, Etendu b) { return a + -b; }
  friend constexpr Etendu operator-(Etendu a) {
    a.FNegatif = !a.FNegatif && !a.Nul();
    return a;
  }

  friend constexpr bool operator==(Etendu a, Etendu b) {
    return a.FSignificande == b.FSignificande && (a.Nul() || (a.FNegatif == b.FNegatif && a.FExposant == b.FExposant));
  }
  friend constexpr bool operator<(Etendu a, Etendu b) {
    if (a.FNegatif != b.FNegatif) return a.FNegatif && !(a.Nul() && b.Nul());
    return a.FNegatif ? PlusPetitEnGrandeur(b, a) : PlusPetitEnGrandeur(a, b);
  }
  friend constexpr bool operator>(Etendu a, Etendu b) { return b < a; }
  friend constexpr bool operator<=(Etendu a, Etendu b) { return !(b < a); }
  friend constexpr bool operator>=(Etendu a, Etendu b) { return !(a < b); }

  // Rounded to the nearest integer, halves to the even one; the value is
  // positive or zero and below 2^64.
  constexpr uint64_t EntierLePlusProche() const {
    if (FExposant >= 0) return FSignificande << FExposant;
    if (FExposant < -64) return 0;
    const int d = -FExposant;
    const uint64_t entier = d == 64 ? 0 : FSignificande >> d;
    const uint64_t reste = d == 64 ? FSignificande : FSignificande << (64 - d);
    const uint64_t demi = uint64_t(1) << 63;
    return entier + (reste > demi || (reste == demi && (entier & 1) != 0) ? 1 : 0);
  }
  // The neighbours of a positive value in the format.
  constexpr Etendu Suivant() const {
    return FSignificande == ~uint64_t(0) ? Etendu(false, uint64_t(1) << 63, FExposant + 1)
                                         : Etendu(false, FSignificande + 1, FExposant);
  }
  constexpr Etendu Precedent() const {
    return FSignificande == uint64_t(1) << 63 ? Etendu(false, ~uint64_t(0), FExposant - 1)
                                              : Etendu(false, FSignificande - 1, FExposant);
  }

 private:
  constexpr Etendu(bool negatif, uint64_t significande, int exposant)
      : FSignificande(significande), FExposant(exposant), FNegatif(negatif && significande != 0) {
    if (FSignificande == 0) {
      FExposant = 0;
      return;
    }
    const int d = std::countl_zero(FSignificande);
    FSignificande <<= d;
    FExposant -= d;
  }

  template <class T>
  static constexpr bool EstNegatif(T n) {
    if constexpr (std::is_signed_v<T>) return n < 0;
    return false;
  }

  // |a| < |b|.
  static constexpr bool PlusPetitEnGrandeur(Etendu a, Etendu b) {
    if (a.Nul() || b.Nul()) return !b.Nul();
    if (a.FExposant != b.FExposant) return a.FExposant < b.FExposant;
    return a.FSignificande < b.FSignificande;
  }

  // haut:bas = a × b: by the 128-bit type where there is one, else from 32-bit halves.
  static constexpr void Multiplier(uint64_t a, uint64_t b, uint64_t& haut, uint64_t& bas) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 p = (unsigned __int128)a * b;
    haut = uint64_t(p >> 64);
    bas = uint64_t(p);
    return;
#endif
    const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t milieu = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    bas = (milieu << 32) | (p00 & 0xFFFFFFFF);
    haut = p11 + (p01 >> 32) + (p10 >> 32) + (milieu >> 32);
  }

  // haut:bas shifted right by d, any bit shifted out ORed into the lowest.
  static constexpr void DecalerADroite(uint64_t& haut, uint64_t& bas, int d) {
    if (d == 0) return;
    if (d >= 128) {
      const bool colle = (haut | bas) != 0;
      haut = 0;
      bas = colle ? 1 : 0;
    } else if (d >= 64) {
      const bool colle = bas != 0 || (d > 64 && (haut << (128 - d)) != 0);
      bas = (d == 64 ? haut : haut >> (d - 64)) | (colle ? 1 : 0);
      haut = 0;
    } else {
      const bool colle = (bas << (64 - d)) != 0;
      bas = (bas >> d) | (haut << (64 - d)) | (colle ? 1 : 0);
      haut >>= d;
    }
  }

#if defined(__SIZEOF_INT128__)
  // v × 2^(exposant − 64), v with its top bit set, rounded to 64 bits.
  static constexpr Etendu ArrondiDe128(bool negatif, unsigned __int128 v, int exposant) {
    uint64_t haut = uint64_t(v >> 64);
    const uint64_t bas = uint64_t(v), demi = uint64_t(1) << 63;
    haut += uint64_t(bas > demi || (bas == demi && (haut & 1) != 0));
    if (haut == 0) return Etendu(negatif, demi, exposant + 1);  // rounded up to the next power of two
    Etendu e;
    e.FSignificande = haut;
    e.FExposant = exposant;
    e.FNegatif = negatif;
    return e;
  }
#endif

  // (haut:bas) × 2^(exposant − 128), not zero, rounded to 64 bits.
  static constexpr Etendu Arrondi(bool negatif, uint64_t haut, uint64_t bas, int exposant) {
    if (haut == 0) {
      haut = bas;
      bas = 0;
      exposant -= 64;
    }
    if (const int d = std::countl_zero(haut); d > 0) {
      haut = (haut << d) | (bas >> (64 - d));
      bas <<= d;
      exposant -= d;
    }
    const uint64_t demi = uint64_t(1) << 63;
    if (bas > demi || (bas == demi && (haut & 1) != 0)) {
      ++haut;
      if (haut == 0) {
        haut = demi;
        ++exposant;
      }
    }
    return Etendu(negatif, haut, exposant - 64);
  }

  uint64_t FSignificande = 0;
  int32_t FExposant = 0;
  bool FNegatif = false;  // last: the value holds in 16 bytes
};
