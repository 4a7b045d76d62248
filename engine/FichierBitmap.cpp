// The bitmap object: construction, destruction, deep copy and mask routines.
#include "engine/FichierBitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/Dispositions.h"
#include "platform/Memoire.h"
#include "platform/MessageBox.h"

// Manages the two blocks a bitmap owns, FInfo (header followed by the colour area) and FPixels,
// with the fields that describe them. FPalette points inside FInfo, so it is not released
// separately and must be set again whenever FInfo is replaced. Both copy routines allocate first,
// then release the old blocks, take over the description and adopt the new ones. The masks and the
// colour table feed Format, which describes the pixels for other code.
TFichierBitmap::TFichierBitmap() = default;

TFichierBitmap::~TFichierBitmap() { LibererBlocs(); }

// The pointers become null but the sizes and headers keep their old values, so a caller that goes
// on using the object must replace those too.
void TFichierBitmap::LibererBlocs() {
  LibererBloc(FPixels);
  FPixels = nullptr;
  LibererBloc(FInfo);
  FInfo = nullptr;
  FPalette = nullptr;
}

// True when a row's useful bytes fit its stride and all the rows fit the pixel block. For 10
// pixels of 24 bits, 30 bytes fit a stride of 32, and 5 such rows need 160 bytes. The product is
// made in 64 bits so that it cannot overflow.
bool TFichierBitmap::LignesDansTampon(int64_t octetsUtiles) const {
  return FPixels != nullptr && FTailleLigne > 0 && octetsUtiles <= FTailleLigne &&
         int64_t(FEnteteInfo.biHeight) * FTailleLigne <= FTailleImage;
}

void TFichierBitmap::Copier(const TFichierBitmap* source) {
  if (source == nullptr) {
    MessageBox("Erreur, Bitmap on existant en mémoire.", TITRE_KROVA);
    return;
  }
  // A copy of itself would release the blocks it copies from.
  if (source == this) return;
  // Both blocks are made before anything changes, so a failed allocation
  // leaves this object as it was.
  Bloc<BITMAPINFO> info = AllouerBlocDe<BITMAPINFO>(size_t(source->FTailleInfo));
  Bloc<uint8_t> pixels = AllouerBlocDe<uint8_t>(size_t(source->FTailleImage));
  LibererBlocs();
  // The header, sizes and FMasques used below are read from this object, so they must be taken
  // over before the blocks are filled.
  ReprendreDescription(*source);

  FInfo = info.release();
  if (FInfo != nullptr) {
    // The header comes from FEnteteInfo, not from the source's block, so block and field agree.
    std::memcpy(FInfo, &FEnteteInfo, sizeof(BITMAPINFOHEADER));
    FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(FInfo) + sizeof(BITMAPINFOHEADER));
    // The colour area holds the three masks of a bit-field image, else the table.
    const int32_t zone = FMasques ? int32_t(EnteteInfo::OCTETS_MASQUES) : FTaillePalette;
    // The colour area is copied only if the block has room for it after the header: a 1024-byte
    // table needs FTailleInfo to be at least 1064.
    if (zone > 0 && source->FPalette != nullptr && FTailleInfo >= int32_t(EnteteInfo::OCTETS) + zone)
      std::memcpy(FPalette, source->FPalette, size_t(zone));
  }
  FPixels = pixels.release();
  if (FPixels != nullptr && source->FPixels != nullptr) std::memcpy(FPixels, source->FPixels, size_t(FTailleImage));
}

// Unlike Copier, this takes FCharge as well and copies the info block byte for byte, with whatever
// follows the colour area. A block the source lacks is requested with size 0, whatever its size
// field says.
void TFichierBitmap::CopierExactement(const TFichierBitmap& source) {
  if (&source == this) return;
  Bloc<BITMAPINFO> info = AllouerBlocDe<BITMAPINFO>(source.FInfo ? size_t(source.FTailleInfo) : 0);
  Bloc<uint8_t> pixels = AllouerBlocDe<uint8_t>(source.FPixels ? size_t(source.FTailleImage) : 0);
  if (info) std::memcpy(info.get(), source.FInfo, size_t(source.FTailleInfo));
  if (pixels) std::memcpy(pixels.get(), source.FPixels, size_t(source.FTailleImage));
  LibererBlocs();
  ReprendreDescription(source);
  FCharge = source.FCharge;
  FInfo = info.release();
  if (FInfo != nullptr)
    FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(FInfo) + sizeof(BITMAPINFOHEADER));
  FPixels = pixels.release();
}

