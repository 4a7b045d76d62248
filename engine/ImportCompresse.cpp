// The PNG and JPEG forms of the importer: the picture's classic form chosen
// from its header (indexed pictures and grey levels keep a table, colour
// becomes 24-bit, transparency 32-bit with its alpha), refused before any
// allocation when the data cannot stand for it, then decoded by the
// platform's readers straight into the classic rows.
#include <memory>
#include <vector>

#include "engine/Dimensions.h"
#include "engine/Importation.h"
#include "platform/ImagesCompressees.h"
#include "platform/Memoire.h"

namespace {

// Deflate stands for at most about 1032 bytes per byte; an entropy-coded
// JPEG block of 64 samples takes at least a bit or two per component.
constexpr int64_t EXPANSION_PNG = 1100;
constexpr int64_t EXPANSION_JPEG = 2048;

std::vector<RGBQUAD> Gris(int nombre) {
  std::vector<RGBQUAD> table;
  for (int i = 0; i < nombre; ++i) {
    const uint8_t v = uint8_t(255 * i / (nombre - 1));
    table.push_back(RGBQUAD{v, v, v, 0});
  }
  return table;
}

// The row pointers of the classic rows, top row first, as the libraries fill them.
std::vector<uint8_t*> Rangees(uint8_t* pixels, int64_t pas, int64_t nbLignes) {
  std::vector<uint8_t*> rangees(static_cast<size_t>(nbLignes));
  for (int64_t y = 0; y < nbLignes; ++y) rangees[size_t(y)] = pixels + (nbLignes - 1 - y) * pas;
  return rangees;
}

// 2-bit indexes widened to 4 bits inside their own row, from the right end,
// so that no index is overwritten before it is read (the first byte is kept aside).
void ElargirDeuxBits(uint8_t* ligne, int64_t largeur) {
  const uint8_t premier = ligne[0];
  for (int64_t x = largeur - 1; x >= 0; --x) {
    const uint8_t source = x < 4 ? premier : ligne[x / 4];
    const uint8_t index = uint8_t((source >> (6 - 2 * (x % 4))) & 3);
    if (x % 2 == 1 || x == largeur - 1)
      ligne[x / 2] = uint8_t(x % 2 == 1 ? index : index << 4);
    else
      ligne[x / 2] = uint8_t(ligne[x / 2] | index << 4);
  }
}

const char* TexteIssue(bool jpeg) { return jpeg ? "Fichier JPEG endommagé." : "Fichier PNG endommagé."; }

class DecodeurPng final : public DecodeurImport {
 public:
  DecodeurPng(std::unique_ptr<LecteurPng> lecteur, SortiePng sortie, bool deuxBits, int64_t largeur)
      : FLecteur(std::move(lecteur)), FSortie(sortie), FDeuxBits(deuxBits), FLargeur(largeur) {}
  bool Decoder(uint8_t* pixels, int64_t pas, int64_t nbLignes) override {
    const std::vector<uint8_t*> rangees = Rangees(pixels, pas, nbLignes);
    std::string erreur;
    const IssueDecodage issue = FLecteur->Decoder(FSortie, rangees.data(), erreur);
    if (issue == IssueDecodage::Refusee) throw DonneesEndommagees{TexteIssue(false), erreur};
    if (FDeuxBits)
      for (uint8_t* r : rangees) ElargirDeuxBits(r, FLargeur);
    return issue != IssueDecodage::Complete;
  }

 private:
  std::unique_ptr<LecteurPng> FLecteur;
  SortiePng FSortie;
  bool FDeuxBits;
  int64_t FLargeur;
};

class DecodeurJpeg final : public DecodeurImport {
 public:
  explicit DecodeurJpeg(std::unique_ptr<LecteurJpeg> lecteur) : FLecteur(std::move(lecteur)) {}
  bool Decoder(uint8_t* pixels, int64_t pas, int64_t nbLignes) override {
    const std::vector<uint8_t*> rangees = Rangees(pixels, pas, nbLignes);
    std::string erreur;
    const IssueDecodage issue = FLecteur->Decoder(rangees.data(), erreur);
    if (issue == IssueDecodage::Refusee) throw DonneesEndommagees{TexteIssue(true), erreur};
    return issue != IssueDecodage::Complete;
  }

