// The explorer tree view: lazily read folder nodes, selection linked to a list view, change following,
// rename, context menu and drag and drop.
#include "shell/explorertreeview.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QApplication>

#include "framework/dialogs.h"
#include "imaging/osmisc.h"
#include "shell/core/dragdrop.h"
#include "shell/core/filetransfer.h"
#include "shell/core/shellcommon.h"
#include "shell/core/shellitems.h"
#include "shell/explorerlistinteraction.h"
#include "shell/explorerlistview.h"
#include "shell/qtfilenotifier.h"
#include "shell/qtshellprovider.h"
#include "shell/shelldragdrop.h"

namespace quorel {

namespace {

// Returns the item as an explorer node only when its type tag matches TGXTreeNode::kType; for a
// null item or an item of another type it returns nullptr. Callers can therefore pass results of
// itemAt, currentItem or child straight in and test the result.
TGXExplorerNode* AsNode(QTreeWidgetItem* item) {
  return item && item->type() == TGXTreeNode::kType ? static_cast<TGXExplorerNode*>(item) : nullptr;
}

// The first Count items of List.
TItemIdList Prefix(const TItemIdList& list, size_t count) {
  // Each Parent() call drops the last item, so a list of 4 items with count 2 loops twice. A count
  // at or above the list's length returns the list unchanged.
  TItemIdList prefix = list;
  while (prefix.Count() > count) prefix = prefix.Parent();
  return prefix;
}

// Takes the small system icon for iconIndex and, for links, paints the link overlay over its
// lower-left quarter. If Small were 16, half is 8 and the overlay fills the rectangle at (0,8)
// sized 8x8.
QPixmap WithOverlay(int iconIndex, bool link) {
  QPixmap icon = TSystemImageList::Pixmap(iconIndex, TSystemImageList::Small);
  // A non-link or a failed icon lookup returns the plain pixmap, so nothing is ever painted onto a
  // null pixmap.
  if (!link || icon.isNull()) return icon;
  const QPixmap overlay = TSystemImageList::Overlay(kLinkOverlay, TSystemImageList::Small);
  if (overlay.isNull()) return icon;
  QPainter painter(&icon);
  const int half = TSystemImageList::Small / 2;
  painter.drawPixmap(QRect(0, half, half, half), overlay);
  return icon;
}

// The list's own interaction, when one is attached (a child of the view; it declares no meta-object, so
// it is found by its C++ type).
TGXListInteraction* InteractionOf(TGXExplorerListView& view) {
  // The first child whose dynamic type is TGXListInteraction wins; a list without one yields
  // nullptr, and callers then skip wiring.
  for (QObject* child : view.children())
    if (auto* interaction = dynamic_cast<TGXListInteraction*>(child)) return interaction;
  return nullptr;
}

// The attributes MakeChild asks of each new child in one call: the expand button, the file-system
// and folder tests, the compressed colour and the link or share overlay all come from this mask.
constexpr uint32_t kChildAttributes = shellattr::HasSubfolder | shellattr::FileSystem | shellattr::Folder |
                                      shellattr::Compressed | shellattr::Share | shellattr::Link;

}  // namespace

// ---- Nodes ----------------------------------------------------------------------------------------

TGXExplorerNode::TGXExplorerNode(const TShellNamespace& ns, TItemIdList absolute) : TGXTreeNode(ns, std::move(absolute)) {}

// nullptr when the node is not in a tree, or when its tree is not an explorer tree view.
TGXExplorerTreeView* TGXExplorerNode::Tree() const { return dynamic_cast<TGXExplorerTreeView*>(treeWidget()); }

// ShowIndicator draws the expand arrow even with no children yet, so an unread folder can still be
// opened. The other policy shows it only once children exist.
void TGXExplorerNode::SetHasButton(bool on) {
  setChildIndicatorPolicy(on ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Called from the const data(), so it writes the cached indexes through a const_cast. A negative
// index means "not fetched yet"; a lookup that fails leaves -1, and the lookup is retried at the
// next draw. The normal icon comes from the parent folder first, then from the item's absolute
// list. The selected (open) icon is looked up only for folders and for a desktop root that has no
// parent; every other node reuses its normal icon.
void TGXExplorerNode::FetchIcons() const {
  auto* self = const_cast<TGXExplorerNode*>(this);
  const TShellFolder* parent = self->GetParentFolder();
  const TShellNamespace& ns = Namespace();
  if (ImageIndex < 0) {
    int index = parent ? parent->GetIconOf(RelativeList(), false) : -1;
    if (index < 0) index = GetPIDLIconIndex(ns, AbsoluteList(), false);
    self->ImageIndex = index;
  }
  if (SelectedIndex < 0) {
    const bool folder = parent && (parent->GetAttributesOf({&RelativeList(), 1}, shellattr::Folder).value_or(0) &
                                   shellattr::Folder);
    int index = -1;
    if (folder) {
      index = parent->GetIconOf(RelativeList(), true);
      if (index < 0) index = GetPIDLIconIndex(ns, AbsoluteList(), true);
    } else if (AbsoluteList().IsDesktop() && !parent) {
      index = GetPIDLIconIndex(ns, AbsoluteList(), true);
    } else {
      index = ImageIndex;
    }
    self->SelectedIndex = index;
  }
}

// Only column 0 overrides the decoration, tooltip and foreground roles. Every other column and
// role, and any foreground case not handled here, goes to TGXTreeNode::data.
QVariant TGXExplorerNode::data(int column, int role) const {
  if (column == 0) {
    switch (role) {
      case Qt::DecorationRole: {
        // Icons are looked up the first time the node is drawn, then kept.
        FetchIcons();
        const bool link = Overlay == kOverlayLink;
        QIcon icon;
        icon.addPixmap(WithOverlay(ImageIndex, link), QIcon::Normal);
        icon.addPixmap(WithOverlay(SelectedIndex, link), QIcon::Selected);
        return icon;
      }
      case Qt::ToolTipRole: {
        TGXExplorerTreeView* tree = Tree();
        // Tooltips are produced only while the owning tree's ToolTips() is on.
        if (!tree || !tree->ToolTips()) return {};
        const TShellFolder* parent = const_cast<TGXExplorerNode*>(this)->GetParentFolder();
        // The desktop, or a node whose parent folder cannot be had, gets no tip. An empty info tip
        // is also returned as an invalid QVariant, so no empty tooltip appears.
        if (!parent || AbsoluteList().IsDesktop()) return {};
        const std::string tip = parent->GetInfoTip(RelativeList());
        return tip.empty() ? QVariant() : QVariant(QString::fromStdString(tip));
      }
      case Qt::ForegroundRole: {
        TGXExplorerTreeView* tree = Tree();
        // The compressed colour applies only to unselected nodes; selected ones fall through to
        // the base class's foreground.
        if (Compressed && tree && !isSelected()) return tree->CompressedColor();
        break;
      }
      default:
        break;
    }
  }
  return TGXTreeNode::data(column, role);
}

// ---- Rename delegate ------------------------------------------------------------------------------

TGXTreeRenameDelegate::TGXTreeRenameDelegate(TGXExplorerTreeView& tree) : QStyledItemDelegate(&tree), tree_(tree) {}

// Nothing is written into the model. The editor text goes through RenameNode, so a failed rename
// leaves the node's old text in place.
void TGXTreeRenameDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  auto* line = qobject_cast<QLineEdit*>(editor);
  TGXExplorerNode* node = AsNode(tree_.itemFromIndex(index));
  if (!line || !node) return;
  const QString text = line->text();
  // The edit is taken only when the item was renamed; RenameNode sets the node's text.
  if (text != node->text(0) && !text.isEmpty()) tree_.RenameNode(node, text.toStdString());
}

// ---- Tree -----------------------------------------------------------------------------------------

TGXExplorerTreeView::TGXExplorerTreeView(TShellNamespace& ns, QWidget* parent)
    : TGXCustomTreeView(parent), ns_(ns), compressedColor_(palette().color(QPalette::WindowText)) {
  // A single hidden-header column with sorting off: child order comes only from SortChildren after
  // each change.
  setColumnCount(1);
  setHeaderHidden(true);
  setSortingEnabled(false);
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // These triggers only ask to edit; the edit() override below still refuses nodes that CanRename
  // rejects.
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setIconSize(QSize(TSystemImageList::Small, TSystemImageList::Small));
  setItemDelegate(new TGXTreeRenameDelegate(*this));
  // Qt's own drag and drop stays off. Dragging starts from the mouse handlers via StartDrag, and
  // drops are taken in the drag event overrides.
  setDragDropMode(QAbstractItemView::NoDragDrop);
  notifier_ = new TQtFileNotifier(ProcessChangeHub(), ns_, this);
  // Every folder change the notifier reports lands in FileChange, which patches the affected
  // nodes.
  notifier_->Notifier().OnChange = [this](TGXNotifyEvents events, const TItemIdList& a, const TItemIdList& b) {
    FileChange(events, a, b);
  };
  dragScroll_ = new TDragScrollDriver(this);
  connect(this, &QTreeWidget::itemExpanded, this, &TGXExplorerTreeView::NodeExpanded);
  connect(this, &QTreeWidget::currentItemChanged, this, &TGXExplorerTreeView::CurrentChanged);
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // A removable drive's node follows the disk: read again when one is in, emptied when none is.
    TGXExplorerNode* node = AsNode(item);
    if (!node || !IsDriveRoot(ns_, node->AbsoluteList())) return;
    const std::optional<std::string> path = ns_.PathOf(node->AbsoluteList());
    bool removable = false;
    for (const TDrive& drive : ns_.Drives())
      removable = removable || (path && drive.mount.mountPoint == *path && drive.type == TDriveType::Removable);
    if (!removable) return;
    if (!IsEmptyDrive(node)) {
      // An unread node is left alone; its first expansion reads it anyway.
      if (node->ChildrenRead) RefreshNode(node);
      if (listView_ && node == Selected()) listView_->RefreshView(false);
    } else {
      while (node->childCount() > 0) DeleteNode(AsNode(node->child(0)));
      // Marking it unread with a button makes the next expansion enumerate the disk afresh.
      node->ChildrenRead = false;
      node->SetHasButton(true);
      // The next node, or the one above when the drive is the last: the list keeps a folder to show.
      QTreeWidgetItem* next = itemBelow(node);
      if (!next) next = itemAbove(node);
      if (next) setCurrentItem(next);
    }
  });
  InitialLoad();
}

