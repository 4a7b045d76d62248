#pragma once
// The guard of the writer against signals: the record of the named
// temporaries alive in the process and the handler that removes them, and
// the holding of signals while a file is rewritten in place.
//
// Contract:
// - InstallerGardien() sets the handler, once, on every signal whose
//   default action ends the process and that still has it.
// - A name is recorded before it exists: NomGarde::Nommer blocks the
//   handled signals in the calling thread, records the name, creates the
//   file and keeps the record only if that succeeded. A handler running in
//   another thread first stops new namings, waits for those under way, then
//   removes every recorded name and ends the process with the signal.
// - The record has no bound: it grows by one entry per temporary alive at
//   once in a thread, and entries are reused by the thread that let them go.
// - While a ReecritureEnCours lives, a signal is held and acted on when the
//   last one ends; none begins once a signal is held or the process is
//   ending (its thread waits for the end). SIGXFSZ never
//   ends the process (the write past the limit fails with EFBIG), nor does
//   SIGPIPE during a rewrite (the write fails with EPIPE).
#include <functional>

void InstallerGardien();

// Once a signal is ending the process, the handler removes names that other
// threads' saves still use: a failure then is no failure of theirs, and
// they wait for the end instead of reporting it.
bool FinEngagee();
[[noreturn]] void AttendreLaFin();

// One named temporary's entry in the record.
class NomGarde {
 public:
  NomGarde() = default;
  ~NomGarde() { Oublier(); }
  NomGarde(const NomGarde&) = delete;
  NomGarde& operator=(const NomGarde&) = delete;

  // Finds a short unused name in `dossier` through `creer` (0, or -1 with
  // errno; EEXIST tries another name) and records it: 0 or errno.
  int Nommer(int dossier, const std::function<int(const char* nom)>& creer);
  bool Pris() const { return FEntree != nullptr; }
  const char* Nom() const;
  // The name no longer leads to the temporary (renamed or removed).
  void Oublier() noexcept;

 private:
  struct Entree* FEntree = nullptr;
};

// Holds back the signals for the time of an in-place rewrite.
class ReecritureEnCours {
 public:
  ReecritureEnCours();
  ~ReecritureEnCours();
  ReecritureEnCours(const ReecritureEnCours&) = delete;
  ReecritureEnCours& operator=(const ReecritureEnCours&) = delete;
};
