// The command line of krova-lot, read and checked before any file is.
#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "cli/Lot.h"
#include "cli/Operations.h"
#include "cli/Reductions.h"
#include "platform/Version.h"

// Turns the argument vector into a CommandeLot, or throws ErreurUsage with a French reason.
// AnalyserArguments takes tokens one at a time from a Lecteur and hands the same reader to
// LireOperation, so an option or operation consumes its own values before the loop sees the next
// token. Conflicts between options wait for VerifierForme, after the last token, because options
// may come in any order. The usage text writes limits such as 16384 and 1024 by hand, so it must
// be edited along with COTE_RENDU_MAX and TRAVAILLEURS_MAX.
const char* const TEXTE_USAGE =
    "Usage : krova-lot [importer] ENTRÉE [OPÉRATION ...] [-o SORTIE.bmp]\n"
    "        krova-lot [importer] ENTRÉE ... [OPÉRATION ...] [-d DOSSIER] [-j N] [--sync]\n"
    "        krova-lot [importer] --liste FICHIER [-0] [OPÉRATION ...] [-d DOSSIER] ...\n"
    "Charge chaque ENTRÉE (un fichier .bmp, un dossier, ou - pour l'entrée\n"
    "standard), applique les opérations dans l'ordre donné, puis écrit l'image\n"
    "dans SORTIE.bmp (- pour la sortie standard) ou dans DOSSIER. L'écriture a\n"
    "toujours lieu après la dernière opération, où que soit -o ou -d.\n"
    "Avec importer, chaque entrée peut aussi être un bitmap OS/2, V4 ou V5,\n"
    "compressé en RLE ou à masques, une image PNG ou JPEG (reconnues à leurs\n"
    "premiers octets) : elle est ramenée à la forme classique (entête de 40\n"
    "octets) ; l'espace de couleurs et le profil ne sont pas repris. Sous -d,\n"
    "le résultat d'une entrée importée porte l'extension .bmp.\n"
    "\n"
    "Les entrées précèdent la première opération. Un dossier donne tous ses\n"
    "fichiers .bmp (toute casse), sous-dossiers compris, dans l'ordre trié ; le\n"
    "résultat de chacun va au même chemin relatif sous DOSSIER, celui d'un\n"
    "fichier donné sur la ligne de commande à DOSSIER/<son nom>, celui d'un nom\n"
    "de la liste à DOSSIER/<ce nom> (photos/2024/x.bmp donne\n"
    "DOSSIER/photos/2024/x.bmp) : un nom absolu ou qui contient .. y est une\n"
    "erreur d'usage, sauf sous --base. Les fichiers sont traités en\n"
    "parallèle ; un échec n'arrête pas les autres, ses lignes de message\n"
    "commencent par le nom de l'entrée. Sans -d, plusieurs entrées n'admettent\n"
    "que des opérations qui ne changent pas l'image (infos, rendu, palette,\n"
    "enregistrer-palette) : rien d'autre n'est écrit. Dans les noms de fichier\n"
    "des opérations, %f vaut le nom de l'entrée sans son extension, %r son\n"
    "chemin relatif sans extension (les dossiers sont créés) ;\n"
    "enregistrer-palette, rendu et palette exigent l'un des deux avec\n"
    "plusieurs entrées.\n"
    "Avant tout travail, une sortie qui est une entrée (sauf avec --sur-place,\n"
    "ou -o pour l'unique fichier), deux sorties qui sont un même fichier, ou un\n"
    "fichier écrit pour une entrée et lu ou écrit pour une autre sont des\n"
    "erreurs d'usage.\n"
    "\n"
    "Opérations :\n"
    "  horizontal                 miroir gauche-droite\n"
    "  vertical                   miroir haut-bas\n"
    "  negatif                    négatif\n"
    "  pivoter-droite             quart de tour à droite (sens horaire)\n"
    "  pivoter-gauche             quart de tour à gauche\n"
    "  pivoter-180                demi-tour\n"
    "  ajuster R V B              rouge, vert, bleu en pourcentages (-100 à 100)\n"
    "  griser I                   niveaux de gris d'intensité I (0 à 100)\n"
    "  24bits                     conversion en 24 bits par pixel\n"
    "  32bits [ALPHA]             conversion en 32 bits par pixel, quatrième octet\n"
    "                             ALPHA (0 à 255, 255 par défaut)\n"
    "  8bits [N] [gris|palette F.krv] [sans-tramage]\n"
    "                             256 couleurs au plus (N de 1 à 256) : palette\n"
    "                             optimale, niveaux de gris ou donnée par F.krv\n"
    "  4bits [N] [gris|vga|palette F.krv] [sans-tramage]\n"
    "                             16 couleurs au plus ; vga : les 16 couleurs\n"
    "                             standard\n"
    "  1bit [gris|palette F.krv] [sans-tramage]\n"
    "                             2 couleurs ; gris : noir et blanc\n"
    "  16bits 565|555 [sans-tramage]\n"
    "                             16 bits par pixel, 5-6-5 (masques) ou 5-5-5\n"
    "                             (diffusion d'erreur de Floyd-Steinberg, sauf\n"
    "                             avec sans-tramage : chaque couleur arrondie)\n"
    "  charger-palette F.krv      lit la palette du fichier F.krv\n"
    "  enregistrer-palette F.krv  écrit la palette dans F.krv\n"
    "  infos                      affiche les propriétés de l'image\n"
    "  rendu L H F.png            dessine l'image sur L × H pixels dans F.png\n"
    "  palette L H F.png          dessine la palette sur fond blanc dans F.png\n"
    "                             (L et H de 1 à 16384)\n"
    "\n"
    "Options :\n"
    "  -o SORTIE.bmp              écrit le résultat de l'unique entrée\n"
    "  -d DOSSIER                 écrit chaque résultat dans DOSSIER\n"
    "  --sur-place                écrit chaque résultat sur son entrée\n"
    "  --rle                      écrit les résultats de 8 et 4 bits compressés\n"
    "                             en RLE8 / RLE4\n"
    "  --liste FICHIER            lit les entrées dans FICHIER, une par ligne\n"
    "                             (- : l'entrée standard)\n"
    "  -0                         dans la liste, chaque nom finit par un octet nul\n"
    "  --base DOSSIER             retire DOSSIER du début de chaque nom de la\n"
    "                             liste, qui doit s'y trouver\n"
    "  -L                         suit les liens vers des dossiers\n"
    "  --tranche K/N              ne traite que la K-ième des N parts égales des\n"
    "                             entrées triées\n"
    "  --json                     infos en une ligne JSON par fichier\n"
    "  -j N                       N fichiers à la fois (1 à 1024 ; par défaut,\n"
    "                             le nombre de processeurs)\n"
    "  --sync                     attend que tous les fichiers écrits soient sur\n"
    "                             le disque avant de rendre la main\n"
    "  --                         fin des options (pour une entrée comme -x.bmp)\n"
    "  -h, --help, --aide         affiche cette aide\n"
    "  --version                  affiche la version\n"
    "\n"
    "Un fichier nouveau n'est pas attendu sur le disque ; un fichier remplacé y\n"
    "est avant de remplacer l'ancien.\n"
    "\n"
    "Statut : 0 succès, 1 étape refusée (message du moteur), 2 erreur d'usage,\n"
    "3 erreur d'entrée-sortie ou mémoire insuffisante ; avec plusieurs fichiers,\n"
    "le pire de leurs statuts, et une dernière ligne de bilan.\n";

