// The undo history: steps undone by their inverse, and steps that keep the
// image as it was before them.
#include "engine/Historique.h"

#include <cstring>
#include <new>

#include "engine/FichierBitmap.h"
#include "platform/Memoire.h"

namespace {

// What an inverse operation may not give back: the headers' sizes and the
// bytes of each row from the one holding its last pixel to the row's end
// (padding, and bits past the width that a mirror of 1- or 4-bit rows fills
// from the padding).
struct Bords {
  int32_t largeur = 0, hauteur = 0, tailleLigne = 0, tailleImage = 0;
  BITMAPFILEHEADER enteteFichier{};
  BITMAPINFOHEADER enteteInfo{};
  BITMAPINFOHEADER copieInfo{};  // the header block's own copy
  int64_t debut = 0;             // first kept byte of a row
  std::vector<uint8_t> fins;     // (tailleLigne - debut) bytes per row

  void Prendre(const TFichierBitmap& b, bool avecFins) {
    largeur = b.FLargeur;
    hauteur = b.FHauteur;
    tailleLigne = b.FTailleLigne;
    tailleImage = b.FTailleImage;
    enteteFichier = b.FEnteteFichier;
    enteteInfo = b.FEnteteInfo;
    if (b.FInfo != nullptr && b.FTailleInfo >= 40) copieInfo = b.FInfo->bmiHeader;
    const int64_t bits = int64_t(b.FEnteteInfo.biWidth) * b.FEnteteInfo.biBitCount;
    debut = bits / 8;
    if (!avecFins || !b.LignesDansTampon(debut) || b.FEnteteInfo.biHeight <= 0) return;
    const int64_t longueur = b.FTailleLigne - debut;
    if (longueur <= 0) return;  // rows without bytes after their last pixel
    fins.resize(size_t(longueur * b.FEnteteInfo.biHeight));
    for (int64_t i = 0; i < b.FEnteteInfo.biHeight; ++i)
      std::memcpy(fins.data() + i * longueur, b.FPixels + i * b.FTailleLigne + debut, size_t(longueur));
  }

  void Rendre(TFichierBitmap& b) const {
    b.FLargeur = largeur;
    b.FHauteur = hauteur;
    b.FTailleLigne = tailleLigne;
    b.FTailleImage = tailleImage;
    b.FEnteteFichier = enteteFichier;
    b.FEnteteInfo = enteteInfo;
    if (b.FInfo != nullptr && b.FTailleInfo >= 40) b.FInfo->bmiHeader = copieInfo;
    if (fins.empty()) return;
    const int64_t longueur = b.FTailleLigne - debut;
    if (longueur <= 0) return;  // rows without bytes after their last pixel
    for (int64_t i = 0; i < b.FEnteteInfo.biHeight; ++i)
      std::memcpy(b.FPixels + i * b.FTailleLigne + debut, fins.data() + i * longueur, size_t(longueur));
  }
};

uint64_t OctetsImage(const TFichierBitmap& b) {
  return uint64_t(b.FInfo ? b.FTailleInfo : 0) + uint64_t(b.FPixels ? b.FTailleImage : 0) + sizeof(TFichierBitmap);
}

bool Identiques(const TFichierBitmap& a, const TFichierBitmap& b) {
  if (a.FTailleInfo != b.FTailleInfo || a.FTailleImage != b.FTailleImage || a.FTailleLigne != b.FTailleLigne ||
      a.FTaillePalette != b.FTaillePalette || a.FNbCouleurs != b.FNbCouleurs || a.FNbBpp != b.FNbBpp ||
      a.FLargeur != b.FLargeur || a.FHauteur != b.FHauteur || a.FMasques != b.FMasques ||
      a.FMasqueRouge != b.FMasqueRouge || a.FMasqueVert != b.FMasqueVert || a.FMasqueBleu != b.FMasqueBleu ||
      (a.FInfo == nullptr) != (b.FInfo == nullptr) || (a.FPixels == nullptr) != (b.FPixels == nullptr))
    return false;
  if (std::memcmp(&a.FEnteteFichier, &b.FEnteteFichier, sizeof a.FEnteteFichier) != 0 ||
      std::memcmp(&a.FEnteteInfo, &b.FEnteteInfo, sizeof a.FEnteteInfo) != 0)
    return false;
  if (a.FInfo && std::memcmp(a.FInfo, b.FInfo, size_t(a.FTailleInfo)) != 0) return false;
  return !a.FPixels || std::memcmp(a.FPixels, b.FPixels, size_t(a.FTailleImage)) == 0;
}

// Whether the inverse of `operation` gives back every byte but the Bords.
bool InverseExacte(const TFichierBitmap& b, OperationInversible operation) {
  switch (operation) {
    case OperationInversible::Horizontal:
    case OperationInversible::Vertical:
    case OperationInversible::Negatif: return true;
    // The turned rows fill a new buffer: bytes past the last row would be lost.
    case OperationInversible::PivoterDroite:
    case OperationInversible::PivoterGauche:
    case OperationInversible::Pivoter180:
      return int64_t(b.FEnteteInfo.biHeight) * b.FTailleLigne == b.FTailleImage;
  }
  return false;
}

}  // namespace

