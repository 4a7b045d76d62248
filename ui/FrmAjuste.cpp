#include "ui/FrmAjuste.h"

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
TFichierBitmap* BmpPreview = nullptr;

void LibererPreview() {
  delete BmpPreview;
  BmpPreview = nullptr;
}

// Labels size themselves to their text.
void Legender(QLabel* label, int position, const char* canal) {
  label->setText(QString::number(position) + QString::fromUtf8(canal));
  label->adjustSize();
}

QLabel* Etiquette(QWidget* parent, const char* nom, int gauche, int haut, const char* texte) {
  auto* label = new QLabel(QString::fromUtf8(texte), parent);
  label->setObjectName(nom);
  label->move(gauche, haut);
  label->adjustSize();
  return label;
}

TUpDown* Spinner(QWidget* parent, const char* nom, int haut) {
  auto* spinner = new TUpDown(parent);
  spinner->setObjectName(nom);
  spinner->setGeometry(8, haut, 16, 24);
  spinner->SetMin(-100);
  spinner->SetWrap(true);
  return spinner;
}

QPushButton* Bouton(QWidget* parent, const char* nom, QRect place, const char* texte) {
  auto* bouton = new QPushButton(QString::fromUtf8(texte), parent);
  bouton->setObjectName(nom);
  bouton->setGeometry(place);
  return bouton;
}
}  // namespace

TFrmAjuste::TFrmAjuste(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("FrmAjuste");
  setWindowTitle(QString::fromUtf8("Ajuster Rouge Vert Bleu"));
  PlacerFenetre(this, 379, 331, 363, 214);

  // Children are made in tab order.
  GrBxImage = new QGroupBox(QString::fromUtf8("Image"), this);
  GrBxImage->setObjectName("GrBxImage");
  GrBxImage->setGeometry(0, 0, 178, 185);
  ImgPreview = new TImage(GrBxImage);
  ImgPreview->setObjectName("ImgPreview");
  ImgPreview->setGeometry(8, 16, 160, 160);

  GrBxRGB = new QGroupBox(QString::fromUtf8("RGB"), this);
  GrBxRGB->setObjectName("GrBxRGB");
  GrBxRGB->setGeometry(184, 0, 169, 185);
  UpDownR = Spinner(GrBxRGB, "UpDownR", 16);
  lbRouge = Etiquette(GrBxRGB, "lbRouge", 30, 21, "0 % de Rouge");
  UpDownV = Spinner(GrBxRGB, "UpDownV", 48);
  lbVert = Etiquette(GrBxRGB, "lbVert", 30, 53, "0 % de Vert");
  UpDownB = Spinner(GrBxRGB, "UpDownB", 80);
  lbBleu = Etiquette(GrBxRGB, "lbBleu", 30, 85, "0 % de Bleu");
  btVoir = Bouton(GrBxRGB, "btVoir", {8, 112, 137, 25}, "A&perçue");
  BitBtnAnnuler = Bouton(GrBxRGB, "BitBtnAnnuler", {8, 152, 73, 25}, "&Annuler");
  BitBtnAnnuler->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  BitBtnOk = Bouton(GrBxRGB, "BitBtnOk", {88, 152, 73, 25}, "&OK");
  BitBtnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtnOk->setDefault(true);

  for (TUpDown* spinner : {UpDownR, UpDownV, UpDownB})
    connect(spinner, &TUpDown::Click, this, &TFrmAjuste::UpDownRClick);
  connect(btVoir, &QPushButton::clicked, this, &TFrmAjuste::btVoirClick);
  connect(BitBtnAnnuler, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtnOk, &QPushButton::clicked, this, &TFrmAjuste::BitBtnOkClick);
}

TFrmAjuste::~TFrmAjuste() { LibererPreview(); }

// Activation is tied to the showing itself, not to the window gaining focus:
// the focus also comes back after every message box, and must not renew the
// preview or the sums then.
void TFrmAjuste::setVisible(bool visible) {
  const bool montre = visible && !isVisible();
  QDialog::setVisible(visible);
  if (montre) FormActivate();
}

void TFrmAjuste::done(int resultat) {
  LibererPreview();
  QDialog::done(resultat);
}

void TFrmAjuste::FormActivate() {
  FCumulRouge = 0;
  FCumulVert = 0;
  FCumulBleu = 0;
  LibererPreview();
  BmpPreview = new TFichierBitmap;
  BmpPreview->Copier(FrmPrincipal->FBitmap);
  if (!ImgPreview->Afficher(*BmpPreview))
    MessageBox("Erreur à l'affichage du Bitmap comme preview.", "Erreur d'Affichage", IconeMessage::Aucune);
  ImgPreview->update();
  for (TUpDown* spinner : {UpDownR, UpDownV, UpDownB}) spinner->SetPosition(0);
  UpDownRClick();  // the zero texts
}

void TFrmAjuste::UpDownRClick() {
  Legender(lbRouge, UpDownR->Position(), " % de Rouge");
  Legender(lbVert, UpDownV->Position(), " % de Vert");
  Legender(lbBleu, UpDownB->Position(), " % de Bleu");
}

void TFrmAjuste::btVoirClick() {
  BmpPreview->AjusterCanaux(static_cast<int8_t>(UpDownR->Position()), static_cast<int8_t>(UpDownV->Position()),
                            static_cast<int8_t>(UpDownB->Position()));
  if (!ImgPreview->Afficher(*BmpPreview))
    MessageBox("Erreur à l'affichage du Bitmap en preview.", "Erreur d'Affichage", IconeMessage::Aucune);
  FCumulRouge += UpDownR->Position();
  FCumulVert += UpDownV->Position();
  FCumulBleu += UpDownB->Position();
  for (TUpDown* spinner : {UpDownR, UpDownV, UpDownB}) spinner->SetPosition(0);
  UpDownRClick();
  ImgPreview->update();
}

void TFrmAjuste::BitBtnOkClick() {
  if (MessageBox("Ce changement est irréversible alors désirez-vous quand même l'effectuer ? ", "Acceptation ?",
                 IconeMessage::Question, BoutonsMessage::OuiNon) == ReponseMessage::Oui)
    accept();
}
