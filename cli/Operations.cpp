/*
 * Turns operation names into types and runs one input's chain: the load, the steps in order, then
 * the caller's save. TraiterFichier drives it: Charger fills the bitmap, Appliquer applies one
 * step at a time, and the two drawing steps go on to a function found in a module loaded at run
 * time. A step the engine refuses shows up as an error message, not as a return value, so the
 * chain stops when the count kept by Messages moves. That object must therefore be installed on
 * the working thread before TraiterFichier is called. OperationsPour stands apart and fills in the
 * file names of one input's steps.
 */
#include "cli/Operations.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>

#include "cli/Dessin.h"
#include "cli/Infos.h"
#include "cli/Visible.h"
#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"

namespace {

struct NomOperation {
  std::string_view nom;
  TypeOperation type;
};

// TypeDOperation compares whole names, case included: "negatif" is found, "Negatif" is not.
constexpr NomOperation NOMS[] = {
    {"horizontal", TypeOperation::Horizontal},
    {"vertical", TypeOperation::Vertical},
    {"negatif", TypeOperation::Negatif},
    {"pivoter-droite", TypeOperation::PivoterDroite},
    {"pivoter-gauche", TypeOperation::PivoterGauche},
    {"pivoter-180", TypeOperation::Pivoter180},
    {"ajuster", TypeOperation::Ajuster},
    {"griser", TypeOperation::Griser},
    {"24bits", TypeOperation::En24Bits},
    {"32bits", TypeOperation::En32Bits},
    {"16bits", TypeOperation::En16Bits},
    {"8bits", TypeOperation::En8Bits},
    {"4bits", TypeOperation::En4Bits},
    {"1bit", TypeOperation::En1Bit},
    {"charger-palette", TypeOperation::ChargerPalette},
    {"enregistrer-palette", TypeOperation::EnregistrerPalette},
    {"infos", TypeOperation::Infos},
    {"rendu", TypeOperation::Rendu},
    {"palette", TypeOperation::Palette},
};

// The drawing module, loaded once, on the first drawing asked: from the
// program's own folder (the build tree), else from where installing puts it
// relative to the program. Never from a fixed path another user might own.
FonctionDessin ChargerDessin(std::string& erreur) {
  static std::once_flag une;
  static FonctionDessin fonction = nullptr;
  static std::string raison;
  // A failure is kept just as a success is: later calls do not search again, they get the same
  // null function and the same reason. Threads that arrive during the first call wait for it, so
  // both statics can be read below without a lock.
  std::call_once(une, [] {
    std::error_code e;
    const std::filesystem::path programme = std::filesystem::read_symlink("/proc/self/exe", e);
    if (e) {
      raison = "module de dessin introuvable (dossier du programme inconnu : " + CauseSysteme(e.value()) + ")";
      return;
    }
    const std::filesystem::path dossier = programme.parent_path();
    // Tried in this order: a module beside the program wins over an installed one.
    const std::string chemins[] = {(dossier / KROVA_DESSIN_NOM).string(),
                                   (dossier / KROVA_DESSIN_INSTALLE).lexically_normal().string()};
    for (const std::string& chemin : chemins) {
      // With an error_code the test does not throw: a path that cannot be examined counts as
      // absent and the next one is tried.
      if (!std::filesystem::exists(chemin, e)) continue;
      // RTLD_NOW resolves the module's undefined functions at load, so a missing one fails here
      // with a reason and not halfway through a drawing.
      void* module = ::dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
      // A module that is present but does not load ends the search: the other place is not tried,
      // and the loader's own reason is reported.
      if (module == nullptr) {
        raison = ::dlerror();
        return;
      }
      fonction = reinterpret_cast<FonctionDessin>(::dlsym(module, SYMBOLE_DESSIN));
      if (fonction == nullptr) raison = ::dlerror();
      return;  // kept loaded until the process ends
    }
    // Reached only when neither path exists; the message names the installed place.
    raison = "module de dessin introuvable (" + chemins[1] + ")";
  });
  erreur = raison;
  return fonction;
}

// Gives STATUT_ES when no drawing function could be had. Otherwise the module's own status goes
// back unchanged, and any but STATUT_SUCCES ends the chain.
int Dessiner(TFichierBitmap& bitmap, const Operation& op, SystemeFichiers& systeme, CiblesAdmises admises,
             std::ostream& erreurs) {
  std::string raison;
  const FonctionDessin dessiner = ChargerDessin(raison);
  if (dessiner == nullptr) {
    erreurs << "krova-lot : dessin impossible : " << raison << '\n';
    return STATUT_ES;
  }
  return dessiner(bitmap, op, systeme, admises, erreurs);
}

// STATUT_SUCCES here only means that the call returned: TraiterFichier still has to compare the
// error count to learn whether the engine refused. Only the drawings give a status of their own.
int Appliquer(TFichierBitmap& bitmap, const Operation& op, const std::string& entree, const BilanImportation& bilan,
              const LectureFichier& lecture, const ContexteFichier& contexte, std::ostream& sortie,
              std::ostream& erreurs) {
  SystemeFichiers& systeme = *contexte.systeme;
  switch (op.type) {
    case TypeOperation::Horizontal: bitmap.RenverserHorizontal(); break;
    case TypeOperation::Vertical: bitmap.RenverserVertical(); break;
    case TypeOperation::Negatif: bitmap.Inverser(); break;
    case TypeOperation::PivoterDroite: bitmap.PivoterDroite(); break;
    case TypeOperation::PivoterGauche: bitmap.PivoterGauche(); break;
    case TypeOperation::Pivoter180: bitmap.Pivoter180(); break;
    // The casts narrow to a signed byte, so the three values must already lie between -128 and
    // 127: 200 would arrive as -56.
    case TypeOperation::Ajuster: bitmap.AjusterCanaux(int8_t(op.rouge), int8_t(op.vert), int8_t(op.bleu)); break;
    case TypeOperation::Griser: bitmap.ConvertirEnGris(uint8_t(op.intensite)); break;
    case TypeOperation::En24Bits: bitmap.ConvertirEn24Bits(); break;
    case TypeOperation::En32Bits: bitmap.ConvertirEn32Bits(uint8_t(op.alpha)); break;
    // One call serves the three depths: op.reduction.profondeur, set to 8, 4 or 1 when the words
    // were read, tells them apart.
    case TypeOperation::En8Bits:
    case TypeOperation::En4Bits:
    case TypeOperation::En1Bit: bitmap.ReduireProfondeur(op.reduction); break;
    case TypeOperation::En16Bits: bitmap.ConvertirEn16Bits(op.masques565, op.reduction.tramage); break;
    case TypeOperation::ChargerPalette: bitmap.ChargerPalette(op.fichier, systeme); break;
    case TypeOperation::EnregistrerPalette: bitmap.EnregistrerPalette(op.fichier, systeme, contexte.admises); break;
    case TypeOperation::Infos:
      // The JSON form gets the import report only when importing, else null. The text form reads
      // the report's colour space either way; after a plain load it is still the one the report
      // was created with.
      if (contexte.json)
        EcrireInfosJson(bitmap, entree, lecture, contexte.importer ? &bilan : nullptr, sortie);
      else
        EcrireInfos(bitmap, entree, contexte.separateur, bilan.espaceCouleurs, sortie);
      break;
    case TypeOperation::Rendu:
    case TypeOperation::Palette: return Dessiner(bitmap, op, systeme, contexte.admises, erreurs);
  }
  return STATUT_SUCCES;
}

int Charger(TFichierBitmap& bitmap, BilanImportation& bilan, LectureFichier& lecture, const std::string& entree,
            const ContexteFichier& contexte, std::ostream& erreurs) {
  if (contexte.importer)
    bilan = bitmap.ImporterFichier(entree, *contexte.systemeEntree, &lecture);
  else
    bitmap.ChargerFichier(entree, *contexte.systemeEntree, &lecture);
  // A load can fail without throwing, and FCharge is what tells. The status alone is returned, and
  // the caller then runs no step and saves nothing.
  if (!bitmap.FCharge) return STATUT_REFUS;
  // A damaged picture is still written: the notice says what was made up.
  if (bilan.endommage)
    erreurs << "krova-lot : « " << Visible(entree)
            << " » est endommagé : les pixels que ses données ne donnent pas sont à l'index 0\n";
  return STATUT_SUCCES;
}

}  // namespace

