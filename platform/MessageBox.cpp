#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {
PresentateurMessages& Presentateur() {
  thread_local PresentateurMessages presentateur;
  return presentateur;
}
}  // namespace

PresentateurMessages InstallerPresentateur(PresentateurMessages presentateur) {
  return std::exchange(Presentateur(), std::move(presentateur));
}

ReponseMessage MessageBox(const std::string& texte, const std::string& titre, IconeMessage icone,
                          BoutonsMessage boutons) {
  Message message{texte, titre, icone, boutons};
  if (Presentateur()) return Presentateur()(message);
  std::fprintf(stderr, "%s : %s\n", titre.c_str(), texte.c_str());
  return boutons == BoutonsMessage::OuiNon ? ReponseMessage::Oui : ReponseMessage::Ok;
}
