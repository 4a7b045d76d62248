#include "ui/FrmGriser.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "engine/FichierBitmap.h"
#include "platform/MessageBox.h"
#include "ui/Application.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/TImage.h"
#include "ui/TUpDown.h"

namespace {
// The preview copy, owned by the dialog while it is open.
TFichierBitmap* BmpGrisPreview = nullptr;

void LibererPreview() {
  delete BmpGrisPreview;
  BmpGrisPreview = nullptr;
}

QPushButton* Bouton(QWidget* parent, const char* nom, QRect place, const char* texte) {
  auto* bouton = new QPushButton(QString::fromUtf8(texte), parent);
  bouton->setObjectName(nom);
  bouton->setGeometry(place);
  return bouton;
}
}  // namespace

TFrmGriser::TFrmGriser(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("FrmGriser");
  setWindowTitle(QString::fromUtf8("Griser (Grayscale)"));
  PlacerFenetre(this, 200, 108, 368, 213);

  // Children are made in tab order.
  GrBxImage = new QGroupBox(QString::fromUtf8("Image"), this);
  GrBxImage->setObjectName("GrBxImage");
  GrBxImage->setGeometry(0, 0, 178, 185);
  ImgGrisPreview = new TImage(GrBxImage);
  ImgGrisPreview->setObjectName("ImgGrisPreview");
  ImgGrisPreview->setGeometry(8, 16, 160, 160);

  GrBxGris = new QGroupBox(QString::fromUtf8("Clarité"), this);
  GrBxGris->setObjectName("GrBxGris");
  GrBxGris->setGeometry(184, 0, 169, 185);
  UpDownG = new TUpDown(GrBxGris);
  UpDownG->setObjectName("UpDownG");
  UpDownG->setGeometry(8, 16, 16, 24);
  UpDownG->SetWrap(true);
  lbIntensite = new QLabel(QString::fromUtf8("0 % Intensité"), GrBxGris);
  lbIntensite->setObjectName("lbIntensite");
  lbIntensite->move(30, 21);
  lbIntensite->adjustSize();
  btVoir = Bouton(GrBxGris, "btVoir", {8, 112, 137, 25}, "A&perçue");
  BitBtnAnnuler = Bouton(GrBxGris, "BitBtnAnnuler", {8, 152, 73, 25}, "&Annuler");
  BitBtnAnnuler->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  BitBtnOk = Bouton(GrBxGris, "BitBtnOk", {88, 152, 73, 25}, "&OK");
  BitBtnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtnOk->setDefault(true);

  connect(UpDownG, &TUpDown::Click, this, &TFrmGriser::UpDownGClick);
  connect(btVoir, &QPushButton::clicked, this, &TFrmGriser::btVoirClick);
  connect(BitBtnAnnuler, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtnOk, &QPushButton::clicked, this, &TFrmGriser::BitBtnOkClick);
}

TFrmGriser::~TFrmGriser() { LibererPreview(); }

// Activation is tied to the showing itself, not to the window gaining focus:
// the focus also comes back after every message box and after a restore from
// minimised, and must not renew the preview or the sum then.
void TFrmGriser::setVisible(bool visible) {
  const bool montre = visible && !isVisible();
  QDialog::setVisible(visible);
  if (montre) FormActivate();
}

void TFrmGriser::done(int resultat) {
  LibererPreview();
  QDialog::done(resultat);
}

void TFrmGriser::FormActivate() {
  FCumulIntensite = 0;
  LibererPreview();
  BmpGrisPreview = new TFichierBitmap;
  BmpGrisPreview->Copier(FrmPrincipal->FBitmap);
  if (!ImgGrisPreview->Afficher(*BmpGrisPreview))
    MessageBox("Erreur à l'affichage du Bitmap comme preview.", "Erreur d'Affichage", IconeMessage::Aucune);
  ImgGrisPreview->update();
  UpDownG->SetPosition(0);
  lbIntensite->setText(QString::fromUtf8("0 % d'Intensité"));
  lbIntensite->adjustSize();
}

void TFrmGriser::UpDownGClick() {
  lbIntensite->setText(QString::number(UpDownG->Position()) + QString::fromUtf8(" % d'intensité"));
  lbIntensite->adjustSize();
}

void TFrmGriser::btVoirClick() {
  BmpGrisPreview->ConvertirEnGris(static_cast<uint8_t>(UpDownG->Position()));
  if (!ImgGrisPreview->Afficher(*BmpGrisPreview))
    MessageBox("Erreur à l'affichage du Bitmap en preview.", "Erreur d'Affichage", IconeMessage::Aucune);
  FCumulIntensite += static_cast<unsigned>(UpDownG->Position());
  UpDownG->SetPosition(0);
  UpDownGClick();
  ImgGrisPreview->update();
}

void TFrmGriser::BitBtnOkClick() {
  if (MessageBox("Ce changement est irréversible alors désirez-vous quand même l'effectuer ? ", "Acceptation ?",
                 IconeMessage::Question, BoutonsMessage::OuiNon) != ReponseMessage::Oui)
    return;
  FCumulIntensite += static_cast<unsigned>(UpDownG->Position());
  accept();
}
