// krova-lot in this process: what makes a step refused, and what a worker
// does with whatever a file throws.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Processus.h"
#include "cli/Lot.h"
#include "cli/Operations.h"
#include "platform/MessageBox.h"
#include "support/FabriqueBmp.h"

namespace {

std::string Fixture(const std::string& dossier, const std::string& nom) {
  const std::string chemin = dossier + "/" + nom;
  EcrireFichier(chemin, FabriquerBmp(Description(5, 3, 24, LignesDImage(5, 3, 24))));
  return chemin;
}

}  // namespace

// An error box refuses the step; a message of another kind is only shown.
TEST(LotRefus, SeuleUneErreurRefuse) {
  const struct {
    IconeMessage icone;
    int erreurs;
  } cas[] = {{IconeMessage::Erreur, 1}, {IconeMessage::Aucune, 0}, {IconeMessage::Question, 0}};
  for (const auto& c : cas) {
    std::ostringstream texte;
    const Messages messages(texte);
    MessageBox("texte", "KRova", c.icone);
    EXPECT_EQ(messages.Erreurs(), c.erreurs);
    EXPECT_EQ(texte.str(), "KRova : texte\n");
  }
}

// Whatever one file's work throws is that file's failure with its message;
// the other files are done and the summary counts it.
TEST(LotRefus, ToutEchecDUnFichierResteLeSien) {
  struct SystemeQuiLance : SystemeFichiers {
    int Ouvrir(int dossier, const char* nom, int drapeaux, mode_t mode) override {
      const std::string_view n(nom);
      if (n.find("lance-std.bmp") != std::string_view::npos) throw std::logic_error("panne simulée");
      if (n.find("lance-autre.bmp") != std::string_view::npos) throw 42;
      return SystemeFichiers::Ouvrir(dossier, nom, drapeaux, mode);
    }
  };
  const std::string dossier = DossierTemporaire();
  const std::string a = Fixture(dossier, "a.bmp"), lanceStd = Fixture(dossier, "lance-std.bmp"),
                    autre = Fixture(dossier, "lance-autre.bmp"), b = Fixture(dossier, "b.bmp");
  const std::string sorties = dossier + "/sorties";
  SystemeQuiLance systeme;
  std::ostringstream sortie, erreurs;
  EXPECT_EQ(ExecuterLot(AnalyserArguments({a, lanceStd, autre, b, "negatif", "-d", sorties, "-j", "2"}), ".", sortie,
                        erreurs, false, systeme),
            STATUT_ES);
  std::vector<std::string> lignes = LignesDe(erreurs.str());
  ASSERT_FALSE(lignes.empty());
  EXPECT_EQ(lignes.back(), "krova-lot : 2 fichiers traités, 2 échecs");
  lignes.pop_back();
  std::sort(lignes.begin(), lignes.end());
  EXPECT_EQ(lignes, (std::vector<std::string>{autre + " : krova-lot : erreur inattendue",
                                              lanceStd + " : krova-lot : erreur inattendue : panne simulée"}));
  EXPECT_EQ(FichiersDe(sorties), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}
