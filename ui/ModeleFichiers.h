#pragma once
// The file dialogs' listing in French whatever the user's locale: Qt's file
// model writes sizes and dates in the system's locale and names folders in
// English where its translations lack the word.
#include <QIdentityProxyModel>

class QDateTime;

class TModeleFichiers : public QIdentityProxyModel {
  Q_OBJECT
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // The texts of the size, type and date columns.
  static QString TexteTaille(qint64 taille);
  static QString TexteDossier();
  static QString TexteDate(const QDateTime& date);
};
