#pragma once
// The application object: the program-wide font and the default error report
// for failures that leave an event handler.
#include <QApplication>
#include <QSize>
#include <QTranslator>

class QWidget;

class TApplication : public QApplication {
  Q_OBJECT
 public:
  TApplication(int& argc, char** argv);

  // Dispatches like QApplication; an exception that leaves the handler is
  // reported in a message box and the program goes on.
  bool notify(QObject* destinataire, QEvent* evenement) override;

 private:
  QTranslator FTraduction;
};

// Qt's own texts (file dialogs, command-line help), dates and sizes in
// French whatever the user's locale, where Qt's translations are installed.
void TraduireQtEnFrancais(QTranslator& traduction);

// Text of the default error report for the exception being handled.
QString TexteErreurCourante();
// Shows the default error report for the exception being handled.
void SignalerErreurCourante();

// Runs a handler from code that Qt built without exceptions (its signals and
// timers), reporting a failure there rather than unwinding through Qt.
template <class Handler>
void ExecuterAvecRapport(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    SignalerErreurCourante();
  }
}

// Places a window by its outer rectangle at 96 dpi (position and size
// including the frame); the frame is taken as a classic sizeable border and
// caption, since the window manager's real one is only known once shown.
// The window is moved as needed to lie within the available screen.
void PlacerFenetre(QWidget* fenetre, int gauche, int haut, int largeur, int hauteur);
// Places a window by its position and client size (which it does not set).
void PlacerFenetreClient(QWidget* fenetre, int gauche, int haut, QSize client);
