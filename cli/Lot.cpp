#include "cli/Lot.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "cli/Dessin.h"
#include "engine/FichierBitmap.h"
#include "engine/Proprietes.h"
#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "platform/MessageBox.h"

const char* const TEXTE_USAGE =
    "Usage : krova-lot ENTRÉE.bmp [OPÉRATION ...] [-o SORTIE.bmp]\n"
    "        krova-lot ENTRÉE.bmp [ENTRÉE.bmp ...] [OPÉRATION ...] -d DOSSIER [-j N] [--sync]\n"
    "        krova-lot importer ENTRÉE.bmp [OPÉRATION ...] [-o SORTIE.bmp]\n"
    "        krova-lot importer ENTRÉE.bmp [ENTRÉE.bmp ...] [OPÉRATION ...] -d DOSSIER ...\n"
    "Charge ENTRÉE.bmp, applique les opérations dans l'ordre donné, puis écrit\n"
    "l'image dans SORTIE.bmp quand -o est donné (une seule fois, à n'importe\n"
    "quelle place : l'écriture a toujours lieu après la dernière opération).\n"
    "Avec importer en tête, chaque entrée peut aussi être un bitmap OS/2, V4 ou V5,\n"
    "compressé en RLE ou à masques : il est ramené à la forme classique (entête\n"
    "de 40 octets) ; l'espace de couleurs et le profil ne sont pas repris.\n"
    "\n"
    "Avec -d, chaque argument avant la première opération est une entrée ; chaque\n"
    "entrée reçoit les mêmes opérations et son résultat est écrit dans\n"
    "DOSSIER/<son nom de fichier> (le dossier est créé au besoin). Deux entrées de\n"
    "même nom, -d avec -o, ou plusieurs entrées sans -d sont des erreurs d'usage.\n"
    "Les fichiers sont traités en parallèle ; un échec n'arrête pas les autres,\n"
    "ses lignes de message commencent par le nom de l'entrée. Dans les noms de\n"
    "fichier des opérations, %f vaut le nom de l'entrée sans son extension ;\n"
    "enregistrer-palette, rendu et palette l'exigent avec plusieurs entrées ; un\n"
    "fichier écrit pour une entrée ne peut être ni lu ni écrit pour une autre, et\n"
    "une opération ne peut écrire un résultat du dossier.\n"
    "infos affiche un bloc par fichier, dans l'ordre des entrées.\n"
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
    "  -d DOSSIER                 écrit chaque résultat dans DOSSIER\n"
    "  -j N                       N fichiers à la fois (1 à 1024 ; par défaut,\n"
    "                             le nombre de processeurs)\n"
    "  --sync                     attend que tous les fichiers écrits soient sur\n"
    "                             le disque avant de rendre la main\n"
    "  -h, --aide                 affiche cette aide\n"
    "\n"
    "Un fichier nouveau n'est pas attendu sur le disque ; un fichier remplacé y\n"
    "est avant de remplacer l'ancien.\n"
    "\n"
    "Statut : 0 succès, 1 étape refusée (message du moteur), 2 erreur d'usage,\n"
    "3 erreur d'entrée-sortie ou mémoire insuffisante ; avec plusieurs fichiers,\n"
    "le pire de leurs statuts, et une dernière ligne de bilan.\n";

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

// The drawing module, loaded once, on the first drawing asked: from the
// program's own folder (the build tree), else from where installing puts it
// relative to the program. Never from a fixed path another user might own.
FonctionDessin ChargerDessin(std::string& erreur) {
  static std::once_flag une;
  static FonctionDessin fonction = nullptr;
  static std::string raison;
  std::call_once(une, [] {
    std::error_code e;
    const std::filesystem::path programme = std::filesystem::read_symlink("/proc/self/exe", e);
    if (e) {
      raison = "module de dessin introuvable (dossier du programme inconnu : " + CauseSysteme(e.value()) + ")";
      return;
    }
    const std::filesystem::path dossier = programme.parent_path();
    const std::string chemins[] = {(dossier / KROVA_DESSIN_NOM).string(),
                                   (dossier / KROVA_DESSIN_INSTALLE).lexically_normal().string()};
    for (const std::string& chemin : chemins) {
      if (!std::filesystem::exists(chemin, e)) continue;
      void* module = ::dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) {
        raison = ::dlerror();
        return;
      }
      fonction = reinterpret_cast<FonctionDessin>(::dlsym(module, SYMBOLE_DESSIN));
      if (fonction == nullptr) raison = ::dlerror();
      return;  // kept loaded until the process ends
    }
    raison = "module de dessin introuvable (" + chemins[1] + ")";
  });
  erreur = raison;
  return fonction;
}

