#pragma once
// The RGB adjustment dialog: previews channel steps on a private copy and
// hands back the running totals.
#include <QDialog>

class TFrmAjuste : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmAjuste(QWidget* parent = nullptr);

  int FCumulRouge = 0;
  int FCumulVert = 0;
  int FCumulBleu = 0;
};
