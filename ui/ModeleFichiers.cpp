/*
 * Replaces the displayed text of a file listing's size, type and date columns as a view asks for
 * it; other cells and roles come from the base class.
 */
#include "ui/ModeleFichiers.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

QVariant TModeleFichiers::data(const QModelIndex& index, int role) const {
  const auto* fichiers = qobject_cast<const QFileSystemModel*>(sourceModel());
  if (role != Qt::DisplayRole || fichiers == nullptr || index.column() == 0)
    return QIdentityProxyModel::data(index, role);
  // The file model understands only its own indexes, not the proxy's.
  const QModelIndex source = mapToSource(index);
  const bool dossier = fichiers->isDir(source);
  switch (index.column()) {
    case 1: return dossier ? QString() : TexteTaille(fichiers->size(source));
    case 2: return dossier ? TexteDossier() : QIdentityProxyModel::data(index, role);
    case 3: return TexteDate(fichiers->lastModified(source));
    default: return QIdentityProxyModel::data(index, role);
  }
}

QString TModeleFichiers::TexteTaille(qint64 taille) {
  // Units step by 1024, with two decimals: 1536 bytes shows as 1.50 of the first unit above the
  // byte.
  return QLocale().formattedDataSize(taille, 2, QLocale::DataSizeTraditionalFormat);
}

QString TModeleFichiers::TexteDossier() { return QStringLiteral("Dossier"); }

QString TModeleFichiers::TexteDate(const QDateTime& date) { return QLocale().toString(date, QLocale::ShortFormat); }