TGXExplorerTreeView::~TGXExplorerTreeView() {
  // The nodes go with the base class, which may still report the current node changing: nothing of
  // this class may answer by then. The notifier (a child) drops every watched folder from the hub.
  loading_ = true;
  // Cuts the tree's own signal connections, so the base destructor's current-item change cannot
  // reach CurrentChanged or NodeExpanded.
  disconnect(this, nullptr, this, nullptr);
  OnChange = nullptr;
  watched_.clear();
  if (listView_) {
    disconnect(listViewGone_);
    // The list may outlive the tree, so its callback into this tree is cleared here.
    if (auto* interaction = InteractionOf(*listView_)) interaction->OpenFolderInTree = nullptr;
  }
}

TGXExplorerNode* TGXExplorerTreeView::RootNode() const { return AsNode(topLevelItem(0)); }

TGXExplorerNode* TGXExplorerTreeView::Selected() const { return AsNode(currentItem()); }

void TGXExplorerTreeView::SetSelected(TGXExplorerNode* node) { setCurrentItem(node); }

// Changing the root rebuilds the whole tree and clears the selection.
void TGXExplorerTreeView::SetRootFolder(TGXRootFolder root) {
  rootFolder_ = root;
  InitialLoad();
}

void TGXExplorerTreeView::SetCustomRootDirectory(const std::string& path) {
  customRoot_ = path;
  rootFolder_ = TGXRootFolder::rCustom;
  // Dropping the cached list makes InitialLoad parse and bind the new path.
  customRootList_.reset();
  InitialLoad();
}

