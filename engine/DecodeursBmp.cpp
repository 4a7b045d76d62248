// The pixel decoders of the .bmp layouts.
#include "engine/DecodeursBmp.h"

#include <cstring>

#include "engine/DecodageRle.h"
#include "engine/Dimensions.h"
#include "platform/FormatPixels.h"
#include "platform/Memoire.h"

namespace {

// Fills a caller's buffer with bottom-up pixel rows from a .bmp file, through decoders that the
// factory functions at the end hand out as DecodeurImport. Each decoder keeps a reference to the
// file, which must outlive it, and moves to FDebut before reading, so the file's earlier position
// does not matter. Copie reads the whole block at once and then turns top-down rows over, while
// DeuxBits and Champs share the row loop of ParLigne and supply only Transcrire. Rle hands the
// work to DecoderRle and is the one decoder here whose Decoder can return true, for a damaged
// picture.
class Copie final : public DecodeurImport {
 public:
  Copie(FichierLecture& fichier, uint64_t debut, bool hautEnBas) : FFichier(fichier), FDebut(debut), FHautEnBas(hautEnBas) {}
  bool Decoder(uint8_t* pixels, int64_t pas, int64_t nbLignes) override {
    FFichier.Positionner(FDebut);
    FFichier.Lire(pixels, size_t(pas * nbLignes));
    if (FHautEnBas) InverserLignes(pixels, nbLignes, pas);
    return false;
  }
  // The single read covers pas × nbLignes bytes, row padding included. The row decoders below
  // leave the bytes after a row's last pixel untouched.
  bool EcritTout() const override { return true; }
  bool Intacte() const override { return true; }

 private:
  FichierLecture& FFichier;
  uint64_t FDebut;
  bool FHautEnBas;
};

// File rows read one at a time through a row of the file's stride, each made
// into its classic row by `Transcrire`.
class ParLigne : public DecodeurImport {
 public:
  ParLigne(FichierLecture& fichier, uint64_t debut, int64_t pasSource, int64_t largeur, bool hautEnBas)
      : FFichier(fichier), FDebut(debut), FPasSource(pasSource), FLargeur(largeur), FHautEnBas(hautEnBas) {}
  bool Decoder(uint8_t* pixels, int64_t pas, int64_t nbLignes) override {
    Bloc<uint8_t> ligne = AllouerBlocDe<uint8_t>(size_t(FPasSource));
    // Positioned once: each read continues where the last one stopped, so FPasSource must count
    // the padding of the file's rows.
    FFichier.Positionner(FDebut);
    for (int64_t r = 0; r < nbLignes; ++r) {
      FFichier.Lire(ligne.get(), size_t(FPasSource));
      // A top-down file is turned over as it is read, with no second pass: of 3 rows, file rows 0,
      // 1, 2 land in rows 2, 1, 0.
      Transcrire(ligne.get(), pixels + (FHautEnBas ? nbLignes - 1 - r : r) * pas, FLargeur);
    }
    return false;
  }
  bool Intacte() const override { return true; }

 protected:
  virtual void Transcrire(const uint8_t* s, uint8_t* d, int64_t largeur) const = 0;

 private:
  FichierLecture& FFichier;
  uint64_t FDebut;
  int64_t FPasSource, FLargeur;
  bool FHautEnBas;
};

class DeuxBits final : public ParLigne {
 public:
  using ParLigne::ParLigne;

 protected:
  void Transcrire(const uint8_t* s, uint8_t* d, int64_t largeur) const override {
    for (int64_t x = 0; x < largeur; ++x) {
      // The leftmost pixel sits in the top two bits of its byte: x = 5 reads s[1] shifted right by
      // 4.
      const uint8_t index = uint8_t((s[x / 4] >> (6 - 2 * (x % 4))) & 3);
      // An even x sets the whole byte and clears its low half, so the odd x after it can OR its
      // index in. This depends on going left to right.
      d[x / 2] = uint8_t(x % 2 == 0 ? index << 4 : d[x / 2] | index);
    }
  }
};

// One channel of a bit-field word scaled to a byte against the largest value
// its field can hold once shifted down (the same as drawing's widening for a
// field of contiguous bits; also defined for scattered bits and wide fields).
struct CanalImporte {
  Canal canal;
  uint64_t maximum = 0;