const char* const TEXTE_ESSAYEZ = "essayez « krova-lot --aide »";
const char* const RAISON_SORTIE_UNIQUE = "-o ne prend qu'une entrée ; pour plusieurs, -d DOSSIER";

// The first piece is made a std::string because two character pointers cannot be added with +.
std::string TexteVersion() { return std::string("krova-lot (KRova) ") + KROVA_VERSION + "\n"; }

namespace {

// Unlike std::isdigit, this is defined for negative char values, which the bytes of an accented
// letter give where char is signed.
bool EstChiffre(char c) { return c >= '0' && c <= '9'; }

// A token that can only have been meant as a number (the optional alpha of 32bits).
bool RessembleANombre(const std::string& jeton) {
  // Only the first one or two characters count: 300 passes, so that it is refused later with the
  // range 0 to 255 in the message, while -o does not, its second character being no digit.
  return !jeton.empty() && (EstChiffre(jeton[0]) || (jeton[0] == '-' && jeton.size() > 1 && EstChiffre(jeton[1])));
}

// Strict conversion shared by Lecteur::Nombre and LireTranche. The two labels only build the error
// message, which also quotes the text and the accepted range.
int32_t EnEntier(std::string_view texte, std::string_view quoi, std::string_view attendu, int32_t minimum,
                 int32_t maximum) {
  int32_t valeur = 0;
  const char* fin = texte.data() + texte.size();
  auto [ptr, erreur] = std::from_chars(texte.data(), fin, valeur);
  // Each test catches a different input: ptr != fin refuses 12x, where reading stops at the x; the
  // error code refuses +5, a leading space and a number too big for int32_t. The code must be
  // tested because valeur is still 0 after such a failure, and 0 is inside some ranges, such as
  // that of griser.
  if (texte.empty() || erreur != std::errc() || ptr != fin || valeur < minimum || valeur > maximum)
    throw ErreurUsage(std::string(quoi) + " : " + std::string(attendu) + " « " + std::string(texte) +
                      " » invalide (entier de " + std::to_string(minimum) + " à " + std::to_string(maximum) +
                      " attendu)");
  return valeur;
}

// A cursor that only moves forward over the arguments. It keeps a reference to the vector, and the
// strings it returns are references into it, so the vector must outlive the reader and stay
// unchanged; a token then remains valid after the cursor has moved on.
class Lecteur {
 public:
  explicit Lecteur(const std::vector<std::string>& arguments) : FArguments(arguments) {}

