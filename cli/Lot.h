#pragma once
// krova-lot: the editor's operations applied from a script to one .bmp file,
// each as the single engine call the editor's command makes.
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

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
  bool importer = false;  // the input goes through the tolerant reader
  std::string entree;
  std::vector<Operation> operations;
  std::string sortie;  // empty: the image is not written
};

// Exit statuses.
inline constexpr int STATUT_SUCCES = 0;
inline constexpr int STATUT_REFUS = 1;   // the engine refused a step (it showed a message)
inline constexpr int STATUT_USAGE = 2;
inline constexpr int STATUT_ES = 3;      // file input/output failure or out of memory

// Limits of a rendered surface's sides, in pixels.
inline constexpr int32_t COTE_RENDU_MAX = 16384;

class ErreurUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole command line (without the program name), checked before anything
// is read. Throws ErreurUsage with a short French reason.
CommandeLot AnalyserArguments(const std::vector<std::string>& arguments);

extern const char* const TEXTE_USAGE;

// Runs the command: engine messages and errors go to `erreurs`, the infos
// lines to `sortie`. Returns the exit status.
int ExecuterLot(const CommandeLot& commande, const std::string& separateurDecimal, std::ostream& sortie,
                std::ostream& erreurs);