void TGXExplorerTreeView::SetRootAlias(const std::string& alias) {
  rootAlias_ = alias;
  if (TGXExplorerNode* root = RootNode())
    root->setText(0, QString::fromStdString(alias.empty() ? GetPIDLDisplayName(ns_, root->AbsoluteList()) : alias));
}

// No work when the types are unchanged. Collapsed nodes that were read keep their old children
// until they are next expanded, because NodeExpanded refreshes read nodes.
void TGXExplorerTreeView::SetFolderTypes(TGXFolderTypes types) {
  if (types == folderTypes_) return;
  folderTypes_ = types;
  // Every expanded node reads its folder again under the new types.
  std::vector<TGXExplorerNode*> expanded;
  std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
    if (TGXExplorerNode* node = AsNode(item); node && node->ChildrenRead && item->isExpanded()) expanded.push_back(node);
    for (int i = 0; i < item->childCount(); ++i) collect(item->child(i));
  };
  // The nodes are collected first and refreshed afterwards, because RefreshNode deletes and adds
  // children, and that would disturb a walk still in progress.
  for (int i = 0; i < topLevelItemCount(); ++i) collect(topLevelItem(i));
  setUpdatesEnabled(false);
  for (TGXExplorerNode* node : expanded) RefreshNode(node);
  setUpdatesEnabled(true);
}

void TGXExplorerTreeView::SetListView(TGXExplorerListView* view) {
  if (listView_ == view) return;
  if (listView_) {
    disconnect(listViewGone_);
    if (auto* interaction = InteractionOf(*listView_)) interaction->OpenFolderInTree = nullptr;
  }
  listView_ = view;
  if (!view) return;
  // When the list is destroyed, the pointer is nulled, so the tree stops feeding a dead list.
  listViewGone_ = connect(view, &QObject::destroyed, this, [this] { listView_ = nullptr; });
  // A folder the list opens is selected here, so tree and list stay on one folder.
  if (auto* interaction = InteractionOf(*view)) {
    interaction->OpenFolderInTree = [this](const TItemIdList& folder) {
      // Passes create = true, so missing levels between the tree and the folder are built before
      // the folder is selected.
      if (TGXExplorerNode* node = GetNodeFromPIDL(folder, true)) {
        setCurrentItem(node);
        scrollToItem(node);
      }
    };
  }
}

void TGXExplorerTreeView::SetOptions(TGXETVOptions options) {
  options_ = options;
  // Item views receive drop events on the viewport, so both the widget and its viewport are
  // switched.
  setAcceptDrops(options & tvoDragDrop);
  viewport()->setAcceptDrops(options & tvoDragDrop);
}

void TGXExplorerTreeView::SetAutoRefresh(bool on) {
  autoRefresh_ = on;
  notifier_->Notifier().SetActive(on);
}

void TGXExplorerTreeView::SetCompressedColor(const QColor& color) {
  compressedColor_ = color;
  // Repaints so that ForegroundRole is asked again with the new colour.
  viewport()->update();
}

void TGXExplorerTreeView::SetCheckmarks(bool on) {
  if (checkmarks_ == on) return;
  checkmarks_ = on;
  // Applies the change recursively to every existing node; nodes made later get it in MakeChild.
  for (int i = 0; i < topLevelItemCount(); ++i) ApplyCheckmarks(topLevelItem(i));
}

void TGXExplorerTreeView::ApplyCheckmarks(QTreeWidgetItem* item) {
  if (checkmarks_) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // An existing check state is kept. Turning checkmarks off clears the state, so turning them on
    // again starts every node Unchecked.
    if (!item->data(0, Qt::CheckStateRole).isValid()) item->setCheckState(0, Qt::Unchecked);
  } else {
    item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    item->setData(0, Qt::CheckStateRole, QVariant());
  }
  for (int i = 0; i < item->childCount(); ++i) ApplyCheckmarks(item->child(i));
}

