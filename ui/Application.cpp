#include "ui/Application.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <new>

#include "platform/EInOutError.h"
#include "platform/MessageBox.h"

namespace {
// Frame of a sizeable window with a caption at 96 dpi: 4 pixels of border on
// each side, 19 pixels of caption.
constexpr int LARGEUR_CADRE = 8;
constexpr int HAUTEUR_CADRE = 27;
}  // namespace

namespace {
// KRova's icon from the icon theme where it is installed, else the copy built in.
QIcon IconeKRova() {
  QIcon integree;
  for (int taille : {16, 24, 32, 48, 64, 128, 256})
    integree.addFile(QStringLiteral(":/krova/krova-%1.png").arg(taille), QSize(taille, taille));
  return QIcon::fromTheme(QStringLiteral("krova"), integree);
}
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  Q_INIT_RESOURCE(icones);  // built into the static UI library
  setWindowIcon(IconeKRova());
  // MS Sans Serif 8 points is 11 pixels high at 96 dpi; the style hint picks a
  // sans serif face where that font is missing.
  QFont police(QStringLiteral("MS Sans Serif"));
  police.setStyleHint(QFont::SansSerif);
  police.setPixelSize(11);
  setFont(police);
  TraduireQtEnFrancais(FTraduction);
  // Qt's file dialog keeps its history and last folder among the user's
  // settings; the program keeps nothing between runs, so Qt's user settings
  // are read from and written to a folder that cannot exist.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

void TraduireQtEnFrancais(QTranslator& traduction) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  if (traduction.load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&traduction);
}

QString TexteErreurCourante() {
  try {
    throw;
  } catch (const EInOutError& erreur) {
    return QStringLiteral("Erreur d'entrée-sortie %1 : %2")
        .arg(erreur.ErrorCode)
        .arg(QString::fromStdString(erreur.what()));
  } catch (const std::bad_alloc&) {
    return QStringLiteral("Mémoire insuffisante.");
  } catch (const std::exception& erreur) {
    return QStringLiteral("Erreur : %1").arg(QString::fromStdString(erreur.what()));
  } catch (...) {
    return QStringLiteral("Erreur inconnue.");
  }
}

void SignalerErreurCourante() {
  MessageBox(TexteErreurCourante().toStdString(), "KRova", IconeMessage::Erreur, BoutonsMessage::Ok);
}

bool TApplication::notify(QObject* destinataire, QEvent* evenement) {
  try {
    return QApplication::notify(destinataire, evenement);
  } catch (...) {
    SignalerErreurCourante();
  }
  return false;
}

// The outer rectangle moved, without changing its size, into the available
// part of the screen it starts on: on a small or scaled screen the given
// places may lie partly off it.
QPoint PositionSurEcran(QRect exterieur) {
  QScreen* ecran = QGuiApplication::screenAt(exterieur.topLeft());
  if (ecran == nullptr) ecran = QGuiApplication::primaryScreen();
  if (ecran == nullptr) return exterieur.topLeft();
  const QRect libre = ecran->availableGeometry();
  const int gauche = std::max(libre.left(), std::min(exterieur.left(), libre.left() + libre.width() - exterieur.width()));
  const int haut = std::max(libre.top(), std::min(exterieur.top(), libre.top() + libre.height() - exterieur.height()));
  return {gauche, haut};
}

void PlacerFenetre(QWidget* fenetre, int gauche, int haut, int largeur, int hauteur) {
  fenetre->move(PositionSurEcran(QRect(gauche, haut, largeur, hauteur)));
  fenetre->resize(largeur - LARGEUR_CADRE, hauteur - HAUTEUR_CADRE);
}

void PlacerFenetreClient(QWidget* fenetre, int gauche, int haut, QSize client) {
  fenetre->move(PositionSurEcran(QRect(gauche, haut, client.width() + LARGEUR_CADRE, client.height() + HAUTEUR_CADRE)));
}