  bool Fini() const { return FPosition >= FArguments.size(); }
  // Does no bounds check: call it only when Fini() is false.
  const std::string& Courant() const { return FArguments[FPosition]; }
  const std::string& Suivant(std::string_view apres, std::string_view attendu) {
    // A missing value is reported under the name of the option or operation that needed it, as in
    // « griser : intensité manquant ».
    if (Fini()) throw ErreurUsage(std::string(apres) + " : " + std::string(attendu) + " manquant");
    return FArguments[FPosition++];
  }

  // A decimal integer in [minimum, maximum]: optional '-', digits, nothing else.
  int32_t Nombre(std::string_view operation, std::string_view attendu, int32_t minimum, int32_t maximum) {
    return EnEntier(Suivant(operation, attendu), operation, attendu, minimum, maximum);
  }

  // The argument k places ahead, null past the end.
  const std::string* Devant(int k) const {
    // k counts from 0, the next unread argument. With five arguments and FPosition at 3, Devant(1)
    // is the last one and Devant(2) is null.
    return FPosition + size_t(k) < FArguments.size() ? &FArguments[FPosition + size_t(k)] : nullptr;
  }
  // Moves without checking the end, so the caller should first have seen a non-null Devant(0).
  void Prendre() { ++FPosition; }

  std::string Fichier(std::string_view operation, std::string_view attendu) {
    // The name is taken as it stands, even with a leading dash: this is how « -o - » reaches
    // standard output.
    const std::string& nom = Suivant(operation, attendu);
    // Refusing empty names lets an empty sortie, dossier, liste or base mean that the option was
    // not given, which VerifierForme relies on.
    if (nom.empty()) throw ErreurUsage(std::string(operation) + " : " + std::string(attendu) + " vide");
    return nom;
  }

