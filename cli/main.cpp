// krova-lot: the editor's image operations on .bmp files, from a script.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Lot.h"
#include "platform/FluxStandards.h"

int main(int argc, char** argv) {
  OuvrirFluxStandardsFermes();
  // A write past the file-size limit fails with EFBIG and counts as that
  // file's failure, standard output (infos, "-o -") included, instead of
  // ending the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  std::setlocale(LC_ALL, "");
  const std::string separateur = std::localeconv()->decimal_point;

  CommandeLot commande;
  try {
    commande = AnalyserArguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ErreurUsage& erreur) {
    EcrireErreurUsage(erreur.what(), std::cerr);
    return STATUT_USAGE;
  }
  int statut = STATUT_SUCCES;
  if (commande.aide)
    std::cout << TEXTE_USAGE;
  else if (commande.version)
    std::cout << TexteVersion();
  else
    statut = ExecuterLot(commande, separateur, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  // A failure the run met is already reported and counted.
  if (std::cout.good() && !(std::cout << std::flush)) {
    std::cerr << "krova-lot : écriture sur la sortie standard impossible\n";
    return STATUT_ES;
  }
  return std::cout.good() ? statut : std::max(statut, STATUT_ES);
}
