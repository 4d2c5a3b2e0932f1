// Keys, mouse, menu, rename, change following and drag and drop of the explorer list view.
#include "shell/explorerlistinteraction.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>

#include "framework/dialogs.h"
#include "shell/core/listchanges.h"
#include "shell/core/listfollow.h"
#include "shell/explorerlistview.h"
#include "shell/qtfilenotifier.h"
#include "shell/shelldragdrop.h"
#include "shell/windowblock.h"

namespace quorel {

// Parented to the view, so it is destroyed along with it. When the window's block ends, the
// tracker's callback runs whatever refresh the gate returns for that moment.
TGXListInteraction::TGXListInteraction(TGXExplorerListView& view) : QObject(&view), view_(view) {
  blockTracker_ = new TWindowBlockTracker(&view, [this] { RunRefresh(gate_.Unblocked()); });
  listScroll_ = new TDragScrollDriver(view.ListPane());
  reportScroll_ = new TDragScrollDriver(view.ReportPane());
  // Both the pane and its viewport are filtered: keys arrive at the pane, while mouse and drag
  // events arrive at the viewport.
  for (QAbstractItemView* pane : {static_cast<QAbstractItemView*>(view.ListPane()),
                                  static_cast<QAbstractItemView*>(view.ReportPane())}) {
    pane->installEventFilter(this);
    pane->viewport()->installEventFilter(this);
    pane->setDragEnabled(false);  // drags are started here, with the shell's data
    pane->setContextMenuPolicy(Qt::DefaultContextMenu);
  }
  connect(&view, &TGXExplorerListView::FolderChanged, this,
          [this](TGXNotifyFilters filters) { WatcherReport(filters, false); });
  connect(&view, &TGXExplorerListView::FolderGone, this, [this] { WatcherReport(0, true); });
  // The filters come off before the panes are torn down, so no event during the view's destruction
  // reaches this object.
  connect(&view, &TGXExplorerListView::Destroying, this, [this] {
    for (QAbstractItemView* pane : {static_cast<QAbstractItemView*>(view_.ListPane()),
                                    static_cast<QAbstractItemView*>(view_.ReportPane())}) {
      pane->removeEventFilter(this);
      pane->viewport()->removeEventFilter(this);
    }
  });
  // Each column creation re-runs FolderShown, which resets the gate and re-aims the watch.
  connect(&view, &TGXExplorerListView::OnColumnCreate, this, [this] { FolderShown(); });
  // Changes posted to the process's change hub arrive through this notifier and are passed on to
  // FileChange.
  notifier_ = new TQtFileNotifier(ProcessChangeHub(), view.Namespace(), this);
  notifier_->Notifier().OnChange = [this](TGXNotifyEvents events, const TItemIdList& a, const TItemIdList& b) {
    FileChange(events, a, b);
  };
  // The folder shown at construction is watched at once.
  FolderShown();
}

void TGXListInteraction::FolderShown() {
  // The gate is reset on every call, even when the folder is unchanged; the watch moves only when
  // the path differs, and an empty path (no folder) leaves nothing watched.
  gate_.Reset();
  const std::string path = view_.Folder() ? view_.Directory() : std::string();
  if (path == notifiedFolder_) return;
  if (!notifiedFolder_.empty()) notifier_->Notifier().UnwatchFolder(notifiedFolder_);
  notifiedFolder_ = path;
  if (!path.empty()) notifier_->Notifier().WatchFolder(path);
}

void TGXListInteraction::FileChange(TGXNotifyEvents events, const TItemIdList& item1, const TItemIdList& item2) {
  TListChangeContext context;
  // The context tells the planner what the view shows and watches; the plan names one kind of
  // change and, where it needs them, the record and item list it applies to.
  context.shownFolder = view_.Folder() ? &view_.FolderPIDL() : nullptr;
  context.folderWatched = view_.AutoRefresh() && view_.Folder() && view_.Folder()->IsFileSystem() &&
                          view_.FolderWatcher().DirectoryCount() > 0;
  context.showsNonFolders = view_.FolderTypes() & ftNonFolders;
  context.labelEditing = Editing();
  context.treeLinked = static_cast<bool>(OpenFolderInTree);
  TGXItemDataList& items = view_.Items();
  const TListChange change = PlanFileChange(items, context, events, item1, item2);
  // The row is looked up once, before any change is made; it is -1 when the plan names no record.
  const int row = change.record ? items.IndexOf(change.record) : -1;
  switch (change.kind) {
    case TListChangeKind::None: break;
    case TListChangeKind::RefillFolder:
      // When the new folder cannot be bound, the view keeps its current contents.
      if (auto folder = view_.Namespace().Bind(change.list)) view_.SetFolderandPIDL(std::move(folder), change.list);
      break;
    case TListChangeKind::RenameRecord:
      RenameRecordTo(items, *change.record, change.list);
      view_.RedrawRow(row);
      break;
    case TListChangeKind::RemoveRecord:
      // The row is deselected before its removal, and the total size is then recounted without it.
      view_.SetRowSelected(row, false);
      view_.Model().RemoveRow(row);
      view_.RecountTotalSize();
      break;
    case TListChangeKind::AddRecord: AddNewItem(change.list); break;
    case TListChangeKind::Refresh: view_.RefreshView(false); break;
    case TListChangeKind::MediaChanged:
      change.record->Pending |= kPendingName | kPendingIcon;
      view_.SetRowSelected(row, false);
      view_.RedrawRow(row);
      break;
  }
}

TGXListInteraction::~TGXListInteraction() = default;

void TGXListInteraction::SetOptions(TGXETVOptions options) {
  // Drops are accepted on the viewports only while tvoDragDrop is set.
  options_ = options;
  for (QAbstractItemView* pane : {static_cast<QAbstractItemView*>(view_.ListPane()),
                                  static_cast<QAbstractItemView*>(view_.ReportPane())})
    pane->viewport()->setAcceptDrops(options & tvoDragDrop);
}

std::vector<int> TGXListInteraction::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : view_.SelectionModel()->selectedRows()) rows.push_back(index.row());
  // Sorted, so rows come in list order whatever order they were selected in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

