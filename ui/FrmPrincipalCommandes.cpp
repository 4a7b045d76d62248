// The main window's commands on the image and its colours, each one step of
// the undo history, and the Edition menu that walks that history.
#include <QFile>
#include <QLabel>
#include <algorithm>
#include <iterator>
#include <tuple>

#include "engine/FichierBitmap.h"
#include "engine/Proprietes.h"
#include "platform/MessageBox.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmAjuste.h"
#include "ui/FrmGriser.h"
#include "ui/FrmInfo.h"
#include "ui/FrmPalette.h"
#include "ui/FrmPrincipal.h"

namespace {
// For display only: decoding can lose bytes that are not UTF-8, so files are opened by the byte
// string and not by this text.
QString Texte(const std::string& chemin) { return QFile::decodeName(QByteArray::fromStdString(chemin)); }
}  // namespace

// The callers check BitmapCharge() first, because FBitmap is dereferenced here. When Appliquer()
// returns true the operation is both done and recorded. False has to mean that the image is
// untouched, since the operation is then applied directly below, without a step. A refusal by the
// user returns early: neither the image nor the history has changed.
void TFrmPrincipal::EtapeInversible(const QString& nom, OperationInversible operation) {
  if (!FHistorique.Appliquer(*FBitmap, nom.toStdString(), operation)) {
    if (!SansHistorique(nom)) return;
    AppliquerOperation(*FBitmap, operation);
  }
  MettreAJourEdition();
  Repeindre();
}

// The command runs at most once: inside Executer(), or directly once the user has agreed to lose
// the undo. The result tells a caller whether it ran at all.
bool TFrmPrincipal::Etape(const QString& nom, const std::function<void()>& commande) {
  bool fait = false;
  try {
    fait = FHistorique.Executer(*FBitmap, nom.toStdString(), commande);
    if (!fait && SansHistorique(nom)) {
      commande();
      fait = true;
    }
  } catch (...) {
    // The command can throw after SansHistorique() has emptied the history, or with the image
    // partly changed. The Edition items and the view are brought up to date first, then the
    // exception goes on to the report set up in Item().
    MettreAJourEdition();
    Repeindre();
    throw;
  }
  MettreAJourEdition();
  Repeindre();
  return fait;
}

// Called when the history has declined a step. A refusal leaves the image and the earlier steps as
// they were; only a yes empties the history.
bool TFrmPrincipal::SansHistorique(const QString& nom) {
  const QString question = QStringLiteral(
                               "L'image est trop grande pour que « %1 » puisse être annulé. "
                               "Continuer sans pouvoir l'annuler ?")
                               .arg(nom);
  if (MessageBox(question.toStdString(), TITRE_KROVA, IconeMessage::Question, BoutonsMessage::OuiNon) !=
      ReponseMessage::Oui)
    return false;
  // The steps before it would no longer undo onto the image they were made on.
  FHistorique.Vider();
  return true;
}

// Ouvrir() and Importer() call this before they load, so after a failed load there are no steps
// left that belong to the image before it.
void TFrmPrincipal::ViderHistorique() {
  FHistorique.Vider();
  MettreAJourEdition();
}

// The item is disabled while there is no step to undo. The texts are refreshed afterwards because
// the step has moved from the undo side to the redo side.
void TFrmPrincipal::AnnulerClick() {
  if (!BitmapCharge()) return;
  FHistorique.Annuler(*FBitmap);
  MettreAJourEdition();
  Repeindre();
}

void TFrmPrincipal::RetablirClick() {
  if (!BitmapCharge()) return;
  FHistorique.Retablir(*FBitmap);
  MettreAJourEdition();
  Repeindre();
}

void TFrmPrincipal::ProprietesClick() {
  if (!BitmapCharge()) return;
  // An imported image has no file of its own: the path is the picture's it came from.
  const std::string& chemin = SansNom() ? FSource : FChemin;
  // Sizes are formatted through the callback so that the lines carry the decimal point of the
  // user's locale, which FormaterTaille() looks up.
  const LignesProprietes lignes = Proprietes(*FBitmap, chemin,
                                             [](int32_t taille) { return FormaterTaille(taille).toStdString(); });
  // The path's line is elided to fit its label; the others are shown as they are.
  FrmInfo->AfficherChemin(Texte(chemin));
  // The order here must follow that of LignesProprietes: the assertion below checks the count, not
  // which line goes to which label.
  QLabel* const labels[] = {FrmInfo->lbLargeur,  FrmInfo->lbHauteur,  FrmInfo->lbNbBpp,
                            FrmInfo->LbColorPal, FrmInfo->lbImageDim, FrmInfo->lbDimPal};
  static_assert(std::size(labels) + 1 == std::tuple_size_v<LignesProprietes>);
  for (std::size_t i = 0; i < std::size(labels); ++i) labels[i]->setText(QString::fromStdString(lignes[i + 1]));
  FrmInfo->exec();
}

