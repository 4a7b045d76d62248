// The replacement by rename. Contract: the new content goes into a
// temporary in the target's folder that carries the target's metadata
// (Attributs.h); Valider() syncs it, renames it over the target and syncs
// the folder. Any failure before the rename leaves the target as it was and
// no temporary; a failure of the folder's sync after it says that the new
// file is in place, its durability unconfirmed. The order of the calls:
// data, fsync, (short name), rename, folder fsync. With a group, Valider()
// names the temporary, closes it and hands it to the group, which flushes,
// renames and flushes the folder for all its members at once.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/Attributs.h"
#include "platform/FichiersInternes.h"
#include "platform/GroupeRemplacements.h"
#include "platform/Temporaire.h"

namespace {

// The pages are handed to the disk by stretches of this size, ending on a
// multiple of ALIGNEMENT_ENVOI (of every page size), so that no page is
// sent while it is still being filled and the sync only waits for the last.
constexpr std::size_t ECRITURE_ANTICIPEE = std::size_t(8) << 20;
constexpr std::uint64_t ALIGNEMENT_ENVOI = std::uint64_t(64) << 10;

class Remplacement : public StrategieEcriture {
 public:
  Remplacement(Cible cible, int original, std::unique_ptr<Temporaire> temporaire, bool aRedonner)
      : StrategieEcriture(std::move(cible)), FOriginal(FCible.systeme, original), FTemporaire(std::move(temporaire)),
        FARedonner(aRedonner) {}

  void Ecrire(const void* source, std::size_t taille) override {
    const auto* octets = static_cast<const unsigned char*>(source);
    for (std::size_t ecrits = 0; ecrits < taille;) {
      const std::size_t morceau = std::min(ECRITURE_ANTICIPEE, taille - ecrits);
      if (const int erreur = EcrireTout(FCible.systeme, FTemporaire->Descripteur(), octets + ecrits, morceau); erreur != 0)
        FCible.Echec(erreur, EtapeES::Ecriture);
      ecrits += morceau;
      FEcrits += morceau;
      EnvoyerAuDisque();
    }
  }

  void Valider() override {
    SystemeFichiers& systeme = FCible.systeme;
    // Writing cleared the set-user-ID and set-group-ID bits and a file
    // capability, as the system does for every write: they are given back.
    // The rest of the metadata, copied before, stays as it was.
    if (FARedonner)
      if (const int erreur = CopierAttributs(systeme, FOriginal, FCible.etat, FTemporaire->Descripteur()); erreur != 0)
        FCible.Echec(erreur, EtapeES::CopieAttributs);
    if (FCible.groupe != nullptr) {
      if (const int erreur = FTemporaire->Nommer(); erreur != 0) FCible.Echec(erreur, EtapeES::Nommage);
      if (const int erreur = FTemporaire->Fermer(); erreur != 0) FCible.Echec(erreur, EtapeES::Fermeture);
      FCible.groupe->Ajouter(FCible, std::move(FTemporaire), FEcrits);
      return;
    }
    if (SansInterruption([&] { return systeme.Synchroniser(FTemporaire->Descripteur()); }) != 0)
      FCible.Echec(errno, EtapeES::Synchronisation);
    if (const int erreur = FTemporaire->Nommer(); erreur != 0) FCible.Echec(erreur, EtapeES::Nommage);
    if (const int erreur = FTemporaire->Fermer(); erreur != 0) FCible.Echec(erreur, EtapeES::Fermeture);
    if (const int erreur = FTemporaire->Renommer(FCible.nom.c_str()); erreur != 0)
      FCible.Echec(erreur, EtapeES::Remplacement);
    // The old file is gone for good: its folder entry must reach the disk too.
    if (SansInterruption([&] { return systeme.Synchroniser(FCible.dossier); }) != 0 && errno != EINVAL)
      FCible.Echec(errno, EtapeES::SynchronisationDossier, CauseNouveauEnPlace(errno));
  }

 private:
  void EnvoyerAuDisque() noexcept {
    const std::uint64_t fin = FEcrits / ALIGNEMENT_ENVOI * ALIGNEMENT_ENVOI;
    if (fin < FEnvoyes + ECRITURE_ANTICIPEE) return;
    // Only a hint: where it is refused, the sync does all the work.
    FCible.systeme.Envoyer(FTemporaire->Descripteur(), off_t(FEnvoyes), off_t(fin - FEnvoyes));
    FEnvoyes = fin;
  }

  Descripteur FOriginal;
  std::unique_ptr<Temporaire> FTemporaire;  // destroyed before the folder it is in
  std::uint64_t FEcrits = 0;   // bytes written so far
  std::uint64_t FEnvoyes = 0;  // of which handed to the disk
  const bool FARedonner;       // metadata the writes take away
};

}  // namespace

std::unique_ptr<StrategieEcriture> EssayerRemplacement(Cible& cible, Descripteur& original) {
  auto temporaire = std::make_unique<Temporaire>(cible.systeme);
  if (const int erreur = temporaire->Creer(cible.dossier, 0600, O_WRONLY); erreur != 0)
    cible.Echec(erreur, EtapeES::CreationTemporaire);
  bool aRedonner = false;
  if (CopierAttributs(cible.systeme, original, cible.etat, temporaire->Descripteur(), &aRedonner) != 0) return nullptr;
  return std::make_unique<Remplacement>(std::move(cible), original.Lacher(), std::move(temporaire), aRedonner);
}
