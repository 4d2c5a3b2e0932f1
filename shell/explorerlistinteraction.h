#pragma once
// What the user and the file system do to an explorer list view once it shows a folder: keys (Enter
// acts as a double click, Ctrl with the keypad plus fits the report columns), double click (Alt:
// Properties), the context menu with in-place rename, following the folder watcher's reports and the
// shell's change notifications, new rows for new items, dragging the selected rows out and dropping
// into the shown folder or onto a folder row.
//
// TGXListInteraction attaches to one TGXExplorerListView (and lives as its child): it listens to the
// panes' events and the view's watcher signals, and changes the view only through its public
// operations and its records (shell/core/listfollow.h, listchanges.h). Watcher reports that arrive
// while the view's window is blocked by another modal window are kept (the strongest one) and run when
// the window is free again. GUI thread only.
//
// A drag runs QDrag::exec's nested event loop: the drag's data is a copy of the selected items' lists,
// so refreshes during the drag change nothing it uses.
#include <QLineEdit>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/changefollower.h"
#include "shell/core/filenotifier.h"
#include "shell/core/shelloptions.h"
#include "shell/shellverbs.h"

class QAbstractItemView;


namespace quorel {

class TGXExplorerListView;
class TDragScrollDriver;
class TQtFileNotifier;
class TWindowBlockTracker;

class TGXListInteraction : public QObject {
public:
  explicit TGXListInteraction(TGXExplorerListView& view);
  ~TGXListInteraction() override;

  TGXETVOptions Options() const { return options_; }
  void SetOptions(TGXETVOptions options);

  // Commands chosen in the context menu or run by InvokeVerb: before (Proceed may be cleared) and after.
  TShellCommandEvent OnContextCommand;
  std::function<void()> OnStartOLEDrag, OnEndOLEDrag;
  // A linked tree view opens folders (it selects the folder's node); without one the view shows them.
  std::function<void(const TItemIdList& folder)> OpenFolderInTree;

  // The selected rows, in row order, and their items (relative lists).
  std::vector<int> SelectedRows() const;
  TShellItems SelectedItems() const;

  // Double click: Properties with Alt; else the current row's folder is opened, any other item opened
  // with the desktop (with tvoAllowExecute).
  void DblClick(bool alt);
  // Runs a command on the selected rows.
  bool InvokeVerb(const std::string& verb);
  // Renames Row's item (with tvoAllowRename), the folder watcher paused meanwhile; false, the row
  // unchanged, when the folder refuses (the reason is shown).
  bool RenameItem(int row, const std::string& newName);
  // Starts the in-place edit of Row's name.
  void EditRow(int row);
  bool Editing() const { return editor_ != nullptr; }
  // A record and row for an item new in the shown folder, scrolled into view; its row.
  int AddNewItem(const TItemIdList& absolute);
  // Sizes the report columns to their texts.
  void FitColumns();
  // A folder-watcher report for the shown folder (Gone: it disappeared).
  void WatcherReport(uint32_t filters, bool gone);
  // A shell change notification (from the process's change hub through this view's notifier).
  void FileChange(TGXNotifyEvents events, const TItemIdList& item1, const TItemIdList& item2);
  TQtFileNotifier& Notifier() { return *notifier_; }
  // True while a drag of this view's rows runs.
  bool DragSource() const { return dragSource_; }
  // The drag image of the selected rows.
  QPixmap CreateMultiDragImage() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  TGXExplorerListView& view_;
  TGXETVOptions options_ = 0;
  TFolderChangeGate gate_;
  // Owned by the view and its panes (Qt children), like this object.
  TWindowBlockTracker* blockTracker_ = nullptr;
  TDragScrollDriver* listScroll_ = nullptr;
  TDragScrollDriver* reportScroll_ = nullptr;
  TQtFileNotifier* notifier_ = nullptr;
  std::string notifiedFolder_;  // the folder the notifier asked the hub to watch
  QPointer<QLineEdit> editor_;
  int editRow_ = -1;
  bool dragSource_ = false;
  QPoint pressPos_;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  int pressRow_ = -1;
  bool menuPending_ = false;

  QAbstractItemView* PaneOf(QObject* watched) const;
  void RunRefresh(TFolderRefresh refresh);
  void DetailsRefresh();
  void StartDrag(QAbstractItemView* pane, Qt::MouseButton button);
  // The folder a drop at Pos of Pane goes into ("" when the row there is no folder).
  std::string DropFolderAt(QAbstractItemView* pane, const QPoint& pos, int* row) const;
  void SetDropRow(int row);
  void FinishEdit(bool accept);
  void ShowContextMenu(const QPoint& screenPoint);
  void FolderShown();
};

}  // namespace quorel
