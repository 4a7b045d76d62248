/*
 * Tries grey conversions on a preview copy and adds up their intensities in FCumulIntensite. Each
 * showing runs FormActivate, which zeroes the sum and renews the copy; btVoirClick converts that
 * copy and counts the step, and BitBtnOkClick adds what the spinner still holds, then accepts.
 */
#include "ui/FrmGriser.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "engine/FichierBitmap.h"
#include "ui/Application.h"
#include "ui/TUpDown.h"

namespace {
// The preview copy, owned by the dialog while it is open.
TFichierBitmap* BmpGrisPreview = nullptr;
}  // namespace

// The base class keeps a reference to BmpGrisPreview, so the copy it makes or deletes is the one
// btVoirClick uses.
TFrmGriser::TFrmGriser(QWidget* parent)
    : TFrmApercu(parent,
                 Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                     Qt::WindowCloseButtonHint,
                 BmpGrisPreview, "ImgGrisPreview") {
  setObjectName("FrmGriser");
  setWindowTitle(QString::fromUtf8("Griser (Grayscale)"));
  PlacerFenetre(this, 200, 108, 368, 213);
  setMinimumSize(size());  // the controls do not follow a resize

  // Children are made in tab order.
  GrBxGris = Reglages("GrBxGris", "Clarité");
  UpDownG = new TUpDown(GrBxGris);
  UpDownG->setObjectName("UpDownG");
  UpDownG->setGeometry(8, 16, 16, 24);
  UpDownG->SetWrap(true);
  lbIntensite = new QLabel(QString::fromUtf8("0 % Intensité"), GrBxGris);
  lbIntensite->setObjectName("lbIntensite");
  lbIntensite->move(30, 21);
  lbIntensite->adjustSize();
  PoserBoutons(GrBxGris);

  connect(UpDownG, &TUpDown::Click, this, &TFrmGriser::UpDownGClick);
  connect(btVoir, &QPushButton::clicked, this, &TFrmGriser::btVoirClick);
  connect(BitBtnOk, &QPushButton::clicked, this, &TFrmGriser::BitBtnOkClick);
}

void TFrmGriser::FormActivate() {
  FCumulIntensite = 0;
  RenouvelerApercu();  // BmpGrisPreview
  UpDownG->SetPosition(0);
  lbIntensite->setText(QString::fromUtf8("0 % d'Intensité"));
  lbIntensite->adjustSize();
  // Each opening starts on the spinner, whatever had the focus when it closed.
  UpDownG->setFocus(Qt::OtherFocusReason);
}

void TFrmGriser::UpDownGClick() {
  lbIntensite->setText(QString::number(UpDownG->Position()) + QString::fromUtf8(" % d'intensité"));
  lbIntensite->adjustSize();
}

// Steps build on the copy as already converted. The spinner returns to 0 once its step is counted,
// so that OK does not add it again: previews at 10 and 5, then OK at 3, total 18.
void TFrmGriser::btVoirClick() {
  BmpGrisPreview->ConvertirEnGris(static_cast<uint8_t>(UpDownG->Position()));
  RedessinerApercu();
  FCumulIntensite += static_cast<unsigned>(UpDownG->Position());
  UpDownG->SetPosition(0);
  UpDownGClick();
}

// Answering No leaves the dialog open and the sum untouched. Accepting frees the preview copy
// through done(), but the sum stays readable until the next showing.
void TFrmGriser::BitBtnOkClick() {
  if (!Confirmer()) return;
  FCumulIntensite += static_cast<unsigned>(UpDownG->Position());
  accept();
}
