// The tolerant reader: the picture's form recognised by its first bytes (a
// .bmp of any version, PNG, JPEG), its headers read by that form's reader,
// then one path for all of them: sizes checked, blocks allocated, pixels
// decoded, and the classic form the editor opens installed (40-byte header,
// no compression or the bit fields the engine reads, bottom-up rows).
#include "engine/Importation.h"

#include <algorithm>
#include <cstring>

#include "engine/Dimensions.h"
#include "engine/FichierBitmap.h"
#include "platform/Dispositions.h"
#include "platform/Memoire.h"
#include "platform/MessageBox.h"

namespace {

constexpr int64_t PLANCHER_EXPANSION = int64_t(64) << 20;
constexpr uint8_t SIGNATURE_PNG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t SIGNATURE_JPEG[3] = {0xFF, 0xD8, 0xFF};

LectureForme LireForme(FichierLecture& fichier) {
  // The .bmp file header is read once, for its reader too.
  uint8_t debut[EnteteFichier::OCTETS] = {};
  std::size_t lus = 0;
  while (lus < sizeof debut) {
    const std::size_t n = fichier.LireAuPlus(debut + lus, sizeof debut - lus);
    if (n == 0) break;
    lus += n;
  }
  if (lus >= sizeof SIGNATURE_PNG && std::memcmp(debut, SIGNATURE_PNG, sizeof SIGNATURE_PNG) == 0) {
    fichier.Positionner(0);
    LectureForme png = LirePng(fichier);
    png.autreFormat = true;
    return png;
  }
  if (lus >= sizeof SIGNATURE_JPEG && std::memcmp(debut, SIGNATURE_JPEG, sizeof SIGNATURE_JPEG) == 0) {
    fichier.Positionner(0);
    LectureForme jpeg = LireJpeg(fichier);
    jpeg.autreFormat = true;
    return jpeg;
  }
  if (lus < sizeof debut) {
    // Fails as the short read it is.
    fichier.Positionner(0);
    fichier.Lire(debut, sizeof debut);
  }
  return LireBmp(fichier, debut);
}

}  // namespace

const char* RefusExpansion(int64_t tailleImage, uint64_t tailleDonnees, int64_t expansion, const char* refus) {
  const uint64_t permis = std::max<uint64_t>(uint64_t(PLANCHER_EXPANSION), tailleDonnees * uint64_t(expansion));
  return uint64_t(tailleImage) > permis ? refus : nullptr;
}

BilanImportation TFichierBitmap::ImporterFichier(const std::string& chemin, SystemeFichiers& systeme,
                                                 LectureFichier* fichierLu) {
  BilanImportation bilan;
  FCharge = false;
  FichierLecture fichier(systeme);
  if (!OuvrirBitmap(fichier, chemin)) return bilan;
  if (fichierLu != nullptr) NoterEntetes(fichier, *fichierLu);
  LectureForme lecture = LireForme(fichier);
  if (!lecture.refus.empty()) {
    if (lecture.cause.empty())
      MessageBox(lecture.refus, TITRE_KROVA);
    else
      MessageBox(lecture.refus, TITRE_KROVA, chemin, lecture.cause);
    return bilan;
  }
  BITMAPINFOHEADER info = lecture.forme.info;
  info.biSize = uint32_t(sizeof(BITMAPINFOHEADER));
  info.biPlanes = 1;
  const bool masques = info.biCompression == BI_BITFIELDS;
  const int64_t nbCouleurs = int64_t(lecture.forme.table.size());
  const TaillesBitmap t = CalculerTailles(info);
  if (const char* refus = RefusDimensions(info, t)) {
    MessageBox(refus, TITRE_KROVA);
    return bilan;
  }
  const int64_t tailleMasques = masques ? int64_t(sizeof lecture.forme.masques) : 0;
  const int64_t taillePalette = 4 * nbCouleurs;
  const int64_t tailleImage = t.tailleImage;
  info.biSizeImage = uint32_t(tailleImage);

  // Colour table or masks, into the header block of the classic layout.
  const int64_t tailleInfo = int64_t(sizeof(BITMAPINFOHEADER)) + (masques ? tailleMasques : taillePalette);
  Bloc<uint8_t> blocInfo = AllouerBlocDe<uint8_t>(size_t(tailleInfo));
  std::memcpy(blocInfo.get(), &info, sizeof info);
  uint8_t* apres = blocInfo.get() + sizeof(BITMAPINFOHEADER);
  if (masques)
    for (int i = 0; i < 3; ++i) Ecrire32(apres + 4 * i, lecture.forme.masques[i]);
  else if (nbCouleurs > 0)
    std::memcpy(apres, lecture.forme.table.data(), size_t(taillePalette));

  Bloc<uint8_t> pixels;
  // Only a description is asked: the pixels are decoded only where that
  // alone can tell a damaged picture.
  const bool decrire = fichierLu != nullptr && fichierLu->entetesSeules && lecture.decodeur->Intacte();
  if (tailleImage > 0 && !decrire) {
    pixels = AllouerBlocDe<uint8_t>(size_t(tailleImage));
    if (!lecture.decodeur->EcritTout()) std::memset(pixels.get(), 0, size_t(tailleImage));
    try {
      bilan.endommage = lecture.decodeur->Decoder(pixels.get(), t.tailleLigne, t.nbLignes);
    } catch (const DonneesEndommagees& d) {
      MessageBox(d.texte, TITRE_KROVA, chemin, d.cause);
      return BilanImportation{};
    }
  }
  lecture.decodeur.reset();
  fichier.Fermer();

  // The state the classic reader leaves for the same picture.
  BITMAPFILEHEADER& f = FEnteteFichier;
  f = BITMAPFILEHEADER{};
  f.bfType = BMP_SIGNATURE;
  f.bfOffBits = uint32_t(int64_t(sizeof(BITMAPFILEHEADER)) + tailleInfo);
  f.bfSize = uint32_t(f.bfOffBits + tailleImage);
  FEnteteInfo = info;
  FMasques = masques;
  FNbCouleurs = int32_t(nbCouleurs);
  FTaillePalette = int32_t(taillePalette);
  FTailleInfo = int32_t(tailleInfo);
  FTailleLigne = int32_t(t.tailleLigne);
  FTailleImage = int32_t(tailleImage);
  FInfo = reinterpret_cast<BITMAPINFO*>(blocInfo.release());
  FPalette = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(FInfo) + sizeof(BITMAPINFOHEADER));
  FPixels = pixels.release();
  if (FMasques) LireMasques();
  FLargeur = info.biWidth;
  FHauteur = info.biHeight;
  FNbBpp = uint8_t(info.biBitCount);
  FCharge = true;
  bilan.espaceCouleurs = lecture.espaceCouleurs;
  bilan.autreFormat = lecture.autreFormat;
  return bilan;
}
