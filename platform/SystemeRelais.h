/*
 * Each method hands its arguments unchanged to FSuivant and gives back whatever it returns, with
 * no check, retry or state of its own. A subclass overrides the calls it wants to alter and
 * reaches the next system through FSuivant, so relays can be stacked, each holding the one after
 * it. Control runs one way: work done inside the next system calls that system's own methods, not
 * the overrides of the relay in front of it.
 */
#pragma once
// A system that passes every call of the seam to another: the base of the
// systems that change a few calls of another one (a stand-in for a name, a
// fault), so that no call they leave alone bypasses it for the real system.
#include "platform/Fichiers.h"

// A virtual method added to the seam needs a forward here too. If it had a default body there,
// forgetting it would still compile, and the call would stop at this layer instead of reaching the
// next system.
class SystemeRelais : public SystemeFichiers {
 public:
  // Keeps a reference and owns nothing: the next system must outlive the relay.
  explicit SystemeRelais(SystemeFichiers& suivant) : FSuivant(suivant) {}

  int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
    return FSuivant.Ouvrir(dossier, nom, drapeaux, mode);
  }
  ssize_t Lire(int descripteur, void* destination, std::size_t taille) override {
    return FSuivant.Lire(descripteur, destination, taille);
  }
  // Forwarded apart from Lire, so a subclass that changes only Lire leaves positioned reads
  // untouched. The same holds for Ecrire and EcrireA.
  ssize_t LireA(int descripteur, void* destination, std::size_t taille, off_t position) override {
    return FSuivant.LireA(descripteur, destination, taille, position);
  }
  ssize_t Ecrire(int descripteur, const void* source, std::size_t taille) override {
    return FSuivant.Ecrire(descripteur, source, taille);
  }
  ssize_t EcrireA(int descripteur, const void* source, std::size_t taille, off_t position) override {
    return FSuivant.EcrireA(descripteur, source, taille, position);
  }
  off_t Deplacer(int descripteur, off_t position, int depart) override {
    return FSuivant.Deplacer(descripteur, position, depart);
  }
  int Tronquer(int descripteur, off_t taille) override { return FSuivant.Tronquer(descripteur, taille); }
  int Reserver(int descripteur, off_t longueur) override { return FSuivant.Reserver(descripteur, longueur); }
  int Synchroniser(int descripteur) override { return FSuivant.Synchroniser(descripteur); }
  int SynchroniserSysteme(int descripteur) override { return FSuivant.SynchroniserSysteme(descripteur); }
  int Envoyer(int descripteur, off_t debut, off_t longueur) override {
    return FSuivant.Envoyer(descripteur, debut, longueur);
  }
  int Fermer(int descripteur) override { return FSuivant.Fermer(descripteur); }
  int Lier(int descripteur, int dossier, const char* nom) override {
    return FSuivant.Lier(descripteur, dossier, nom);
  }
  int Renommer(int dossier, const char* ancien, const char* nouveau) override {
    return FSuivant.Renommer(dossier, ancien, nouveau);
  }
  int Supprimer(int dossier, const char* nom) override { return FSuivant.Supprimer(dossier, nom); }
  // The caller's own structure is passed on by reference, so an override can call FSuivant.Etat
  // first and then adjust the fields before returning.
  int Etat(int descripteur, struct stat& etat) override { return FSuivant.Etat(descripteur, etat); }
  int EtatNom(int dossier, const char* nom, struct stat& etat, int drapeaux) override {
    return FSuivant.EtatNom(dossier, nom, etat, drapeaux);
  }
  ssize_t LireLien(const char* chemin, char* destination, std::size_t taille) override {
    return FSuivant.LireLien(chemin, destination, taille);
  }
  int Resoudre(const char* chemin, std::string& resolu) override { return FSuivant.Resoudre(chemin, resolu); }
  int Acceder(int dossier, const char* nom, int droits) override { return FSuivant.Acceder(dossier, nom, droits); }
  int ChangerProprietaire(int descripteur, uid_t proprietaire, gid_t groupe) override {
    return FSuivant.ChangerProprietaire(descripteur, proprietaire, groupe);
  }
  int ChangerMode(int descripteur, mode_t mode) override { return FSuivant.ChangerMode(descripteur, mode); }
  ssize_t ListerAttributs(int descripteur, char* noms, std::size_t taille) override {
    return FSuivant.ListerAttributs(descripteur, noms, taille);
  }
  ssize_t LireAttribut(int descripteur, const char* nom, void* valeur, std::size_t taille) override {
    return FSuivant.LireAttribut(descripteur, nom, valeur, taille);
  }
  int EcrireAttribut(int descripteur, const char* nom, const void* valeur, std::size_t taille) override {
    return FSuivant.EcrireAttribut(descripteur, nom, valeur, taille);
  }
  int SupprimerAttribut(int descripteur, const char* nom) override {
    return FSuivant.SupprimerAttribut(descripteur, nom);
  }
  int LireDrapeaux(int descripteur, int& drapeaux) override { return FSuivant.LireDrapeaux(descripteur, drapeaux); }
  int EcrireDrapeaux(int descripteur, int drapeaux) override {
    return FSuivant.EcrireDrapeaux(descripteur, drapeaux);
  }
  // Verrouiller reads errno after a nonzero result, so an override that refuses the lock must set
  // it: EAGAIN, EACCES or EINTR makes the wait go on, another value ends it at once.
  int EssayerVerrou(int descripteur, short type) override { return FSuivant.EssayerVerrou(descripteur, type); }
  // Verrouiller measures its wait with this clock and pauses with Patienter. A subclass that
  // replaces one should keep the two consistent: with a frozen clock, a lock that stays held would
  // be polled forever.
  std::chrono::steady_clock::time_point Maintenant() override { return FSuivant.Maintenant(); }
  void Patienter(std::chrono::nanoseconds duree) override { FSuivant.Patienter(duree); }
  std::uint64_t LimiteTaille() override { return FSuivant.LimiteTaille(); }

 protected:
  // Protected so that overrides can still make the real call before or after their change.
  SystemeFichiers& FSuivant;
};