int Dessiner(TFichierBitmap& bitmap, const Operation& op, SystemeFichiers& systeme, std::ostream& erreurs) {
  std::string raison;
  const FonctionDessin dessiner = ChargerDessin(raison);
  if (dessiner == nullptr) {
    erreurs << "krova-lot : dessin impossible : " << raison << '\n';
    return STATUT_ES;
  }
  return dessiner(bitmap, op, systeme, erreurs);
}

// ---------------------------------------------------------------- steps

void EcrireInfos(const TFichierBitmap& bitmap, const std::string& chemin, const std::string& separateur,
                 bool espaceCouleursAbandonne, std::ostream& sortie) {
  const auto taille = [&separateur](int32_t octets) { return TexteTaille(octets, separateur); };
  for (const std::string& ligne : Proprietes(bitmap, chemin, taille)) sortie << ligne << '\n';
  if (espaceCouleursAbandonne) sortie << "Espace de couleurs et profil : non repris à l'importation\n";
}

int Appliquer(TFichierBitmap& bitmap, const Operation& op, const std::string& entree, const BilanImportation& bilan,
              const std::string& separateur, SystemeFichiers& systeme, std::ostream& sortie, std::ostream& erreurs) {
  switch (op.type) {
    case TypeOperation::Horizontal: bitmap.RenverserHorizontal(); break;
    case TypeOperation::Vertical: bitmap.RenverserVertical(); break;
    case TypeOperation::Negatif: bitmap.Inverser(); break;
    case TypeOperation::Ajuster: bitmap.AjusterCanaux(int8_t(op.a), int8_t(op.b), int8_t(op.c)); break;
    case TypeOperation::Griser: bitmap.ConvertirEnGris(uint8_t(op.a)); break;
    case TypeOperation::En24Bits: bitmap.ConvertirEn24Bits(); break;
    case TypeOperation::En32Bits: bitmap.ConvertirEn32Bits(uint8_t(op.a)); break;
    case TypeOperation::ChargerPalette: bitmap.ChargerPalette(op.fichier, systeme); break;
    case TypeOperation::EnregistrerPalette: bitmap.EnregistrerPalette(op.fichier, systeme); break;
    case TypeOperation::Infos: EcrireInfos(bitmap, entree, separateur, bilan.espaceCouleurs, sortie); break;
    case TypeOperation::Rendu:
    case TypeOperation::Palette: return Dessiner(bitmap, op, systeme, erreurs);
  }
  return STATUT_SUCCES;
}

