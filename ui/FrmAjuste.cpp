#include "ui/FrmAjuste.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "engine/FichierBitmap.h"
#include "ui/Application.h"
#include "ui/TUpDown.h"

namespace {
// The preview copy, owned by the dialog while it is open.
TFichierBitmap* BmpPreview = nullptr;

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
}  // namespace

// BmpPreview goes to the base by reference: the base allocates and frees the copy through it, so
// it is null while the dialog is closed.
TFrmAjuste::TFrmAjuste(QWidget* parent)
    : TFrmApercu(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint,
                 BmpPreview, "ImgPreview") {
  setObjectName("FrmAjuste");
  setWindowTitle(QString::fromUtf8("Ajuster Rouge Vert Bleu"));
  PlacerFenetre(this, 379, 331, 363, 214);
  setMinimumSize(size());  // the controls do not follow a resize

  // Children are made in tab order.
  GrBxRGB = Reglages("GrBxRGB", "RGB");
  UpDownR = Spinner(GrBxRGB, "UpDownR", 16);
  lbRouge = Etiquette(GrBxRGB, "lbRouge", 30, 21, "0 % de Rouge");
  UpDownV = Spinner(GrBxRGB, "UpDownV", 48);
  lbVert = Etiquette(GrBxRGB, "lbVert", 30, 53, "0 % de Vert");
  UpDownB = Spinner(GrBxRGB, "UpDownB", 80);
  lbBleu = Etiquette(GrBxRGB, "lbBleu", 30, 85, "0 % de Bleu");
  PoserBoutons(GrBxRGB);

  // One slot serves the three spinners, since it rewrites all three labels whichever was clicked.
  for (TUpDown* spinner : {UpDownR, UpDownV, UpDownB})
    connect(spinner, &TUpDown::Click, this, &TFrmAjuste::UpDownRClick);
  connect(btVoir, &QPushButton::clicked, this, &TFrmAjuste::btVoirClick);
  connect(BitBtnOk, &QPushButton::clicked, this, &TFrmAjuste::BitBtnOkClick);
}

void TFrmAjuste::FormActivate() {
  FCumulRouge = 0;
  FCumulVert = 0;
  FCumulBleu = 0;
  RenouvelerApercu();  // BmpPreview
  for (TUpDown* spinner : {UpDownR, UpDownV, UpDownB}) spinner->SetPosition(0);
  UpDownRClick();  // the zero texts
  // Each opening starts on the red spinner, whatever had the focus when it
  // closed, so that the arrow keys adjust the channel the user expects.
  UpDownR->setFocus(Qt::OtherFocusReason);
}

void TFrmAjuste::UpDownRClick() {
  Legender(lbRouge, UpDownR->Position(), " % de Rouge");
  Legender(lbVert, UpDownV->Position(), " % de Vert");
  Legender(lbBleu, UpDownB->Position(), " % de Bleu");
}

void TFrmAjuste::btVoirClick() {
  // The copy is not renewed between steps, so each one acts on the result of the last: red +10
  // then -4 leaves FCumulRouge at 6.
  BmpPreview->AjusterCanaux(static_cast<int8_t>(UpDownR->Position()), static_cast<int8_t>(UpDownV->Position()),
                            static_cast<int8_t>(UpDownB->Position()));
  RedessinerApercu();
  FCumulRouge += UpDownR->Position();
  FCumulVert += UpDownV->Position();
  FCumulBleu += UpDownB->Position();
  // Only after the sums are taken, as this clears the positions they read.
  for (TUpDown* spinner : {UpDownR, UpDownV, UpDownB}) spinner->SetPosition(0);
  UpDownRClick();
}

void TFrmAjuste::BitBtnOkClick() {
  // On No the dialog stays open with its copy and totals as they were.
  if (Confirmer()) accept();
}