std::optional<TypeOperation> TypeDOperation(std::string_view nom) {
  for (const NomOperation& n : NOMS)
    if (n.nom == nom) return n.type;
  return std::nullopt;
}

bool EcritUnFichier(TypeOperation type) {
  return type == TypeOperation::EnregistrerPalette || type == TypeOperation::Rendu || type == TypeOperation::Palette;
}

// Defined by exclusion: a new operation type counts as changing the image unless it is named here
// or in EcritUnFichier. ChargerPalette counts as a change.
bool ChangeLImage(TypeOperation type) { return !EcritUnFichier(type) && type != TypeOperation::Infos; }

bool ChaineChangeLImage(const std::vector<Operation>& operations) {
  for (const Operation& op : operations)
    if (ChangeLImage(op.type)) return true;
  return false;
}

// "a/b.bmp" gives "b.bmp"; a path that ends in a slash, such as "a/", gives an empty name.
std::string NomDeFichier(const std::string& chemin) { return std::filesystem::path(chemin).filename().string(); }

namespace {

// `chemin` without the extension of its last component.
std::string_view SansExtension(std::string_view chemin) {
  const std::size_t barre = chemin.find_last_of('/');
  const std::size_t debut = barre == std::string_view::npos ? 0 : barre + 1;
  // The dot must come after the first character of the last component. "d/x.bmp" has debut 2 and
  // point 3 and gives "d/x"; "d/.x" has both at 2 and stays whole; in "a.b/c" the dot at 1 belongs
  // to the folder, before debut 4, and is ignored.
  const std::size_t point = chemin.find_last_of('.');
  // As std::filesystem's stem: a name that starts with its only dot keeps it.
  return point == std::string_view::npos || point <= debut ? chemin : chemin.substr(0, point);
}

// The patterns in `modele` replaced in one pass, so that a value holding
// the text of a pattern stays as it is.
std::string Remplacer(const std::string& modele, std::string_view nom, std::string_view relatif) {
  const std::string_view motifNom = MOTIF_NOM, motifRelatif = MOTIF_RELATIF;
  std::string fichier;
  for (std::size_t i = 0; i < modele.size();) {
    const std::string_view reste = std::string_view(modele).substr(i);
    if (reste.starts_with(motifNom)) {
      fichier += nom;
      i += motifNom.size();
    } else if (reste.starts_with(motifRelatif)) {
      fichier += relatif;
      i += motifRelatif.size();
    } else {
      // No pattern starts here: one character is copied and the search resumes at the next, so a
      // pattern may stand anywhere in the name, and more than once.
      fichier += modele[i++];
    }
  }
  return fichier;
}

}  // namespace

