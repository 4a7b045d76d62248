/*
 * Turns the reduction choices into a live preview and keeps them for the caller to read back.
 * Executer stores the depth and lays out its rows before the dialog runs, and FormActivate resets
 * the controls and makes the first preview. From there the controls' signals lead to Actualiser,
 * which reduces a renewed copy by the same getters the main window reads after OK. FCouleurs and
 * FPrecedent hold the loaded palette and the choice to return to when no file is taken.
 */
#include "ui/FrmReduire.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <algorithm>
#include <utility>

#include "engine/FichierBitmap.h"
#include "platform/MessageBox.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"

namespace {
// The preview copy, owned by the dialog while it is open.
TFichierBitmap* BmpReduitPreview = nullptr;

// The settings group, wider than the other dialogs' for the palette texts.
constexpr int LARGEUR_GROUPE = 200;
constexpr int HAUTEUR_LIGNE = 22;

QRadioButton* Choix(QWidget* parent, const char* nom, const char* texte) {
  auto* choix = new QRadioButton(QString::fromUtf8(texte), parent);
  choix->setObjectName(nom);
  return choix;
}

QPushButton* Bouton(QWidget* parent, const char* nom, QRect place, const char* texte, QStyle::StandardPixmap icone) {
  auto* bouton = new QPushButton(QString::fromUtf8(texte), parent);
  bouton->setObjectName(nom);
  bouton->setGeometry(place);
  bouton->setIcon(parent->style()->standardIcon(icone));
  return bouton;
}
}  // namespace

TFrmReduire::TFrmReduire(QWidget* parent)
    : TFrmApercu(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                 BmpReduitPreview, "ImgReduitPreview"),
      FChoix(new QButtonGroup(this)) {
  setObjectName("FrmReduire");
  PlacerFenetre(this, 379, 331, 178 + 6 + LARGEUR_GROUPE + 2 + 8, 214);
  setMinimumSize(size());  // the controls do not follow a resize

  // Children are made in tab order.
  GrBxPalette = Reglages("GrBxPalette", "Palette");
  GrBxPalette->resize(LARGEUR_GROUPE, GrBxPalette->height());
  rbOptimale = Choix(GrBxPalette, "rbOptimale", "O&ptimale :");
  spNbCouleurs = new QSpinBox(GrBxPalette);
  spNbCouleurs->setObjectName("spNbCouleurs");
  rbGris = Choix(GrBxPalette, "rbGris", "Niveaux de &gris");
  rbStandard = Choix(GrBxPalette, "rbStandard", "16 couleurs &standard");
  rbNoirEtBlanc = Choix(GrBxPalette, "rbNoirEtBlanc", "&Noir et blanc");
  rbFichier = Choix(GrBxPalette, "rbFichier", "Chargée d'un &fichier .krv...");
  lbFichier = new QLabel(GrBxPalette);
  lbFichier->setObjectName("lbFichier");
  rb565 = Choix(GrBxPalette, "rb565", "5-6-5 (&65 536 couleurs)");
  rb555 = Choix(GrBxPalette, "rb555", "5-5-5 (&32 768 couleurs)");
  cbDiffusion = new QCheckBox(QString::fromUtf8("&Diffusion de l'erreur"), GrBxPalette);
  cbDiffusion->setObjectName("cbDiffusion");
  // 200 - 8 - 73 - 7 - 73 = 39, so OK starts at 119 and ends 8 pixels from the group's right edge.
  const int gaucheBoutons = LARGEUR_GROUPE - 8 - 73 - 7 - 73;
  BitBtnAnnuler =
      Bouton(GrBxPalette, "BitBtnAnnuler", {gaucheBoutons, 152, 73, 25}, "&Annuler", QStyle::SP_DialogCancelButton);
  BitBtnOk = Bouton(GrBxPalette, "BitBtnOk", {gaucheBoutons + 80, 152, 73, 25}, "&OK", QStyle::SP_DialogOkButton);
  BitBtnOk->setDefault(true);

  // One group for both sets makes them exclusive: checking rb565 also unchecks a palette choice
  // left from another depth.
  for (QRadioButton* choix : {rbOptimale, rbGris, rbStandard, rbNoirEtBlanc, rbFichier, rb565, rb555})
    FChoix->addButton(choix);
  // Every change of a choice shows its result; the file choice first asks for the file.
  connect(FChoix, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* choix, bool coche) {
    // A switch raises this signal twice, for the button left and the one taken; testing coche
    // makes one preview of it.
    if (coche && choix != rbFichier) ExecuterAvecRapport([this] { Actualiser(); });
  });
  // Unlike toggled, clicked also comes when the choice is already checked, so another file can be
  // picked, and it does not come from setChecked.
  connect(rbFichier, &QRadioButton::clicked, this, [this] { ExecuterAvecRapport([this] { rbFichierClick(); }); });
  connect(spNbCouleurs, &QSpinBox::valueChanged, this, [this](int nombre) {
    spNbCouleurs->setSuffix(nombre > 1 ? QStringLiteral(" couleurs") : QStringLiteral(" couleur"));
    ExecuterAvecRapport([this] { Actualiser(); });
  });
  connect(cbDiffusion, &QCheckBox::toggled, this, [this] { ExecuterAvecRapport([this] { Actualiser(); }); });
  connect(rbOptimale, &QRadioButton::toggled, spNbCouleurs, &QSpinBox::setEnabled);
  connect(BitBtnAnnuler, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtnOk, &QPushButton::clicked, this, &QDialog::accept);
}

