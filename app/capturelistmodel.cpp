/*
 * Adapts the capture list to Qt's table model. The constructor subscribes to the list and turns
 * each change into the model's signals, data and headerData read the list's entries when asked,
 * and the destructor unsubscribes. The model keeps no rows of its own, so rowCount is always the
 * list's current Count.
 */
#include "app/capturelistmodel.h"

#include <QFile>

#include "app/core/capturelist.h"

namespace quorel {

TCaptureListModel::TCaptureListModel(TCaptureList& list, QIcon savedIcon, QObject* parent)
    : QAbstractTableModel(parent), list_(list), savedIcon_(std::move(savedIcon)) {
  // The list tells a change after making it, so each insertion or removal is announced to the view as
  // one finished step.
  subscription_ = list_.Subscribe([this](TCaptureChange change, int index) {
    switch (change) {
      case TCaptureChange::Added:
        emit rowsChanging(true);
        beginInsertRows(QModelIndex(), index, index);
        endInsertRows();
        emit rowsChanging(false);
        break;
      case TCaptureChange::Removed:
        emit rowsChanging(true);
        beginRemoveRows(QModelIndex(), index, index);
        endRemoveRows();
        emit rowsChanging(false);
        break;
      // An edited entry repaints both columns of its row, colSaved through colFileName, because
      // the saved icon and the name can change together.
      case TCaptureChange::Changed: emit dataChanged(this->index(index, colSaved), this->index(index, colFileName)); break;
      case TCaptureChange::Selection: emit selectionChanged(); break;
    }
  });
}

TCaptureListModel::~TCaptureListModel() { list_.Unsubscribe(subscription_); }

int TCaptureListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_.Count(); }

int TCaptureListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TCaptureListModel::data(const QModelIndex& index, int role) const {
  // An index at or past the list's current count answers an empty value instead of reading an
  // entry that is not there.
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  const TCaptureEntry& e = list_.Entry(index.row());
  if (index.column() == colSaved && role == Qt::DecorationRole && e.saved) return savedIcon_;
  if (index.column() == colFileName && (role == Qt::DisplayRole || role == Qt::ToolTipRole)) {
    // The row shows the entry's FileName(), and its tooltip shows the full path.
    const std::string text = role == Qt::DisplayRole ? e.FileName() : e.path;
    return QFile::decodeName(QByteArray::fromStdString(text));
  }
  return {};
}

QVariant TCaptureListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == colSaved ? QStringLiteral("Saved") : QStringLiteral("File Name");
}

}  // namespace quorel
