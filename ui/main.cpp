// krova: the bitmap editor. `krova IMAGE.bmp ...` opens the first image at
// start as "&Ouvrir" would; the others are the next ones "Image suivante" opens.
#include <QTimer>

#include "platform/FluxStandards.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/LigneDeCommande.h"
#include "ui/PresentateurQt.h"

int main(int argc, char** argv) {
  OuvrirFluxStandardsFermes();
  TraiterAideEtVersion(argc, argv);
  TApplication application(argc, argv);
  // Qt has taken its own options out of the arguments by now.
  RefuserOptionInconnue(argc, argv);
  InstallerPresentateurQt();

  CreerFenetres();
  DialoguesQt dialogues(FrmPrincipal);
  InstallerDialogues(&dialogues);
  FrmPrincipal->show();
  if (const std::vector<std::string> chemins = FichiersDemandes(argc, argv); !chemins.empty()) {
    // Queued, so that the open runs inside the event loop, after the first
    // activation, with its failures shown by the default error report.
    QTimer::singleShot(0, FrmPrincipal,
                       [chemins] { ExecuterAvecRapport([&chemins] { FrmPrincipal->OuvrirListe(chemins); }); });
  }
  const int resultat = application.exec();
  InstallerDialogues(nullptr);
  DetruireFenetres();
  return resultat;
}