TShellItems TGXListInteraction::SelectedItems() const {
  TShellItems items;
  items.ns = &view_.Namespace();
  items.folder = view_.FolderPIDL();
  // Rows at or past the record count are skipped.
  for (const int row : SelectedRows())
    if (row < view_.Items().Count()) items.items.push_back(view_.Items().Item(row).RelativePIDL);
  return items;
}

bool TGXListInteraction::InvokeVerb(const std::string& verb) {
  // The verb runs with this view's options and its context command hook.
  TShellCommandOptions options{options_, {}, OnContextCommand};
  return quorel::InvokeVerb(view_.GetOwnerWindow(), verb, SelectedItems(), options);
}

void TGXListInteraction::DblClick(bool alt) {
  if (!view_.Folder()) return;
  // Alt with Enter or with a double click opens the properties instead.
  if (alt) {
    InvokeVerb(verbs::kProperties);
    return;
  }
  const int row = view_.SelectionModel()->currentIndex().row();
  // Only a current row that is also selected is opened.
  if (row < 0 || row >= view_.Items().Count() || !view_.SelectionModel()->isRowSelected(row, {})) return;
  const TGXItemData& record = view_.Items().Item(row);
  // A folder record of rank 0 is browsed into: through the linked tree when there is one,
  // otherwise by binding it here; other records are opened only when tvoAllowExecute is set.
  if (record.FolderRank == 0 && record.ItemFolder) {
    const TItemIdList folder = record.AbsolutePIDL;  // the record goes with the rows
    if (OpenFolderInTree) OpenFolderInTree(folder);
    else if (auto bound = view_.Namespace().Bind(folder)) view_.SetFolderandPIDL(std::move(bound), folder);
    return;
  }
  if (options_ & tvoAllowExecute) InvokeVerb(verbs::kOpen);
}

