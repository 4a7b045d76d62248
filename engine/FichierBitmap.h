#pragma once
// TFichierBitmap: one Windows bitmap in memory, its headers, colour table or
// bit-field masks and raw pixel rows, and every operation on them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Reduction.h"
#include "platform/BitmapTypes.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/FormatPixels.h"
#include "platform/Gdi.h"

// What the tolerant reader met besides the image it made.
struct BilanImportation {
  bool endommage = false;       // compressed rows damaged or cut short: the missing pixels are index 0
  bool espaceCouleurs = false;  // the header's colour-space and profile data were not kept
  bool autreFormat = false;     // the picture was a PNG or a JPEG, not a bitmap
};

// Where the image lies on a device: its top-left corner at (x, y) and its
// drawn size, in device pixels, over a device area of largeur x hauteur.
struct PlacementImage {
  int64_t x = 0, y = 0;
  int64_t largeurImage = 0, hauteurImage = 0;
  int32_t largeur = 0, hauteur = 0;
};

// One pixel as stored: its index for an image with a colour table, and its
// colour; alpha is the fourth byte of a 32-bit pixel without masks.
struct ValeurPixel {
  bool indexe = false;
  uint32_t index = 0;
  uint8_t rouge = 0, vert = 0, bleu = 0;
  bool avecAlpha = false;
  uint8_t alpha = 0;
};

// What a caller asks of a load besides the image, and what it learns of the
// file: the fields of its bytes as they stood when read, which the classic
// form in memory no longer says.
struct LectureFichier {
  // The loaders read everything but the pixel rows, whose place in the
  // file is checked all the same: the image can be described, not shown,
  // changed or saved. The importer still decodes compressed rows (RLE, PNG,
  // JPEG): only that tells a damaged picture.
  bool entetesSeules = false;
  uint64_t octets = 0;            // the file's size
  uint32_t tailleEntete = 0;      // the info header's size field
  uint32_t compression = BI_RGB;  // as the file gives it
  bool deHautEnBas = false;       // rows stored top-down
};

// The info header sizes ImporterFichier reads.
bool TailleEnteteImportable(uint32_t taille);

class TFichierBitmap {
 public:
  TFichierBitmap();   // Create: every field zero, false or null
  ~TFichierBitmap();  // Destroy: releases the pixel buffer, then the header block
  TFichierBitmap(const TFichierBitmap&) = delete;
  TFichierBitmap& operator=(const TFichierBitmap&) = delete;

  int32_t FLargeur = 0;
  int32_t FHauteur = 0;
  uint8_t FNbBpp = 0;
  int32_t FNbCouleurs = 0;
  int32_t FTailleImage = 0;
  RGBQUAD* FPalette = nullptr;  // always FInfo + 40 bytes
  bool FCharge = false;
  BITMAPFILEHEADER FEnteteFichier{};
  BITMAPINFOHEADER FEnteteInfo{};
  int32_t FTailleLigne = 0;
  int32_t FTaillePalette = 0;
  int32_t FTailleInfo = 0;
  BITMAPINFO* FInfo = nullptr;  // info header copy, then colour table or masks
  uint8_t* FPixels = nullptr;   // FHauteur rows of FTailleLigne bytes, bottom row first
  bool FMasques = false;
  uint32_t FMasqueRouge = 0;
  uint32_t FMasqueVert = 0;
  uint32_t FMasqueBleu = 0;
  // SauvegarderFichier and EcrireBlocs write 8- and 4-bit rows RLE8/RLE4-compressed.
  bool FEcrireRle = false;

  // The image guard: the object holds an image (loaded, or a copy with pixels).
  bool ContientImage() const { return FCharge || FPixels != nullptr; }
  // The rows the info header describes, `octetsUtiles` used bytes each, lie
  // within the pixel buffer: what the pixel loops check before their first row.
  bool LignesDansTampon(int64_t octetsUtiles) const;
  // The colour-table entries the header block really holds.
  int32_t NbEntrees() const;
  // The layout of the rows, as the pixel decoders read them.
  FormatPixels Format() const;

  // Object and masks
  void Copier(const TFichierBitmap* source);
  // A copy holding only the pixels that drawing the source stretched over
  // largeur x hauteur samples (a side already that small is kept whole), with
  // the same depth, table and masks: drawn over that box, it shows the same
  // pixels as a full copy, and each pixel operation gives the same colours.
  void CopierApercu(const TFichierBitmap* source, int32_t largeur, int32_t hauteur);
  // Every field and both blocks byte for byte, whatever the colour area
  // holds: what an undone step gives back. A failed allocation leaves this
  // object as it was.
  void CopierExactement(const TFichierBitmap& source);
  // Exchanges every field and block with `autre`.
  void Echanger(TFichierBitmap& autre) noexcept;
  void LireMasques();
  static uint8_t DecalageMasque(uint32_t masque);
  static uint8_t NbBitsMasque(uint32_t masque);

