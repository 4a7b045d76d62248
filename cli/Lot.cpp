// The run of a command: its inputs gathered and checked, then one file on
// its own or several on the workers.
#include "cli/Lot.h"

#include <unistd.h>

#include <memory>
#include <new>

#include "cli/Dossier.h"
#include "cli/Entrees.h"
#include "cli/Flux.h"
#include "cli/Operations.h"
#include "cli/Verifications.h"
#include "cli/Visible.h"
#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"

namespace {

void EcrireErreurES(const EInOutError& erreur, std::ostream& erreurs) {
  erreurs << "krova-lot : " << Visible(erreur.Fichier) << " : lecture impossible ("
          << Visible(erreur.Cause.empty() ? erreur.what() : erreur.Cause) << ")\n";
}

// The single-file form: the result to -o, or to standard output for "-o -".
int ExecuterSimple(const CommandeLot& commande, const std::string& entree, const ContexteFichier& contexte,
                   std::ostream& sortie, std::ostream& erreurs) {
  // Stays empty when -o is absent: TraiterFichier then skips saving, and the run yields only infos
  // and the files its operations write.
  Enregistrement enregistrer;
  if (commande.sortie == FLUX_STANDARD)
    enregistrer = [&erreurs](TFichierBitmap& bitmap) {
      // The image goes straight to the descriptor, past `sortie` and its buffer, so a failure is
      // explained by errno and not by the stream's state.
      if (EcrireBitmapSurFlux(bitmap, STDOUT_FILENO)) return STATUT_SUCCES;
      erreurs << "krova-lot : écriture sur la sortie standard impossible (" << CauseSysteme(errno) << ")\n";
      return STATUT_ES;
    };
  else if (!commande.sortie.empty())
    enregistrer = [&commande, &contexte](TFichierBitmap& bitmap) {
      // The writer reports its own failure ("Erreur de lecture") and keeps
      // the previous file: the failure is one of input/output.
      return bitmap.SauvegarderFichier(commande.sortie, *contexte.systeme) ? STATUT_SUCCES : STATUT_ES;
    };
  // Has to live through the call below: its destructor puts the previous presenter back, and
  // TraiterFichier recognises a refused step by its error count.
  const Messages messages(erreurs);
  const int statut = TraiterFichier(entree, contexte, commande.operations, enregistrer, messages, sortie, erreurs);
  // Buffered infos may fail only at this point. That failure replaces the file's own status: a
  // refused file (1) whose infos cannot be flushed returns 3.
  if (sortie.flush()) return statut;
  erreurs << "krova-lot : écriture sur la sortie standard impossible\n";
  return STATUT_ES;
}

}  // namespace

void EcrireErreurUsage(const std::string& raison, std::ostream& erreurs) {
  // The reason names what the command line gave: one line whatever it holds.
  erreurs << "krova-lot : " << Visible(raison) << '\n' << TEXTE_ESSAYEZ << '\n';
}

int ExecuterLot(const CommandeLot& commande, const std::string& separateurDecimal, std::ostream& sortie,
                std::ostream& erreurs, bool terminal, SystemeFichiers& systeme) {
  EntreesLot entrees;
  try {
    entrees = RassemblerEntrees(commande, STDIN_FILENO);
    if (commande.tranches != 0) {
      GarderTranche(entrees.fichiers, commande.tranche, commande.tranches);
      entrees.formeSimple = false;
    }
    VerifierAvantTravail(commande, entrees, systeme);
  } catch (const ErreurUsage& erreur) {
    EcrireErreurUsage(erreur.what(), erreurs);
    return STATUT_USAGE;
  } catch (const EInOutError& erreur) {
    EcrireErreurES(erreur, erreurs);
    return STATUT_ES;
  } catch (const std::bad_alloc&) {
    erreurs << "krova-lot : mémoire insuffisante pour tenir les entrées\n";
    return STATUT_ES;
  }

  ContexteFichier contexte{commande.importer, commande.json, separateurDecimal, &systeme, &systeme};
  contexte.rle = commande.rle;
  contexte.surPlace = commande.surPlace;
  int statut;
  if (entrees.formeSimple && commande.dossier.empty() && !commande.surPlace) {
    const std::string& entree = entrees.fichiers.front().chemin;
    // The operations' files get their folders as in a batch.
    if (!CreerDossiers(commande, entrees.fichiers, erreurs)) return STATUT_ES;
    std::unique_ptr<SystemeEntreeStandard> standard;
    if (entree == FLUX_STANDARD) {
      try {
        standard = std::make_unique<SystemeEntreeStandard>(systeme, STDIN_FILENO);
      } catch (const EInOutError& erreur) {
        EcrireErreurES(erreur, erreurs);
        return STATUT_ES;
      }
      contexte.systemeEntree = standard.get();
    }
    statut = ExecuterSimple(commande, entree, contexte, sortie, erreurs);
    if (commande.synchroniser) statut = std::max(statut, Synchroniser(commande, erreurs, systeme));
  } else {
    contexte.admises = CiblesAdmises::FichiersOrdinaires;
    for (const std::string& echec : entrees.echecs) erreurs << echec << '\n';
    statut = ExecuterPlusieurs(commande, entrees.fichiers, entrees.echecs.size(), contexte,
                               !entrees.formeSimple || commande.surPlace, sortie, erreurs, terminal);
  }
  return statut;
}