// Prints the engine's messages as "caption : text", or for a failed file
// operation "krova-lot : file : text (cause)", and counts them: a step that
// showed one was refused. Serves the thread that makes it.
class Messages {
 public:
  explicit Messages(std::ostream& erreurs) {
    FPrecedent = InstallerPresentateur([this, &erreurs](const Message& message) {
      ++FNombre;
      if (message.fichier.empty())
        erreurs << message.titre << " : " << message.texte << '\n';
      else
        erreurs << "krova-lot : " << message.fichier << " : " << message.texte << " (" << message.cause << ")\n";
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

bool EcritUnFichier(TypeOperation type) {
  return type == TypeOperation::EnregistrerPalette || type == TypeOperation::Rendu || type == TypeOperation::Palette;
}

bool EstOperation(const std::string& jeton) {
  for (const NomOperation& n : NOMS)
    if (n.nom == jeton) return true;
  return false;
}

std::string NomDeFichier(const std::string& chemin) { return std::filesystem::path(chemin).filename().string(); }

// The operations for one input of a folder: MOTIF_NOM in their file names
// replaced by the input's file name without its extension.
std::vector<Operation> OperationsPour(const CommandeLot& commande, const std::string& entree) {
  std::vector<Operation> operations = commande.operations;
  const std::string nom = std::filesystem::path(entree).stem().string();
  const std::string_view motif = MOTIF_NOM;
  for (Operation& op : operations)
    for (std::size_t i = op.fichier.find(motif); i != std::string::npos; i = op.fichier.find(motif, i + nom.size()))
      op.fichier.replace(i, motif.size(), nom);
  return operations;
}

// Loads `entree`, applies `operations` and writes the result to `destination`
// (none when empty). The caller has installed the messages' presenter.
int TraiterFichier(const std::string& entree, bool importer, const std::vector<Operation>& operations,
                   const std::string& destination, const Messages& messages, const std::string& separateur,
                   SystemeFichiers& systeme, std::ostream& sortie, std::ostream& erreurs) {
  try {
    TFichierBitmap bitmap;
    BilanImportation bilan;
    if (importer)
      bilan = bitmap.ImporterFichier(entree, systeme);
    else
      bitmap.ChargerFichier(entree, systeme);
    if (!bitmap.FCharge) return STATUT_REFUS;
    // A damaged picture is still written: the notice says what was made up.
    if (bilan.endommage)
      erreurs << "krova-lot : « " << entree
              << " » est endommagé : les pixels que ses données ne donnent pas sont à l'index 0\n";
    for (const Operation& op : operations) {
      const int avant = messages.Nombre();
      const int statut = Appliquer(bitmap, op, entree, bilan, separateur, systeme, sortie, erreurs);
      if (statut != STATUT_SUCCES) return statut;
      if (messages.Nombre() != avant) return STATUT_REFUS;
    }
    // The writer reports its own failure ("Erreur de lecture") and keeps the
    // previous file: the failure is one of input/output.
    if (!destination.empty() && !bitmap.SauvegarderFichier(destination, systeme)) return STATUT_ES;
  } catch (const EInOutError& erreur) {
    if (erreur.Fichier.empty())
      erreurs << "krova-lot : erreur d'entrée-sortie " << erreur.ErrorCode << " : " << erreur.what() << '\n';
    else
      erreurs << "krova-lot : " << erreur.Fichier << " : erreur d'entrée-sortie " << erreur.ErrorCode << " ("
              << (erreur.Cause.empty() ? erreur.what() : erreur.Cause) << ")\n";
    return STATUT_ES;
  } catch (const std::bad_alloc&) {
    erreurs << "krova-lot : mémoire insuffisante\n";
    return STATUT_ES;
  }
  return STATUT_SUCCES;
}

// The folder's checks before any work: one name per result, and every file
// an operation writes used by one input only.
void VerifierDossier(const CommandeLot& commande) {
  if (!commande.sortie.empty()) throw ErreurUsage("-d et -o ne vont pas ensemble");
  std::set<std::string> noms;
  for (const std::string& entree : commande.entrees) {
    const std::string nom = NomDeFichier(entree);
    if (nom.empty() || nom == "." || nom == "..")
      throw ErreurUsage("« " + entree + " » ne nomme pas un fichier");
    if (!noms.insert(nom).second)
      throw ErreurUsage("deux entrées s'appellent « " + nom + " » pour le dossier « " + commande.dossier + " »");
  }
  if (commande.entrees.size() > 1)
    for (const Operation& op : commande.operations)
      if (EcritUnFichier(op.type) && op.fichier.find(MOTIF_NOM) == std::string::npos)
        throw ErreurUsage("« " + op.fichier + " » : avec plusieurs entrées, le nom doit contenir " +
                          std::string(MOTIF_NOM));
  // The files run in parallel: a file one input writes and another reads or
  // writes too would race, and an operation's file that is an image's result
  // (always written last) would be lost. Within one input the chain's order
  // decides, as for a single file; a file several inputs only read is shared.
  const auto normal = [](const std::string& fichier) {
    std::error_code erreur;
    const std::filesystem::path chemin = std::filesystem::absolute(fichier, erreur);
    return (erreur ? std::filesystem::path(fichier) : chemin).lexically_normal();
  };
  struct Usages {
    std::set<std::size_t> lecteurs, ecrivains;  // the inputs that read it, that write it
    bool resultat = false;
  };
  std::map<std::filesystem::path, Usages> usages;
  const auto autre = [](const std::set<std::size_t>& entrees, std::size_t i) {
    return entrees.size() > 1 || (entrees.size() == 1 && *entrees.begin() != i);
  };
  for (std::size_t i = 0; i < commande.entrees.size(); ++i) {
    const std::filesystem::path sortie = std::filesystem::path(commande.dossier) / NomDeFichier(commande.entrees[i]);
    Usages& resultat = usages[normal(sortie.string())];
    resultat.ecrivains.insert(i);
    resultat.resultat = true;
    usages[normal(commande.entrees[i])].lecteurs.insert(i);
  }
  for (std::size_t i = 0; i < commande.entrees.size(); ++i)
    for (const Operation& op : OperationsPour(commande, commande.entrees[i])) {
      const bool ecrit = EcritUnFichier(op.type);
      if (!ecrit && op.type != TypeOperation::ChargerPalette) continue;
      Usages& u = usages[normal(op.fichier)];
      if (ecrit && (u.resultat || autre(u.ecrivains, i)))
        throw ErreurUsage("« " + op.fichier + " » serait écrit deux fois");
      if (autre(ecrit ? u.lecteurs : u.ecrivains, i))
        throw ErreurUsage("« " + op.fichier + " » serait lu pour une entrée et écrit pour une autre");
      (ecrit ? u.ecrivains : u.lecteurs).insert(i);
    }
}

constexpr std::chrono::milliseconds INTERVALLE_PROGRESSION{100};

// Every output of a folder, message, progress and infos, in whole lines under
// one lock. A file's infos block comes out once every earlier input's has.
class Journal {
 public:
  Journal(std::ostream& sortie, std::ostream& erreurs, bool terminal, std::size_t total)
      : FSortie(sortie), FErreurs(erreurs), FTerminal(terminal), FInfos(total), FPrete(total, false) {}

  void Terminer(std::size_t indice, const std::string& entree, int statut, std::string infos,
                const std::string& messages) {
    const std::lock_guard<std::mutex> verrou(FVerrou);
    if (!messages.empty()) EffacerProgression();
    for (std::size_t debut = 0; debut < messages.size();) {
      std::size_t fin = messages.find('\n', debut);
      if (fin == std::string::npos) fin = messages.size() - 1;
      FErreurs << entree << " : " << std::string_view(messages).substr(debut, fin + 1 - debut);
      debut = fin + 1;
    }
    FErreurs.flush();
    FInfos[indice] = std::move(infos);
    FPrete[indice] = true;
    bool infosEcrites = false;
    for (; FSuivante < FPrete.size() && FPrete[FSuivante]; ++FSuivante) {
      if (FInfos[FSuivante].empty()) continue;
      // The progress line may share the terminal with standard output.
      if (!infosEcrites) EffacerProgression();
      FSortie << FInfos[FSuivante];
      std::string().swap(FInfos[FSuivante]);
      infosEcrites = true;
    }
    if (infosEcrites) FSortie.flush();
    if (statut == STATUT_SUCCES) ++FReussis; else ++FEchecs;
    FStatut = std::max(FStatut, statut);
    DessinerProgression();
    FChangement.notify_all();
  }

  // Waits until every file is done, redrawing the progress line meanwhile.
  void AttendreLaFin() {
    std::unique_lock<std::mutex> verrou(FVerrou);
    while (FReussis + FEchecs < FPrete.size()) {
      FChangement.wait_for(verrou, std::chrono::milliseconds(200));
      DessinerProgression();
    }
    EffacerProgression();
  }

  int Statut() const { return FStatut; }
  std::size_t Reussis() const { return FReussis; }
  std::size_t Echecs() const { return FEchecs; }

 private:
  // A single line rewritten in place, shown only on a terminal and once the
  // batch has run for a second, then at most ten times a second: small files
  // finish by the thousand each second.
  void DessinerProgression() {
    if (!FTerminal) return;
    const auto maintenant = std::chrono::steady_clock::now();
    const double ecoule = std::chrono::duration<double>(maintenant - FDebut).count();
    if (ecoule < 1.0) return;
    if (FProgressionAffichee && maintenant - FDessinee < INTERVALLE_PROGRESSION) return;
    const std::size_t faits = FReussis + FEchecs, total = FPrete.size();
    std::string ligne = "krova-lot : " + std::to_string(faits) + " / " + std::to_string(total) + " fichiers, " +
                        std::to_string(long(ecoule)) + " s";
    if (faits > 0 && faits < total)
      ligne += ", encore environ " + std::to_string(long(ecoule / double(faits) * double(total - faits) + 0.5)) + " s";
    if (FProgressionAffichee && ligne == FProgression) return;
    FErreurs << "\r\033[K" << ligne << std::flush;
    FProgression = std::move(ligne);
    FProgressionAffichee = true;
    FDessinee = maintenant;
  }
  void EffacerProgression() {
    if (!FProgressionAffichee) return;
    FErreurs << "\r\033[K" << std::flush;
    FProgressionAffichee = false;
  }

  std::ostream& FSortie;
  std::ostream& FErreurs;
  const bool FTerminal;
  const std::chrono::steady_clock::time_point FDebut = std::chrono::steady_clock::now();
  std::mutex FVerrou;
  std::condition_variable FChangement;
  std::vector<std::string> FInfos;
  std::vector<bool> FPrete;
  std::size_t FSuivante = 0;
  std::size_t FReussis = 0;
  std::size_t FEchecs = 0;
  int FStatut = STATUT_SUCCES;
  bool FProgressionAffichee = false;
  std::string FProgression;  // the line last drawn
  std::chrono::steady_clock::time_point FDessinee;  // and when
};

// The folders that received an output: the image's and those of the files
// the operations wrote.
std::vector<std::string> DossiersEcrits(const CommandeLot& commande) {
  std::vector<std::string> fichiers;
  if (!commande.dossier.empty()) fichiers.push_back((std::filesystem::path(commande.dossier) / "x").string());
  if (!commande.sortie.empty()) fichiers.push_back(commande.sortie);
  for (const std::string& entree : commande.entrees)
    for (const Operation& op : commande.dossier.empty() ? commande.operations : OperationsPour(commande, entree))
      if (EcritUnFichier(op.type)) fichiers.push_back(op.fichier);
  std::set<std::string> dossiers;
  for (const std::string& f : fichiers) {
    const std::string parent = std::filesystem::path(f).parent_path().string();
    dossiers.insert(parent.empty() ? "." : parent);
  }
  return {dossiers.begin(), dossiers.end()};
}

// --sync: one syncfs per file system that received an output.
int Synchroniser(const CommandeLot& commande, std::ostream& erreurs) {
  std::set<dev_t> faits;
  int statut = STATUT_SUCCES;
  for (const std::string& dossier : DossiersEcrits(commande)) {
    const int d = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat etat;
    if (d >= 0 && ::fstat(d, &etat) == 0 && !faits.insert(etat.st_dev).second) {
      ::close(d);
      continue;
    }
    if (d < 0 || ::syncfs(d) != 0) {
      erreurs << "krova-lot : synchronisation de « " << dossier << " » impossible (" << CauseSysteme(errno)
              << ")\n";
      statut = STATUT_ES;
    }
    if (d >= 0) ::close(d);
  }
  return statut;
}

// The last line of a batch of several files.
void EcrireBilan(std::size_t reussis, std::size_t echecs, std::ostream& erreurs) {
  erreurs << "krova-lot : " << reussis << (reussis > 1 ? " fichiers traités, " : " fichier traité, ") << echecs
          << (echecs > 1 ? " échecs" : " échec") << '\n';
}

// A worker holds a few files open at once: its input, or its output's folder
// and temporary (and a palette). Beyond the workers, some are kept for the
// rest of the process (the drawing module, Qt's fonts).
constexpr rlim_t DESCRIPTEURS_PAR_TRAVAILLEUR = 4;
constexpr rlim_t DESCRIPTEURS_RESERVES = 64;

// The number of workers the open-file limit allows, raising its soft value
// toward the hard one as far as `voulus` workers need.
unsigned TravailleursPossibles(unsigned voulus) {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0 || limite.rlim_cur == RLIM_INFINITY) return voulus;
  const rlim_t besoin = DESCRIPTEURS_RESERVES + DESCRIPTEURS_PAR_TRAVAILLEUR * voulus;
  if (limite.rlim_cur < besoin) {
    rlimit plus = limite;
    plus.rlim_cur = limite.rlim_max == RLIM_INFINITY ? besoin : std::min(besoin, limite.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &plus) == 0) limite = plus;
  }
  if (limite.rlim_cur >= besoin) return voulus;
  const rlim_t places = limite.rlim_cur > DESCRIPTEURS_RESERVES
                            ? (limite.rlim_cur - DESCRIPTEURS_RESERVES) / DESCRIPTEURS_PAR_TRAVAILLEUR
                            : 0;
  return unsigned(std::max<rlim_t>(places, 1));
}

// Every input on a pool of worker threads, each holding one image at a time.
int ExecuterDossier(const CommandeLot& commande, const std::string& separateur, std::ostream& sortie,
                    std::ostream& erreurs, bool terminal, SystemeFichiers& systeme) {
  std::error_code erreur;
  std::filesystem::create_directories(commande.dossier, erreur);
  if (erreur || !std::filesystem::is_directory(commande.dossier)) {
    erreurs << "krova-lot : dossier « " << commande.dossier << " » impossible à créer";
    if (erreur) erreurs << " (" << CauseSysteme(erreur.value()) << ")";
    erreurs << '\n';
    if (commande.entrees.size() > 1) EcrireBilan(0, commande.entrees.size(), erreurs);
    return STATUT_ES;
  }

  const std::vector<std::string>& entrees = commande.entrees;
  Journal journal(sortie, erreurs, terminal, entrees.size());
  std::atomic<std::size_t> suivante{0};
  auto travailler = [&] {
    for (std::size_t i; (i = suivante++) < entrees.size();) {
      std::ostringstream infos, lignes;
      int statut;
      {
        Messages messages(lignes);
        statut = TraiterFichier(entrees[i], commande.importer, OperationsPour(commande, entrees[i]),
                                (std::filesystem::path(commande.dossier) / NomDeFichier(entrees[i])).string(),
                                messages, separateur, systeme, infos, lignes);
      }
      journal.Terminer(i, entrees[i], statut, std::move(infos).str(), lignes.str());
    }
  };

  unsigned nombre = commande.travailleurs != 0 ? commande.travailleurs : std::thread::hardware_concurrency();
  nombre = TravailleursPossibles(unsigned(std::clamp<std::size_t>(nombre, 1, entrees.size())));
  std::vector<std::thread> travailleurs;
  for (unsigned i = 0; i < nombre; ++i) {
    try {
      travailleurs.emplace_back(travailler);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked: the ones running share the files
    }
  }
  if (travailleurs.empty()) travailler();
  journal.AttendreLaFin();
  for (std::thread& t : travailleurs) t.join();

  int statut = journal.Statut();
  if (commande.synchroniser) statut = std::max(statut, Synchroniser(commande, erreurs));
  if (entrees.size() > 1) EcrireBilan(journal.Reussis(), journal.Echecs(), erreurs);
  return statut;
}

}  // namespace

CommandeLot AnalyserArguments(const std::vector<std::string>& arguments) {
  CommandeLot commande;
  bool sortieLue = false;
  bool dossierLu = false;
  bool travailleursLus = false;
  bool operationsCommencees = false;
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
    } else if (jeton == "-d") {
      if (dossierLu) throw ErreurUsage("-d donné deux fois");
      commande.dossier = lecteur.Fichier("-d", "dossier de sortie");
      dossierLu = true;
    } else if (jeton == "-j") {
      if (travailleursLus) throw ErreurUsage("-j donné deux fois");
      commande.travailleurs = unsigned(lecteur.Nombre("-j", "nombre de fichiers à la fois", 1, TRAVAILLEURS_MAX));
      travailleursLus = true;
    } else if (jeton == "--sync") {
      commande.synchroniser = true;
    } else if (commande.entrees.empty()) {
      if (jeton.empty() || jeton[0] == '-') throw ErreurUsage("option inconnue « " + jeton + " »");
      commande.entrees.push_back(jeton);
    } else if (!operationsCommencees && !EstOperation(jeton) && !jeton.empty() && jeton[0] != '-') {
      commande.entrees.push_back(jeton);
    } else {
      operationsCommencees = true;
      commande.operations.push_back(LireOperation(lecteur, jeton));
    }
  }
  if (commande.entrees.empty()) throw ErreurUsage("fichier d'entrée manquant");
  // Without a folder, a second word before the operations is read as the
  // single-file form always read it: as an operation.
  if (!dossierLu && commande.entrees.size() > 1) throw ErreurUsage("opération inconnue « " + commande.entrees[1] + " »");
  if (dossierLu) VerifierDossier(commande);
  return commande;
}

int ExecuterLot(const CommandeLot& commande, const std::string& separateurDecimal, std::ostream& sortie,
                std::ostream& erreurs, bool terminal, SystemeFichiers& systeme) {
  if (!commande.dossier.empty())
    return ExecuterDossier(commande, separateurDecimal, sortie, erreurs, terminal, systeme);
  int statut;
  {
    Messages messages(erreurs);
    statut = TraiterFichier(commande.entrees.front(), commande.importer, commande.operations, commande.sortie,
                            messages, separateurDecimal, systeme, sortie, erreurs);
  }
  if (commande.synchroniser) statut = std::max(statut, Synchroniser(commande, erreurs));
  return statut;
}
