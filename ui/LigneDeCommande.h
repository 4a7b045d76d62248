#pragma once
// The editor's command line: `krova [FICHIER ...]`, with --help and --version.
#include <string>
#include <vector>

// Prints the help or the version on standard output and ends the program
// with status 0 when the arguments ask for it (1, with a message on standard
// error, when standard output cannot take it), before any window or display
// is opened; otherwise returns and leaves the arguments as they are.
void TraiterAideEtVersion(int argc, char** argv);

// The file named on the command line (the first argument, or the one after
// "--"), its bytes as given, made absolute (".." kept); empty when there is
// none.
std::string FichierDemande(int argc, char** argv);
// Every file named, each as FichierDemande makes it.
std::vector<std::string> FichiersDemandes(int argc, char** argv);

// The option that is not the editor's (nor Qt's, which QApplication has
// taken out by then), before "--"; empty when there is none.
std::string OptionInconnue(int argc, char** argv);
// Ends the program with status 2 and the usage error on standard error when
// an option is unknown.
void RefuserOptionInconnue(int argc, char** argv);
