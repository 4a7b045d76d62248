// krova-lot: the editor's image operations on .bmp files, from a script.
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Lot.h"
#include "platform/FluxStandards.h"

int main(int argc, char** argv) {
  OuvrirFluxStandardsFermes();
  std::setlocale(LC_ALL, "");
  const std::string separateur = std::localeconv()->decimal_point;

  CommandeLot commande;
  try {
    commande = AnalyserArguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ErreurUsage& erreur) {
    std::cerr << "krova-lot : " << erreur.what() << "\n\n" << TEXTE_USAGE;
    return STATUT_USAGE;
  }
  if (commande.aide) {
    std::cout << TEXTE_USAGE;
    return STATUT_SUCCES;
  }
  const int statut = ExecuterLot(commande, separateur, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
  if (!(std::cout << std::flush)) {
    std::cerr << "krova-lot : écriture sur la sortie standard impossible\n";
    return STATUT_ES;
  }
  return statut;
}