std::vector<Operation> OperationsPour(const std::vector<Operation>& modeles, const FichierLot& entree) {
  // Each input works on its own copy, so the models keep their patterns for the next one.
  std::vector<Operation> operations = modeles;
  const std::string nom = std::filesystem::path(entree.chemin).stem().string();
  const std::string_view relatif = SansExtension(entree.Relatif());
  for (Operation& op : operations)
    if (!op.fichier.empty()) op.fichier = Remplacer(op.fichier, nom, relatif);
  return operations;
}

Messages::Messages(std::ostream& erreurs) {
  // The presenter holds this object's address and a reference to the stream: the object has to
  // stay where it was made, and the stream has to outlive it.
  FPrecedent = InstallerPresentateur([this, &erreurs](const Message& message) {
    if (message.icone == IconeMessage::Erreur) ++FErreurs;
    if (message.fichier.empty())
      erreurs << message.titre << " : " << message.texte << '\n';
    else
      erreurs << "krova-lot : " << Visible(message.fichier) << " : " << message.texte << " (" << Visible(message.cause)
              << ")\n";
    // Nobody is asked during a run: a yes/no question is answered yes, and any other message gets
    // Ok.
    return message.boutons == BoutonsMessage::OuiNon ? ReponseMessage::Oui : ReponseMessage::Ok;
  });
}

