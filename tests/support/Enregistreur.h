#pragma once
// Records every message shown while it lives, answering as the test scripts.
#include <deque>
#include <vector>

#include "platform/MessageBox.h"

class EnregistreurMessages {
 public:
  EnregistreurMessages();
  ~EnregistreurMessages();
  EnregistreurMessages(const EnregistreurMessages&) = delete;
  EnregistreurMessages& operator=(const EnregistreurMessages&) = delete;

  std::vector<Message> messages;
  // Answers given in turn; when empty, OK boxes answer Ok and Yes/No boxes Yes.
  std::deque<ReponseMessage> reponses;

 private:
  PresentateurMessages FPrecedent;
};