void TGXExplorerTreeView::InitialLoad() {
  // loading_ makes NodeExpanded and CurrentChanged ignore the signals fired while nodes are torn
  // down and rebuilt.
  loading_ = true;
  setUpdatesEnabled(false);
  setCurrentItem(nullptr);
  // Goes through DeleteNode before clear() so each node's folder watch and press/drop pointers are
  // dropped too.
  for (int i = topLevelItemCount() - 1; i >= 0; --i) DeleteNode(AsNode(topLevelItem(i)));
  clear();
  watched_.clear();
  std::optional<TItemIdList> rootList;
  if (rootFolder_ == TGXRootFolder::rCustom) {
    if (!customRoot_.empty()) {
      std::optional<TItemIdList> parsed = ns_.ParsePath(customRoot_);
      // The custom path must both parse and bind; otherwise no root list is kept, and the custom
      // branch below throws.
      if (parsed && ns_.Bind(*parsed)) customRootList_ = parsed;
      else customRootList_.reset();
    }
    rootList = customRootList_;
  } else {
    rootList = ns_.RootFolderList(rootFolder_);
  }
  // With no root, the tree is left empty and the list is cleared. For a custom root the function
  // throws only after loading_ and painting are restored.
  if (!rootList) {
    setUpdatesEnabled(true);
    loading_ = false;
    if (listView_) listView_->ClearFolder(true);
    if (rootFolder_ == TGXRootFolder::rCustom) throw EExplorerTreeError("Could not retrieve PIDL for custom folder");
    return;
  }
  auto* root = new TGXExplorerNode(ns_, *rootList);
  addTopLevelItem(root);
  root->setText(0, QString::fromStdString(rootAlias_.empty() ? GetPIDLDisplayName(ns_, *rootList) : rootAlias_));
  root->Compressed = HasAttributeFromPIDL(ns_, shellattr::Compressed, *rootList);
  root->SetHasButton(true);
  ApplyCheckmarks(root);
  setUpdatesEnabled(true);
  // loading_ is lowered before expandItem, so NodeExpanded does read the root's children.
  loading_ = false;
  expandItem(root);
}

// Returns nullopt when the folder cannot be bound, or when enumeration reported an error and
// produced nothing. A partial listing that came with an error is still used.
std::optional<std::vector<TItemIdList>> TGXExplorerTreeView::ListChildren(TGXExplorerNode* node) {
  const TShellFolder* folder = nullptr;
  try {
    folder = &node->GetFolder();
  } catch (const Exception&) {
    return std::nullopt;
  }
  int error = 0;
  std::vector<TItemIdList> items = folder->EnumObjects(ListingFlags(folderTypes_), &error);
  if (error != 0 && items.empty()) return std::nullopt;
  if (!(folderTypes_ & ftIncludeSystem)) {
    // Without system items only objects with a file-system path become nodes.
    std::erase_if(items, [&](const TItemIdList& item) { return !ns_.PathOf(node->AbsoluteList() + item); });
  }
  return items;
}

TGXExplorerNode* TGXExplorerTreeView::MakeChild(TGXExplorerNode* parent, const TItemIdList& relative) {
  auto* node = new TGXExplorerNode(ns_, parent->AbsoluteList() + relative);
  parent->addChild(node);
  const TShellFolder* folder = node->GetParentFolder();
  if (folder) {
    node->setText(0, QString::fromStdString(GetDisplayNameOf(*folder, relative)));
    // Asks for all of kChildAttributes in one call; a failed query counts as no attributes at all.
    const uint32_t attributes = folder->GetAttributesOf({&relative, 1}, kChildAttributes).value_or(0);
    if (attributes & shellattr::Link) node->Overlay = kOverlayLink;
    // Share is applied after Link, so an item that is both shows the share overlay.
    if (attributes & shellattr::Share) node->Overlay = kOverlayShare;
    node->Compressed = attributes & shellattr::Compressed;
    // Only folders can be expanded: with non-folders listed, every folder offers a button until it is
    // found empty.
    const bool isFolder = attributes & shellattr::Folder;
    // Example: a folder without subfolders gets a button when non-folders are listed (it may
    // contain files), and none when only folders are.
    node->SetHasButton((attributes & shellattr::HasSubfolder) || (isFolder && (folderTypes_ & ftNonFolders)));
    // A folder shown without a button is watched too, so that its first subfolder gives it one.
    if (isFolder && !node->HasButton()) WatchNode(node);
  }
  // Children made while checkmarks are on get the flag and an Unchecked state here.
  if (checkmarks_) ApplyCheckmarks(node);
  return node;
}

// Sorts only this node's direct children, ascending by their column-0 display text.
void TGXExplorerTreeView::SortChildren(TGXExplorerNode* node) { node->sortChildren(0, Qt::AscendingOrder); }

// One watch per node at most. Nodes without a file-system path are not watched. The path is stored
// so that the same string can be unwatched later, even after the node's list changes.
void TGXExplorerTreeView::WatchNode(TGXExplorerNode* node) {
  if (watched_.count(node)) return;
  const std::optional<std::string> path = ns_.PathOf(node->AbsoluteList());
  if (!path) return;
  notifier_->Notifier().WatchFolder(*path);
  watched_[node] = *path;
}

// Clears bookkeeping for the whole subtree without deleting anything: watches are released, and
// the press and drop pointers are nulled so mouse and drag code never reach a deleted node.
void TGXExplorerTreeView::ForgetNode(TGXExplorerNode* node) {
  if (!node) return;
  for (int i = 0; i < node->childCount(); ++i) ForgetNode(AsNode(node->child(i)));
  if (auto it = watched_.find(node); it != watched_.end()) {
    notifier_->Notifier().UnwatchFolder(it->second);
    watched_.erase(it);
  }
  if (pressNode_ == node) pressNode_ = nullptr;
  if (dropNode_ == node) dropNode_ = nullptr;
}

// ForgetNode covers the subtree first, because deleting a QTreeWidgetItem deletes its children
// with it.
void TGXExplorerTreeView::DeleteNode(TGXExplorerNode* node) {
  if (!node) return;
  ForgetNode(node);
  delete node;
}

