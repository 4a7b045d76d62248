/*
 * Records messages in place of the current presenter, answering from the script first, and puts
 * the previous presenter back on destruction, so nested recorders must end in reverse order.
 */
#include "support/Enregistreur.h"

EnregistreurMessages::EnregistreurMessages() {
  FPrecedent = InstallerPresentateur([this](const Message& message) {
    messages.push_back(message);
    if (!reponses.empty()) {
      ReponseMessage reponse = reponses.front();
      reponses.pop_front();
      return reponse;
    }
    return message.boutons == BoutonsMessage::OuiNon ? ReponseMessage::Oui : ReponseMessage::Ok;
  });
}

EnregistreurMessages::~EnregistreurMessages() { InstallerPresentateur(FPrecedent); }
