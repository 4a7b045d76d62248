#pragma once
// An up-down spinner without a companion edit box: a vertical pair of arrows
// stepping a position between a minimum and a maximum, wrapping if asked.
#include <QTimer>
#include <QWidget>

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr);

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  bool Wrap() const { return FWrap; }

  // Setting from the program never raises Click. The position is kept within
  // the bounds.
  void SetMin(int min);
  void SetPosition(int position);
  void SetWrap(bool wrap) { FWrap = wrap; }

  QSize sizeHint() const override { return {16, 24}; }

 signals:
  // The user changed the position (arrow or keyboard), a wrap included.
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  enum class Fleche { Aucune, Haut, Bas };

  Fleche FlecheEn(const QPoint& point) const;
  QRect Rectangle(Fleche fleche) const;
  void Avancer(Fleche fleche);
  void Relacher();

  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  bool FWrap = false;
  Fleche FEnfoncee = Fleche::Aucune;
  QTimer FRepetition;  // auto-repeat while an arrow is held down
};
