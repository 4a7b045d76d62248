#include "ui/PresentateurQt.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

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
  // The box keeps its exact text; the file and the cause of a failure go in its details.
  if (!message.fichier.empty()) {
    boite.setDetailedText(QFile::decodeName(QByteArray::fromStdString(message.fichier)) + QStringLiteral(" : ") +
                          QString::fromStdString(message.cause));
    // Enter answers the box even once the details button has the focus.
    for (QAbstractButton* bouton : boite.buttons())
      if (auto* details = qobject_cast<QPushButton*>(bouton);
          details != nullptr && boite.buttonRole(bouton) == QMessageBox::ActionRole)
        details->setAutoDefault(false);
  }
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
