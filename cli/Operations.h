#pragma once
// The operations of krova-lot on one file: loading, each step as one engine
// call, the infos, the drawings, and saving through the caller.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commande.h"
#include "cli/Entrees.h"
#include "platform/Fichiers.h"
#include "platform/MessageBox.h"

class TFichierBitmap;

std::optional<TypeOperation> TypeDOperation(std::string_view nom);
// The steps that write a file of their own.
bool EcritUnFichier(TypeOperation type);
// The steps after which the image is no longer the one read.
bool ChangeLImage(TypeOperation type);
bool ChaineChangeLImage(const std::vector<Operation>& operations);

std::string NomDeFichier(const std::string& chemin);
// The operations for one input of several: MOTIF_NOM in their file names
// replaced by the input's file name without its extension, MOTIF_RELATIF by
// its relative path without it.
std::vector<Operation> OperationsPour(const std::vector<Operation>& operations, const FichierLot& entree);

// Prints the engine's messages as "caption : text", or for a failed file
// operation "krova-lot : file : text (cause)", and records whether one was an
// error: a step that showed one was refused, an informative one is only
// shown. Serves the thread that makes it.
class Messages {
 public:
  explicit Messages(std::ostream& erreurs);
  ~Messages();
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  // The errors shown so far.
  int Erreurs() const { return FErreurs; }

 private:
  PresentateurMessages FPrecedent;
  int FErreurs = 0;
};

// What every file of a run shares.
struct ContexteFichier {
  bool importer = false;
  bool json = false;
  std::string separateur;            // the locale's decimal point, for infos
  SystemeFichiers* systeme;          // every file but the input
  SystemeFichiers* systemeEntree;    // the input (standard input's stand-in for "-")
  // What the outputs may replace: in a batch, only regular files (folders
  // others share may hold links, FIFOs or their files under output names).
  CiblesAdmises admises = CiblesAdmises::Toutes;
  bool rle = false;  // 8- and 4-bit results written RLE-compressed
  bool surPlace = false;  // each result replaces its input
};

// Saves the image at the end of a chain; returns the step's status.
using Enregistrement = std::function<int(TFichierBitmap&)>;

// Loads `entree`, applies `operations`, then calls `enregistrer` (none when
// empty). The caller has installed `messages`. Any exception becomes this
// file's failure with its message.
int TraiterFichier(const std::string& entree, const ContexteFichier& contexte, const std::vector<Operation>& operations,
                   const Enregistrement& enregistrer, const Messages& messages, std::ostream& sortie,
                   std::ostream& erreurs);
