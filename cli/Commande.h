#pragma once
// What a krova-lot command line says: its operations, inputs and options,
// the exit statuses and limits. The parser fills it, the checks and the run
// read it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Reduction.h"

enum class TypeOperation {
  Horizontal,
  Vertical,
  Negatif,
  PivoterDroite,
  PivoterGauche,
  Pivoter180,
  Ajuster,
  Griser,
  En24Bits,
  En32Bits,
  ChargerPalette,
  EnregistrerPalette,
  Infos,
  Rendu,
  Palette,
  En8Bits,
  En4Bits,
  En1Bit,
  En16Bits,
};

// One step of the chain; only the fields of its type are read.
struct Operation {
  TypeOperation type;
  // ajuster: the channels' percentages, -100 to 100.
  int32_t rouge = 0;
  int32_t vert = 0;
  int32_t bleu = 0;
  int32_t intensite = 0;  // griser: 0 to 100
  int32_t alpha = 255;    // 32bits: the fourth byte
  int32_t largeur = 0;    // rendu and palette: the drawn surface
  int32_t hauteur = 0;
  std::string fichier{};  // charger-palette, enregistrer-palette: the .krv; rendu, palette: the PNG
  OptionsReduction reduction{};  // 8bits, 4bits, 1bit (a given palette already read); 16bits: the diffusion
  bool masques565 = true;        // 16bits: 5-6-5 with masks, else 5-5-5
};

struct CommandeLot {
  bool aide = false;
  bool version = false;
  bool importer = false;  // the inputs go through the tolerant reader
  std::vector<std::string> entrees;  // files, folders, or "-" for standard input
  std::string liste;          // --liste: a file of inputs, "-" for standard input
  bool listeNul = false;      // -0: its names end with NUL, not newline
  std::string base;           // --base: removed from the front of the list's names
  bool suivreLiens = false;   // -L: links to folders are walked into
  bool json = false;          // --json: infos as one JSON object per file
  uint32_t tranche = 0;       // --tranche K/N: K (from 1), 0 for every input
  uint32_t tranches = 0;      // and N
  std::vector<Operation> operations;
  std::string sortie;   // -o, one input ("-" for standard output); empty: the image is not written
  std::string dossier;  // -d: each result goes to DOSSIER/<the input's name or path under its folder>
  bool surPlace = false;  // --sur-place: each result replaces its input
  unsigned travailleurs = 0;  // -j: files processed at once, 0 for one per processor
  bool synchroniser = false;  // --sync: every output flushed to disk before returning
  bool rle = false;           // --rle: 8- and 4-bit results written RLE8/RLE4-compressed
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
// In an operation's file names, stands for the input's file name without its extension,
inline constexpr const char* MOTIF_NOM = "%f";
// and for its relative path (under its folder input, in the list) without it.
inline constexpr const char* MOTIF_RELATIF = "%r";
// The name of standard input as an input, and of standard output as -o.
inline constexpr std::string_view FLUX_STANDARD = "-";

// A command line that cannot run, with a short French reason.
class ErreurUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reason -o is refused: more than one input, or a folder, a list or a part of them.
extern const char* const RAISON_SORTIE_UNIQUE;