void AppliquerOperation(TFichierBitmap& image, OperationInversible operation, bool inverse) {
  switch (operation) {
    case OperationInversible::Horizontal: image.RenverserHorizontal(); break;
    case OperationInversible::Vertical: image.RenverserVertical(); break;
    case OperationInversible::Negatif: image.Inverser(); break;
    case OperationInversible::PivoterDroite: inverse ? image.PivoterGauche() : image.PivoterDroite(); break;
    case OperationInversible::PivoterGauche: inverse ? image.PivoterDroite() : image.PivoterGauche(); break;
    case OperationInversible::Pivoter180: image.Pivoter180(); break;
  }
}

struct THistorique::Etape {
  std::string nom;
  uint64_t octets = 0;
  // An inverse step: the operation and what its inverse does not give back.
  OperationInversible operation{};
  Bords bords;
  // A copied step: the image on the other side of the step (before it while
  // done, after it once undone).
  std::unique_ptr<TFichierBitmap> copie;
};

uint64_t THistorique::BudgetParDefaut() { return MemoirePhysique() / 4; }

THistorique::THistorique(uint64_t budget, std::size_t nbEtapes) : FBudget(budget), FMaxEtapes(nbEtapes) {}

THistorique::~THistorique() = default;

bool THistorique::Appliquer(TFichierBitmap& image, const std::string& nom, OperationInversible operation) {
  if (!InverseExacte(image, operation))
    return Executer(image, nom, [&] { AppliquerOperation(image, operation); });
  auto etape = std::make_unique<Etape>();
  etape->nom = nom;
  etape->operation = operation;
  // Rows exchanged whole, and colours complemented, leave every other byte as it was.
  etape->bords.Prendre(image, operation != OperationInversible::Vertical && operation != OperationInversible::Negatif);
  etape->octets = sizeof(Etape) + etape->bords.fins.size();
  if (!FaireDeLaPlace(etape->octets)) return false;
  AppliquerOperation(image, operation);
  Ajouter(std::move(etape));
  return true;
}

bool THistorique::Executer(TFichierBitmap& image, const std::string& nom, const std::function<void()>& commande) {
  const uint64_t octets = OctetsImage(image) + sizeof(Etape);
  if (!FaireDeLaPlace(octets)) return false;
  auto etape = std::make_unique<Etape>();
  etape->nom = nom;
  etape->octets = octets;
  try {
    etape->copie = std::make_unique<TFichierBitmap>();
    etape->copie->CopierExactement(image);
  } catch (const std::bad_alloc&) {
    return false;
  }
  commande();
  if (!Identiques(*etape->copie, image)) Ajouter(std::move(etape));
  return true;
}

bool THistorique::FaireDeLaPlace(uint64_t octets) {
  if (octets > FBudget) return false;
  while (!FEtapes.empty() && (FOctets + octets > FBudget || FEtapes.size() >= FMaxEtapes)) {
    if (FFaites < FEtapes.size())
      OterDerniere();
    else
      OterPremiere();
  }
  return true;
}

void THistorique::Ajouter(std::unique_ptr<Etape> etape) {
  // A new step ends the undone ones.
  while (FFaites < FEtapes.size()) OterDerniere();
  FOctets += etape->octets;
  FEtapes.push_back(std::move(etape));
  FFaites = FEtapes.size();
}

void THistorique::OterPremiere() {
  FOctets -= FEtapes.front()->octets;
  FEtapes.erase(FEtapes.begin());
  if (FFaites > 0) --FFaites;
}

void THistorique::OterDerniere() {
  FOctets -= FEtapes.back()->octets;
  FEtapes.pop_back();
  if (FFaites > FEtapes.size()) FFaites = FEtapes.size();
}

std::string THistorique::AAnnuler() const { return FFaites > 0 ? FEtapes[FFaites - 1]->nom : std::string(); }

std::string THistorique::ARetablir() const {
  return FFaites < FEtapes.size() ? FEtapes[FFaites]->nom : std::string();
}

void THistorique::Annuler(TFichierBitmap& image) {
  if (FFaites == 0) return;
  Etape& etape = *FEtapes[FFaites - 1];
  if (etape.copie) {
    image.Echanger(*etape.copie);
  } else {
    AppliquerOperation(image, etape.operation, true);
    etape.bords.Rendre(image);
  }
  --FFaites;
}

void THistorique::Retablir(TFichierBitmap& image) {
  if (FFaites == FEtapes.size()) return;
  Etape& etape = *FEtapes[FFaites];
  if (etape.copie)
    image.Echanger(*etape.copie);
  else
    AppliquerOperation(image, etape.operation);
  ++FFaites;
}

void THistorique::Vider() {
  FEtapes.clear();
  FFaites = 0;
  FOctets = 0;
}
