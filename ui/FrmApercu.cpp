#include "ui/FrmApercu.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "engine/FichierBitmap.h"
#include "platform/MessageBox.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/TImage.h"

namespace {
QPushButton* Bouton(QWidget* parent, const char* nom, QRect place, const char* texte) {
  auto* bouton = new QPushButton(QString::fromUtf8(texte), parent);
  bouton->setObjectName(nom);
  bouton->setGeometry(place);
  return bouton;
}
}  // namespace

TFrmApercu::TFrmApercu(QWidget* parent, Qt::WindowFlags cadre, TFichierBitmap*& copie, const char* nomApercu)
    : QDialog(parent, cadre),
      GrBxImage(new QGroupBox(QString::fromUtf8("Image"), this)),
      FApercu(new TImage(GrBxImage)),
      FCopie(copie) {
  GrBxImage->setObjectName("GrBxImage");
  GrBxImage->setGeometry(0, 0, 178, 185);
  FApercu->setObjectName(nomApercu);
  // Below the group's title and top frame line, however high the style draws them.
  FApercu->setGeometry(8, std::max(16, GrBxImage->contentsRect().top()), 160, 160);
}

TFrmApercu::~TFrmApercu() { LibererCopie(); }

QGroupBox* TFrmApercu::Reglages(const char* nom, const char* titre) {
  auto* groupe = new QGroupBox(QString::fromUtf8(titre), this);
  groupe->setObjectName(nom);
  groupe->setGeometry(184, 0, 169, 185);
  return groupe;
}

void TFrmApercu::PoserBoutons(QGroupBox* groupe) {
  btVoir = Bouton(groupe, "btVoir", {8, 112, 137, 25}, "A&perçue");
  BitBtnAnnuler = Bouton(groupe, "BitBtnAnnuler", {8, 152, 73, 25}, "&Annuler");
  BitBtnAnnuler->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  BitBtnOk = Bouton(groupe, "BitBtnOk", {88, 152, 73, 25}, "&OK");
  BitBtnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtnOk->setDefault(true);
  connect(BitBtnAnnuler, &QPushButton::clicked, this, &QDialog::reject);
}

// Activation is tied to the showing itself, not to the window gaining focus:
// the focus also comes back after every message box and after a restore from
// minimised, and must not renew the preview or the sums then.
void TFrmApercu::setVisible(bool visible) {
  const bool montre = visible && !isVisible();
  QDialog::setVisible(visible);
  if (montre) FormActivate();
}

void TFrmApercu::done(int resultat) {
  LibererCopie();
  QDialog::done(resultat);
}

void TFrmApercu::RenouvelerApercu() {
  LibererCopie();
  FCopie = new TFichierBitmap;
  // Only what the box shows: the dialog's memory and each step stay bounded
  // by the preview's size, whatever the image's.
  const QSize dessin = FApercu->TailleDessin();
  FCopie->CopierApercu(FrmPrincipal->FBitmap, dessin.width(), dessin.height());
  Dessiner("Erreur à l'affichage du Bitmap comme preview.");
}

void TFrmApercu::RedessinerApercu() { Dessiner("Erreur à l'affichage du Bitmap en preview."); }

bool TFrmApercu::Confirmer() {
  return MessageBox("Ce changement est irréversible alors désirez-vous quand même l'effectuer ? ", "Acceptation ?",
                    IconeMessage::Question, BoutonsMessage::OuiNon) == ReponseMessage::Oui;
}

// On failure the box keeps whatever it showed before.
void TFrmApercu::Dessiner(const char* erreur) {
  if (!FApercu->Afficher(*FCopie)) MessageBox(erreur, "Erreur d'Affichage", IconeMessage::Aucune);
  FApercu->update();
}

void TFrmApercu::LibererCopie() {
  delete FCopie;
  FCopie = nullptr;
}