 private:
  const std::vector<std::string>& FArguments;
  // Index of the next unread argument; equal to the vector's size once everything is read.
  std::size_t FPosition = 0;
};

// Called with the operation's name already consumed; reads its values and leaves the cursor just
// after them.
Operation LireOperation(Lecteur& lecteur, const std::string& nom) {
  const std::optional<TypeOperation> type = TypeDOperation(nom);
  // Reached by a stray word after the first operation: in « a.bmp negatif b.bmp », b.bmp is no
  // longer taken as an input and is refused here.
  if (!type) throw ErreurUsage("opération inconnue « " + nom + " »");

  // The other fields keep their defaults from Commande.h, so an omitted alpha stays 255.
  Operation op{*type};
  switch (op.type) {
    case TypeOperation::Ajuster:
      // The three reads must stay in this order, which is the order on the command line: « ajuster
      // 10 -10 5 » gives rouge 10, vert -10, bleu 5. As -10 is consumed here, the main loop never
      // tests it as an option.
      op.rouge = lecteur.Nombre(nom, "pourcentage de rouge", -100, 100);
      op.vert = lecteur.Nombre(nom, "pourcentage de vert", -100, 100);
      op.bleu = lecteur.Nombre(nom, "pourcentage de bleu", -100, 100);
      break;
    case TypeOperation::Griser:
      op.intensite = lecteur.Nombre(nom, "intensité", 0, 100);
      break;
    case TypeOperation::En32Bits:
      if (!lecteur.Fini() && RessembleANombre(lecteur.Courant())) op.alpha = lecteur.Nombre(nom, "alpha", 0, 255);
      break;
    case TypeOperation::ChargerPalette:
    case TypeOperation::EnregistrerPalette:
      // The name is stored as typed; a %f or %r in it is not replaced at this point.
      op.fichier = lecteur.Fichier(nom, "fichier de palette");
      break;
    case TypeOperation::Rendu:
    case TypeOperation::Palette:
      op.largeur = lecteur.Nombre(nom, "largeur", 1, COTE_RENDU_MAX);
      op.hauteur = lecteur.Nombre(nom, "hauteur", 1, COTE_RENDU_MAX);
      op.fichier = lecteur.Fichier(nom, "fichier PNG");
      break;
    case TypeOperation::En8Bits:
    case TypeOperation::En4Bits:
    case TypeOperation::En1Bit:
    case TypeOperation::En16Bits:
      // These operations take optional words, so the word reader gets two callbacks: one to look
      // ahead without consuming, one to consume. Both capture the reader by reference, so what
      // they consume is also gone for the main loop.
      LireMotsReduction(
          op, nom, [&lecteur](int k) { return lecteur.Devant(k); }, [&lecteur] { lecteur.Prendre(); });
      break;
    // Operations without values are listed instead of falling under a default, so that a compiler
    // warning on incomplete switches can point out a new TypeOperation.
    case TypeOperation::Horizontal:
    case TypeOperation::Vertical:
    case TypeOperation::Negatif:
    case TypeOperation::PivoterDroite:
    case TypeOperation::PivoterGauche:
    case TypeOperation::Pivoter180:
    case TypeOperation::En24Bits:
    case TypeOperation::Infos:
      break;
  }
  return op;
}

// "K/N" with 1 <= K <= N.
void LireTranche(const std::string& texte, CommandeLot& commande) {
  const std::size_t barre = texte.find('/');
  const std::string_view t(texte);
  const char* attendu = "tranche K/N";
  // Tested before any substr: npos + 1 wraps to 0, and the whole text would be read as N.
  if (barre == std::string::npos)
    throw ErreurUsage("--tranche : « " + texte + " » invalide (K/N attendu, 1 ≤ K ≤ N)");
  // N is read first because it is the upper bound for K: 2/4 gives tranches 4 and tranche 2, while
  // 5/4 fails with the range 1 to 4. In 1/2/3 the part after the first slash is 2/3, which
  // EnEntier refuses. As K is at least 1, tranche 0 keeps meaning that no part was asked for.
  commande.tranches = uint32_t(EnEntier(t.substr(barre + 1), "--tranche", attendu, 1, TRANCHES_MAX));
  commande.tranche = uint32_t(EnEntier(t.substr(0, barre), "--tranche", attendu, 1, int32_t(commande.tranches)));
}

// What the command line alone can tell is wrong.
void VerifierForme(const CommandeLot& commande) {
  // Either source of inputs is enough, and both may be given together.
  if (commande.entrees.empty() && commande.liste.empty()) throw ErreurUsage("fichier d'entrée manquant");
  if (commande.listeNul && commande.liste.empty()) throw ErreurUsage("-0 ne va qu'avec --liste");
  if (!commande.base.empty() && commande.liste.empty()) throw ErreurUsage("--base ne va qu'avec --liste");
  if (!commande.dossier.empty() && !commande.sortie.empty()) throw ErreurUsage("-d et -o ne vont pas ensemble");
  if (commande.surPlace && (!commande.dossier.empty() || !commande.sortie.empty()))
    throw ErreurUsage("--sur-place ne va ni avec -d ni avec -o");
  // A list is refused even if it holds a single name, since its content is not known here. Nor can
  // this check tell whether the one input is a folder.
  if (!commande.sortie.empty() && (commande.entrees.size() > 1 || !commande.liste.empty()))
    throw ErreurUsage(RAISON_SORTIE_UNIQUE);
  // Standard input can be read only once, so a list read from it already takes the place of a « -
  // » input.
  bool entreeStandard = commande.liste == FLUX_STANDARD;
  for (const std::string& entree : commande.entrees)
    if (entree == FLUX_STANDARD) {
      // With -d, a result is named after its input, and standard input has no name to give it.
      if (entreeStandard || commande.entrees.size() > 1 || !commande.dossier.empty() || commande.tranches != 0)
        throw ErreurUsage("« - » (l'entrée standard) ne va qu'en entrée unique, sans -d, --tranche ni --liste -");
      // There is no file behind standard input to replace.
      if (commande.surPlace) throw ErreurUsage("--sur-place ne va pas avec « - » (l'entrée standard)");
      entreeStandard = true;
    }
  // The image bytes and the text of infos would be mixed in one stream.
  if (commande.sortie == FLUX_STANDARD)
    for (const Operation& op : commande.operations)
      if (op.type == TypeOperation::Infos)
        throw ErreurUsage("infos et -o - écriraient tous deux sur la sortie standard");
}

}  // namespace

