#include "cli/Journal.h"

#include <algorithm>
#include <string_view>

#include "cli/Commande.h"
#include "cli/Visible.h"

namespace {
constexpr std::chrono::milliseconds INTERVALLE_PROGRESSION{100};
}

Journal::Journal(std::ostream& sortie, std::ostream& erreurs, bool terminal, std::size_t total)
    : FSortie(sortie), FErreurs(erreurs), FTerminal(terminal), FStatuts(total, -1) {}

void Journal::Terminer(std::size_t indice, const std::string& entree, int statut, std::string infos,
                       const std::string& messages) {
  const std::lock_guard<std::mutex> verrou(FVerrou);
  if (!messages.empty()) EffacerProgression();
  for (std::size_t debut = 0; debut < messages.size();) {
    std::size_t fin = messages.find('\n', debut);
    if (fin == std::string::npos) fin = messages.size() - 1;
    FErreurs << Visible(entree) << " : " << std::string_view(messages).substr(debut, fin + 1 - debut);
    debut = fin + 1;
  }
  FErreurs.flush();
  if (!infos.empty()) FInfos.emplace(indice, std::move(infos));
  Compter(indice, statut);
  EcrireInfosPretes();
  DessinerProgression();
  // The waiting thread redraws on its own every so often: woken only at the
  // end, it does not take the lock from the workers once per file.
  if (FReussis + FEchecs == FStatuts.size()) FChangement.notify_all();
}

void Journal::Compter(std::size_t indice, int statut) {
  const int avant = FStatuts[indice];
  if (avant == STATUT_SUCCES) --FReussis;
  else if (avant > STATUT_SUCCES) --FEchecs;
  FStatuts[indice] = int8_t(std::max(avant, statut));
  if (FStatuts[indice] == STATUT_SUCCES) ++FReussis; else ++FEchecs;
  FStatut = std::max(FStatut, statut);
}

void Journal::EcrireInfosPretes() {
  bool infosEcrites = false;
  const std::size_t debut = FSuivante;
  for (; FSuivante < FStatuts.size() && FStatuts[FSuivante] >= 0; ++FSuivante) {
    const auto bloc = FInfos.find(FSuivante);
    if (bloc == FInfos.end()) continue;
    // The progress line may share the terminal with standard output.
    if (!infosEcrites) EffacerProgression();
    FSortie << bloc->second;
    FInfos.erase(bloc);
    infosEcrites = true;
  }
  if (!infosEcrites || FSortie.flush()) return;
  // The blocks just written, or some of them, are lost: each of their files failed.
  if (!FSortiePerdue) FErreurs << "krova-lot : écriture sur la sortie standard impossible\n" << std::flush;
  FSortiePerdue = true;
  for (std::size_t i = debut; i < FSuivante; ++i) Compter(i, STATUT_ES);
}

void Journal::AttendreLaFin() {
  std::unique_lock<std::mutex> verrou(FVerrou);
  while (FReussis + FEchecs < FStatuts.size()) {
    FChangement.wait_for(verrou, std::chrono::milliseconds(200));
    DessinerProgression();
  }
  EffacerProgression();
}

// A single line rewritten in place, shown only on a terminal and once the
// batch has run for a second, then at most ten times a second: small files
// finish by the thousand each second.
void Journal::DessinerProgression() {
  if (!FTerminal) return;
  const auto maintenant = std::chrono::steady_clock::now();
  const double ecoule = std::chrono::duration<double>(maintenant - FDebut).count();
  if (ecoule < 1.0) return;
  if (FProgressionAffichee && maintenant - FDessinee < INTERVALLE_PROGRESSION) return;
  const std::size_t faits = FReussis + FEchecs, total = FStatuts.size();
  std::string ligne = "krova-lot : " + std::to_string(faits) + " / " + std::to_string(total) + " fichiers, " +
                      std::to_string(long(ecoule)) + " s";
  if (faits > 0 && faits < total)
    ligne += ", encore environ " + std::to_string(long(ecoule / double(faits) * double(total - faits) + 0.5)) + " s";
  if (FProgressionAffichee && ligne == FProgression) return;
  FErreurs << "\r\033[K" << ligne << std::flush;
  FProgression = std::move(ligne);
  FProgressionAffichee = true;
  FDessinee = maintenant;
}

void Journal::EffacerProgression() {
  if (!FProgressionAffichee) return;
  FErreurs << "\r\033[K" << std::flush;
  FProgressionAffichee = false;
}
