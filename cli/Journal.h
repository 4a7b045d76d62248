#pragma once
// Every output of a run of several files, messages, progress and infos, in
// whole lines under one lock. A file's infos block comes out once every
// earlier input's has; a failure to write it makes that file a failure.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <map>
#include <string>
#include <vector>

class Journal {
 public:
  Journal(std::ostream& sortie, std::ostream& erreurs, bool terminal, std::size_t total);

  void Terminer(std::size_t indice, const std::string& entree, int statut, std::string infos,
                const std::string& messages);
  // Waits until every file is done, redrawing the progress line meanwhile.
  void AttendreLaFin();

  int Statut() const { return FStatut; }
  std::size_t Reussis() const { return FReussis; }
  std::size_t Echecs() const { return FEchecs; }

 private:
  void Compter(std::size_t indice, int statut);
  void EcrireInfosPretes();
  void DessinerProgression();
  void EffacerProgression();

  std::ostream& FSortie;
  std::ostream& FErreurs;
  const bool FTerminal;
  const std::chrono::steady_clock::time_point FDebut = std::chrono::steady_clock::now();
  std::mutex FVerrou;
  std::condition_variable FChangement;
  std::map<std::size_t, std::string> FInfos;  // the blocks waiting for an earlier file's
  std::vector<int8_t> FStatuts;     // per file, -1 until it is done
  std::size_t FSuivante = 0;        // the first file whose infos are not written
  std::size_t FReussis = 0;
  std::size_t FEchecs = 0;
  int FStatut = 0;
  bool FSortiePerdue = false;       // standard output failed once: said once
  bool FProgressionAffichee = false;
  std::string FProgression;  // the line last drawn
  std::chrono::steady_clock::time_point FDessinee;  // and when
};
