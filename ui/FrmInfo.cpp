#include "ui/FrmInfo.h"

#include <algorithm>

#include <QGroupBox>
#include <QFontMetrics>
#include <QLabel>

#include "engine/Proprietes.h"
#include "ui/Application.h"

namespace {
constexpr int GAUCHE_LABELS = 16;
constexpr int LARGEUR_LABELS = 273;
constexpr int LARGEUR_GROUPE = 297;
constexpr int MARGE_LABELS = LARGEUR_GROUPE - GAUCHE_LABELS - LARGEUR_LABELS;  // right of the labels

QLabel* Label(QGroupBox* groupe, const char* nom, int haut) {
  auto* label = new QLabel(QLatin1String(nom), groupe);
  label->setObjectName(QLatin1String(nom));
  label->setGeometry(GAUCHE_LABELS, haut, LARGEUR_LABELS, label->sizeHint().height());
  return label;
}
}  // namespace

TFrmInfo::TFrmInfo(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FrmInfo"));
  setWindowTitle(QStringLiteral("Informations"));
  PlacerFenetre(this, 390, 241, 307, 253);
  GrBxInfos = new QGroupBox(QStringLiteral("Infos"), this);
  GrBxInfos->setObjectName(QStringLiteral("GrBxInfos"));
  GrBxInfos->setGeometry(0, 0, LARGEUR_GROUPE, 225);
  lbChemin = Label(GrBxInfos, "lbChemin", 24);
  lbLargeur = Label(GrBxInfos, "lbLargeur", 64);
  lbHauteur = Label(GrBxInfos, "lbHauteur", 88);
  lbNbBpp = Label(GrBxInfos, "lbNbBpp", 112);
  LbColorPal = Label(GrBxInfos, "LbColorPal", 136);
  lbImageDim = Label(GrBxInfos, "lbImageDim", 176);
  lbDimPal = Label(GrBxInfos, "lbDimPal", 200);
  FMargeGroupe = width() - LARGEUR_GROUPE;
}

void TFrmInfo::AfficherChemin(const QString& chemin) {
  const QString debut = QString::fromUtf8(LIBELLE_CHEMIN);
  const QFontMetrics mesure(lbChemin->font());
  // A wrapped path would run over the labels below it. Advances are
  // fractional, so the start and the elided path together may round up to
  // a pixel more than each alone: the whole text is measured.
  QString texte;
  for (int place = LARGEUR_LABELS - mesure.horizontalAdvance(debut); place > 0; --place) {
    texte = debut + mesure.elidedText(chemin, Qt::ElideMiddle, place);
    if (mesure.size(0, texte).width() <= LARGEUR_LABELS) break;
  }
  lbChemin->setText(texte);
  lbChemin->setToolTip(chemin);
}

void TFrmInfo::showEvent(QShowEvent* evenement) {
  int droite = 0;
  for (QLabel* label : {lbChemin, lbLargeur, lbHauteur, lbNbBpp, LbColorPal, lbImageDim, lbDimPal}) {
    label->adjustSize();
    droite = std::max(droite, label->geometry().right() + 1);
  }
  // Where the designed font is missing, a wider one must not cut the longest
  // text at the group's border: the group, and the window if it is narrower,
  // grow by what is missing.
  const int largeur = std::max(LARGEUR_GROUPE, droite + MARGE_LABELS);
  GrBxInfos->resize(largeur, GrBxInfos->height());
  if (width() < largeur + FMargeGroupe) resize(largeur + FMargeGroupe, height());
  QDialog::showEvent(evenement);
}