  CanalImporte() = default;
  // canal is declared before maximum, so its shift is already known here. A mask of 0xF800 gives a
  // maximum of 31.
  explicit CanalImporte(uint32_t m) : canal(m), maximum(m >> canal.decalage) {}
  uint32_t Octet(uint32_t pixel) const {
    // An empty mask gives 0 for its channel, and this test keeps the division below from dividing
    // by zero.
    if (maximum == 0) return 0;
    // Adding half the maximum rounds to nearest: 16 out of 31 gives (4080 + 15) / 31 = 132. The
    // product needs 64 bits because a wide field times 255 overflows 32.
    return uint32_t((uint64_t(canal.Lire(pixel)) * 255 + maximum / 2) / maximum);
  }
};

class Champs final : public ParLigne {
 public:
  Champs(FichierLecture& fichier, uint64_t debut, int64_t pasSource, int64_t largeur, bool hautEnBas, int octetsSource,
         int octetsCible, const uint32_t (&masques)[4])
      : ParLigne(fichier, debut, pasSource, largeur, hautEnBas), FSource(octetsSource), FCible(octetsCible) {
    for (int i = 0; i < 4; ++i) FCanaux[i] = CanalImporte(masques[i]);
  }

 protected:
  void Transcrire(const uint8_t* s, uint8_t* d, int64_t largeur) const override {
    for (int64_t x = 0; x < largeur; ++x, s += FSource, d += FCible) {
      // A source size other than 2 is read as a 32-bit word.
      const uint32_t pixel = FSource == 2 ? Lire16(s) : Lire32(s);
      // Channels are held red first but stored blue first, hence the reversed indexes. With 5-6-5
      // masks the word 0xF800 becomes the bytes 0, 0, 255.
      d[0] = uint8_t(FCanaux[2].Octet(pixel));
      d[1] = uint8_t(FCanaux[1].Octet(pixel));
      d[2] = uint8_t(FCanaux[0].Octet(pixel));
      if (FCible == 4) d[3] = uint8_t(FCanaux[3].Octet(pixel));
    }
  }

 private:
  int FSource, FCible;
  CanalImporte FCanaux[4];  // red, green, blue, alpha
};

// The rows must arrive zeroed, since positions the codes skip are not written. EcritTout and
// Intacte are therefore left to the base class here.
class Rle final : public DecodeurImport {
 public:
  Rle(FichierLecture& fichier, uint64_t debut, uint64_t taille, int64_t largeur, bool quatre)
      : FFichier(fichier), FDebut(debut), FTaille(taille), FLargeur(largeur), FQuatre(quatre) {}
  bool Decoder(uint8_t* pixels, int64_t pas, int64_t nbLignes) override {
    FFichier.Positionner(FDebut);
    return DecoderRle(FFichier, FTaille, pixels, FLargeur, nbLignes, pas, FQuatre);
  }

 private:
  FichierLecture& FFichier;
  uint64_t FDebut, FTaille;
  int64_t FLargeur;
  bool FQuatre;
};

}  // namespace

std::unique_ptr<DecodeurImport> DecodeurCopie(FichierLecture& fichier, uint64_t debut, bool hautEnBas) {
  return std::make_unique<Copie>(fichier, debut, hautEnBas);
}

std::unique_ptr<DecodeurImport> DecodeurDeuxBits(FichierLecture& fichier, uint64_t debut, int64_t pasSource,
                                                 int64_t largeur, bool hautEnBas) {
  return std::make_unique<DeuxBits>(fichier, debut, pasSource, largeur, hautEnBas);
}

// The constructor turns the masks into channels by value, so the array need not outlive this call.
std::unique_ptr<DecodeurImport> DecodeurChamps(FichierLecture& fichier, uint64_t debut, int64_t pasSource,
                                               int64_t largeur, bool hautEnBas, int octetsSource, int octetsCible,
                                               const uint32_t (&masques)[4]) {
  return std::make_unique<Champs>(fichier, debut, pasSource, largeur, hautEnBas, octetsSource, octetsCible, masques);
}

std::unique_ptr<DecodeurImport> DecodeurRleBmp(FichierLecture& fichier, uint64_t debut, uint64_t taille,
                                               int64_t largeur, bool quatreBits) {
  return std::make_unique<Rle>(fichier, debut, taille, largeur, quatreBits);
}