  // Files, through the system's file calls unless a test supplies others
  void ChargerFichier(const std::string& chemin, SystemeFichiers& systeme = SystemeReel(),
                      LectureFichier* lecture = nullptr);
  // With a group, a replacement is done when the group commits (its failure
  // then shown by SignalerEchecSauvegarde).
  bool SauvegarderFichier(const std::string& chemin, SystemeFichiers& systeme = SystemeReel(),
                          CiblesAdmises admises = CiblesAdmises::Toutes, GroupeRemplacements* groupe = nullptr);
  // The blocks of the .bmp file SauvegarderFichier writes, in order, handed
  // to `ecrire` (for other outputs than a file); false as soon as it is.
  bool EcrireBlocs(const std::function<bool(const void*, std::size_t)>& ecrire) const;
  // Reads the versions and compressions other programs write (every header
  // size, RLE, bit fields) into the state ChargerFichier leaves for the same
  // picture in the classic form; FCharge tells whether it was read.
  BilanImportation ImporterFichier(const std::string& chemin, SystemeFichiers& systeme = SystemeReel(),
                                   LectureFichier* fichierLu = nullptr);
  void EnregistrerPalette(const std::string& chemin, SystemeFichiers& systeme = SystemeReel(),
                          CiblesAdmises admises = CiblesAdmises::Toutes);
  void ChargerPalette(const std::string& chemin, SystemeFichiers& systeme = SystemeReel());

  // Drawing, through the layer's own objects unless a test supplies others
  bool Afficher(HDC dc, int32_t largeur, int32_t hauteur, FabriqueGdi& fabrique = FabriqueReelle());
  bool AfficherPalette(HDC dc, int32_t largeur, int32_t hauteur);
  // Draws the part of the image that falls within the area, placed as
  // given: only the image pixels that reach a device pixel are converted,
  // a band of rows at a time, so that an image of any size shows. Each
  // device pixel shows the image pixel under its centre, as Afficher's
  // stretch does; the area outside the image is left as it was.
  bool AfficherVue(HDC dc, const PlacementImage& placement, FabriqueGdi& fabrique = FabriqueReelle());
  // Pixel (x, y), y from the top row; false outside the image or for a
  // layout the pixel decoders do not read.
  bool LirePixel(int32_t x, int32_t y, ValeurPixel& valeur) const;

  // Pixel operations
  void RenverserVertical();
  void RenverserHorizontal();
  // Quarter turns, clockwise and counter-clockwise, and the half turn: at
  // every depth the mirrors take; width, height, row and image sizes follow,
  // the rest of the headers is kept; the padding of the new rows is zero.
  void PivoterDroite();
  void PivoterGauche();
  void Pivoter180();
  void Inverser();
  void AjusterCanaux(int8_t rouge, int8_t vert, int8_t bleu);
  void ConvertirEnGris(uint8_t intensite);
  void ConvertirEn24Bits();
  void ConvertirEn32Bits(uint8_t Alpha);
  // Depth reductions (engine/Reduction.h), from any depth, an indexed image
  // through its colours: to options.profondeur bits with the table they ask
  // for; false, after the message, for options RefusReduction refuses, and
  // false for an image the pixel layer cannot read.
  bool ReduireProfondeur(const OptionsReduction& options);
  // To 16-bit words: 5-6-5 with the masks F800/07E0/001F (BI_BITFIELDS), or
  // 5-5-5 (BI_RGB); each channel rounded, or the error diffused.
  void ConvertirEn16Bits(bool masques565, bool tramage);

 private:
  void LibererBlocs();
  // Takes every field of `source` but its blocks.
  void ReprendreDescription(const TFichierBitmap& source);
  // Opens a bitmap for either reader; false (after its message) when there
  // is no regular file of that name.
  bool OuvrirBitmap(FichierLecture& fichier, const std::string& chemin);
};

// The message of a save that failed (the editor's "Erreur de lecture").
void SignalerEchecSauvegarde(const std::string& chemin, const EInOutError& erreur);

// Byte routines of the mirrors.
uint8_t EchangerQuartets(uint8_t octet);
uint8_t RenverserBits(uint8_t octet);

// Caption of the engine's messages.
inline constexpr const char* TITRE_KROVA = "KRova";
