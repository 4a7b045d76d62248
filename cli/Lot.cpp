#include "cli/Lot.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <charconv>
#include <new>
#include <string_view>
#include <utility>

#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "platform/Gdi.h"
#include "platform/GdiQt.h"
#include "platform/MessageBox.h"
#include "platform/TexteTaille.h"

const char* const TEXTE_USAGE =
    "Usage : krova-lot ENTRÉE.bmp [OPÉRATION ...] [-o SORTIE.bmp]\n"
    "        krova-lot importer ENTRÉE.bmp [OPÉRATION ...] [-o SORTIE.bmp]\n"
    "Charge ENTRÉE.bmp, applique les opérations dans l'ordre donné, puis écrit\n"
    "l'image dans SORTIE.bmp quand -o est donné (une seule fois, à n'importe\n"
    "quelle place : l'écriture a toujours lieu après la dernière opération).\n"
    "Avec importer en tête, ENTRÉE.bmp peut aussi être un bitmap OS/2, V4 ou V5,\n"
    "compressé en RLE ou à masques : il est ramené à la forme classique (entête\n"
    "de 40 octets) ; l'espace de couleurs et le profil ne sont pas repris.\n"
    "\n"
    "Opérations :\n"
    "  horizontal                 miroir gauche-droite\n"
    "  vertical                   miroir haut-bas\n"
    "  negatif                    négatif\n"
    "  ajuster R V B              rouge, vert, bleu en pourcentages (-100 à 100)\n"
    "  griser I                   niveaux de gris d'intensité I (0 à 100)\n"
    "  24bits                     conversion en 24 bits par pixel\n"
    "  32bits [ALPHA]             conversion en 32 bits par pixel, quatrième octet\n"
    "                             ALPHA (0 à 255, 255 par défaut)\n"
    "  charger-palette F.krv      lit la palette du fichier F.krv\n"
    "  enregistrer-palette F.krv  écrit la palette dans F.krv\n"
    "  infos                      affiche les propriétés de l'image\n"
    "  rendu L H F.png            dessine l'image sur L × H pixels dans F.png\n"
    "  palette L H F.png          dessine la palette sur fond blanc dans F.png\n"
    "                             (L et H de 1 à 16384)\n"
    "\n"
    "  -h, --aide                 affiche cette aide\n"
    "\n"
    "Statut : 0 succès, 1 étape refusée (message du moteur), 2 erreur d'usage,\n"
    "3 erreur d'entrée-sortie ou mémoire insuffisante.\n";

namespace {

// ---------------------------------------------------------------- arguments

struct NomOperation {
  std::string_view nom;
  TypeOperation type;
};

constexpr NomOperation NOMS[] = {
    {"horizontal", TypeOperation::Horizontal},
    {"vertical", TypeOperation::Vertical},
    {"negatif", TypeOperation::Negatif},
    {"ajuster", TypeOperation::Ajuster},
    {"griser", TypeOperation::Griser},
    {"24bits", TypeOperation::En24Bits},
    {"32bits", TypeOperation::En32Bits},
    {"charger-palette", TypeOperation::ChargerPalette},
    {"enregistrer-palette", TypeOperation::EnregistrerPalette},
    {"infos", TypeOperation::Infos},
    {"rendu", TypeOperation::Rendu},
    {"palette", TypeOperation::Palette},
};

bool EstChiffre(char c) { return c >= '0' && c <= '9'; }

// A token that can only have been meant as a number (the optional alpha of 32bits).
bool RessembleANombre(const std::string& jeton) {
  return !jeton.empty() && (EstChiffre(jeton[0]) || (jeton[0] == '-' && jeton.size() > 1 && EstChiffre(jeton[1])));
}

class Lecteur {
 public:
  explicit Lecteur(const std::vector<std::string>& arguments) : FArguments(arguments) {}

  bool Fini() const { return FPosition >= FArguments.size(); }
  const std::string& Courant() const { return FArguments[FPosition]; }
  const std::string& Suivant(std::string_view apres, std::string_view attendu) {
    if (Fini()) throw ErreurUsage(std::string(apres) + " : " + std::string(attendu) + " manquant");
    return FArguments[FPosition++];
  }