int TFrmReduire::Executer(int profondeur) {
  FProfondeur = profondeur;
  Disposer();
  return exec();
}

// Only the choices of the depth asked for are shown, one under the other.
void TFrmReduire::Disposer() {
  const bool seize = FProfondeur == 16;
  setWindowTitle(QStringLiteral("Convertir en %1 %2 par Pixel")
                     .arg(FProfondeur)
                     .arg(FProfondeur == 1 ? QStringLiteral("bit") : QStringLiteral("bits")));
  GrBxPalette->setTitle(seize ? QStringLiteral("Format") : QStringLiteral("Palette"));
  // The order here is the order on screen, and hidden rows take no height. With a first row at 16,
  // depth 4 puts its choices at 16, 38, 60 and 82 and the file name at 104; haut ends at 122, so
  // the diffusion box goes to 126. The shorter lists leave it at 124.
  const std::pair<QWidget*, bool> lignes[] = {
      {rbOptimale, !seize},          {rbGris, !seize && FProfondeur != 1}, {rbStandard, FProfondeur == 4},
      {rbNoirEtBlanc, FProfondeur == 1}, {rbFichier, !seize},              {lbFichier, !seize},
      {rb565, seize},                {rb555, seize}};
  // Below the group's title and top frame line, however high the style draws them.
  const int premiere = std::max(16, GrBxPalette->contentsRect().top());
  int haut = premiere;
  for (const auto& [ligne, visible] : lignes) {
    ligne->setVisible(visible);
    if (!visible) continue;
    const int gauche = ligne == lbFichier ? 26 : 8;
    ligne->setGeometry(gauche, haut, LARGEUR_GROUPE - 8 - gauche, HAUTEUR_LIGNE);
    haut += ligne == lbFichier ? 18 : HAUTEUR_LIGNE;
  }
  spNbCouleurs->setVisible(!seize);
  // The loop gave this row the full width; it shrinks to its text so that the number box fits
  // beside it.
  rbOptimale->resize(rbOptimale->sizeHint().width(), HAUTEUR_LIGNE);
  const int gaucheNombre = rbOptimale->geometry().right() + 4;
  spNbCouleurs->setGeometry(gaucheNombre, premiere, LARGEUR_GROUPE - 8 - gaucheNombre, HAUTEUR_LIGNE);
  cbDiffusion->setGeometry(8, std::max(haut + 4, 124), LARGEUR_GROUPE - 16, HAUTEUR_LIGNE);
}

