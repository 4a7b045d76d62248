/*
 * Makes temporary folders with mkdtemp and notes each one, with the pid that made it, in a single
 * registry guarded by a mutex. A test takes a mark, which is the count of folders so far, then
 * makes its folders and removes those from that mark on. The registry's destructor does the same
 * from mark 0 at exit.
 */
#include "support/Temporaires.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/FabriqueBmp.h"

namespace fs = std::filesystem;

namespace {

struct Dossier {
  std::string chemin;
  pid_t processus;
};

void RetirerDossier(const std::string& chemin);

// Empties itself at exit, so a Qt test or one that ends early leaves nothing.
struct Registre {
  std::mutex verrou;
  std::vector<Dossier> dossiers;

  void Retirer(std::size_t marque) {
    std::lock_guard<std::mutex> garde(verrou);
    // Without this return, a mark past the end would make the resize below add empty entries.
    if (marque >= dossiers.size()) return;
    // A forked child inherits the list: it removes only what it made itself.
    const pid_t moi = ::getpid();
    for (std::size_t i = marque; i < dossiers.size(); ++i)
      if (dossiers[i].processus == moi) RetirerDossier(dossiers[i].chemin);
    // Entries go even when a removal failed or another process made the folder, so none is tried
    // twice.
    dossiers.resize(marque);
  }
  ~Registre() { Retirer(0); }
};

Registre& LeRegistre() {
  static Registre registre;
  return registre;
}

// Tests take rights away from their folders: they are given back to the
// owner before the removal.
void RendreLesDroits(const fs::path& dossier) {
  struct stat etat;
  if (::lstat(dossier.c_str(), &etat) != 0 || !S_ISDIR(etat.st_mode)) return;
  // Listing a folder needs these rights, so they come before the loop: 0500 becomes 0700.
  if ((etat.st_mode & S_IRWXU) != S_IRWXU) ::chmod(dossier.c_str(), (etat.st_mode & 07777) | S_IRWXU);
  std::error_code erreur;
  for (fs::directory_iterator i(dossier, erreur), fin; !erreur && i != fin; i.increment(erreur))
    RendreLesDroits(i->path());
}

void RetirerDossier(const std::string& chemin) {
  std::error_code erreur;
  fs::remove_all(chemin, erreur);
  if (erreur) {
    RendreLesDroits(chemin);
    erreur.clear();
    fs::remove_all(chemin, erreur);
  }
  if (erreur)
    std::fprintf(stderr, "krova-test : %s n'a pas pu être retiré : %s\n", chemin.c_str(), erreur.message().c_str());
}

}  // namespace

std::string DossierTemporaire() {
  std::string modele = (fs::temp_directory_path() / "krova-test-XXXXXX").string();
  // mkdtemp writes the final name over the X's, in `modele` itself.
  if (::mkdtemp(modele.data()) == nullptr)
    throw std::runtime_error("mkdtemp " + modele + ": " + std::strerror(errno));
  Registre& registre = LeRegistre();
  std::lock_guard<std::mutex> garde(registre.verrou);
  registre.dossiers.push_back({modele, ::getpid()});
  return modele;
}

std::size_t MarqueDossiersTemporaires() {
  Registre& registre = LeRegistre();
  std::lock_guard<std::mutex> garde(registre.verrou);
  return registre.dossiers.size();
}

void RetirerDossiersTemporaires(std::size_t marque) { LeRegistre().Retirer(marque); }