// Reads the tokens in one pass, then checks the whole. Each token is an option, the word importer,
// an input, or an operation once the inputs are over; options are accepted among the others until
// « -- ».
CommandeLot AnalyserArguments(const std::vector<std::string>& arguments) {
  CommandeLot commande;
  // One flag for each option that takes a value, so that giving it twice is an error instead of
  // the last value silently winning. Plain switches such as --json have none, as repeating them
  // changes nothing.
  bool sortieLue = false, dossierLu = false, travailleursLus = false, listeLue = false, trancheLue = false,
       baseLue = false;
  bool operationsCommencees = false;
  // Searched for in advance because --liste may follow the operations: in « negatif --liste
  // noms.txt », the loop meets negatif before it has read the list option, and would otherwise
  // report a missing input.
  const bool listeDonnee = std::find(arguments.begin(), arguments.end(), "--liste") != arguments.end();
  bool options = true;  // until "--"
  const auto unique = [](bool& lu, const std::string& option) {
    if (lu) throw ErreurUsage(option + " donné deux fois");
    lu = true;
  };
  Lecteur lecteur(arguments);
  while (!lecteur.Fini()) {
    // The labels can be empty since the loop has just checked that a token remains.
    const std::string& jeton = lecteur.Suivant("", "");
    // The size test lets a lone « - » through as an input, the name of standard input.
    if (options && jeton.size() > 1 && jeton[0] == '-') {
      if (jeton == "-h" || jeton == "--help" || jeton == "--aide") {
        // Returns at once, skipping VerifierForme, which would complain of the missing input. An
        // error in an earlier token has already been thrown by then.
        commande.aide = true;
        return commande;
      }
      if (jeton == "--version") {
        commande.version = true;
        return commande;
      }
      if (jeton == "--") {
        options = false;
      } else if (jeton == "-o") {
        unique(sortieLue, jeton);
        commande.sortie = lecteur.Fichier("-o", "fichier de sortie");
      } else if (jeton == "-d") {
        unique(dossierLu, jeton);
        commande.dossier = lecteur.Fichier("-d", "dossier de sortie");
      } else if (jeton == "-j") {
        unique(travailleursLus, jeton);
        // The minimum of 1 keeps 0 free to mean that -j was not given, and makes the cast to
        // unsigned lossless.
        commande.travailleurs = unsigned(lecteur.Nombre("-j", "nombre de fichiers à la fois", 1, TRAVAILLEURS_MAX));
      } else if (jeton == "--liste") {
        unique(listeLue, jeton);
        commande.liste = lecteur.Fichier("--liste", "fichier de liste");
      } else if (jeton == "--base") {
        unique(baseLue, jeton);
        commande.base = lecteur.Fichier("--base", "dossier");
      } else if (jeton == "--tranche") {
        unique(trancheLue, jeton);
        LireTranche(lecteur.Suivant("--tranche", "K/N"), commande);
      } else if (jeton == "-0") {
        commande.listeNul = true;
      } else if (jeton == "-L") {
        commande.suivreLiens = true;
      } else if (jeton == "--json") {
        commande.json = true;
      } else if (jeton == "--sync") {
        commande.synchroniser = true;
      } else if (jeton == "--rle") {
        commande.rle = true;
      } else if (jeton == "--sur-place") {
        commande.surPlace = true;
      } else {
        throw ErreurUsage("option inconnue « " + jeton + " »");
      }
      // The token was an option, or « -- » itself, and must not go on to be read as an input.
      continue;
    }
    // After « -- » this word loses its special meaning and is read like any other, which allows an
    // input of that name. Operation words keep theirs.
    if (jeton == "importer" && options) {
      // The last condition refuses the word given twice; options may still come before it.
      if (operationsCommencees || !commande.entrees.empty() || commande.importer)
        throw ErreurUsage("importer ne vient qu'avant les entrées");
      commande.importer = true;
    } else if (!operationsCommencees && !TypeDOperation(jeton)) {
      // An empty argument, such as a quoted shell variable that is unset, is refused here instead
      // of being kept as a file name.
      if (jeton.empty()) throw ErreurUsage("entrée vide");
      commande.entrees.push_back(jeton);
    } else {
      // An operation word where the first input belongs is the sign of a
      // command whose inputs were put after it (xargs appends them): read as
      // inputs, its words would copy every file unchanged.
      if (!operationsCommencees && commande.entrees.empty() && !listeDonnee)
        throw ErreurUsage("entrée manquante avant « " + jeton + " »");
      // From here on, every word that is not an option must name an operation.
      operationsCommencees = true;
      commande.operations.push_back(LireOperation(lecteur, jeton));
    }
  }
  // Must come after the loop: whether -o, -d and --sur-place conflict, or -0 has its --liste, is
  // known only once every token is read.
  VerifierForme(commande);
  return commande;
}
