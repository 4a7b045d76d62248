/*
 * Fits the four columns of a file dialog's tree view to its viewport. The constructor measures
 * size, type and date once from sample texts, while the name width grows with inserted rows and
 * restarts in each folder entered. Insertions, folder changes and viewport resizes all end in
 * Appliquer, which sets the four sections.
 */
#include "ui/ColonnesFichiers.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QStyle>
#include <QTreeView>
#include <algorithm>
#include <array>
#include <numeric>

#include "ui/ModeleFichiers.h"

namespace {
class TRepartition : public QObject {
 public:
  TRepartition(QFileDialog& dialogue, QTreeView* vue) : QObject(&dialogue), FVue(vue) {
    QHeaderView* entete = vue->header();
    const QFontMetrics mesure(vue->font());
    const int marge = 2 * vue->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, vue) + 16;
    auto largeur = [&](const QStringList& textes) {
      int plus = 0;
      for (const QString& texte : textes) plus = std::max(plus, mesure.horizontalAdvance(texte));
      return plus + marge;
    };
    // The texts the listing shows.
    const QMimeDatabase types;
    QStringList commentaires{TModeleFichiers::TexteDossier()};
    for (const char* type : {"image/bmp", "text/plain", "application/octet-stream"})
      commentaires << types.mimeTypeForName(QLatin1String(type)).comment();
    const QDateTime date(QDate(2026, 12, 31), QTime(23, 59));
    // The product 1023 * 1024 * 1023 is 1071645696, which still fits a 32-bit int.
    FAutres = {largeur({TModeleFichiers::TexteTaille(1023 * 1024 * 1023),
                        entete->model()->headerData(1, Qt::Horizontal).toString()}),
               largeur(commentaires),
               largeur({TModeleFichiers::TexteDate(date), entete->model()->headerData(3, Qt::Horizontal).toString()})};
    // A stretched last section would take the spare width and override the date width set in
    // Appliquer.
    entete->setStretchLastSection(false);
    for (int colonne = 0; colonne < 4; ++colonne) entete->setSectionResizeMode(colonne, QHeaderView::Interactive);
    vue->viewport()->installEventFilter(this);
    // Connects to the model the view has now, so the dialog's proxy model must be set before this
    // object is made.
    connect(vue->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int premiere, int derniere) {
              if (parent == FVue->rootIndex()) Mesurer(premiere, derniere);
            });
    connect(&dialogue, &QFileDialog::directoryEntered, this, [this] {
      // Without the reset, a long name from the previous folder would still count. An empty folder
      // gives the range 0 to -1: no row is measured, yet the columns are laid out.
      FNom = 0;
      Mesurer(0, FVue->model()->rowCount(FVue->rootIndex()) - 1);
    });
    Appliquer();
  }

 protected:
  bool eventFilter(QObject*, QEvent* evenement) override {
    if (evenement->type() == QEvent::Resize) Appliquer();
    return false;
  }

 private:
  // The widest name among these rows of the listing.
  void Mesurer(int premiere, int derniere) {
    const QModelIndex racine = FVue->rootIndex();
    for (int ligne = premiere; ligne <= derniere; ++ligne)
      FNom = std::max(FNom, FVue->sizeHintForIndex(FVue->model()->index(ligne, 0, racine)).width() + 8);
    Appliquer();
  }

  void Appliquer() {
    const int place = FVue->viewport()->width();
    const int autres = std::accumulate(FAutres.begin(), FAutres.end(), 0);
    QHeaderView* entete = FVue->header();
    if (FNom + autres <= place) {
      entete->resizeSection(0, place - autres);
      for (int i = 0; i < 3; ++i) entete->resizeSection(i + 1, FAutres[size_t(i)]);
      return;
    }
    // A long name elides: the other three keep their widths while the view
    // holds them, and share half of it when it cannot.
    if (autres <= place) {
      entete->resizeSection(0, place - autres);
      for (int i = 0; i < 3; ++i) entete->resizeSection(i + 1, FAutres[size_t(i)]);
      return;
    }
    // Here autres exceeds place, so the divisor is above zero. With place 200, widths 80, 120 and
    // 100 and FNom 250, the name gets 100 and the others 26, 40 and 33; truncation leaves one
    // pixel free.
    const int nom = std::min(FNom, place / 2);
    entete->resizeSection(0, nom);
    for (int i = 0; i < 3; ++i) entete->resizeSection(i + 1, FAutres[size_t(i)] * (place - nom) / autres);
  }

  QTreeView* FVue;
  std::array<int, 3> FAutres{};  // size, type and date at their texts' widths
  int FNom = 0;                  // the widest name listed
};
}  // namespace

void RepartirColonnes(QFileDialog& dialogue) {
  // The dialog owns the new object as its QObject parent, so the pointer need not be kept.
  if (auto* vue = dialogue.findChild<QTreeView*>(QStringLiteral("treeView"))) new TRepartition(dialogue, vue);
}
