#pragma once
// krova-lot: the editor's operations applied from a script to .bmp files,
// each as the single engine call the editor's command makes.
#include <ostream>
#include <string>
#include <vector>

#include "cli/Commande.h"
#include "platform/Fichiers.h"

// The whole command line (without the program name), checked before anything
// is read. Throws ErreurUsage with a short French reason.
CommandeLot AnalyserArguments(const std::vector<std::string>& arguments);

extern const char* const TEXTE_USAGE;
// The line after a usage error's reason.
extern const char* const TEXTE_ESSAYEZ;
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
