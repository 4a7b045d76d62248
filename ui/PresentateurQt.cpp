#include "ui/PresentateurQt.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "platform/MessageBox.h"

namespace {
QMessageBox::Icon IconeQt(IconeMessage icone) {
  switch (icone) {
    case IconeMessage::Erreur: return QMessageBox::Critical;
    case IconeMessage::Question: return QMessageBox::Question;
    case IconeMessage::Aucune: break;
  }
  return QMessageBox::NoIcon;
}

ReponseMessage Presenter(const Message& message) {
  const bool ouiNon = message.boutons == BoutonsMessage::OuiNon;
  QMessageBox boite(IconeQt(message.icone), QString::fromStdString(message.titre),
                    QString::fromStdString(message.texte),
                    ouiNon ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
  // French texts whether or not Qt's own translations are installed.
  if (ouiNon) {
    boite.button(QMessageBox::Yes)->setText(QStringLiteral("&Oui"));
    boite.button(QMessageBox::No)->setText(QStringLiteral("&Non"));
  }
  const int reponse = boite.exec();
  if (!ouiNon) return ReponseMessage::Ok;
  return reponse == QMessageBox::Yes ? ReponseMessage::Oui : ReponseMessage::Non;
}
}  // namespace

void InstallerPresentateurQt() { InstallerPresentateur(Presenter); }
