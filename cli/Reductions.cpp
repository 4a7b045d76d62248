/*
 * Reads the optional words after a depth reduction into the operation, then checks them as a
 * whole. The loop looks at the next word without taking it and stops at the first it does not
 * know, which stays for the caller. Rules that involve two words are checked only after the loop,
 * so the order of the words does not matter. A palette file is opened last, through a presenter
 * swapped in for a moment to turn the engine's message into the text of a usage error.
 */
#include "cli/Reductions.h"

#include <charconv>
#include <vector>

#include "engine/FichierBitmap.h"
#include "engine/Reduction.h"
#include "platform/EInOutError.h"
#include "platform/MessageBox.h"

namespace {

// An empty word is not a number, nor is one with a sign: "16" passes, "+16" does not.
bool QueDesChiffres(const std::string& mot) {
  if (mot.empty()) return false;
  for (const char c : mot)
    if (c < '0' || c > '9') return false;
  return true;
}

// The entries of a palette file, its reading refusal made a usage error.
std::vector<RGBQUAD> LirePalette(const std::string& nom, const std::string& chemin) {
  std::string refus;
  // The engine's message is caught in `refus` instead of being shown. The lambda refers to that
  // local variable, so the former presenter must be back before this function ends.
  PresentateurMessages precedent = InstallerPresentateur([&refus](const Message& m) {
    refus = m.texte;
    return ReponseMessage::Ok;
  });
  std::vector<RGBQUAD> couleurs;
  try {
    couleurs = LireFichierPalette(chemin);
  } catch (const EInOutError& erreur) {
    refus = erreur.Cause.empty() ? erreur.what() : erreur.Cause;
  }
  InstallerPresentateur(std::move(precedent));
  // An empty list is the one sign of failure: a message that comes with colours does not refuse
  // the file.
  if (couleurs.empty())
    throw ErreurUsage(nom + " : palette « " + chemin + " » illisible (" + (refus.empty() ? "vide" : refus) + ")");
  return couleurs;
}

}  // namespace

void LireMotsReduction(Operation& op, const std::string& nom, const std::function<const std::string*(int)>& suivant,
                       const std::function<void()>& prendre) {
  OptionsReduction& r = op.reduction;
  const bool seize = op.type == TypeOperation::En16Bits;
  // 16bits also falls to 1 here, but the tests on `seize` keep this function from using that
  // depth.
  r.profondeur = op.type == TypeOperation::En8Bits ? 8 : op.type == TypeOperation::En4Bits ? 4 : 1;
  bool nombreLu = false, paletteLue = false, tramageLu = false, champsLus = false;
  // Each flag stands for a group of words that may be given once. gris, vga and palette share one,
  // so "gris vga" after 4bits is refused at vga.
  const auto une = [&nom](bool& lu, const std::string& mot) {
    if (lu) throw ErreurUsage(nom + " : « " + mot + " » en trop");
    lu = true;
  };
  // 256, 16 or 2 colours for 8, 4 or 1 bits.
  const int entrees = 1 << r.profondeur;
  std::string fichier;
  for (const std::string* mot = suivant(0); mot != nullptr; mot = suivant(0)) {
    if (*mot == "sans-tramage") {
      une(tramageLu, *mot);
      r.tramage = false;
    } else if (seize && (*mot == "565" || *mot == "555")) {
      une(champsLus, *mot);
      op.masques565 = *mot == "565";
    } else if (!seize && QueDesChiffres(*mot)) {
      une(nombreLu, *mot);
      int valeur = 0;
      const auto [fin, erreur] = std::from_chars(mot->data(), mot->data() + mot->size(), valeur);
      // A number too large for an int gives an error code and is refused like one out of range.
      // After 4bits, 16 is taken, while 0 and 17 are not.
      if (erreur != std::errc() || fin != mot->data() + mot->size() || valeur < 1 || valeur > entrees)
        throw ErreurUsage(nom + " : nombre de couleurs « " + *mot + " » invalide (entier de 1 à " +
                          std::to_string(entrees) + " attendu)");
      r.nbCouleurs = valeur;
    } else if (!seize && (*mot == "gris" || (*mot == "vga" && r.profondeur == 4))) {
      une(paletteLue, *mot);
      r.palette = *mot == "gris" ? GenrePalette::Gris : GenrePalette::Vga;
    } else if (!seize && *mot == "palette" && suivant(1) != nullptr && !QueDesChiffres(*suivant(1))) {
      // "palette L H F.png" after it is the drawing operation: a palette file's name is not a number.
      une(paletteLue, *mot);
      // Takes the word palette, so that suivant(0) becomes the file name; the call at the end of
      // the loop then takes the name itself.
      prendre();
      fichier = *suivant(0);
      // An empty argument gets this far because QueDesChiffres is false for it.
      if (fichier.empty()) throw ErreurUsage(nom + " palette : fichier de palette vide");
      r.palette = GenrePalette::Donnee;
    } else {
      break;
    }
    prendre();
  }
  // 16bits has no default layout, and the palette checks below do not concern it.
  if (seize) {
    if (!champsLus) throw ErreurUsage(nom + " : 565 ou 555 attendu");
    return;
  }
  if (r.palette == GenrePalette::Vga && nombreLu) throw ErreurUsage(nom + " vga : 16 couleurs, sans nombre");
  if (r.palette == GenrePalette::Donnee && nombreLu) throw ErreurUsage(nom + " palette : sans nombre de couleurs");
  // A count of 1 passes the range test above, so it has to be refused here for gris.
  if (r.palette == GenrePalette::Gris && r.nbCouleurs == 1)
    throw ErreurUsage(nom + " gris : 2 niveaux au moins");
  if (r.palette == GenrePalette::Donnee) {
    r.couleurs = LirePalette(nom, fichier);
    // A palette of 20 colours is refused for 4bits, whose limit is 16, and accepted here for
    // 8bits.
    if (int(r.couleurs.size()) > entrees)
      throw ErreurUsage(nom + " : la palette « " + fichier + " » a " + std::to_string(r.couleurs.size()) +
                        " couleurs, plus que les " + std::to_string(entrees) + " de la profondeur");
  }
  // Comes last because it judges the completed options, palette colours included; null means no
  // objection.
  if (const char* refus = RefusReduction(r)) throw ErreurUsage(nom + " : " + refus);
}
