/*
 * Draws two stacked arrow buttons and steps a bounded integer when one is pressed, held or matched
 * by the Up and Down keys. Mouse, timer and keyboard all go through Avancer, which applies the
 * bounds and the wrap and emits Click only if the position changed. The pressed arrow is shared
 * state: a press sets it, the timer steps by it, painting sinks it, and Relacher clears it on
 * release or loss of focus.
 */
#include "ui/TUpDown.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace {
constexpr int kPas = 1;
// The platform spinner's rhythm when an arrow is held: a pause, then steady steps.
constexpr int kDelaiRepetition = 400;
constexpr int kIntervalleRepetition = 100;
}  // namespace

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  connect(&FRepetition, &QTimer::timeout, this, [this] {
    // The press starts the timer with the long delay; the first timeout shortens it, so a held
    // arrow steps at about 0, 400, 500 and 600 ms.
    FRepetition.setInterval(kIntervalleRepetition);
    Avancer(FEnfoncee);
  });
}

void TUpDown::SetMin(int min) {
  FMin = min;
  // Raised before the clamp, which needs min <= max: with 0..100, SetMin(120) gives 120..120 and
  // position 120.
  FMax = std::max(FMax, FMin);
  FPosition = std::clamp(FPosition, FMin, FMax);
}

void TUpDown::SetPosition(int position) { FPosition = std::clamp(position, FMin, FMax); }

// At 100 in 0..100, Haut gives 0 with wrap; without it the position stays 100 and no Click is
// emitted. Aucune changes nothing.
void TUpDown::Avancer(Fleche fleche) {
  int suivante = FPosition;
  if (fleche == Fleche::Haut)
    suivante = FPosition + kPas > FMax ? (FWrap ? FMin : FMax) : FPosition + kPas;
  else if (fleche == Fleche::Bas)
    suivante = FPosition - kPas < FMin ? (FWrap ? FMax : FMin) : FPosition - kPas;
  if (suivante == FPosition) return;
  FPosition = suivante;
  emit Click();
}

TUpDown::Fleche TUpDown::FlecheEn(const QPoint& point) const {
  if (Rectangle(Fleche::Haut).contains(point)) return Fleche::Haut;
  if (Rectangle(Fleche::Bas).contains(point)) return Fleche::Bas;
  return Fleche::Aucune;
}

QRect TUpDown::Rectangle(Fleche fleche) const {
  const int moitie = height() / 2;
  // The lower arrow takes the odd pixel: a height of 25 splits into 12 and 13.
  return fleche == Fleche::Haut ? QRect(0, 0, width(), moitie)
                                : QRect(0, moitie, width(), height() - moitie);
}

void TUpDown::paintEvent(QPaintEvent*) {
  QPainter peintre(this);
  for (Fleche fleche : {Fleche::Haut, Fleche::Bas}) {
    QStyleOptionButton bouton;
    bouton.initFrom(this);
    bouton.rect = Rectangle(fleche);
    bouton.state |= FEnfoncee == fleche ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &bouton, &peintre, this);
    // Copied from the button so that the arrow is drawn with the same sunken or raised state.
    QStyleOption fleches(bouton);
    fleches.rect = bouton.rect.adjusted(3, 2, -3, -2);
    style()->drawPrimitive(fleche == Fleche::Haut ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                           &fleches, &peintre, this);
  }
  // Without an edit box, this mark is the only sign of where the keys go.
  if (hasFocus()) {
    QStyleOptionFocusRect marque;
    marque.initFrom(this);
    // Styles that mark only a focus moved by the keyboard would leave the
    // spinner given the focus at opening unmarked.
    marque.state |= QStyle::State_KeyboardFocusChange;
    marque.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &marque, &peintre, this);
  }
}

void TUpDown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  FEnfoncee = FlecheEn(event->position().toPoint());
  if (FEnfoncee == Fleche::Aucune) return;
  update();
  Avancer(FEnfoncee);
  FRepetition.start(kDelaiRepetition);
}

void TUpDown::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  Relacher();
}

void TUpDown::focusOutEvent(QFocusEvent* event) {
  Relacher();  // a message box taking the focus must not leave the arrow repeating
  QWidget::focusOutEvent(event);
}

void TUpDown::Relacher() {
  FRepetition.stop();
  // Focus can leave with no arrow pressed; nothing then needs repainting.
  if (FEnfoncee == Fleche::Aucune) return;
  FEnfoncee = Fleche::Aucune;
  update();
}

void TUpDown::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      Avancer(Fleche::Haut);
      break;
    case Qt::Key_Down:
      Avancer(Fleche::Bas);
      break;
    default:
      // The base class ignores the key, which lets it reach the parent widget.
      QWidget::keyPressEvent(event);
  }
}
