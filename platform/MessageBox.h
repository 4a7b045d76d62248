#pragma once
// Every message of the program goes through MessageBox. The editor installs a
// presenter that shows a real box; tests install a recorder; with none
// installed the message is written to standard error and answered OK/Yes.
// A presenter serves the thread that installed it, so that threads working
// on different files each report their own messages.
#include <functional>
#include <string>

enum class IconeMessage { Aucune, Erreur, Question };
enum class BoutonsMessage { Ok, OuiNon, OuiNonAnnuler };
enum class ReponseMessage { Ok, Oui, Non, Annuler };

struct Message {
  std::string texte;
  std::string titre;
  IconeMessage icone;
  BoutonsMessage boutons;
  // For a failed file operation: the file's name and the system's reason,
  // shown beside the text, never in its place.
  std::string fichier;
  std::string cause;
};

using PresentateurMessages = std::function<ReponseMessage(const Message&)>;

// Installs the calling thread's presenter and returns the one it replaces
// (empty for none).
PresentateurMessages InstallerPresentateur(PresentateurMessages presentateur);

ReponseMessage MessageBox(const std::string& texte, const std::string& titre,
                          IconeMessage icone = IconeMessage::Erreur,
                          BoutonsMessage boutons = BoutonsMessage::Ok);
// An error message about a file, with the cause of the failure.
ReponseMessage MessageBox(const std::string& texte, const std::string& titre, const std::string& fichier,
                          const std::string& cause);
