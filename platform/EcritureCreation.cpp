// The creation of a file that does not exist yet. Contract: the content
// goes into a temporary in the folder, made with the usual mode (umask and
// default ACL); Valider() links it under its name (an unnamed one) or
// renames it there (a named one, recorded for the signal handler). No
// sync: a crash can only lose the new file. A failure leaves no file.
#include <fcntl.h>

#include <utility>

#include "platform/FichiersInternes.h"
#include "platform/Temporaire.h"

namespace {

class Creation : public StrategieEcriture {
 public:
  explicit Creation(Cible cible) : StrategieEcriture(std::move(cible)), FTemporaire(FCible.systeme) {
    // The usual creation mode: the umask and the folder's default ACL apply.
    if (const int erreur = FTemporaire.Creer(FCible.dossier, 0666, O_WRONLY); erreur != 0)
      FCible.Echec(erreur, EtapeES::CreationTemporaire);
  }
  void Ecrire(const void* source, std::size_t taille) override {
    if (const int erreur = EcrireTout(FCible.systeme, FTemporaire.Descripteur(), source, taille); erreur != 0)
      FCible.Echec(erreur, EtapeES::Ecriture);
  }
  void Valider() override {
    // An unnamed file is linked under its name, then closed; a named one is
    // closed, then renamed.
    const char* nom = FCible.nom.c_str();
    if (FTemporaire.Nomme()) {
      if (const int erreur = FTemporaire.Fermer(); erreur != 0) FCible.Echec(erreur, EtapeES::Fermeture);
      if (const int erreur = FTemporaire.Renommer(nom); erreur != 0) FCible.Echec(erreur, EtapeES::Remplacement);
      return;
    }
    if (const int erreur = FTemporaire.Lier(nom); erreur != 0) FCible.Echec(erreur, EtapeES::Nommage);
    if (const int erreur = FTemporaire.Fermer(); erreur != 0) {
      FCible.systeme.Supprimer(FCible.dossier, nom);
      FCible.Echec(erreur, EtapeES::Fermeture);
    }
  }

 private:
  Temporaire FTemporaire;
};

}  // namespace

std::unique_ptr<StrategieEcriture> NouvelleCreation(Cible cible) { return std::make_unique<Creation>(std::move(cible)); }