// If listing fails, the node stays unread with its button, so a later expansion tries again. A
// folder found empty loses its button. The node is watched once read, so later changes refresh it.
void TGXExplorerTreeView::ExpandObjectNode(TGXExplorerNode* node) {
  const std::optional<std::vector<TItemIdList>> items = ListChildren(node);
  if (!items) return;
  const TBusyScope busy;
  setUpdatesEnabled(false);
  for (const TItemIdList& relative : *items) MakeChild(node, relative);
  node->ChildrenRead = true;
  if (node->childCount() == 0) node->SetHasButton(false);
  SortChildren(node);
  WatchNode(node);
  setUpdatesEnabled(true);
}

// An unread node gets a full read instead. Otherwise PlanRefresh compares the current child rows
// with the fresh listing. Removed rows are deleted, and the new items (indexes into items) become
// nodes. Kept nodes keep their text and icons.
void TGXExplorerTreeView::RefreshNode(TGXExplorerNode* node) {
  if (!node->ChildrenRead) {
    ExpandObjectNode(node);
    return;
  }
  const std::optional<std::vector<TItemIdList>> items = ListChildren(node);
  if (!items) return;
  const TBusyScope busy;
  setUpdatesEnabled(false);
  std::vector<const TItemIdList*> rows;
  for (int i = 0; i < node->childCount(); ++i) rows.push_back(&AsNode(node->child(i))->RelativeList());
  const TRefreshPlan plan = PlanRefresh(rows, *items);
  for (int row : plan.removedRows) DeleteNode(AsNode(node->child(row)));
  for (size_t added : plan.addedItems) MakeChild(node, (*items)[added]);
  // The button follows the actual child count after the change.
  node->SetHasButton(node->childCount() > 0);
  SortChildren(node);
  setUpdatesEnabled(true);
}