bool TGXListInteraction::RenameItem(int row, const std::string& newName) {
  if (!(options_ & tvoAllowRename) || row < 0 || row >= view_.Items().Count() || !view_.Folder()) return false;
  const std::string path = view_.Directory();
  TGXThreadFileNotifier& watcher = view_.FolderWatcher();
  // The folder is off the watcher during the rename and goes back on afterwards, whether or not
  // the rename succeeded, so the watcher does not report the view's own rename.
  if (!path.empty()) watcher.RemoveDirectory(path);
  TGXItemData& record = view_.Items().Item(row);
  // The old path is taken before the rename changes the record.
  const std::string oldPath = view_.Items().GetPath(record);
  std::string error;
  const bool ok = RenameRecord(view_.Items(), record, newName, &error);
  if (!path.empty()) watcher.AddDirectory(path);
  if (!ok) {
    MessageDlg(error, "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }
  // A rename change carrying the old and new paths is posted only when the record had a path.
  if (!oldPath.empty())
    PostFileChange({TFileOpChange::TKind::Renamed, record.FolderRank == 0, oldPath, view_.Items().GetPath(record)});
  view_.RedrawRow(row);
  return true;
}

void TGXListInteraction::EditRow(int row) {
  QAbstractItemView* pane = view_.ActivePane();
  if (!pane || row < 0 || row >= view_.Items().Count()) return;
  const TGXItemData& record = view_.Items().Item(row);
  const TShellFolder* folder = view_.Folder();
  // A rename attribute that cannot be read counts as not renamable.
  if (!folder || !(folder->GetAttributesOf({&record.RelativePIDL, 1}, shellattr::CanRename).value_or(0) &
                   shellattr::CanRename))
    return;
  // Any edit that is already open is cancelled first.
  FinishEdit(false);
  const QModelIndex index = view_.Model().index(row, 0);
  pane->scrollTo(index);
  editor_ = new QLineEdit(pane->viewport());
  editRow_ = row;
  editor_->setText(QString::fromUtf8(record.Name.c_str()));
  // The editor lies over the row's rectangle, widened by 40 pixels on the right.
  editor_->setGeometry(pane->visualRect(index).adjusted(0, 0, 40, 0));
  editor_->selectAll();
  // The filter catches Enter, Escape and focus loss on the editor.
  editor_->installEventFilter(this);
  editor_->show();
  editor_->setFocus();
}

void TGXListInteraction::FinishEdit(bool accept) {
  if (!editor_) return;
  // editor_ is cleared before the editor is hidden: hiding it takes its focus away, and the
  // FocusOut that then reaches the filter no longer matches editor_, so this does not run twice.
  QLineEdit* editor = editor_;
  editor_ = nullptr;
  const int row = editRow_;
  editRow_ = -1;
  const std::string text = editor->text().toStdString();
  editor->hide();
  // Deleted later, since this may be running inside one of the editor's own events.
  editor->deleteLater();
  // The item is renamed only when the edit is accepted, the row still exists, and the text differs
  // from the current name.
  if (accept && row >= 0 && row < view_.Items().Count() && text != view_.Items().Item(row).Name) RenameItem(row, text);
  view_.ActivePane()->setFocus();
}

int TGXListInteraction::AddNewItem(const TItemIdList& absolute) {
  // The record may be placed at any row, so the model gains one row and every row from that one to
  // the end is reported as changed.
  const int row = AddNewRecord(view_.Items(), absolute);
  view_.Model().AppendRows(1);
  view_.RecountTotalSize();
  view_.Model().RowsChanged(row, view_.Items().Count() - 1);
  if (QAbstractItemView* pane = view_.ActivePane())
    pane->scrollTo(view_.Model().index(row, 0), QAbstractItemView::EnsureVisible);
  return row;
}

void TGXListInteraction::FitColumns() {
  QTreeView* report = view_.ReportPane();
  const QFontMetrics metrics(report->font());
  // The wait cursor stays up while the column widths are measured.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto widths = FitColumnWidths(view_.Items(), view_.Model().columnCount(), [&](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text.c_str()));
  });
  for (size_t c = 0; c < widths.size(); ++c) report->header()->resizeSection(static_cast<int>(c), widths[c]);
  QApplication::restoreOverrideCursor();
}

