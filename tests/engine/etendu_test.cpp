// The channel arithmetic on integers (Etendu) against the x87 extended format,
// where the processor has it: every input the colour operations can give.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "engine/PasCouleurs.h"

namespace {

// The arithmetic the colour operations specify, where long double is the
// 80-bit x87 format: each operation rounds to the 64-bit significand.
constexpr bool X87 = LDBL_MANT_DIG == 64;

#define SANS_X87_PAS_DE_COMPARAISON \
  if (!X87) GTEST_SKIP() << "no 80-bit long double on this processor to compare with"

// The same value in both formats.
bool Egaux(Etendu e, long double x) {
  if (e.Nul()) return x == 0;
  int exposant;
  const long double f = std::frexp(std::fabs(x), &exposant);
  return (x < 0) == e.Negatif() && uint64_t(std::ldexp(f, 64)) == e.Significande() && exposant - 64 == e.Exposant();
}

long double FacteurX87(int p) {
  p = std::clamp(p, -100, 100);
  const long double t = (long double)p * 0.01L;
  return 1.0L + t;
}

uint64_t AjusterX87(long double facteur, uint64_t v) { return uint64_t(std::rintl(facteur * (long double)v)); }

TEST(Etendu, ConstantesDuFormat) {
  SANS_X87_PAS_DE_COMPARAISON;
  EXPECT_TRUE(Egaux(CENTIEME, 0.01L));
  EXPECT_TRUE(Egaux(TIERS, 1.0L / 3));
}

// Sums, differences, products and comparisons of values of every size and
// sign, from 2^-100 to 2^163, whose exponents lie near each other or far apart.
TEST(Etendu, OperationsAuHasard) {
  SANS_X87_PAS_DE_COMPARAISON;
  std::mt19937_64 alea(28);
  for (int i = 0; i < 2000000; ++i) {
    const auto tirer = [&](long double& x) {
      const int64_t n = int64_t(alea() >> (alea() % 64)) * (alea() % 2 == 0 ? 1 : -1);
      const int e = int(alea() % 200) - 100;
      x = std::ldexp((long double)n, e);
      return Etendu(n) * Etendu::Puissance(1, e);
    };
    long double x, y;
    const Etendu a = tirer(x), b = tirer(y);
    ASSERT_TRUE(Egaux(a + b, x + y)) << x << " + " << y;
    ASSERT_TRUE(Egaux(a - b, x - y)) << x << " - " << y;
    ASSERT_TRUE(Egaux(a * b, x * y)) << x << " * " << y;
    ASSERT_EQ(a < b, x < y) << x << " < " << y;
    ASSERT_EQ(a == b, x == y) << x << " == " << y;
    if (x >= 0 && x < 0x1p63L) {
      ASSERT_EQ(a.EntierLePlusProche(), uint64_t(std::nearbyintl(x))) << x;
      ASSERT_TRUE(x == 0 || Egaux(a.Suivant(), std::nextafterl(x, INFINITY))) << x;
      ASSERT_TRUE(x == 0 || Egaux(a.Precedent(), std::nextafterl(x, 0))) << x;
    }
  }
}

// Every percentage the 8-bit argument can hold on every 8- and 16-bit channel
// value, and on a sample of wider bit-field values.
TEST(Etendu, AjustementToutesValeurs) {
  SANS_X87_PAS_DE_COMPARAISON;
  std::mt19937 alea(7);
  for (int p = -128; p <= 127; ++p) {
    const Etendu f = FacteurCanal(int8_t(p));
    const long double fx87 = FacteurX87(p);
    ASSERT_TRUE(Egaux(f, fx87)) << p;
    for (uint64_t v = 0; v <= 0xFFFF; ++v)
      ASSERT_EQ(ValeurAjustee(f, v, UINT32_MAX), AjusterX87(fx87, v)) << p << " % on " << v;
    for (int k = 0; k < 20000; ++k) {
      const uint64_t v = uint32_t(alea());
      ASSERT_EQ(ValeurAjustee(f, v, UINT32_MAX), std::min<uint64_t>(AjusterX87(fx87, v), UINT32_MAX))
          << p << " % on " << v;
    }
  }
}

// Every colour of byte channels (and so of 5- and 6-bit fields) at every
// intensity: the grey, its shortcut outside the halves included, against the
// steps in x87 arithmetic. One test per intensity, so that they run side by side.
class GrisX87 : public testing::TestWithParam<unsigned> {};
INSTANTIATE_TEST_SUITE_P(Intensites, GrisX87, testing::Range(0u, 101u));

TEST_P(GrisX87, ToutesCouleurs) {
  SANS_X87_PAS_DE_COMPARAISON;
  const unsigned i = GetParam();
  long double terme[256];
  for (unsigned v = 0; v < 256; ++v) {
    terme[v] = (long double)(v * i) * 0.01L;
    ASSERT_TRUE(Egaux(TermeGris(v, i), terme[v])) << v;
  }
  const long double tiers = 1.0L / 3;
  for (unsigned r = 0; r < 256; ++r)
    for (unsigned g = 0; g < 256; ++g) {
      const long double rougeVert = terme[r] + terme[g];
      for (unsigned b = 0; b < 256; ++b) {
        const long double total = rougeVert + terme[b];
        const long double moyenne = total * tiers;
        const uint32_t attendu = uint32_t(std::rintl(moyenne));  // nearest, ties to even
        if (GrisDeCouleur(r, g, b, i) != attendu) FAIL() << r << "," << g << "," << b << " at " << i;
      }
    }
}

// Wider bit fields (32-bit pixels with masks): a sample.
TEST(Etendu, GrisDeChampsLarges) {
  SANS_X87_PAS_DE_COMPARAISON;
  std::mt19937_64 alea(5);
  for (int k = 0; k < 1000000; ++k) {
    const int bits = 9 + int(alea() % 24);
    const uint64_t r = alea() >> (64 - bits), g = alea() >> (64 - bits), b = alea() >> (64 - bits);
    const unsigned i = unsigned(alea() % 101);
    const long double t = ((long double)(r * i) * 0.01L + (long double)(g * i) * 0.01L) + (long double)(b * i) * 0.01L;
    ASSERT_EQ(GrisDeCouleur(r, g, b, i), uint64_t(std::nearbyintl(t * (1.0L / 3)))) << r << "," << g << "," << b;
  }
}

}  // namespace
