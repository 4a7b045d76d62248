// Running out of memory after an operation's new blocks are made, when its
// lookup or sample table is allocated: the operation raises std::bad_alloc,
// the image stays as it was and no byte stays allocated.
// The failure comes from this program's own operator new, which refuses the
// next request once armed; every other request goes to malloc.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/FichierBitmap.h"
#include "fuzz/Verifications.h"
#include "support/FabriqueBmp.h"

namespace {

bool prochaineAllocationRefusee = false;

void* Allouer(std::size_t taille) {
  if (prochaineAllocationRefusee) {
    prochaineAllocationRefusee = false;
    return nullptr;
  }
  return std::malloc(taille == 0 ? 1 : taille);
}

void* AllouerOuLever(std::size_t taille) {
  if (void* p = Allouer(taille)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every non-aligned form, so that each block goes back the way it came.
void* operator new(std::size_t taille) { return AllouerOuLever(taille); }
void* operator new[](std::size_t taille) { return AllouerOuLever(taille); }
void* operator new(std::size_t taille, const std::nothrow_t&) noexcept { return Allouer(taille); }
void* operator new[](std::size_t taille, const std::nothrow_t&) noexcept { return Allouer(taille); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Bytes held by malloc; AddressSanitizer keeps its own count (it reports
// leaks at exit), where this stays 0.
std::size_t OctetsAlloues() {
  const struct mallinfo2 etat = ::mallinfo2();
  return etat.uordblks + etat.hblkhd;
}

struct CasTable {
  const char* nom;
  DescriptionBmp description;
};

TEST(ConversionSansMemoire, TableRefuseeApresLeNouveauTampon) {
  const CasTable cas[] = {
      {"table de couleurs, 8 bits", Description(64, 48, 8, {{1, 2, 3}})},
      {"table de couleurs, 1 bit", Description(64, 48, 1, {{0xA5}})},
      {"mots de 16 bits", Description(64, 48, 16, {Mots16({0x7FFF, 0x1234})})},
      {"masques de 32 bits", Description(64, 48, 32, {Mots32({0x3FFFFFFF})}, {0x3FF00000, 0x000FFC00, 0x000003FF})},
  };
  for (const CasTable& c : cas) {
    for (int cible : {24, 32}) {
      SCOPED_TRACE(std::string(c.nom) + " vers " + std::to_string(cible) + " bits");
      TFichierBitmap b;
      ChargerDescription(b, c.description);
      ASSERT_TRUE(b.FCharge);
      const BITMAPINFOHEADER entete = b.FEnteteInfo;
      const uint8_t* pixels = b.FPixels;
      const std::vector<uint8_t> octets(b.FPixels, b.FPixels + b.FTailleImage);
      const std::size_t avant = OctetsAlloues();

      prochaineAllocationRefusee = true;
      EXPECT_THROW(cible == 24 ? b.ConvertirEn24Bits() : b.ConvertirEn32Bits(255), std::bad_alloc);
      const bool refusee = !prochaineAllocationRefusee;
      prochaineAllocationRefusee = false;

      EXPECT_TRUE(refusee);
      EXPECT_EQ(OctetsAlloues(), avant);
      EXPECT_EQ(std::memcmp(&entete, &b.FEnteteInfo, sizeof entete), 0);
      EXPECT_EQ(b.FPixels, pixels);
      EXPECT_EQ(std::vector<uint8_t>(b.FPixels, b.FPixels + b.FTailleImage), octets);
      EXPECT_EQ(verification::VerifierCoherence(b, c.nom), "");

      // The same object converts once memory is there again.
      cible == 24 ? b.ConvertirEn24Bits() : b.ConvertirEn32Bits(255);
      EXPECT_EQ(int(b.FEnteteInfo.biBitCount), cible);
    }
  }
}

// The preview copy makes its header and pixel blocks, then its tables of
// sampled columns and rows.
TEST(ConversionSansMemoire, ApercuSansTableDEchantillons) {
  TFichierBitmap source;
  // Blocks larger than malloc's per-thread cache, so that freed ones leave the count.
  ChargerDescription(source, Description(256, 192, 8, {{1, 2, 3}}));
  ASSERT_TRUE(source.FCharge);
  TFichierBitmap apercu;
  apercu.Copier(&source);
  const std::vector<uint8_t> octets(apercu.FPixels, apercu.FPixels + apercu.FTailleImage);
  const std::size_t avant = OctetsAlloues();

  prochaineAllocationRefusee = true;
  EXPECT_THROW(apercu.CopierApercu(&source, 64, 48), std::bad_alloc);
  const bool refusee = !prochaineAllocationRefusee;
  prochaineAllocationRefusee = false;

  EXPECT_TRUE(refusee);
  EXPECT_EQ(OctetsAlloues(), avant);
  EXPECT_EQ(apercu.FEnteteInfo.biWidth, 256);
  EXPECT_EQ(std::vector<uint8_t>(apercu.FPixels, apercu.FPixels + apercu.FTailleImage), octets);
  apercu.CopierApercu(&source, 64, 48);
  EXPECT_EQ(apercu.FEnteteInfo.biWidth, 64);
}

}  // namespace