// Nothing is allocated or copied, only exchanged. FPalette stays valid because it travels with the
// FInfo block it points into. A field left out of this list would stay with the wrong object.
void TFichierBitmap::Echanger(TFichierBitmap& autre) noexcept {
  using std::swap;
  swap(FLargeur, autre.FLargeur);
  swap(FHauteur, autre.FHauteur);
  swap(FNbBpp, autre.FNbBpp);
  swap(FNbCouleurs, autre.FNbCouleurs);
  swap(FTailleImage, autre.FTailleImage);
  swap(FPalette, autre.FPalette);
  swap(FCharge, autre.FCharge);
  swap(FEnteteFichier, autre.FEnteteFichier);
  swap(FEnteteInfo, autre.FEnteteInfo);
  swap(FTailleLigne, autre.FTailleLigne);
  swap(FTaillePalette, autre.FTaillePalette);
  swap(FTailleInfo, autre.FTailleInfo);
  swap(FInfo, autre.FInfo);
  swap(FPixels, autre.FPixels);
  swap(FMasques, autre.FMasques);
  swap(FMasqueRouge, autre.FMasqueRouge);
  swap(FMasqueVert, autre.FMasqueVert);
  swap(FMasqueBleu, autre.FMasqueBleu);
}

// Takes plain values only: the block pointers and FCharge are left to the caller, so the two
// objects never share a block.
void TFichierBitmap::ReprendreDescription(const TFichierBitmap& source) {
  FLargeur = source.FLargeur;
  FHauteur = source.FHauteur;
  FNbBpp = source.FNbBpp;
  FNbCouleurs = source.FNbCouleurs;
  FTailleImage = source.FTailleImage;
  FEnteteFichier = source.FEnteteFichier;
  FEnteteInfo = source.FEnteteInfo;
  FTailleLigne = source.FTailleLigne;
  FTaillePalette = source.FTaillePalette;
  FTailleInfo = source.FTailleInfo;
  FMasques = source.FMasques;
  FMasqueRouge = source.FMasqueRouge;
  FMasqueVert = source.FMasqueVert;
  FMasqueBleu = source.FMasqueBleu;
}

// FPalette must point to at least 12 bytes, the three masks in red, green, blue order.
void TFichierBitmap::LireMasques() {
  const uint8_t* masques = reinterpret_cast<const uint8_t*>(FPalette);
  FMasqueRouge = Lire32(masques);
  FMasqueVert = Lire32(masques + 4);
  FMasqueBleu = Lire32(masques + 8);
}

uint8_t TFichierBitmap::DecalageMasque(uint32_t masque) { return uint8_t(Canal(masque).decalage); }

uint8_t TFichierBitmap::NbBitsMasque(uint32_t masque) { return uint8_t(Canal(masque).bits); }

int32_t TFichierBitmap::NbEntrees() const {
  if (FInfo == nullptr || FPalette == nullptr) return 0;
  // The count is limited to what the info block really holds: a FTailleInfo of 104 leaves 64
  // bytes, so 256 declared colours become 16. The inner max keeps the upper bound from falling
  // below 0, which std::clamp requires.
  return std::clamp(FNbCouleurs, 0, std::max(FTailleInfo - int32_t(EnteteInfo::OCTETS), 0) / 4);
}

FormatPixels TFichierBitmap::Format() const {
  FormatPixels f = FormatPixels::Classer(FEnteteInfo.biBitCount, FEnteteInfo.biWidth, FMasques, FMasqueRouge,
                                         FMasqueVert, FMasqueBleu, FPalette, NbEntrees());
  // Classer is not given the row size, so the stride is set afterwards from FTailleLigne.
  f.pas = FTailleLigne;
  return f;
}