void TGXExplorerTreeView::NodeExpanded(QTreeWidgetItem* item) {
  TGXExplorerNode* node = AsNode(item);
  // Ignored during InitialLoad, which manages expansion itself.
  if (!node || loading_) return;
  if (IsEmptyDrive(node)) {
    // Collapsed again before the tree paints, so the node never shows open.
    collapseItem(node);
    MessageDlg("No disk in drive", "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  // Every expansion of a read node re-reads it, so reopening a folder picks up changes the
  // notifier missed.
  if (!node->ChildrenRead) ExpandObjectNode(node);
  else RefreshNode(node);
}

// Only a drive root whose path equals a listed mount point can be empty. Remote drives never are,
// and a DiskInDrive failure counts as not empty. The first matching drive decides.
bool TGXExplorerTreeView::IsEmptyDrive(TGXExplorerNode* node) const {
  if (!node || !IsDriveRoot(ns_, node->AbsoluteList())) return false;
  const std::optional<std::string> path = ns_.PathOf(node->AbsoluteList());
  if (!path) return false;
  for (const TDrive& drive : ns_.Drives()) {
    if (drive.mount.mountPoint != *path) continue;
    if (drive.type == TDriveType::Remote) return false;
    try {
      return !DiskInDrive(ns_, *path);
    } catch (const Exception&) {
      return false;
    }
  }
  return false;
}

void TGXExplorerTreeView::CurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (loading_) return;
  TGXExplorerNode* node = AsNode(current);
  if (node && IsEmptyDrive(node)) {
    // Step over a drive without a disk, the way the arrow went (down unless Up is held). When there is
    // nothing beyond it, the previous node stays selected, so tree and list keep a folder.
    QTreeWidgetItem* next = navigationKey_ == Qt::Key_Up ? itemAbove(node) : itemBelow(node);
    // Falls back to the previous item when there is nothing above or below; previous may be null,
    // which clears the selection.
    if (!next || next == node) next = previous;
    QPointer<TGXExplorerTreeView> self(this);
    // Moved after the view has finished its own selection update for this step.
    QTimer::singleShot(0, this, [self, next] {
      if (!self) return;
      bool alive = false;
      QTreeWidgetItemIterator it(self);
      // The deferred target may have been deleted before the timer fires, so it is looked up in
      // the tree first; if it is gone, the selection is cleared.
      for (; *it && !alive; ++it) alive = *it == next;
      self->setCurrentItem(alive ? next : nullptr);
    });
    return;
  }
  // The tree shows its new selection before the list is filled.
  viewport()->repaint();
  if (listView_) {
    // A node whose folder cannot be bound, or no node at all, clears the list.
    std::unique_ptr<TShellFolder> folder = node ? ns_.Bind(node->AbsoluteList()) : nullptr;
    if (folder) listView_->SetFolderandPIDL(std::move(folder), node->AbsoluteList());
    else listView_->ClearFolder(true);
  }
  // OnChange receives null when the selection was cleared or was not an explorer node.
  if (OnChange) OnChange(node);
}

std::string TGXExplorerTreeView::GetSelectedPath() const {
  TGXExplorerNode* node = Selected();
  // An empty string when nothing is selected.
  return node ? GetPathFromPIDL(ns_, node->AbsoluteList()) : "";
}

// A linear walk over every item in tree order, compared through the namespace's equality. The
// first match wins, and each call costs a full pass.
TGXExplorerNode* TGXExplorerTreeView::FindNode(const TItemIdList& absolute) const {
  for (QTreeWidgetItemIterator it(const_cast<TGXExplorerTreeView*>(this)); *it; ++it)
    if (TGXExplorerNode* node = AsNode(*it); node && ns_.IsEqual(node->AbsoluteList(), absolute)) return node;
  return nullptr;
}

// Returns nullptr when there is no root or the target is not under it. The descent reads every
// unread level it passes through, so nodes are created even when create is false.
TGXExplorerNode* TGXExplorerTreeView::GetNodeFromPIDL(const TItemIdList& absolute, bool create) {
  TGXExplorerNode* node = RootNode();
  if (!node) return nullptr;
  if (ns_.IsEqual(node->AbsoluteList(), absolute)) return node;
  if (!ns_.IsParent(node->AbsoluteList(), absolute, false)) return nullptr;
  for (bool entered = true; entered;) {
    entered = false;
    if (!node->ChildrenRead) ExpandObjectNode(node);
    // The child that is the object wins; else the child holding it most closely (the stick's own drive
    // rather than "/" above its mount point).
    TGXExplorerNode* holder = nullptr;
    size_t holderDepth = 0;
    for (int i = 0; i < node->childCount(); ++i) {
      TGXExplorerNode* child = AsNode(node->child(i));
      if (ns_.IsEqual(child->AbsoluteList(), absolute)) return child;
      if (!ns_.IsParent(child->AbsoluteList(), absolute, false)) continue;
      // Closeness is measured by path length. For a target on a stick mounted at /media/stick, "/"
      // gives 1 and "/media/stick" gives 12, so the drive node wins; children without a path count
      // as 0.
      const size_t depth = ns_.PathOf(child->AbsoluteList()).value_or("").size();
      if (!holder || depth > holderDepth) {
        holder = child;
        holderDepth = depth;
      }
    }
    if (holder) {
      node = holder;
      entered = true;
    }
  }
  // Here node is the deepest existing node holding the target.
  if (!create) return nullptr;
  // The levels the tree lacks (a hidden folder, a folder not listed), one node each.
  const size_t from = node->AbsoluteList().Count();
  // When the target does not extend that node item for item, or is no deeper, a single node for
  // the target's last item is hung directly under it. Example: node at 2 items, target at 4 items
  // adds nodes for the 3-item and 4-item prefixes.
  const bool samePath = Prefix(absolute, from) == node->AbsoluteList();
  if (!samePath || from >= absolute.Count()) return AddNewNode(node, absolute);
  for (size_t count = from + 1; count <= absolute.Count(); ++count) node = AddNewNode(node, Prefix(absolute, count));
  return node;
}

// Builds a child from the last item of absolute, forces the parent's button and re-sorts the
// siblings. It does not mark the parent as read.
TGXExplorerNode* TGXExplorerTreeView::AddNewNode(TGXExplorerNode* parent, const TItemIdList& absolute) {
  setUpdatesEnabled(false);
  TGXExplorerNode* node = MakeChild(parent, absolute.Last());
  parent->SetHasButton(true);
  SortChildren(parent);
  setUpdatesEnabled(true);
  return node;
}

bool TGXExplorerTreeView::CanRename(TGXExplorerNode* node) const {
  // Renaming needs the option on, a node that is not a drive root, and a parent folder reporting
  // CanRename for it.
  if (!node || !(options_ & tvoAllowRename) || IsDriveRoot(ns_, node->AbsoluteList())) return false;
  const TShellFolder* parent = node->GetParentFolder();
  return parent && (parent->GetAttributesOf({&node->RelativeList(), 1}, shellattr::CanRename).value_or(0) &
                    shellattr::CanRename);
}

// On failure the folder's error text is shown in a dialog and false is returned. The node is
// unchanged in that case.
bool TGXExplorerTreeView::RenameNode(TGXExplorerNode* node, const std::string& newName) {
  if (!node || !(options_ & tvoAllowRename)) return false;
  const TShellFolder* parent = node->GetParentFolder();
  if (!parent) return false;
  const std::string oldPath = GetPathFromPIDL(ns_, node->AbsoluteList());
  const TRenameResult result = parent->SetNameOf(node->RelativeList(), newName);
  if (!result.ok) {
    MessageDlg(result.error, "Error", TMsgDlgType::mtError, mbOK);
    return false;
  }
  // The node and the nodes below it take the new name; their watched folders move with them.
  std::vector<TGXExplorerNode*> watched;
  std::function<void(TGXExplorerNode*)> collect = [&](TGXExplorerNode* n) {
    if (watched_.count(n)) watched.push_back(n);
    for (int i = 0; i < n->childCount(); ++i) collect(AsNode(n->child(i)));
  };
  collect(node);
  ForgetNode(node);
  // The new absolute list is the old parent's list plus the item SetNameOf returned.
  node->SetAbsoluteList(node->AbsoluteList().Parent() + result.newItem);
  node->setText(0, QString::fromStdString(GetDisplayNameOf(*parent, result.newItem)));
  for (TGXExplorerNode* n : watched) WatchNode(n);
  // Re-sorts the siblings so the new name takes its place in the order.
  if (TGXExplorerNode* up = AsNode(node->parent())) SortChildren(up);
  const std::string newPath = GetPathFromPIDL(ns_, node->AbsoluteList());
  // The rename is announced only when both old and new names resolve to paths.
  if (!oldPath.empty() && !newPath.empty()) PostFileChange({TFileOpChange::TKind::Renamed, true, oldPath, newPath});
  return true;
}

void TGXExplorerTreeView::InvalidateNode(TGXExplorerNode* node) {
  // Repaints just the node's row rectangle.
  if (node) viewport()->update(visualItemRect(node));
}

bool TGXExplorerTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  TGXExplorerNode* node = AsNode(itemFromIndex(index));
  if (!node || !CanRename(node)) return false;
  // The node is editable only for the length of this call, so an editor opens for nodes CanRename
  // accepts and for nothing else.
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  const bool started = QTreeWidget::edit(index, trigger, event);
  node->setFlags(node->flags() & ~Qt::ItemIsEditable);
  return started;
}