void TFrmPrincipal::HorizontalClick() {
  if (!BitmapCharge()) return;
  EtapeInversible(QStringLiteral("Horizontal"), OperationInversible::Horizontal);
}

void TFrmPrincipal::VerticalClick() {
  if (!BitmapCharge()) return;
  EtapeInversible(QStringLiteral("Vertical"), OperationInversible::Vertical);
}

void TFrmPrincipal::PivoterDroiteClick() {
  if (BitmapCharge()) EtapeInversible(QStringLiteral("90° à droite"), OperationInversible::PivoterDroite);
}

void TFrmPrincipal::PivoterGaucheClick() {
  if (BitmapCharge()) EtapeInversible(QStringLiteral("90° à gauche"), OperationInversible::PivoterGauche);
}

void TFrmPrincipal::Pivoter180Click() {
  if (BitmapCharge()) EtapeInversible(QStringLiteral("180°"), OperationInversible::Pivoter180);
}

void TFrmPrincipal::NegatifClick() {
  if (!BitmapCharge()) return;
  EtapeInversible(QStringLiteral("Négatif"), OperationInversible::Negatif);
}

void TFrmPrincipal::N24bitsparPixel1Click() {
  if (!BitmapCharge()) return;
  // Conversions go through Etape(), which undoes them from the copy taken beforehand, unlike the
  // flips and rotations above.
  Etape(QStringLiteral("24 bits par Pixel"), [this] { FBitmap->ConvertirEn24Bits(); });
}

void TFrmPrincipal::N32bitsparPixel1Click() {
  if (!BitmapCharge()) return;
  Etape(QStringLiteral("32 bits par Pixel"), [this] { FBitmap->ConvertirEn32Bits(255); });
}

void TFrmPrincipal::AfficherlapaletteClick() {
  if (!BitmapCharge()) return;
  // Depths up to 8 bits pass; 16, 24 and 32 bits stop here with the message. The two palette
  // commands below apply the same limit.
  if (FBitmap->FNbBpp > 8) {
    MessageBox("Ce bitmap ne possède pas de palette.", "Erreur !");
    return;
  }
  FrmPalette->exec();
}

void TFrmPrincipal::ChargerClick() {
  if (!BitmapCharge()) return;
  if (FBitmap->FNbBpp > 8) {
    MessageBox("Ce bitmap ne peut reçevoir de palette.", "Erreur !");
    return;
  }
  const QString nom = Dialogues()->OuvrirPalette();
  if (nom.isEmpty()) return;
  const std::string chemin = QFile::encodeName(nom).toStdString();
  // chemin is captured by reference, which relies on the command running before Etape() returns.
  // The dialog comes first, so cancelling it records no step.
  Etape(QStringLiteral("Charger la palette"), [this, &chemin] { FBitmap->ChargerPalette(chemin); });
}

void TFrmPrincipal::EnregistrerClick() {
  if (!BitmapCharge()) return;
  if (FBitmap->FNbBpp > 8) {
    MessageBox("Ce bitmap ne possède pas de palette.", "Erreur !");
    return;
  }
  const QString nom = Dialogues()->SauvegarderPalette();
  if (nom.isEmpty()) return;
  // Not a step of the history, so it is called without Etape().
  FBitmap->EnregistrerPalette(QFile::encodeName(nom).toStdString());
  Repeindre();
}

void TFrmPrincipal::AjusterRVBClick() {
  if (!BitmapCharge()) return;
  // A cancelled dialog repaints but records no step.
  if (FrmAjuste->exec() != QDialog::Accepted) return Repeindre();
  // The limit comes before the narrowing: a total of 250 becomes 100, where a bare cast to int8_t
  // would wrap it to -6.
  const auto canal = [](int cumul) { return int8_t(std::clamp(cumul, -100, 100)); };
  const int8_t r = canal(FrmAjuste->FCumulRouge), v = canal(FrmAjuste->FCumulVert), b = canal(FrmAjuste->FCumulBleu);
  Etape(QStringLiteral("Ajuster RVB"), [this, r, v, b] { FBitmap->AjusterCanaux(r, v, b); });
}

void TFrmPrincipal::GriserClick() {
  if (!BitmapCharge()) return;
  if (FrmGriser->exec() != QDialog::Accepted) return Repeindre();
  // The total is unsigned, so only the upper end needs a limit: 300 becomes 100, where a bare cast
  // to uint8_t would give 44.
  const auto intensite = uint8_t(std::min(FrmGriser->FCumulIntensite, 100u));
  Etape(QStringLiteral("Griser"), [this, intensite] { FBitmap->ConvertirEnGris(intensite); });
}