void TGXListInteraction::WatcherReport(uint32_t filters, bool gone) {
  // Watcher reports are dropped while AutoRefresh is off; otherwise the gate, told whether the
  // window is blocked, decides which refresh runs now.
  if (!view_.AutoRefresh()) return;
  RunRefresh(gate_.Report(filters, gone, blockTracker_->Blocked()));
}

void TGXListInteraction::RunRefresh(TFolderRefresh refresh) {
  switch (refresh) {
    case TFolderRefresh::None: break;
    case TFolderRefresh::Details: DetailsRefresh(); break;
    case TFolderRefresh::Full: view_.RefreshView(false); break;
    case TFolderRefresh::Clear: view_.ClearFolder(true); break;
  }
}

void TGXListInteraction::DetailsRefresh() {
  view_.RereadDetails();  // sizes of rows out of view too: the total follows them
  TGXItemDataList& items = view_.Items();
  // Every record's columns are flagged pending; in report style the visible rows are fetched at
  // once, which clears their flag, and a row is redrawn only if its texts changed.
  for (int i = 0; i < items.Count(); ++i) items.Item(i).Pending |= kPendingColumns;
  if (view_.ViewStyleEx() != gvsReport) return;
  const auto [first, last] = view_.VisibleRows();
  for (int row = std::max(first, 0); row <= last && row < items.Count(); ++row) {
    TGXItemData& record = items.Item(row);
    const std::vector<std::string> before = record.SubItems;
    record.Pending &= ~kPendingColumns;
    items.FetchColumnTexts(record);
    if (record.SubItems != before) view_.RedrawRow(row);
  }
}

QPixmap TGXListInteraction::CreateMultiDragImage() const {
  const std::vector<int> rows = SelectedRows();
  // A single row drags with its own picture; several rows drag with an image showing their count.
  if (rows.size() == 1) return view_.RowPicture(view_.Items().Item(rows[0]));
  return quorel::CreateMultiDragImage(static_cast<int>(rows.size()), view_.font());
}

void TGXListInteraction::StartDrag(QAbstractItemView* pane, Qt::MouseButton button) {
  const TShellItems items = SelectedItems();
  if (items.items.empty() || !view_.Folder()) return;
  const TDragData data = MakeDragData(view_.Namespace(), items.folder, items.items);
  // The offered effects are the folder's attributes for the items, masked to drop effects; with
  // none, no drag starts.
  const uint32_t allowed =
      view_.Folder()->GetAttributesOf(items.items, kAllDropEffects).value_or(deNone) & kAllDropEffects;
  if (!allowed) return;
  if (OnStartOLEDrag) OnStartOLEDrag();
  const QPixmap image = CreateMultiDragImage();
  // dragSource_ is true only while the drag runs, between the start and end hooks.
  dragSource_ = true;
  StartShellDrag(pane, data, allowed, image, button);
  dragSource_ = false;
  if (OnEndOLEDrag) OnEndOLEDrag();
}

std::string TGXListInteraction::DropFolderAt(QAbstractItemView* pane, const QPoint& pos, int* row) const {
  // Empty space targets the shown folder with no row; a row past the records, or one that is not a
  // folder, gives an empty path, meaning no target.
  const QModelIndex index = pane->indexAt(pos);
  *row = -1;
  if (!index.isValid()) return view_.Directory();
  if (index.row() >= view_.Items().Count()) return {};
  const std::string folder = GetUIObjectOfPIDL(view_.Namespace(), view_.Items().Item(index.row()).AbsolutePIDL);
  if (folder.empty()) return {};  // rows that are not folders are no target
  *row = index.row();
  return folder;
}

