#pragma once
// krova-lot: the editor's operations applied from a script to .bmp files,
// each as the single engine call the editor's command makes.
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Fichiers.h"

enum class TypeOperation {
  Horizontal,
  Vertical,
  Negatif,
  Ajuster,
  Griser,
  En24Bits,
  En32Bits,
  ChargerPalette,
  EnregistrerPalette,
  Infos,
  Rendu,
  Palette,
};

struct Operation {
  TypeOperation type;
  // ajuster: red, green, blue percentages; griser: intensity in a;
  // 32bits: alpha in a; rendu and palette: width in a, height in b.
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  std::string fichier;  // palette file or PNG
};

struct CommandeLot {
  bool aide = false;
  bool version = false;
  bool importer = false;  // the inputs go through the tolerant reader
  std::vector<std::string> entrees;  // files, folders, or "-" for standard input
  std::string liste;          // --liste: a file of inputs, "-" for standard input
  bool listeNul = false;      // -0: its names end with NUL, not newline
  bool suivreLiens = false;   // -L: links to folders are walked into
  bool json = false;          // --json: infos as one JSON object per file
  uint32_t tranche = 0;       // --tranche K/N: K (from 1), 0 for every input
  uint32_t tranches = 0;      // and N
  std::vector<Operation> operations;
  std::string sortie;   // -o, one input ("-" for standard output); empty: the image is not written
  std::string dossier;  // -d: each result goes to DOSSIER/<the input's name or path under its folder>
  unsigned travailleurs = 0;  // -j: files processed at once, 0 for one per processor
  bool synchroniser = false;  // --sync: every output flushed to disk before returning
};

// Exit statuses.
inline constexpr int STATUT_SUCCES = 0;
inline constexpr int STATUT_REFUS = 1;   // the engine refused a step (it showed an error)
inline constexpr int STATUT_USAGE = 2;
inline constexpr int STATUT_ES = 3;      // file input/output failure or out of memory

// Limits of a rendered surface's sides, in pixels.
inline constexpr int32_t COTE_RENDU_MAX = 16384;
// Most worker threads -j accepts.
inline constexpr int32_t TRAVAILLEURS_MAX = 1024;
// Most parts --tranche accepts.
inline constexpr int32_t TRANCHES_MAX = 1000000;
// In a folder's file names, stands for the input's file name without its extension.
inline constexpr const char* MOTIF_NOM = "%f";
// The name of standard input as an input, and of standard output as -o.
inline constexpr std::string_view FLUX_STANDARD = "-";

class ErreurUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole command line (without the program name), checked before anything
// is read. Throws ErreurUsage with a short French reason.
CommandeLot AnalyserArguments(const std::vector<std::string>& arguments);

extern const char* const TEXTE_USAGE;
// The line after a usage error's reason.
extern const char* const TEXTE_ESSAYEZ;
// The reason -o is refused: more than one input, or a folder, a list or a part of them.
extern const char* const RAISON_SORTIE_UNIQUE;
// What --version prints.
std::string TexteVersion();
// A usage error: its reason on one line, then TEXTE_ESSAYEZ.
void EcrireErreurUsage(const std::string& raison, std::ostream& erreurs);

// Runs the command: engine messages and errors go to `erreurs`, the infos
// lines to `sortie`, files go through `systeme`. With several files, each
// file's message lines are prefixed with its input's name, its infos block
// comes out in the order of the inputs, and `terminal` (standard error is one)
// allows a progress line. Inputs are gathered (folders walked, the list read)
// and checked before any work; a usage error found then is reported as
// AnalyserArguments' are. Returns the exit status, the worst of the files'.
int ExecuterLot(const CommandeLot& commande, const std::string& separateurDecimal, std::ostream& sortie,
                std::ostream& erreurs, bool terminal = false, SystemeFichiers& systeme = SystemeReel());