 private:
  std::unique_ptr<LecteurJpeg> FLecteur;
};

// The sides as the classic header holds them; the refusal when they do not
// fit its fields, or when the classic rows are more than the data can give.
const char* RefusTailles(BITMAPINFOHEADER& info, uint32_t largeur, uint32_t hauteur, uint64_t donnees,
                         int64_t expansion, uint64_t tailleFichier, const char* refus) {
  if (largeur > uint32_t(INT32_MAX) || hauteur > uint32_t(INT32_MAX)) return "Dimensions du bitmap trop grandes.";
  info.biWidth = int32_t(largeur);
  info.biHeight = int32_t(hauteur);
  const TaillesBitmap t = CalculerTailles(info);
  if (const char* r = RefusDimensions(info, t)) return r;
  const int64_t permis = std::max<int64_t>(t.tailleImage, int64_t(std::min<uint64_t>(donnees, uint64_t(INT64_MAX))));
  return RefusExpansion(permis, tailleFichier, expansion, refus);
}

}  // namespace

LectureForme LirePng(FichierLecture& fichier) {
  auto lecteur = std::make_unique<LecteurPng>(fichier);
  EntetePng e;
  std::string erreur;
  if (lecteur->LireEntete(e, erreur) != IssueDecodage::Complete) {
    LectureForme l = Refus(TexteIssue(false));
    l.cause = erreur;
    return l;
  }
  LectureForme l;
  BITMAPINFOHEADER& info = l.forme.info;
  SortiePng sortie = SortiePng::Natif;
  bool deuxBits = false;
  if (e.genre == GenrePng::Palette || (e.genre == GenrePng::Gris && !e.transparence)) {
    // The table keeps the depth's entries at most; 2-bit indexes become 4-bit.
    const int profondeur = e.profondeur == 16 ? 8 : e.profondeur;
    deuxBits = profondeur == 2;
    info.biBitCount = uint16_t(deuxBits ? 4 : profondeur);
    if (e.genre == GenrePng::Palette) {
      l.forme.table = e.palette;
      if (l.forme.table.size() > (size_t(1) << profondeur)) l.forme.table.resize(size_t(1) << profondeur);
      if (l.forme.table.empty()) l.forme.table.push_back(RGBQUAD{0, 0, 0, 0});
    } else {
      l.forme.table = Gris(1 << profondeur);
    }
    if (l.forme.table.size() < (size_t(1) << info.biBitCount)) info.biClrUsed = uint32_t(l.forme.table.size());
  } else if (e.genre == GenrePng::Rvb && !e.transparence) {
    sortie = SortiePng::Bgr;
    info.biBitCount = 24;
  } else {
    sortie = SortiePng::Bgra;
    info.biBitCount = 32;
  }
  info.biCompression = BI_RGB;
  info.biXPelsPerMeter = int32_t(std::min<uint32_t>(e.pixelsParMetreX, INT32_MAX));
  info.biYPelsPerMeter = int32_t(std::min<uint32_t>(e.pixelsParMetreY, INT32_MAX));
  if (const char* r = RefusTailles(info, e.largeur, e.hauteur, e.octetsDonnees, EXPANSION_PNG, fichier.Taille(),
                                   "Image PNG trop grande pour ses données."))
    return Refus(r);
  l.decodeur = std::make_unique<DecodeurPng>(std::move(lecteur), sortie, deuxBits, e.largeur);
  return l;
}

LectureForme LireJpeg(FichierLecture& fichier) {
  auto lecteur = std::make_unique<LecteurJpeg>(fichier);
  EnteteJpeg e;
  std::string erreur;
  if (lecteur->LireEntete(e, erreur) != IssueDecodage::Complete) {
    LectureForme l = Refus(TexteIssue(true));
    l.cause = erreur;
    return l;
  }
  LectureForme l;
  BITMAPINFOHEADER& info = l.forme.info;
  if (e.genre == GenreJpeg::Gris) {
    info.biBitCount = 8;
    l.forme.table = Gris(256);
  } else {
    info.biBitCount = 24;
  }
  info.biCompression = BI_RGB;
  info.biXPelsPerMeter = int32_t(std::min<uint32_t>(e.pixelsParMetreX, INT32_MAX));
  info.biYPelsPerMeter = int32_t(std::min<uint32_t>(e.pixelsParMetreY, INT32_MAX));
  if (const char* r = RefusTailles(info, e.largeur, e.hauteur, 0, EXPANSION_JPEG, fichier.Taille(),
                                   "Image JPEG trop grande pour ses données."))
    return Refus(r);
  l.decodeur = std::make_unique<DecodeurJpeg>(std::move(lecteur));
  return l;
}
