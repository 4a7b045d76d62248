#include "ui/Application.h"

#include <QFont>
#include <QWidget>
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

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // MS Sans Serif 8 points is 11 pixels high at 96 dpi; the style hint picks a
  // sans serif face where that font is missing.
  QFont police(QStringLiteral("MS Sans Serif"));
  police.setStyleHint(QFont::SansSerif);
  police.setPixelSize(11);
  setFont(police);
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

void PlacerFenetre(QWidget* fenetre, int gauche, int haut, int largeur, int hauteur) {
  fenetre->move(gauche, haut);
  fenetre->resize(largeur - LARGEUR_CADRE, hauteur - HAUTEUR_CADRE);
}
