/*
 * Turns a Message into a modal QMessageBox and the button pressed back into a ReponseMessage, and
 * installs that conversion as the program's presenter. RecueillirMessages swaps the presenter out
 * while a drawing runs and puts it back afterwards.
 */
#include "ui/PresentateurQt.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "platform/MessageBox.h"

namespace {
// With no default label, a compiler can warn about an enum value added without a case; such a
// value would show no icon.
QMessageBox::Icon IconeQt(IconeMessage icone) {
  switch (icone) {
    case IconeMessage::Erreur: return QMessageBox::Critical;
    case IconeMessage::Question: return QMessageBox::Question;
    case IconeMessage::Aucune: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoutonsQt(BoutonsMessage boutons) {
  switch (boutons) {
    case BoutonsMessage::OuiNon: return QMessageBox::Yes | QMessageBox::No;
    case BoutonsMessage::OuiNonAnnuler: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case BoutonsMessage::Ok: break;
  }
  return QMessageBox::Ok;
}

ReponseMessage Presenter(const Message& message) {
  QMessageBox boite(IconeQt(message.icone), QString::fromStdString(message.titre),
                    QString::fromStdString(message.texte), BoutonsQt(message.boutons));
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
  const std::pair<QMessageBox::StandardButton, QString> textes[] = {
      {QMessageBox::Yes, QStringLiteral("&Oui")},
      {QMessageBox::No, QStringLiteral("&Non")},
      {QMessageBox::Cancel, QStringLiteral("Annuler")}};
  // button() gives null for a button the box does not have, so an Ok box goes through all three
  // pairs unchanged.
  for (const auto& [bouton, texte] : textes)
    if (QAbstractButton* b = boite.button(bouton)) b->setText(texte);
  switch (boite.exec()) {
    case QMessageBox::Yes: return ReponseMessage::Oui;
    case QMessageBox::No: return ReponseMessage::Non;
    case QMessageBox::Cancel: return ReponseMessage::Annuler;
    // Any result not listed above answers Ok for an Ok box and Non for a question, so an unclear
    // answer never counts as a yes.
    default: return message.boutons == BoutonsMessage::Ok ? ReponseMessage::Ok : ReponseMessage::Non;
  }
}
}  // namespace

void InstallerPresentateurQt() { InstallerPresentateur(Presenter); }
