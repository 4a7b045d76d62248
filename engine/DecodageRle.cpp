/*
 * Decodes run-length bitmap data into rows of 8-bit or 4-bit indices. DecoderRle joins a byte
 * stream, which refills its buffer from the file when the current slice is used up, to a decoder
 * that reads codes and moves a position (FX, FY) over the output. Runs and absolute pixels go
 * through Poser, which writes, drops or flags each one. Positions that codes jump over are never
 * written, so the caller must supply zeroed rows.
 */
#include "engine/DecodageRle.h"

#include <algorithm>

#include "platform/Memoire.h"

namespace {

constexpr uint64_t TAILLE_TRANCHE = 64 * 1024;

// The data as a stream of bytes, read from the file one slice at a time.
class FluxRle {
 public:
  FluxRle(FichierLecture& fichier, uint64_t taille)
      : FFichier(fichier), FReste(taille),
        FTampon(AllouerBlocDe<uint8_t>(std::size_t(std::min(taille, TAILLE_TRANCHE)))) {}

  // False at the end of the data.
  bool Lire(uint8_t& octet) {
    if (FPosition == FFin && !Remplir()) return false;
    octet = FTampon.get()[FPosition++];
    return true;
  }

 private:
  // The last slice is shorter: 150000 bytes are read as 65536, 65536 and 18928.
  bool Remplir() {
    if (FReste == 0) return false;
    FFin = std::size_t(std::min(FReste, TAILLE_TRANCHE));
    FFichier.Lire(FTampon.get(), FFin);
    FReste -= FFin;
    FPosition = 0;
    return true;
  }

  FichierLecture& FFichier;
  uint64_t FReste;
  Bloc<uint8_t> FTampon;
  std::size_t FPosition = 0;
  std::size_t FFin = 0;
};

class DecodeurRle {
 public:
  DecodeurRle(FluxRle& flux, uint8_t* pixels, int64_t largeur, int64_t hauteur, int64_t tailleLigne, bool quatreBits)
      : FFlux(flux), FPixels(pixels), FLargeur(largeur), FHauteur(hauteur), FTailleLigne(tailleLigne),
        FQuatre(quatreBits) {}

  bool Decoder() {
    while (true) {
      uint8_t n, c;
      if (!FFlux.Lire(n) || !FFlux.Lire(c)) return true;
      if (n > 0) {
        // A 4-bit run alternates the two halves of c, high half first: n = 5 with c = 0x1A gives
        // 1, A, 1, A, 1.
        for (int i = 0; i < n; ++i) Poser(FQuatre ? (i % 2 == 0 ? c >> 4 : c & 0x0F) : c);
        continue;
      }
      switch (c) {
        case 0:
          FX = 0;
          ++FY;
          break;
        case 1:
          return FEndommage;
        case 2: {
          uint8_t dx, dy;
          if (!FFlux.Lire(dx) || !FFlux.Lire(dy)) return true;
          FX += dx;
          FY += dy;
          break;
        }
        default: {
          // An absolute run of c pixels, padded to a 16-bit boundary.
          uint8_t octet = 0;
          for (int i = 0; i < c; ++i) {
            if ((!FQuatre || i % 2 == 0) && !FFlux.Lire(octet)) return true;
            Poser(FQuatre ? (i % 2 == 0 ? octet >> 4 : octet & 0x0F) : octet);
          }
          // Five 4-bit pixels take 3 bytes, so one padding byte is skipped; seven take 4 and need
          // none.
          const int octets = FQuatre ? (c + 1) / 2 : c;
          if (octets % 2 == 1 && !FFlux.Lire(octet)) return true;
          break;
        }
      }
    }
  }

 private:
  // Some writers encode the padding of each row as pixels: those are dropped
  // quietly, only pixels past the padded row or the last row damage the picture.
  void Poser(int index) {
    // With 4-bit rows of 4 bytes and a width of 5, FX 5 to 7 is padding and FX 8 is damage.
    if (FY >= FHauteur || FX >= (FQuatre ? 2 * FTailleLigne : FTailleLigne))
      FEndommage = true;
    else if (FX < FLargeur)
      Ecrire(index);
    ++FX;
  }

  void Ecrire(int index) {
    if (FQuatre) {
      uint8_t& octet = FPixels[FY * FTailleLigne + FX / 2];
      octet = uint8_t(FX % 2 == 0 ? (octet & 0x0F) | index << 4 : (octet & 0xF0) | index);
    } else {
      FPixels[FY * FTailleLigne + FX] = uint8_t(index);
    }
  }

  FluxRle& FFlux;
  uint8_t* FPixels;
  int64_t FLargeur, FHauteur, FTailleLigne;
  bool FQuatre;
  int64_t FX = 0, FY = 0;
  bool FEndommage = false;
};

}  // namespace

int64_t TailleRleMaximale(int64_t tailleLigne, int64_t nbLignes, bool quatreBits) {
  // Two 4-bit rows of 4 bytes have 8 positions each, which gives 4 × 2 × 9 + 2 = 74 bytes.
  const int64_t positions = quatreBits ? 2 * tailleLigne : tailleLigne;
  return 4 * nbLignes * (positions + 1) + 2;
}

bool DecoderRle(FichierLecture& fichier, uint64_t taille, uint8_t* pixels, int64_t largeur, int64_t nbLignes,
                int64_t tailleLigne, bool quatreBits) {
  FluxRle flux(fichier, taille);
  return DecodeurRle(flux, pixels, largeur, nbLignes, tailleLigne, quatreBits).Decoder();
}