void TGXExplorerTreeView::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Recorded only while the base class handles the key, because CurrentChanged runs inside that
  // handling and reads navigationKey_ to choose the step direction.
  navigationKey_ = key == Qt::Key_Up || key == Qt::Key_Down ? key : 0;
  TGXCustomTreeView::keyPressEvent(event);
  navigationKey_ = 0;
  // k opens the selected node one level, m closes it with everything below it (lower case only).
  TGXExplorerNode* node = Selected();
  // Skipped while an editor is open, so typing k or m into a name is not taken as a command.
  if (!node || state() == QAbstractItemView::EditingState) return;
  if (event->text() == QLatin1String("k")) {
    expandItem(node);
  } else if (event->text() == QLatin1String("m")) {
    std::function<void(QTreeWidgetItem*)> close = [&](QTreeWidgetItem* item) {
      // Children are collapsed before their parent, deepest first, so reopening the node later
      // shows every level closed.
      for (int i = 0; i < item->childCount(); ++i) close(item->child(i));
      collapseItem(item);
    };
    close(node);
  }
}

TGXExplorerNode* TGXExplorerTreeView::NodeAt(const QPoint& pos) const { return AsNode(itemAt(pos)); }

// Press position, button and node are kept for mouseMoveEvent's drag test.
void TGXExplorerTreeView::mousePressEvent(QMouseEvent* event) {
  pressPos_ = event->position().toPoint();
  pressButton_ = event->button();
  pressNode_ = NodeAt(pressPos_);
  TGXCustomTreeView::mousePressEvent(event);
}

