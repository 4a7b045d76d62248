#pragma once
// krova-lot run as a separate process, and the small text and folder helpers
// its tests share.
#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <vector>

struct Resultat {
  int statut = -1;
  std::string sortie;
  std::string erreurs;
};

struct Lancement {
  int64_t limiteFichier = -1;  // caps the size of any file written (EFBIG beyond), -1 for none
  bool limiteTue = false;       // with the limit, SIGXFSZ keeps its default action (a shell's ulimit -f)
  std::vector<std::string> environnement;  // NAME=value settings added
  rlimit limiteDescripteurs{0, 0};         // the open-file limit, when not zero
  rlim_t limiteMemoire = 0;                // the address-space limit (bytes), when not zero
  const std::string* entree = nullptr;     // standard input through a pipe, else /dev/null
  const char* sortieVers = nullptr;        // standard output opened on this file instead of captured
  bool sortieFermee = false;               // standard output closed (>&-)
  std::string dossier;                     // the working folder, when not empty
  unsigned delai = 120;                    // seconds before SIGALRM ends the run: a run that hangs fails
};

// Runs krova-lot with the C locale.
Resultat Lancer(const std::vector<std::string>& arguments, const Lancement& lancement);
Resultat Lancer(const std::vector<std::string>& arguments, int64_t limiteFichier = -1,
                const std::vector<std::string>& environnement = {}, rlimit limiteDescripteurs = {0, 0});

std::string LireTexte(const std::string& chemin);
std::vector<std::string> LignesDe(const std::string& texte);
// The names in a folder, sorted.
std::vector<std::string> FichiersDe(const std::string& dossier);
std::vector<std::string> Concatener(std::vector<std::string> a, const std::vector<std::string>& b);
std::string Joindre(const std::vector<std::string>& mots);