void TGXListInteraction::SetDropRow(int row) {
  TGXItemDataList& items = view_.Items();
  TGXItemData* target = row >= 0 && row < items.Count() ? &items.Item(row) : nullptr;
  // Nothing is redrawn when the target is unchanged; otherwise both the old and the new target
  // rows are redrawn.
  if (items.DropTargetItem() == target) return;
  const int old = items.IndexOf(items.DropTargetItem());
  items.SetDropTarget(target);
  if (old >= 0) view_.RedrawRow(old);
  if (row >= 0) view_.RedrawRow(row);
}

void TGXListInteraction::ShowContextMenu(const QPoint& screenPoint) {
  const int row = view_.SelectionModel()->currentIndex().row();
  TShellCommandOptions options{options_, {}, OnContextCommand};
  // Rename is offered only when one row is selected, and it edits the row that was current when
  // the menu opened.
  if (SelectedRows().size() == 1) options.renameAction = [this, row] { EditRow(row); };
  ShellContextMenu(view_.GetOwnerWindow(), screenPoint, SelectedItems(), options);
}

QAbstractItemView* TGXListInteraction::PaneOf(QObject* watched) const {
  for (QAbstractItemView* pane : {static_cast<QAbstractItemView*>(view_.ListPane()),
                                  static_cast<QAbstractItemView*>(view_.ReportPane())})
    if (watched == pane || watched == pane->viewport()) return pane;
  return nullptr;
}

