// A target that is not a regular file (a device, a FIFO): written straight
// through, every write checked, the close too.
#include <utility>

#include "platform/FichiersInternes.h"

namespace {

class EcritureDirecte : public StrategieEcriture {
 public:
  EcritureDirecte(Cible cible, int descripteur)
      : StrategieEcriture(std::move(cible)), FDescripteur(FCible.systeme, descripteur) {}
  void Ecrire(const void* source, std::size_t taille) override {
    if (const int erreur = EcrireTout(FCible.systeme, FDescripteur, source, taille); erreur != 0)
      FCible.Echec(erreur, EtapeES::Ecriture);
  }
  void Valider() override {
    if (FDescripteur.Fermer() != 0) FCible.Echec(errno, EtapeES::Fermeture);
  }

 private:
  Descripteur FDescripteur;
};

}  // namespace

std::unique_ptr<StrategieEcriture> NouvelleEcritureDirecte(Cible cible, int descripteur) {
  return std::make_unique<EcritureDirecte>(std::move(cible), descripteur);
}
