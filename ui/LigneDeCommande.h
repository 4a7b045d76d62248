#pragma once
// The editor's command line: `krova [FICHIER]`, with --help and --version.
#include <string>

// Prints the help or the version on standard output and ends the program
// with status 0 when the arguments ask for it (1, with a message on standard
// error, when standard output cannot take it), before any window or display
// is opened; otherwise returns and leaves the arguments as they are.
void TraiterAideEtVersion(int argc, char** argv);

// The file named on the command line (the first argument, or the one after
// "--"), its bytes as given, made absolute (".." kept); empty when there is
// none.
std::string FichierDemande(int argc, char** argv);
