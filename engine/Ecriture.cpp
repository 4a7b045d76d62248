// The .bmp writer: headers, masks, colour table and pixel rows, one after the
// other, through the file writer, which keeps the old file on any failure.
#include <vector>

#include "engine/CodageRle.h"
#include "engine/FichierBitmap.h"
#include "platform/Dispositions.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/MessageBox.h"

namespace {

// The file header, the info header and the masks (when given) as little-endian bytes, in one block.
bool EcrireEntetes(const std::function<bool(const void*, std::size_t)>& ecrire, const BITMAPFILEHEADER& entete,
                   const BITMAPINFOHEADER& info, const uint32_t* masques) {
  uint8_t octets[TAILLE_FICHIER_ENTETE + TAILLE_INFO_ENTETE + EnteteInfo::OCTETS_MASQUES];
  CoderEnteteFichier(entete, octets);
  CoderEnteteInfo(info, octets + TAILLE_FICHIER_ENTETE);
  for (int i = 0; masques != nullptr && i < 3; ++i)
    Ecrire32(octets + TAILLE_FICHIER_ENTETE + TAILLE_INFO_ENTETE + 4 * i, masques[i]);
  return ecrire(octets, TAILLE_FICHIER_ENTETE + TAILLE_INFO_ENTETE + (masques != nullptr ? EnteteInfo::OCTETS_MASQUES : 0));
}

// The RLE form of the image: its headers and stream.
bool EcrireRle(const TFichierBitmap& b, const std::function<bool(const void*, std::size_t)>& ecrire) {
  const bool quatre = b.FEnteteInfo.biBitCount == 4;
  const std::vector<uint8_t> flux = CoderRle(b.FPixels, b.FEnteteInfo.biWidth, b.FEnteteInfo.biHeight,
                                             b.FTailleLigne, quatre);
  BITMAPINFOHEADER info = b.FEnteteInfo;
  info.biSize = uint32_t(sizeof(BITMAPINFOHEADER));
  info.biCompression = quatre ? BI_RLE4 : BI_RLE8;
  info.biSizeImage = uint32_t(flux.size());
  BITMAPFILEHEADER entete{};
  entete.bfType = BMP_SIGNATURE;
  entete.bfOffBits = uint32_t(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + uint32_t(b.FTaillePalette));
  const uint64_t taille = uint64_t(entete.bfOffBits) + flux.size();
  entete.bfSize = taille > UINT32_MAX ? UINT32_MAX : uint32_t(taille);
  return EcrireEntetes(ecrire, entete, info, nullptr) &&
         (b.FTaillePalette <= 0 || ecrire(b.FPalette, size_t(b.FTaillePalette))) &&
         (flux.empty() || ecrire(flux.data(), flux.size()));
}

}  // namespace

bool TFichierBitmap::EcrireBlocs(const std::function<bool(const void*, std::size_t)>& ecrire) const {
  const bool indexe = FEnteteInfo.biBitCount == 8 || FEnteteInfo.biBitCount == 4;
  if (FEcrireRle && indexe && FEnteteInfo.biCompression == BI_RGB && FPixels != nullptr &&
      LignesDansTampon((int64_t(FEnteteInfo.biWidth) * FEnteteInfo.biBitCount + 7) / 8))
    return EcrireRle(*this, ecrire);
  // Offset and size follow the layout written wherever it differs from the
  // one read (a gap before the rows; bytes after them, which the stored size
  // counts), so that other programs accept the saved file; a file written as
  // it was read keeps its header as it stands.
  BITMAPFILEHEADER entete = FEnteteFichier;
  entete.bfOffBits = uint32_t(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + (FMasques ? EnteteInfo::OCTETS_MASQUES : 0) +
                              uint32_t(FTaillePalette));
  const uint64_t taille = uint64_t(entete.bfOffBits) + uint64_t(FTailleImage);
  if (entete.bfOffBits != FEnteteFichier.bfOffBits || entete.bfSize > taille)
    entete.bfSize = taille > UINT32_MAX ? UINT32_MAX : uint32_t(taille);
  const uint32_t masques[3] = {FMasqueRouge, FMasqueVert, FMasqueBleu};
  return EcrireEntetes(ecrire, entete, FInfo != nullptr ? FInfo->bmiHeader : FEnteteInfo, FMasques ? masques : nullptr) &&
         (FTaillePalette <= 0 || ecrire(FPalette, size_t(FTaillePalette))) &&
         (FTailleImage <= 0 || ecrire(FPixels, size_t(FTailleImage)));
}

void SignalerEchecSauvegarde(const std::string& chemin, const EInOutError& erreur) {
  MessageBox("Erreur de lecture", TITRE_KROVA, erreur.Fichier.empty() ? chemin : erreur.Fichier, erreur.Cause);
}

bool TFichierBitmap::SauvegarderFichier(const std::string& chemin, SystemeFichiers& systeme, CiblesAdmises admises,
                                        GroupeRemplacements* groupe) {
  if (!ContientImage()) return false;
  try {
    FichierEcriture fichier(chemin, systeme, admises, groupe);
    EcrireBlocs([&fichier](const void* source, std::size_t taille) {
      fichier.Ecrire(source, taille);
      return true;
    });
    fichier.Valider();
  } catch (const EInOutError& erreur) {
    SignalerEchecSauvegarde(chemin, erreur);
    return false;
  }
  return true;
}