// Puts back the presenter found at construction, so nested objects must end in the reverse order
// of their creation.
Messages::~Messages() { InstallerPresentateur(std::move(FPrecedent)); }

int TraiterFichier(const std::string& entree, const ContexteFichier& contexte, const std::vector<Operation>& operations,
                   const Enregistrement& enregistrer, const Messages& messages, std::ostream& sortie,
                   std::ostream& erreurs) {
  try {
    TFichierBitmap bitmap;
    BilanImportation bilan;
    // A chain that only describes the image needs no pixel of it (a bare
    // load still reads them all: it checks the file).
    LectureFichier lecture;
    // all_of is true on an empty chain, hence the separate test that keeps a bare load complete.
    // Two infos steps without a save read the headers only; infos followed by negatif reads the
    // pixels too.
    lecture.entetesSeules = !enregistrer && !operations.empty() && std::all_of(operations.begin(), operations.end(), [](const Operation& op) {
      return op.type == TypeOperation::Infos;
    });
    if (const int statut = Charger(bitmap, bilan, lecture, entree, contexte, erreurs); statut != STATUT_SUCCES)
      return statut;
    // Bitmap bytes under a picture's own name would destroy the picture.
    if (enregistrer && contexte.surPlace && bilan.autreFormat) {
      erreurs << "krova-lot : « " << Visible(entree)
              << " » est une image PNG ou JPEG : --sur-place ne la remplace pas par un bitmap (-d DOSSIER écrit le "
                 "résultat ailleurs)\n";
      return STATUT_REFUS;
    }
    for (const Operation& op : operations) {
      // The count runs over the whole life of `messages` and is not reset, so only its change says
      // anything about this step: 2 before and 2 after is a success.
      const int avant = messages.Erreurs();
      const int statut = Appliquer(bitmap, op, entree, bilan, lecture, contexte, sortie, erreurs);
      if (statut != STATUT_SUCCES) return statut;
      // The steps that remain and the save are skipped; a file that an earlier step wrote is not
      // taken back.
      if (messages.Erreurs() != avant) return STATUT_REFUS;
    }
    // Has to be set before the save below, the one call here that comes after it.
    bitmap.FEcrireRle = contexte.rle;
    return enregistrer ? enregistrer(bitmap) : STATUT_SUCCES;
  } catch (const EInOutError& erreur) {
    if (erreur.Fichier.empty())
      erreurs << "krova-lot : erreur d'entrée-sortie " << erreur.ErrorCode << " : " << erreur.what() << '\n';
    else
      erreurs << "krova-lot : " << Visible(erreur.Fichier) << " : erreur d'entrée-sortie " << erreur.ErrorCode << " ("
              << Visible(erreur.Cause.empty() ? erreur.what() : erreur.Cause) << ")\n";
  } catch (const std::bad_alloc&) {
    erreurs << "krova-lot : mémoire insuffisante\n";
  } catch (const std::exception& erreur) {
    erreurs << "krova-lot : erreur inattendue : " << erreur.what() << '\n';
  } catch (...) {
    erreurs << "krova-lot : erreur inattendue\n";
  }
  // Every handler above ends here, so an exception of any kind gives this input STATUT_ES and does
  // not reach the caller.
  return STATUT_ES;
}
