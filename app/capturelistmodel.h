#pragma once
// TCaptureListModel: the Qt view's side of the capture list. It shows each TCaptureList entry as one
// row of two columns, "Saved" (an icon once the capture was saved) and "File Name" (the file name,
// decoded from the file system's bytes), and follows every change of the list. Read-only: every edit
// goes through the list itself.
#include <QAbstractTableModel>
#include <QIcon>

namespace quorel {

class TCaptureList;

class TCaptureListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { colSaved = 0, colFileName = 1 };
  TCaptureListModel(TCaptureList& list, QIcon savedIcon, QObject* parent = nullptr);
  ~TCaptureListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
  // The list's selection changed (by anyone): the view follows it.
  void selectionChanged();
  // Rows are being added or removed (true), or have been (false). In between, the view's reports of
  // its selection speak of the old rows and must not reach the list.
  void rowsChanging(bool changing);

private:
  TCaptureList& list_;
  QIcon savedIcon_;
  int subscription_ = 0;
};

}  // namespace quorel
