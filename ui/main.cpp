// krova: the bitmap editor. `krova IMAGE.bmp` opens the image at start as
// "&Ouvrir" would.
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
  InstallerPresentateurQt();

  CreerFenetres();
  DialoguesQt dialogues(FrmPrincipal);
  InstallerDialogues(&dialogues);
  FrmPrincipal->show();
  // Qt has taken its own options out of the arguments by now.
  if (const std::string chemin = FichierDemande(argc, argv); !chemin.empty()) {
    // Queued, so that the open runs inside the event loop, after the first
    // activation, with its failures shown by the default error report.
    QTimer::singleShot(0, FrmPrincipal,
                       [chemin] { ExecuterAvecRapport([&chemin] { FrmPrincipal->Ouvrir(chemin); }); });
  }
  const int resultat = application.exec();
  InstallerDialogues(nullptr);
  DetruireFenetres();
  return resultat;
}
