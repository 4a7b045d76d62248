// The undo history: every kind of step gives back the exact bytes of the file
// before it and after it, within its bounds of steps and bytes.
#include <gtest/gtest.h>

#include <functional>

#include "engine/FichierBitmap.h"
#include "engine/Historique.h"
#include "support/Charger.h"
#include "support/FabriqueBmp.h"
#include "support/Profondeurs.h"

namespace {

using Octets = std::vector<uint8_t>;

// The .bmp file a save of the image would write.
Octets Fichier(const TFichierBitmap& b) {
  Octets octets;
  // The blocks are appended in the order they come, and nothing is written to disk. Comparing
  // whole files means a difference in the headers, the colour table or the padding fails a test
  // just as a wrong pixel does.
  b.EcrireBlocs([&](const void* p, std::size_t n) {
    octets.insert(octets.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    return true;
  });
  return octets;
}

// A change made through the history. indexeesSeulement keeps it to images of 8 bits or less, and
// only the palette command uses the path passed to faire.
struct Commande {
  const char* nom;
  bool indexeesSeulement;
  std::function<void(THistorique&, TFichierBitmap&, const std::string& palette)> faire;
};

// Two kinds of step: Appliquer names an operation that is undone by an inverse, such as a mirror
// or a negative, while Executer wraps any change in a callable and relies on a copy of the image.
const Commande COMMANDES[] = {
    {"horizontal", false, [](THistorique& h, TFichierBitmap& b, auto&) { h.Appliquer(b, "H", OperationInversible::Horizontal); }},
    {"vertical", false, [](THistorique& h, TFichierBitmap& b, auto&) { h.Appliquer(b, "V", OperationInversible::Vertical); }},
    {"negatif", false, [](THistorique& h, TFichierBitmap& b, auto&) { h.Appliquer(b, "N", OperationInversible::Negatif); }},
    {"ajuster", false,
     [](THistorique& h, TFichierBitmap& b, auto&) { h.Executer(b, "A", [&] { b.AjusterCanaux(30, -20, 10); }); }},
    {"griser", false, [](THistorique& h, TFichierBitmap& b, auto&) { h.Executer(b, "G", [&] { b.ConvertirEnGris(70); }); }},
    {"24 bits", false, [](THistorique& h, TFichierBitmap& b, auto&) { h.Executer(b, "24", [&] { b.ConvertirEn24Bits(); }); }},
    {"32 bits", false,
     [](THistorique& h, TFichierBitmap& b, auto&) { h.Executer(b, "32", [&] { b.ConvertirEn32Bits(7); }); }},
    {"palette", true,
     [](THistorique& h, TFichierBitmap& b, const std::string& p) { h.Executer(b, "P", [&] { b.ChargerPalette(p); }); }},
};

// A colour table file for the case's image, the negative of its own.
std::string PaletteInversee(const CasProfondeur& cas) {
  // Above 8 bits there is no table to save. The empty path is never used, as the caller skips the
  // palette command for those depths.
  if (cas.nbBpp > 8) return {};
  TFichierBitmap b;
  ChargerDescription(b, ImageDeProfondeur(cas));
  b.Inverser();
  const std::string chemin = DossierTemporaire() + "/inverse.krv";
  b.EnregistrerPalette(chemin);
  return chemin;
}

// Each command runs on a freshly loaded image with its own history, so a failure points to one
// depth and one command.
TEST(Historique, ChaqueEtapeAnnuleeEtRetablieDonneLesOctetsExacts) {
  for (const CasProfondeur& cas : PROFONDEURS_ET_DISPOSITIONS) {
    const std::string palette = PaletteInversee(cas);
    for (const Commande& commande : COMMANDES) {
      if (commande.indexeesSeulement && cas.nbBpp > 8) continue;
      SCOPED_TRACE(std::string(cas.nom) + ", " + commande.nom);
      TFichierBitmap b;
      Charger(b, ImageDeProfondeur(cas));
      // A budget of 1 GiB, so that no step is refused or dropped for its size here.
      THistorique h(uint64_t(1) << 30);
      const Octets avant = Fichier(b);
      commande.faire(h, b, palette);
      const Octets apres = Fichier(b);
      // A command that changes nothing must leave no step, or the user would undo without seeing
      // an effect.
      if (apres == avant) {  // 24 bits to 24 bits
        EXPECT_EQ(h.NbEtapes(), 0u);
        continue;
      }
      ASSERT_EQ(h.NbEtapes(), 1u);
      // The second round checks that undoing and redoing leave the step fit to be used again.
      for (int tour = 0; tour < 2; ++tour) {
        h.Annuler(b);
        EXPECT_EQ(Fichier(b), avant);
        EXPECT_TRUE(h.AAnnuler().empty());
        h.Retablir(b);
        EXPECT_EQ(Fichier(b), apres);
        EXPECT_TRUE(h.ARetablir().empty());
      }
    }
  }
}

// Mirrors of 1- and 4-bit rows fill the bits past the width from the padding:
// the undo gives back the bits that were there.
TEST(Historique, MiroirDeLignesInacheveesRendLesBitsAuDelaDeLaLargeur) {
  for (uint16_t bpp : {uint16_t(1), uint16_t(4)}) {
    // None of these widths fills its last byte: at 4 bits an odd width leaves half a byte, and at
    // 1 bit a width of 9 leaves seven bits of the second byte.
    for (int32_t largeur : {1, 3, 5, 7, 9}) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, largeur " + std::to_string(largeur));
      DescriptionBmp d = Description(largeur, 2, bpp, {{0xB7, 0x6D}, {0x5E, 0xC3}});
      // Padding that mixes ones and zeros, so that bits lost by the mirror cannot pass for bits
      // that were zero from the start.
      d.remplissage = 0x9C;
      TFichierBitmap b;
      Charger(b, d);
      THistorique h(1 << 20);
      const Octets avant = Fichier(b);
      h.Appliquer(b, "H", OperationInversible::Horizontal);
      h.Annuler(b);
      EXPECT_EQ(Fichier(b), avant);
    }
  }
}

// Steps undone by an inverse surround one undone from a copy. The order matters: the image must be
// back in 8 bits before the first mirror is undone.
TEST(Historique, SuiteDEtapesAnnuleesPuisRetabliesDansLOrdre) {
  TFichierBitmap b;
  Charger(b, Description(3, 2, 8, LignesDImage(3, 2, 8)));
  THistorique h(1 << 20);
  // etats[i] is the file after i steps, with etats[0] the image as loaded, so undoing and redoing
  // can be checked against the same list.
  std::vector<Octets> etats{Fichier(b)};
  h.Appliquer(b, "Horizontal", OperationInversible::Horizontal);
  etats.push_back(Fichier(b));
  h.Executer(b, "24 bits", [&] { b.ConvertirEn24Bits(); });
  etats.push_back(Fichier(b));
  h.Appliquer(b, "Négatif", OperationInversible::Negatif);
  etats.push_back(Fichier(b));
  EXPECT_EQ(h.AAnnuler(), "Négatif");
  for (int i = 2; i >= 0; --i) {
    h.Annuler(b);
    EXPECT_EQ(Fichier(b), etats[size_t(i)]);
  }
  // With all three undone, the next step to redo is the first one made, not the last one undone by
  // name order.
  EXPECT_EQ(h.ARetablir(), "Horizontal");
  h.Annuler(b);  // nothing left: no change
  EXPECT_EQ(Fichier(b), etats[0]);
  for (std::size_t i = 1; i < etats.size(); ++i) {
    h.Retablir(b);
    EXPECT_EQ(Fichier(b), etats[i]);
  }
  // A new step after an undo ends the steps that could be redone.
  h.Annuler(b);
  h.Appliquer(b, "Vertical", OperationInversible::Vertical);
  // The undo just above left the negative to be redone. It applied to a state that the vertical
  // mirror has replaced, so it must go.
  EXPECT_TRUE(h.ARetablir().empty());
  EXPECT_EQ(h.AAnnuler(), "Vertical");
}

TEST(Historique, BorneDEtapesOteLesPlusAnciennes) {
  TFichierBitmap b;
  Charger(b, Description(3, 2, 24, LignesDImage(3, 2, 24)));
  // The second argument bounds the number of steps, so the budget plays no part: of five steps,
  // "1" and "2" are dropped.
  THistorique h(1 << 20, 3);
  for (const char* nom : {"1", "2", "3", "4", "5"}) h.Appliquer(b, nom, OperationInversible::Negatif);
  EXPECT_EQ(h.NbEtapes(), 3u);
  for (const char* nom : {"5", "4", "3"}) {
    EXPECT_EQ(h.AAnnuler(), nom);
    h.Annuler(b);
  }
  // Three undos use up what was kept, and the image stays as the two dropped steps left it.
  EXPECT_TRUE(h.AAnnuler().empty());
}

TEST(Historique, BudgetDOctetsOteLesPlusAnciennesEtRefuseUneCopieTropGrande) {
  TFichierBitmap b;
  Charger(b, Description(100, 100, 24, LignesDImage(100, 100, 24)));  // 30,000 pixel bytes
  THistorique h(100000);
  // Each copy takes about 30,000 bytes, so three fit in 100,000 and a fourth does not. Every call
  // must still succeed, by dropping the oldest steps.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(h.Executer(b, std::to_string(i), [&] { b.AjusterCanaux(5, 0, 0); }));
  EXPECT_LE(h.Octets(), h.Budget());
  // Steps "3", "4" and "5" are left.
  EXPECT_EQ(h.NbEtapes(), 3u);
  EXPECT_EQ(h.AAnnuler(), "5");

  TFichierBitmap grande;
  Charger(grande, Description(200, 200, 24, LignesDImage(200, 200, 24)));  // 120,000 bytes
  const Octets avant = Fichier(grande);
  // Shows that a refusal comes before the command runs: a change made without its copy could not
  // be undone.
  bool lancee = false;
  EXPECT_FALSE(h.Executer(grande, "trop grande", [&] { lancee = true; }));
  EXPECT_FALSE(lancee);
  EXPECT_EQ(Fichier(grande), avant);
  // Inverse steps keep no copy: they go in whatever the image's size.
  EXPECT_TRUE(h.Appliquer(grande, "Négatif", OperationInversible::Negatif));
  EXPECT_LE(h.Octets(), h.Budget());
}

TEST(Historique, CommandeSansEffetNeLaissePasDEtape) {
  TFichierBitmap b;
  Charger(b, Description(3, 2, 24, LignesDImage(3, 2, 24)));
  THistorique h(1 << 20);
  // The command counts as carried out, but its copy must be released too: the byte count returns
  // to 0.
  EXPECT_TRUE(h.Executer(b, "rien", [] {}));
  EXPECT_EQ(h.NbEtapes(), 0u);
  EXPECT_EQ(h.Octets(), 0u);
}

TEST(Historique, BudgetParDefautEstLeQuartDeLaMemoire) {
  // Only a floor is checked, 64 MiB, since the memory depends on the machine: a quarter exceeds it
  // once there is more than 256 MiB.
  EXPECT_GT(THistorique::BudgetParDefaut(), uint64_t(1) << 26);
}

}  // namespace
