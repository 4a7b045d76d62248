// Every file failure says at which step it was met: one call refused at a
// time in each way of saving, and a read, each cause ending with its step.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"

namespace {

const std::vector<uint8_t> ANCIEN(3000, 'a');
// Longer than ANCIEN, so a rewrite in place has to grow the target from 3000 to 5000 bytes.
const std::vector<uint8_t> NOUVEAU(5000, 'n');

// The way of saving is never passed to EcrireFichierEntier: it follows from what Preparer leaves
// on the disk under the target's name.
enum class Forme {
  Nouveau,   // no file under the name: created
  Remplace,  // one file with one name: replaced by a rename
  Reecrit,   // a file with a second name: rewritten in place
};

struct CasEtape {
  const char* nom;
  Forme forme;
  // Matched as a prefix of the call's description. "ecrire " stops the first write to whichever
  // file, "ecrire cible" waits for a write to the target, and "synchroniser temporaire" would also
  // match "synchroniser temporaire2".
  std::string refuse;  // the first call beginning so fails with ENOSPC
  EtapeES etape;
  std::string texte;   // how the cause names it
};

std::string Preparer(Forme forme, const std::string& dossier) {
  const std::string cible = dossier + "/f.bmp";
  if (forme == Forme::Nouveau) return cible;
  EcrireFichier(cible, ANCIEN);
  if (forme == Forme::Reecrit) std::filesystem::create_hard_link(cible, dossier + "/g.bmp");
  return cible;
}

}  // namespace

TEST(Etapes, ChaqueEchecNommeSonEtape) {
  // One step can have several rows: under Reecrit, Ecriture is expected from the temporary file
  // and from the target, which only the refused prefix tells apart.
  const CasEtape cas[] = {
      {"création : temporaire", Forme::Nouveau, "creer ", EtapeES::CreationTemporaire,
       "à la création du fichier temporaire"},
      {"création : écriture", Forme::Nouveau, "ecrire ", EtapeES::Ecriture, "à l'écriture du fichier"},
      {"création : nommage", Forme::Nouveau, "lier ", EtapeES::Nommage, "au nommage du nouveau fichier"},
      {"création : fermeture", Forme::Nouveau, "fermer temporaire", EtapeES::Fermeture, "à la fermeture du fichier"},
      {"remplacement : temporaire", Forme::Remplace, "creer ", EtapeES::CreationTemporaire,
       "à la création du fichier temporaire"},
      {"remplacement : écriture", Forme::Remplace, "ecrire ", EtapeES::Ecriture, "à l'écriture du fichier"},
      {"remplacement : fsync", Forme::Remplace, "synchroniser temporaire", EtapeES::Synchronisation,
       "à l'envoi du fichier sur le disque"},
      {"remplacement : nommage", Forme::Remplace, "lier ", EtapeES::Nommage, "au nommage du nouveau fichier"},
      {"remplacement : fermeture", Forme::Remplace, "fermer temporaire", EtapeES::Fermeture,
       "à la fermeture du fichier"},
      {"remplacement : renommage", Forme::Remplace, "renommer ", EtapeES::Remplacement,
       "au remplacement de l'ancien fichier"},
      {"remplacement : dossier", Forme::Remplace, "synchroniser dossier", EtapeES::SynchronisationDossier,
       "à l'envoi du dossier sur le disque"},
      {"réécriture : réservation", Forme::Reecrit, "reserver cible", EtapeES::Reservation,
       "à la réservation de la place sur le disque"},
      {"réécriture : temporaire", Forme::Reecrit, "creer ", EtapeES::CreationTemporaire,
       "à la création du fichier temporaire"},
      {"réécriture : écriture", Forme::Reecrit, "ecrire temporaire", EtapeES::Ecriture, "à l'écriture du fichier"},
      {"réécriture : copie de l'ancien", Forme::Reecrit, "synchroniser temporaire2", EtapeES::Synchronisation,
       "à l'envoi du fichier sur le disque"},
      {"réécriture : sur la cible", Forme::Reecrit, "ecrire cible", EtapeES::Ecriture, "à l'écriture du fichier"},
  };
  for (const CasEtape& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string cible = Preparer(c.forme, DossierTemporaire());
    SystemeEnregistre systeme;
    // Tied to the words that open raison below: another errno would need another text there.
    systeme.erreurRefus = ENOSPC;
    int vus = 0;
    // False refuses the call. The && counts matching calls only, and vus++ refuses just the first:
    // it sees 0 and returns false, the next sees 1 and passes, so calls made after the failure go
    // through.
    systeme.avant = [&](const std::string& appel) { return !(appel.rfind(c.refuse, 0) == 0 && vus++ == 0); };
    try {
      EcrireFichierEntier(cible, NOUVEAU.data(), NOUVEAU.size(), systeme);
      ADD_FAILURE() << "pas d'erreur";
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Etape, c.etape);
      // The error names the file being saved, even when the refused call was on a temporary file
      // or the folder.
      EXPECT_EQ(e.Fichier, cible);
      // The step closes the system's reason, inside the writer's own text where it has one.
      const std::string raison = "plus de place sur le périphérique, " + c.texte;
      // Leaves out a closing parenthesis, so that fin is where the reason must end.
      const std::size_t fin = e.Cause.size() - (e.Cause.back() == ')' ? 1 : 0);
      // The last occurrence must end exactly at fin: with fin at 80 and a reason of 60 bytes, it
      // has to start at 20.
      EXPECT_EQ(e.Cause.substr(0, fin).rfind(raison), fin - raison.size()) << e.Cause;
    }
    // Tells a prefix that matched no call from a refusal that raised no error.
    EXPECT_GT(vus, 0) << "appel jamais fait";
  }
}

TEST(Etapes, UneLectureQuiEchoueLeDit) {
  const std::string chemin = DossierTemporaire() + "/f.bmp";
  EcrireFichier(chemin, ANCIEN);
  PannesFichiers pannes;
  // Well inside the 3000 bytes asked for below, so the file opens and the fault falls in Lire.
  pannes.lectureApresOctets = 10;
  SystemeEnPanne systeme(pannes);
  FichierLecture fichier(systeme);
  ASSERT_TRUE(fichier.Ouvrir(chemin));
  std::vector<uint8_t> octets(ANCIEN.size());
  try {
    fichier.Lire(octets.data(), octets.size());
    ADD_FAILURE() << "pas d'erreur";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Etape, EtapeES::Lecture);
    EXPECT_EQ(e.Cause, "erreur d'entrée-sortie du périphérique, à la lecture du fichier");
  }
}