void TFrmReduire::FormActivate() {
  // 256, 16 or 2 palette entries; 0 for 16 bits, where the number box is hidden and its value is
  // held at 1.
  const int entrees = FProfondeur == 16 ? 0 : 1 << FProfondeur;
  FCouleurs.clear();
  lbFichier->clear();
  // Set without a preview each: the one made below shows them all.
  const QSignalBlocker bloqueChoix(FChoix), bloqueNombre(spNbCouleurs), bloqueDiffusion(cbDiffusion);
  // The range goes before the value: after a 4-bit run the old maximum of 16 would cut 256 down.
  spNbCouleurs->setRange(1, std::max(entrees, 1));
  spNbCouleurs->setValue(entrees);
  spNbCouleurs->setSuffix(QStringLiteral(" couleurs"));
  (FProfondeur == 16 ? rb565 : rbOptimale)->setChecked(true);
  // Set directly, since rbOptimale's toggled signal comes only when its state changes, which a
  // reset may not cause.
  spNbCouleurs->setEnabled(FProfondeur != 16);
  cbDiffusion->setChecked(true);
  FPrecedent = FProfondeur == 16 ? rb565 : rbOptimale;
  Actualiser();
}

// Meant for the palette depths: the last branch takes whatever is left as the file choice, so at
// 16 bits it would return FCouleurs.
OptionsReduction TFrmReduire::Options() const {
  OptionsReduction options;
  options.profondeur = FProfondeur;
  options.tramage = cbDiffusion->isChecked();
  if (rbOptimale->isChecked()) {
    options.palette = GenrePalette::Optimale;
    options.nbCouleurs = spNbCouleurs->value();
  } else if (rbGris->isChecked()) {
    options.palette = GenrePalette::Gris;
  } else if (rbStandard->isChecked()) {
    options.palette = GenrePalette::Vga;
  } else if (rbNoirEtBlanc->isChecked()) {
    options.palette = GenrePalette::NoirEtBlanc;
  } else {
    options.palette = GenrePalette::Donnee;
    options.couleurs = FCouleurs;
  }
  return options;
}

bool TFrmReduire::Masques565() const { return rb565->isChecked(); }

bool TFrmReduire::Tramage() const { return cbDiffusion->isChecked(); }

void TFrmReduire::Actualiser() {
  // The file choice is not recorded, so FPrecedent still names the choice to go back to.
  if (FChoix->checkedButton() != rbFichier) FPrecedent = qobject_cast<QRadioButton*>(FChoix->checkedButton());
  // The copy is renewed before each reduction; otherwise a second choice would work on colours the
  // first had already lost.
  RenouvelerApercu();
  if (FProfondeur == 16)
    BmpReduitPreview->ConvertirEn16Bits(Masques565(), Tramage());
  else
    BmpReduitPreview->ReduireProfondeur(Options());
  RedessinerApercu();
}

// The file dialog opens at each click of the choice; a file that cannot
// serve leaves the choice as it was before.
void TFrmReduire::rbFichierClick() {
  const QString nom = Dialogues()->OuvrirPalette();
  std::vector<RGBQUAD> couleurs;
  if (!nom.isEmpty()) {
    couleurs = LireFichierPalette(QFile::encodeName(nom).toStdString());
    if (!couleurs.empty()) {
      OptionsReduction essai;
      essai.profondeur = FProfondeur;
      essai.palette = GenrePalette::Donnee;
      essai.couleurs = couleurs;
      // The palette is tried against the current depth before it replaces anything; clearing it
      // sends a refusal down the same path as a cancelled dialog or a file that gave no colours.
      if (const char* refus = RefusReduction(essai)) {
        MessageBox(refus, TITRE_KROVA);
        couleurs.clear();
      }
    }
  }
  if (couleurs.empty()) {
    // Nothing new: the file loaded before, else the choice before the click.
    if (!FCouleurs.empty()) {
      // The click may have come from another choice, whose result the preview still shows.
      Actualiser();
    } else {
      // Only the group's signal is blocked: the preview still shows this choice and needs no
      // remake, while rbOptimale's own signal still enables the number box.
      const QSignalBlocker bloqueChoix(FChoix);
      FPrecedent->setChecked(true);
    }
    return;
  }
  // Replaced only now, so a refused file leaves the earlier palette and its label in place.
  FCouleurs = std::move(couleurs);
  lbFichier->setText(fontMetrics().elidedText(QFileInfo(nom).fileName(), Qt::ElideMiddle, lbFichier->width()));
  lbFichier->setToolTip(nom);
  Actualiser();
}