void TGXExplorerTreeView::mouseMoveEvent(QMouseEvent* event) {
  // A drag starts once the pressed button is still held and the pointer has moved
  // startDragDistance from a press on a node. pressNode_ is cleared first, so each press starts at
  // most one drag, and the base class never sees that move.
  if ((options_ & tvoDragDrop) && pressNode_ && (event->buttons() & pressButton_) &&
      (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    TGXExplorerNode* node = pressNode_;
    pressNode_ = nullptr;
    StartDrag(node, pressButton_);
    return;
  }
  TGXCustomTreeView::mouseMoveEvent(event);
}

void TGXExplorerTreeView::mouseReleaseEvent(QMouseEvent* event) {
  pressNode_ = nullptr;
  TGXCustomTreeView::mouseReleaseEvent(event);
}

void TGXExplorerTreeView::StartDrag(TGXExplorerNode* node, Qt::MouseButton button) {
  // The desktop root is never dragged.
  if (!node || node->AbsoluteList().IsDesktop()) return;
  const TShellFolder* parent = node->GetParentFolder();
  if (!parent) return;
  const TItemIdList relative = node->RelativeList();
  const TDragData data = MakeDragData(ns_, node->AbsoluteList().Parent(), {&relative, 1});
  const std::optional<uint32_t> asked = parent->GetAttributesOf({&relative, 1}, kAllDropEffects);
  // The effects come from the parent's attributes. If that query fails, all effects are offered;
  // if it yields none, link only.
  uint32_t allowed = asked ? (*asked & kAllDropEffects) : kAllDropEffects;
  if (!allowed) allowed = deLink;
  const QPixmap image = viewport()->grab(visualItemRect(node));
  // The dragged node is highlighted for the length of the drag; the highlight is cleared
  // afterwards only if the tree still exists.
  SetDropNode(node);
  if (OnStartOLEDrag) OnStartOLEDrag();
  QPointer<TGXExplorerTreeView> self(this);
  StartShellDrag(this, data, allowed, image, button);
  if (!self) return;
  SetDropNode(nullptr);
  if (OnEndOLEDrag) OnEndOLEDrag();
}

// Null gives an empty folder. The desktop resolves through DesktopDir; other nodes resolve through
// their absolute list.
std::string TGXExplorerTreeView::DropFolderOf(TGXExplorerNode* node) const {
  if (!node) return {};
  if (node->AbsoluteList().IsDesktop()) return ns_.DesktopDir();
  return GetPathFromPIDL(ns_, node->AbsoluteList());
}

// Only one node carries the highlight at a time: the previous background is reset before the new
// node is tinted with a lighter highlight colour.
void TGXExplorerTreeView::SetDropNode(TGXExplorerNode* node) {
  if (dropNode_ == node) return;
  if (dropNode_) dropNode_->setBackground(0, QBrush());
  dropNode_ = node;
  if (node) node->setBackground(0, palette().brush(QPalette::Highlight).color().lighter(150));
}

void TGXExplorerTreeView::dragEnterEvent(QDragEnterEvent* event) {
  if (!(options_ & tvoDragDrop)) {
    event->ignore();
    return;
  }
  // Enter is accepted and then judged like a move, so the first position already sets the action
  // and highlight.
  event->accept();
  dragMoveEvent(event);
}

void TGXExplorerTreeView::dragMoveEvent(QDragMoveEvent* event) {
  if (!(options_ & tvoDragDrop)) {
    event->ignore();
    return;
  }
  const QPoint pos = event->position().toPoint();
  dragScroll_->Hover(pos);
  TGXExplorerNode* node = NodeAt(pos);
  const Qt::DropAction action = DropActionFor(ns_, event->mimeData(), DropFolderOf(node), event->modifiers());
  // The drop is refused when there is no node under the pointer, no action applies to the data and
  // target folder, or the source does not allow the chosen action.
  if (!node || action == Qt::IgnoreAction || !(event->possibleActions() & action)) {
    SetDropNode(nullptr);
    event->setDropAction(Qt::IgnoreAction);
    event->accept(QRect());  // keep the moves coming over other nodes
    return;
  }
  SetDropNode(node);
  event->setDropAction(action);
  event->accept();
}

void TGXExplorerTreeView::dragLeaveEvent(QDragLeaveEvent* event) {
  dragScroll_->Stop();
  SetDropNode(nullptr);
  event->accept();
}

// The target and action are worked out again at the drop point, not taken from the last move.
void TGXExplorerTreeView::dropEvent(QDropEvent* event) {
  dragScroll_->Stop();
  TGXExplorerNode* node = NodeAt(event->position().toPoint());
  SetDropNode(nullptr);
  if (!(options_ & tvoDragDrop) || !node) {
    event->ignore();
    return;
  }
  const std::string folder = DropFolderOf(node);
  const Qt::DropAction action = DropActionFor(ns_, event->mimeData(), folder, event->modifiers());
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  const Qt::DropAction done = PerformShellDrop(this, ns_, event->mimeData(), folder, action,
                                               mapToGlobal(event->position().toPoint()));
  // The action reported back is the one the shell drop actually performed.
  event->setDropAction(done);
  event->accept();
}

void TGXExplorerTreeView::contextMenuEvent(QContextMenuEvent* event) {
  // A keyboard menu opens for the selected node, a mouse menu for the node under the pointer.
  TGXExplorerNode* node = event->reason() == QContextMenuEvent::Keyboard ? Selected() : NodeAt(event->pos());
  if (!(options_ & tvoContextMenu) || !node) {
    TGXCustomTreeView::contextMenuEvent(event);
    return;
  }
  // Normally the menu is for the node as an item of its parent folder; for the desktop it is for
  // the folder itself with no items.
  TShellItems items{&ns_, node->AbsoluteList().Parent(), {node->RelativeList()}};
  if (node->AbsoluteList().IsDesktop()) items = TShellItems{&ns_, node->AbsoluteList(), {}};
  TShellCommandOptions options{options_, {}, OnContextCommand};
  // Rename is offered only for the current node when CanRename accepts it, and it opens the normal
  // in-place editor.
  if (node == Selected() && CanRename(node)) options.renameAction = [this, node] { editItem(node); };
  QPointer<TGXExplorerTreeView> self(this);
  SetDropNode(node);
  QWidget* owner = window() ? window() : this;
  ShellContextMenu(owner, event->globalPos(), items, options);
  // The menu may run commands that destroy the tree, so the highlight is cleared only if the tree
  // survives.
  if (self) SetDropNode(nullptr);
  event->accept();
}

void TGXExplorerTreeView::FileChange(TGXNotifyEvents events, const TItemIdList& item1, const TItemIdList& item2) {
  const bool nonFolders = folderTypes_ & ftNonFolders;
  // Only nodes that were already read are refreshed; unread ones get read on their next expansion.
  auto refreshRead = [this](const TItemIdList& list) {
    if (TGXExplorerNode* node = FindNode(list); node && node->ChildrenRead) RefreshNode(node);
  };
  // Item renames matter only when non-folders are shown. A rename within one folder refreshes that
  // folder. A move deletes the old node, selecting the item above first if it was selected, and
  // refreshes the new parent.
  if (Holds(events, neRenameFolder) || (Holds(events, neRenameItem) && nonFolders)) {
    if (ns_.IsEqual(item1.Parent(), item2.Parent())) {
      refreshRead(item1.Parent());
    } else {
      if (TGXExplorerNode* old = FindNode(item1)) {
        if (old == Selected()) setCurrentItem(itemAbove(old));
        DeleteNode(old);
      }
      refreshRead(item2.Parent());
    }
  }
  if (Holds(events, neDriveRemoved) || Holds(events, neRmDir) || Holds(events, neDelete)) {
    if (TGXExplorerNode* node = FindNode(item1)) {
      // The selection moves to the item above when the removed node is selected or is a proper
      // ancestor of the selected node, so it never rests inside a subtree about to be deleted.
      if (node == Selected() || (Selected() && node->AbsoluteList().Count() < Selected()->AbsoluteList().Count() &&
                                 ns_.IsParent(node->AbsoluteList(), Selected()->AbsoluteList(), false)))
        setCurrentItem(itemAbove(node));
      DeleteNode(node);
    }
  }
  if (Holds(events, neMkDir) || Holds(events, neDriveAddGUI) || (Holds(events, neCreate) && nonFolders)) {
    if (TGXExplorerNode* parent = FindNode(item1.Parent())) {
      // A new child is added only under an expanded, read parent that has no node for it yet.
      // Otherwise the parent just gains a button and reads the child on expansion.
      if (parent->isExpanded() && parent->ChildrenRead) {
        if (!FindNode(item1)) AddNewNode(parent, item1);
      } else {
        parent->SetHasButton(true);
      }
    }
  }
  if (Holds(events, neMediaRemoved) || Holds(events, neMediaInserted)) {
    if (TGXExplorerNode* node = FindNode(item1)) {
      // Resetting both indexes makes FetchIcons look the icons up again at the next draw; the name
      // is re-read too.
      node->ImageIndex = node->SelectedIndex = -1;
      node->setText(0, QString::fromStdString(GetPIDLDisplayName(ns_, node->AbsoluteList())));
    }
  }
  if (Holds(events, neFreeSpace) || Holds(events, neUpdateDir)) refreshRead(item1);
}

}  // namespace quorel
