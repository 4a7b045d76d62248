#include "ui/MessagesPeinture.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <utility>

namespace {
std::deque<Message>& EnAttente() {
  static std::deque<Message> messages;
  return messages;
}
bool Programme = false;  // a showing is queued in the event loop
bool EnCours = false;    // a box of the queue is up

// The message whole, through the presenter installed at the time of showing.
void Montrer(const Message& message) {
  PresentateurMessages presentateur = InstallerPresentateur({});
  InstallerPresentateur(presentateur);
  if (presentateur)
    presentateur(message);
  else
    MessageBox(message.texte, message.titre, message.icone, message.boutons);
}

void Vider() {
  Programme = false;
  if (EnCours) return;  // the running loop below takes the new ones too
  EnCours = true;
  while (!EnAttente().empty()) {
    const Message message = std::move(EnAttente().front());
    EnAttente().pop_front();
    Montrer(message);
  }
  EnCours = false;
}
}  // namespace

std::vector<Message> RecueillirMessages(const std::function<void()>& dessin) {
  std::vector<Message> recueillis;
  PresentateurMessages precedent = InstallerPresentateur([&recueillis](const Message& message) {
    recueillis.push_back(message);
    return message.boutons == BoutonsMessage::OuiNon ? ReponseMessage::Oui : ReponseMessage::Ok;
  });
  try {
    dessin();
  } catch (...) {
    InstallerPresentateur(std::move(precedent));
    throw;
  }
  InstallerPresentateur(std::move(precedent));
  return recueillis;
}

void MontrerMessages(const std::vector<Message>& messages) {
  for (const Message& message : messages) Montrer(message);
}

bool Pareils(const Message& a, const Message& b) {
  return a.texte == b.texte && a.titre == b.titre && a.icone == b.icone && a.boutons == b.boutons;
}

void DiffererMessages(const std::vector<Message>& messages) {
  // A window resized while a box is up fails again at every new size: one
  // copy of each waiting message is enough.
  for (const Message& message : messages)
    if (std::none_of(EnAttente().begin(), EnAttente().end(), [&](const Message& m) { return Pareils(m, message); }))
      EnAttente().push_back(message);
  if (EnAttente().empty()) return;
  if (Programme) return;
  Programme = true;
  QTimer::singleShot(0, QCoreApplication::instance(), Vider);
}

void TPeintureSignalee::Peindre(uint64_t versionImage, QSize taille, const std::function<void()>& dessin) {
  const std::vector<Message> messages = RecueillirMessages(dessin);
  if (messages.empty()) return;
  const Etat etat{versionImage, taille};
  if (FDernierEchec == etat) return;
  FDernierEchec = etat;
  DiffererMessages(messages);
}
