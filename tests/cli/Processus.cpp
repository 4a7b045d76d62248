/*
 * Runs the command in a forked child whose output and errors go to files in a temporary folder,
 * then reads them back once it has ended. Settings from Lancement are applied between fork and
 * exec, so the test process keeps its own limits, folder and environment. The remaining functions
 * split, list and join the texts and names that tests compare.
 */
#include "Processus.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/FabriqueBmp.h"

Resultat Lancer(const std::vector<std::string>& arguments, const Lancement& lancement) {
  const std::string dossier = DossierTemporaire();
  const std::string sortie = dossier + "/stdout", erreurs = dossier + "/stderr";
  int tube[2] = {-1, -1};
  // Close-on-exec matters for the writing end: a copy left open in the command would keep it from
  // ever seeing the end of its input. If the pipe fails, the default statut of -1 is returned.
  if (lancement.entree != nullptr && ::pipe2(tube, O_CLOEXEC) != 0) return {};
  const pid_t enfant = ::fork();
  if (enfant == 0) {
    const int s = ::open(lancement.sortieVers ? lancement.sortieVers : sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int i = lancement.entree != nullptr ? tube[0] : ::open("/dev/null", O_RDONLY);
    // The files are opened before the folder changes and the limits apply, so a relative
    // sortieVers is resolved from the caller's folder. 126 marks a failed setup, 127 a failed
    // exec.
    if (s < 0 || e < 0 || i < 0 || ::dup2(s, 1) < 0 || ::dup2(e, 2) < 0 || ::dup2(i, 0) < 0) ::_exit(126);
    if (lancement.sortieFermee) ::close(1);
    if (!lancement.dossier.empty() && ::chdir(lancement.dossier.c_str()) != 0) ::_exit(126);
    ::setenv("LC_ALL", "C", 1);
    // putenv keeps the pointer rather than a copy; the strings belong to lancement, which lives
    // until exec.
    for (const std::string& variable : lancement.environnement) ::putenv(const_cast<char*>(variable.c_str()));
    if (lancement.limiteFichier >= 0) {
      // An ignored signal stays ignored across exec, so a write past the limit fails with EFBIG
      // instead of killing the command.
      std::signal(SIGXFSZ, lancement.limiteTue ? SIG_DFL : SIG_IGN);
      const rlimit limite{rlim_t(lancement.limiteFichier), rlim_t(lancement.limiteFichier)};
      ::setrlimit(RLIMIT_FSIZE, &limite);
    }
    if (lancement.limiteDescripteurs.rlim_max != 0) ::setrlimit(RLIMIT_NOFILE, &lancement.limiteDescripteurs);
    if (lancement.delai != 0) ::alarm(lancement.delai);  // kept across exec
    if (lancement.limiteMemoire != 0) {
      const rlimit limite{lancement.limiteMemoire, lancement.limiteMemoire};
      ::setrlimit(RLIMIT_AS, &limite);
    }
    std::vector<char*> argv{const_cast<char*>(KROVA_LOT)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KROVA_LOT, argv.data());
    ::_exit(127);
  }
  if (lancement.entree != nullptr) {
    ::close(tube[0]);
    // The child may stop reading before the end: a broken pipe only ends the writing.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string& octets = *lancement.entree;
    // A pipe may take only part of the bytes, so writing resumes at ecrits. Since the child's
    // output goes to files, it can't block on a full output pipe meanwhile.
    for (std::size_t ecrits = 0; ecrits < octets.size();) {
      const ssize_t n = ::write(tube[1], octets.data() + ecrits, octets.size() - ecrits);
      if (n <= 0) break;
      ecrits += std::size_t(n);
    }
    ::close(tube[1]);
  }
  int etat = 0;
  ::waitpid(enfant, &etat, 0);
  Resultat r;
  // Follows the shell's convention: a run ended by SIGALRM (14) gives 142.
  r.statut = WIFEXITED(etat) ? WEXITSTATUS(etat) : 128 + WTERMSIG(etat);
  if (lancement.sortieVers == nullptr) r.sortie = LireTexte(sortie);
  r.erreurs = LireTexte(erreurs);
  return r;
}

// Fields not passed here keep their defaults, including the 120-second delay.
Resultat Lancer(const std::vector<std::string>& arguments, int64_t limiteFichier,
                const std::vector<std::string>& environnement, rlimit limiteDescripteurs) {
  Lancement lancement;
  lancement.limiteFichier = limiteFichier;
  lancement.environnement = environnement;
  lancement.limiteDescripteurs = limiteDescripteurs;
  return Lancer(arguments, lancement);
}

std::string LireTexte(const std::string& chemin) {
  std::vector<uint8_t> octets = LireFichier(chemin);
  return {octets.begin(), octets.end()};
}

// A final newline adds no empty line, but inner ones are kept: "a\n\nb\n" gives "a", "" and "b",
// and an empty text gives none.
std::vector<std::string> LignesDe(const std::string& texte) {
  std::vector<std::string> lignes;
  for (std::size_t debut = 0, fin; debut < texte.size(); debut = fin + 1) {
    fin = texte.find('\n', debut);
    if (fin == std::string::npos) fin = texte.size();
    lignes.push_back(texte.substr(debut, fin - debut));
  }
  return lignes;
}

std::vector<std::string> FichiersDe(const std::string& dossier) {
  std::vector<std::string> noms;
  for (const auto& e : std::filesystem::directory_iterator(dossier)) noms.push_back(e.path().filename().string());
  // Directory iteration has no specified order, so sorting makes comparisons repeatable.
  std::sort(noms.begin(), noms.end());
  return noms;
}

std::vector<std::string> Concatener(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// No quoting is done, so words holding spaces can't be told apart afterwards.
std::string Joindre(const std::vector<std::string>& mots) {
  std::string texte;
  for (const std::string& m : mots) texte += (texte.empty() ? "" : " ") + m;
  return texte;
}
