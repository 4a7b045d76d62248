#pragma once
// The undo history of the image being edited: every command that changes it
// is one step, undone and redone in order. The history holds at most a number
// of steps and a byte budget of kept data, the oldest steps going first. A
// step whose operation has an exact inverse keeps no copy of the image.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFichierBitmap;

// The operations undone by another operation.
enum class OperationInversible { Horizontal, Vertical, Negatif, PivoterDroite, PivoterGauche, Pivoter180 };

// Applies the operation, or its inverse.
void AppliquerOperation(TFichierBitmap& image, OperationInversible operation, bool inverse = false);

class THistorique {
 public:
  static constexpr std::size_t NB_ETAPES = 50;
  // A quarter of the machine's physical memory.
  static uint64_t BudgetParDefaut();

  explicit THistorique(uint64_t budget = BudgetParDefaut(), std::size_t nbEtapes = NB_ETAPES);
  ~THistorique();
  THistorique(const THistorique&) = delete;
  THistorique& operator=(const THistorique&) = delete;

  // Applies `operation` to the image as the step `nom`. The few bytes the
  // inverse would not give back (the bits after a row's last pixel, the
  // headers' sizes) are kept with it. False, with nothing done, only when
  // the step needs a copy of the image (see Executer) that cannot be kept.
  bool Appliquer(TFichierBitmap& image, const std::string& nom, OperationInversible operation);
  // Runs `commande` on the image as the step `nom`, with a copy of the image
  // taken before. False, with nothing run, when that copy would pass the
  // budget or the memory: the caller may then run it outside the history
  // (and Vider it). A command that leaves the image as it was leaves no step.
  bool Executer(TFichierBitmap& image, const std::string& nom, const std::function<void()>& commande);

  // The name of the step Annuler would undo, or Retablir redo; empty for none.
  std::string AAnnuler() const;
  std::string ARetablir() const;
  void Annuler(TFichierBitmap& image);
  void Retablir(TFichierBitmap& image);
  // Forgets every step (another image is opened, or a change was made
  // outside the history).
  void Vider();

  // New bounds, for the steps to come.
  void Borner(uint64_t budget, std::size_t nbEtapes) {
    FBudget = budget;
    FMaxEtapes = nbEtapes;
  }
  std::size_t NbEtapes() const { return FEtapes.size(); }
  uint64_t Octets() const { return FOctets; }
  uint64_t Budget() const { return FBudget; }

 private:
  struct Etape;
  // Room for a step of `octets` bytes: the redoable steps go first, then the oldest.
  bool FaireDeLaPlace(uint64_t octets);
  void Ajouter(std::unique_ptr<Etape> etape);
  void OterPremiere();
  void OterDerniere();

  uint64_t FBudget;
  std::size_t FMaxEtapes;
  std::vector<std::unique_ptr<Etape>> FEtapes;
  std::size_t FFaites = 0;  // FEtapes[0, FFaites) are done, the others undone
  uint64_t FOctets = 0;
};
