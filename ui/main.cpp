// krova: the bitmap editor. `krova IMAGE.bmp` opens the image at start as
// "&Ouvrir" would.
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "platform/FluxStandards.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/PresentateurQt.h"

int main(int argc, char** argv) {
  OuvrirFluxStandardsFermes();
  TApplication application(argc, argv);
  // Qt's own texts (file dialogs) in French where its translations are installed.
  QTranslator traduction;
  if (traduction.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    application.installTranslator(&traduction);
  InstallerPresentateurQt();

  CreerFenetres();
  DialoguesQt dialogues(FrmPrincipal);
  InstallerDialogues(&dialogues);
  FrmPrincipal->show();
  const QStringList arguments = application.arguments();
  if (arguments.size() > 1) {
    const QString chemin = QFileInfo(arguments.at(1)).absoluteFilePath();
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