  // A decimal integer in [minimum, maximum]: optional '-', digits, nothing else.
  int32_t Nombre(std::string_view operation, std::string_view attendu, int32_t minimum, int32_t maximum) {
    const std::string& jeton = Suivant(operation, attendu);
    int32_t valeur = 0;
    const char* fin = jeton.data() + jeton.size();
    auto [ptr, erreur] = std::from_chars(jeton.data(), fin, valeur);
    if (jeton.empty() || erreur != std::errc() || ptr != fin || valeur < minimum || valeur > maximum)
      throw ErreurUsage(std::string(operation) + " : " + std::string(attendu) + " « " + jeton +
                        " » invalide (entier de " + std::to_string(minimum) + " à " + std::to_string(maximum) +
                        " attendu)");
    return valeur;
  }

  std::string Fichier(std::string_view operation, std::string_view attendu) {
    const std::string& nom = Suivant(operation, attendu);
    if (nom.empty()) throw ErreurUsage(std::string(operation) + " : " + std::string(attendu) + " vide");
    return nom;
  }

 private:
  const std::vector<std::string>& FArguments;
  std::size_t FPosition = 0;
};

Operation LireOperation(Lecteur& lecteur, const std::string& nom) {
  const NomOperation* trouve = nullptr;
  for (const NomOperation& n : NOMS)
    if (n.nom == nom) trouve = &n;
  if (trouve == nullptr) throw ErreurUsage("opération inconnue « " + nom + " »");

  Operation op{trouve->type, 0, 0, 0, {}};
  switch (op.type) {
    case TypeOperation::Ajuster:
      op.a = lecteur.Nombre(nom, "pourcentage de rouge", -100, 100);
      op.b = lecteur.Nombre(nom, "pourcentage de vert", -100, 100);
      op.c = lecteur.Nombre(nom, "pourcentage de bleu", -100, 100);
      break;
    case TypeOperation::Griser:
      op.a = lecteur.Nombre(nom, "intensité", 0, 100);
      break;
    case TypeOperation::En32Bits:
      op.a = 255;
      if (!lecteur.Fini() && RessembleANombre(lecteur.Courant())) op.a = lecteur.Nombre(nom, "alpha", 0, 255);
      break;
    case TypeOperation::ChargerPalette:
    case TypeOperation::EnregistrerPalette:
      op.fichier = lecteur.Fichier(nom, "fichier de palette");
      break;
    case TypeOperation::Rendu:
    case TypeOperation::Palette:
      op.a = lecteur.Nombre(nom, "largeur", 1, COTE_RENDU_MAX);
      op.b = lecteur.Nombre(nom, "hauteur", 1, COTE_RENDU_MAX);
      op.fichier = lecteur.Fichier(nom, "fichier PNG");
      break;
    case TypeOperation::Horizontal:
    case TypeOperation::Vertical:
    case TypeOperation::Negatif:
    case TypeOperation::En24Bits:
    case TypeOperation::Infos:
      break;
  }
  return op;
}

// ---------------------------------------------------------------- drawing

// A memory surface of the graphics layer with its own bitmap selected into
// it, released in the reverse order of creation. `pixels` (32-bit rows,
// bottom row first) are set into the bitmap before it is selected.
class Surface {
 public:
  Surface(int32_t largeur, int32_t hauteur, const uint32_t* pixels = nullptr) {
    FDc = CreateCompatibleDC(nullptr);
    if (FDc == nullptr) return;
    FBitmap = CreateCompatibleBitmap(FDc, largeur, hauteur);
    if (FBitmap == nullptr) return;
    if (pixels != nullptr) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = largeur;
      info.bmiHeader.biHeight = hauteur;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      if (SetDIBits(FDc, FBitmap, 0, UINT(hauteur), pixels, &info, DIB_RGB_COLORS) <= 0) return;
    }
    FAncien = SelectObject(FDc, FBitmap);
    FValide = FAncien != nullptr;
  }
  ~Surface() {
    if (FValide) SelectObject(FDc, FAncien);
    if (FDc != nullptr) DeleteDC(FDc);
    if (FBitmap != nullptr) DeleteObject(FBitmap);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  bool Valide() const { return FValide; }
  HDC Dc() const { return FDc; }

 private:
  HDC FDc = nullptr;
  HBITMAP FBitmap = nullptr;
  HGDIOBJ FAncien = nullptr;
  bool FValide = false;
};

// A new bitmap starts black and the layer has no fill call: a single white
// pixel stretched over the surface paints the background the palette window
// paints before drawing the swatches.
bool PeindreEnBlanc(const Surface& surface, int32_t largeur, int32_t hauteur) {
  const uint32_t blanc = 0x00FFFFFF;
  Surface source(1, 1, &blanc);
  return source.Valide() &&
         StretchBlt(surface.Dc(), 0, 0, largeur, hauteur, source.Dc(), 0, 0, 1, 1, SRCCOPY) != 0;
}

// The PNG goes through a temporary file renamed over the target once complete.
int EcrirePng(const QImage& image, const std::string& chemin, std::ostream& erreurs) {
  QSaveFile fichier(QFile::decodeName(QByteArray::fromStdString(chemin)));
  if (!fichier.open(QIODevice::WriteOnly) || !image.save(&fichier, "PNG") || !fichier.commit()) {
    erreurs << "krova-lot : écriture de « " << chemin << " » impossible";
    if (fichier.error() != QFileDevice::NoError) erreurs << " (" << fichier.errorString().toStdString() << ")";
    erreurs << '\n';
    return STATUT_ES;
  }
  return STATUT_SUCCES;
}

int Dessiner(TFichierBitmap& bitmap, const Operation& op, std::ostream& erreurs) {
  const bool palette = op.type == TypeOperation::Palette;
  QImage image;
  {
    Surface surface(op.a, op.b);
    if (!surface.Valide() || (palette && !PeindreEnBlanc(surface, op.a, op.b))) {
      erreurs << "krova-lot : surface de dessin de " << op.a << " × " << op.b << " pixels impossible à créer\n";
      return STATUT_ES;
    }
    const bool dessine = palette ? bitmap.AfficherPalette(surface.Dc(), op.a, op.b)
                                 : bitmap.Afficher(surface.Dc(), op.a, op.b);
    if (!dessine) {
      erreurs << "krova-lot : " << (palette ? "palette" : "image") << " non dessinée\n";
      return STATUT_REFUS;
    }
    image = ImageDuContexte(surface.Dc());
  }
  // The surface is live and holds its bitmap: a null copy is a failed allocation.
  if (image.isNull()) throw std::bad_alloc();
  return EcrirePng(image, op.fichier, erreurs);
}

// ---------------------------------------------------------------- steps

void EcrireInfos(const TFichierBitmap& bitmap, const std::string& chemin, const std::string& separateur,
                 bool espaceCouleursAbandonne, std::ostream& sortie) {
  sortie << "Chemin  : " << chemin << '\n'
         << "Largeur : " << bitmap.FLargeur << " px\n"
         << "Hauteur : " << bitmap.FHauteur << " px\n"
         << "Bits par Pixels : " << int(bitmap.FNbBpp) << " Bits\n";
  if (bitmap.FNbBpp > 8)
    sortie << "Nombre de couleur dans la palette :Aucune palette\n";
  else
    sortie << "Nombre de couleur dans la palette : " << bitmap.FNbCouleurs << " Couleurs \n";
  sortie << "Dimension de l'image en octets   :" << TexteTaille(bitmap.FTailleImage, separateur) << '\n'
         << "Dimension de la palette en octets :" << TexteTaille(4 * bitmap.FNbCouleurs, separateur) << '\n';
  if (espaceCouleursAbandonne) sortie << "Espace de couleurs et profil : non repris à l'importation\n";
}

int Appliquer(TFichierBitmap& bitmap, const Operation& op, const CommandeLot& commande,
              const BilanImportation& bilan, const std::string& separateur, std::ostream& sortie,
              std::ostream& erreurs) {
  switch (op.type) {
    case TypeOperation::Horizontal: bitmap.RenverserHorizontal(); break;
    case TypeOperation::Vertical: bitmap.RenverserVertical(); break;
    case TypeOperation::Negatif: bitmap.Inverser(); break;
    case TypeOperation::Ajuster: bitmap.AjusterCanaux(int8_t(op.a), int8_t(op.b), int8_t(op.c)); break;
    case TypeOperation::Griser: bitmap.ConvertirEnGris(uint8_t(op.a)); break;
    case TypeOperation::En24Bits: bitmap.ConvertirEn24Bits(); break;
    case TypeOperation::En32Bits: bitmap.ConvertirEn32Bits(uint8_t(op.a)); break;
    case TypeOperation::ChargerPalette: bitmap.ChargerPalette(op.fichier); break;
    case TypeOperation::EnregistrerPalette: bitmap.EnregistrerPalette(op.fichier); break;
    case TypeOperation::Infos: EcrireInfos(bitmap, commande.entree, separateur, bilan.espaceCouleurs, sortie); break;
    case TypeOperation::Rendu:
    case TypeOperation::Palette: return Dessiner(bitmap, op, erreurs);
  }
  return STATUT_SUCCES;
}

// Prints the engine's messages as "caption : text" and counts them: a step
// that showed one was refused.
class Messages {
 public:
  explicit Messages(std::ostream& erreurs) {
    FPrecedent = InstallerPresentateur([this, &erreurs](const Message& message) {
      ++FNombre;
      erreurs << message.titre << " : " << message.texte << '\n';
      return message.boutons == BoutonsMessage::OuiNon ? ReponseMessage::Oui : ReponseMessage::Ok;
    });
  }
  ~Messages() { InstallerPresentateur(std::move(FPrecedent)); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  int Nombre() const { return FNombre; }

 private:
  PresentateurMessages FPrecedent;
  int FNombre = 0;
};

}  // namespace

CommandeLot AnalyserArguments(const std::vector<std::string>& arguments) {
  CommandeLot commande;
  bool entreeLue = false;
  bool sortieLue = false;
  Lecteur lecteur(arguments);
  if (!arguments.empty() && arguments[0] == "importer") {
    commande.importer = true;
    lecteur.Suivant("", "");
  }
  while (!lecteur.Fini()) {
    const std::string& jeton = lecteur.Suivant("", "");
    if (jeton == "-h" || jeton == "--aide") {
      commande.aide = true;
      return commande;
    }
    if (jeton == "-o") {
      if (sortieLue) throw ErreurUsage("-o donné deux fois");
      commande.sortie = lecteur.Fichier("-o", "fichier de sortie");
      sortieLue = true;
    } else if (!entreeLue) {
      if (jeton.empty() || jeton[0] == '-') throw ErreurUsage("option inconnue « " + jeton + " »");
      commande.entree = jeton;
      entreeLue = true;
    } else {
      commande.operations.push_back(LireOperation(lecteur, jeton));
    }
  }
  if (!entreeLue) throw ErreurUsage("fichier d'entrée manquant");
  return commande;
}

int ExecuterLot(const CommandeLot& commande, const std::string& separateurDecimal, std::ostream& sortie,
                std::ostream& erreurs) {
  Messages messages(erreurs);
  try {
    TFichierBitmap bitmap;
    BilanImportation bilan;
    if (commande.importer)
      bilan = bitmap.ImporterFichier(commande.entree);
    else
      bitmap.ChargerFichier(commande.entree);
    if (!bitmap.FCharge) return STATUT_REFUS;
    // A damaged picture is still written: the notice says what was made up.
    if (bilan.endommage)
      erreurs << "krova-lot : « " << commande.entree
              << " » est endommagé : les pixels que ses données ne donnent pas sont à l'index 0\n";
    for (const Operation& op : commande.operations) {
      const int avant = messages.Nombre();
      const int statut = Appliquer(bitmap, op, commande, bilan, separateurDecimal, sortie, erreurs);
      if (statut != STATUT_SUCCES) return statut;
      if (messages.Nombre() != avant) return STATUT_REFUS;
    }
    // The writer reports its own failure ("Erreur de lecture") and keeps the
    // previous file: the failure is one of input/output.
    if (!commande.sortie.empty() && !bitmap.SauvegarderFichier(commande.sortie)) return STATUT_ES;
  } catch (const EInOutError& erreur) {
    erreurs << "krova-lot : erreur d'entrée-sortie " << erreur.ErrorCode << " : " << erreur.what() << '\n';
    return STATUT_ES;
  } catch (const std::bad_alloc&) {
    erreurs << "krova-lot : mémoire insuffisante\n";
    return STATUT_ES;
  }
  return STATUT_SUCCES;
}
