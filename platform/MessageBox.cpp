/*
 * Both MessageBox overloads build a Message and hand it to the presenter installed in the calling
 * thread, whose answer they return; with none installed, the text goes to stderr and the answer is
 * fixed.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
PresentateurMessages& Presentateur() {
  // Each thread has its own presenter, so installing one leaves the other threads as they were.
  thread_local PresentateurMessages presentateur;
  return presentateur;
}
}  // namespace

PresentateurMessages InstallerPresentateur(PresentateurMessages presentateur) {
  return std::exchange(Presentateur(), std::move(presentateur));
}

namespace {
ReponseMessage Presenter(const Message& message) {
  if (Presentateur()) return Presentateur()(message);
  if (message.fichier.empty())
    std::fprintf(stderr, "%s : %s\n", message.titre.c_str(), message.texte.c_str());
  else
    std::fprintf(stderr, "%s : %s : %s (%s)\n", message.titre.c_str(), message.fichier.c_str(), message.texte.c_str(),
                 message.cause.c_str());
  // Nobody can be asked here, so any box with more than an Ok button is answered yes.
  return message.boutons == BoutonsMessage::Ok ? ReponseMessage::Ok : ReponseMessage::Oui;
}
}  // namespace

ReponseMessage MessageBox(const std::string& texte, const std::string& titre, IconeMessage icone,
                          BoutonsMessage boutons) {
  return Presenter(Message{texte, titre, icone, boutons, {}, {}});
}

ReponseMessage MessageBox(const std::string& texte, const std::string& titre, const std::string& fichier,
                          const std::string& cause) {
  return Presenter(Message{texte, titre, IconeMessage::Erreur, BoutonsMessage::Ok, fichier, cause});
}