bool TGXListInteraction::eventFilter(QObject* watched, QEvent* event) {
  // Enter and Return accept the edit and Escape cancels it; the key is consumed either way.
  if (watched == editor_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      FinishEdit(key != Qt::Key_Escape);
      return true;
    }
  }
  if (watched == editor_ && event->type() == QEvent::FocusOut) {
    FinishEdit(true);
    // Focus loss accepts the edit, and the editor still receives the event.
    return false;
  }
  QAbstractItemView* pane = PaneOf(watched);
  if (!pane) return QObject::eventFilter(watched, event);
  const bool onViewport = watched == pane->viewport();
  // Every viewport event goes through the view's sticky select first.
  if (onViewport) view_.ApplyStickySelect(event);
  TDragScrollDriver& scroll = pane == view_.ReportPane() ? *reportScroll_ : *listScroll_;

  switch (event->type()) {
    case QEvent::KeyPress: {
      // Keys are handled only on the pane itself, and never while an edit is open.
      if (onViewport || Editing()) break;
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        DblClick(key->modifiers() & Qt::AltModifier);
        return true;
      }
      // Ctrl with the keypad plus fits the report columns to their texts.
      if (key->key() == Qt::Key_Plus && (key->modifiers() & Qt::ControlModifier) &&
          (key->modifiers() & Qt::KeypadModifier) && view_.ViewStyleEx() == gvsReport) {
        FitColumns();
        return true;
      }
      if (key->key() == Qt::Key_F2 && (options_ & tvoAllowRename)) {
        EditRow(view_.SelectionModel()->currentIndex().row());
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (!onViewport) break;
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        DblClick(static_cast<QMouseEvent*>(event)->modifiers() & Qt::AltModifier);
        return true;
      }
      break;
    case QEvent::ContextMenu: {
      if (!(options_ & tvoContextMenu)) break;
      const auto* menu = static_cast<QContextMenuEvent*>(event);
      // A right press may still become a drag: the menu waits for the release.
      if (menu->reason() == QContextMenuEvent::Mouse && pressButton_ == Qt::RightButton && pressRow_ >= 0 &&
          (options_ & tvoDragDrop)) {
        // The menu is shown at the release, if no drag has begun by then.
        menuPending_ = true;
        return true;
      }
      ShowContextMenu(menu->globalPos());
      return true;
    }
    case QEvent::MouseButtonPress: {
      if (!onViewport) break;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      pressButton_ = mouse->button();
      pressPos_ = mouse->position().toPoint();
      const QModelIndex index = pane->indexAt(pressPos_);
      pressRow_ = index.isValid() ? index.row() : -1;
      // A press on a selected row may start a drag of the whole selection: keep the selection.
      if ((options_ & tvoDragDrop) && pressRow_ >= 0 && view_.SelectionModel()->isRowSelected(pressRow_, {}) &&
          !(mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Only the current index moves; left and right presses are consumed so the view does not
        // replace the selection.
        view_.SelectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton;
      }
      break;
    }
    case QEvent::MouseMove: {
      if (!onViewport || !(options_ & tvoDragDrop) || pressRow_ < 0) break;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // A drag starts only while the pressed button is held, once the pointer has moved past the
      // drag distance, and only from a row that is still selected.
      if (!(mouse->buttons() & pressButton_)) break;
      if ((mouse->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance()) break;
      if (!view_.SelectionModel()->isRowSelected(pressRow_, {})) break;
      // Cleared so that the release after the drag neither reselects the row nor opens a held
      // menu.
      pressRow_ = -1;
      menuPending_ = false;
      StartDrag(pane, pressButton_);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!onViewport) break;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const int row = pressRow_;
      pressRow_ = -1;
      // A click on a selected row without a drag selects that row alone, as a click does.
      if (row >= 0 && (options_ & tvoDragDrop) && mouse->button() == Qt::LeftButton &&
          view_.SelectionModel()->isRowSelected(row, {}) &&
          !(mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) {
        view_.SelectionModel()->select(view_.Model().index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      }
      if (mouse->button() == Qt::RightButton && menuPending_) {
        menuPending_ = false;  // the right button made no drag: the menu it asked for
        ShowContextMenu(mouse->globalPosition().toPoint());
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      if (!onViewport || !(options_ & tvoDragDrop)) break;
      auto* drag = static_cast<QDragMoveEvent*>(event);
      const QPoint pos = drag->position().toPoint();
      // Each hover position goes to the scroll driver; leaving or dropping stops it.
      scroll.Hover(pos);
      int row = -1;
      const std::string folder = DropFolderAt(pane, pos, &row);
      const Qt::DropAction action = DropActionFor(view_.Namespace(), drag->mimeData(), folder, drag->modifiers());
      // No effect here, or an effect the source does not offer, clears the drop row.
      if (action == Qt::IgnoreAction || !(drag->possibleActions() & action)) {
        SetDropRow(-1);
        if (event->type() == QEvent::DragEnter) {
          // Entered with no effect here: accepted all the same, so the moves keep coming over other rows.
          drag->setDropAction(Qt::IgnoreAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      SetDropRow(row);
      drag->setDropAction(action);
      drag->accept();
      return true;
    }
    case QEvent::DragLeave:
      if (!onViewport) break;
      scroll.Stop();
      SetDropRow(-1);
      return true;
    case QEvent::Drop: {
      if (!onViewport || !(options_ & tvoDragDrop)) break;
      auto* drop = static_cast<QDropEvent*>(event);
      scroll.Stop();
      SetDropRow(-1);
      int row = -1;
      const QPoint pos = drop->position().toPoint();
      // The folder and action are worked out again at the drop point, as they are on a move.
      const std::string folder = DropFolderAt(pane, pos, &row);
      const Qt::DropAction action = DropActionFor(view_.Namespace(), drop->mimeData(), folder, drop->modifiers());
      const Qt::DropAction done = PerformShellDrop(view_.GetOwnerWindow(), view_.Namespace(), drop->mimeData(),
                                                   folder, action, pane->viewport()->mapToGlobal(pos));
      // The effect the drop actually had is reported back; no effect means the drop is ignored.
      drop->setDropAction(done);
      if (done == Qt::IgnoreAction) drop->ignore();
      else drop->accept();
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorel
