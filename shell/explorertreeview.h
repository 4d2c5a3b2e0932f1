#pragma once
// The explorer tree view: the shell namespace as a folder tree from a chosen root (the desktop, a
// special folder or any folder path), like the left-hand pane of a file manager. A linked explorer list
// view shows the selected folder.
//
// Nodes are TGXExplorerNode (a TGXTreeNode: absolute and relative list, folders bound on demand); a
// node's children are read from its folder only when it is expanded, and a node not read yet shows an
// expand button. Icons are looked up when a node is first drawn. Siblings stay sorted by
// CompareTreeNodes. Expanding or selecting the root of a drive without a disk is refused (and arrowing
// through the tree steps over such drives). The tree follows the process's change hub (the folder of
// each expanded node, and of each folder node shown without an expand button, whose first subfolder
// gives it one, is watched while the node lives), renames folders in place through the parent folder,
// shows the shell's context menu and drags and drops shell items (shellverbs.h, shelldragdrop.h).
//
// Selecting a node repaints the tree, then shows its folder in the linked list view, and only then
// emits OnChange, so a handler sees the list on the new folder. GUI thread only.
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/exceptions.h"
#include "shell/core/explorerlist.h"
#include "shell/core/filenotifier.h"
#include "shell/core/itemdatalist.h"
#include "shell/core/shelloptions.h"
#include "shell/customviews.h"
#include "shell/explorerlistview.h"
#include "shell/gxtreenode.h"
#include "shell/shellverbs.h"

namespace quorel {

QUOREL_EXCEPTION(EExplorerTreeError, Exception);

class TGXExplorerTreeView;
class TQtFileNotifier;
class TDragScrollDriver;

class TGXExplorerNode : public TGXTreeNode {
public:
  TGXExplorerNode(const TShellNamespace& ns, TItemIdList absolute);

  bool Compressed = false;
  // The children have been read from the folder (the first expansion).
  bool ChildrenRead = false;
  // System image list indexes; -1 until the node is first drawn.
  int ImageIndex = -1;
  int SelectedIndex = -1;
  int Overlay = kOverlayNone;  // kOverlayLink for a link, kOverlayShare

  QVariant data(int column, int role) const override;
  // Shows or hides the expand button.
  void SetHasButton(bool on);
  bool HasButton() const { return childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator || childCount() > 0; }

private:
  void FetchIcons() const;
  TGXExplorerTreeView* Tree() const;
};

// Declares no meta-object of its own: its one notification is the OnChange callback.
class TGXExplorerTreeView : public TGXCustomTreeView {
public:
  explicit TGXExplorerTreeView(TShellNamespace& ns, QWidget* parent = nullptr);
  ~TGXExplorerTreeView() override;

  TShellNamespace& Namespace() const { return ns_; }
  TGXRootFolder RootFolder() const { return rootFolder_; }
  // Rebuilds the tree.
  void SetRootFolder(TGXRootFolder root);
  const std::string& CustomRootDirectory() const { return customRoot_; }
  // Switches RootFolder to rCustom and rebuilds; raises EExplorerTreeError "Could not retrieve PIDL for
  // custom folder" when Path names no folder (the tree is then empty).
  void SetCustomRootDirectory(const std::string& path);
  const std::string& RootAlias() const { return rootAlias_; }
  void SetRootAlias(const std::string& alias);  // the root node's text when not empty
  TGXFolderTypes FolderTypes() const { return folderTypes_; }
  // Re-reads the children of every expanded node.
  void SetFolderTypes(TGXFolderTypes types);
  TGXExplorerListView* ListView() const { return listView_; }
  // Links a list view: a folder opened in the list (a double click on a folder row) selects its node.
  // The link ends when the list view is destroyed.
  void SetListView(TGXExplorerListView* view);
  TGXETVOptions Options() const { return options_; }
  void SetOptions(TGXETVOptions options);
  bool AutoRefresh() const { return autoRefresh_; }
  void SetAutoRefresh(bool on);
  QColor CompressedColor() const { return compressedColor_; }
  void SetCompressedColor(const QColor& color);
  bool InfoTips() const { return infoTips_; }
  void SetInfoTips(bool on) { infoTips_ = on; }
  // Node tool tips: the item's info tip from its folder.
  bool ToolTips() const { return toolTips_; }
  void SetToolTips(bool on) { toolTips_ = on; }
  bool Checkmarks() const { return checkmarks_; }
  // Check boxes beside the nodes the user can tick; applied to every node in place.
  void SetCheckmarks(bool on);
  int Indent() const { return indentation(); }
  void SetIndent(int pixels) { setIndentation(pixels); }
  bool ShowRoot() const { return rootIsDecorated(); }
  void SetShowRoot(bool on) { setRootIsDecorated(on); }

  // Builds the root node and expands it.
  void InitialLoad();
  // Reads Node's children from its folder (the first expansion).
  void ExpandObjectNode(TGXExplorerNode* node);
  // Reads the folder again and merges: gone items lose their nodes, new ones get nodes, sorted again.
  void RefreshNode(TGXExplorerNode* node);
  // The selected node's file-system path ("" for none).
  std::string GetSelectedPath() const;
  TGXExplorerNode* Selected() const;
  void SetSelected(TGXExplorerNode* node);
  TGXExplorerNode* RootNode() const;
  // The node of an absolute list, reading children on the way; with Create the missing levels are made.
  TGXExplorerNode* GetNodeFromPIDL(const TItemIdList& absolute, bool create);
  // A node already made for an absolute list (nothing is read).
  TGXExplorerNode* FindNode(const TItemIdList& absolute) const;
  // Adds a child for the absolute list Absolute under Parent, sorted in.
  TGXExplorerNode* AddNewNode(TGXExplorerNode* parent, const TItemIdList& absolute);
  // Renames Node's item (with tvoAllowRename); false, after a message, when the folder refuses.
  bool RenameNode(TGXExplorerNode* node, const std::string& newName);
  // Whether Node may be renamed in place (not a drive root, renamable, tvoAllowRename).
  bool CanRename(TGXExplorerNode* node) const;
  void InvalidateNode(TGXExplorerNode* node);
  // Deletes Node and the nodes below it, dropping their watched folders.
  void DeleteNode(TGXExplorerNode* node);
  // A shell change notification.
  void FileChange(TGXNotifyEvents events, const TItemIdList& item1, const TItemIdList& item2);
  TQtFileNotifier& Notifier() { return *notifier_; }
  // True when Node is the root of a local drive that holds no disk.
  bool IsEmptyDrive(TGXExplorerNode* node) const;

  TShellCommandEvent OnContextCommand;
  std::function<void()> OnStartOLEDrag, OnEndOLEDrag;
  // The selection changed (the linked list already shows the new folder); null for none.
  std::function<void(TGXExplorerNode* node)> OnChange;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
  friend class TGXExplorerNode;
  TShellNamespace& ns_;
  TGXRootFolder rootFolder_ = TGXRootFolder::rDesktop;
  std::string customRoot_;
  std::optional<TItemIdList> customRootList_;
  std::string rootAlias_;
  TGXFolderTypes folderTypes_ = ftFolders | ftIncludeSystem;
  QPointer<TGXExplorerListView> listView_;
  QMetaObject::Connection listViewGone_;
  TGXETVOptions options_ = 0;
  bool autoRefresh_ = true;
  QColor compressedColor_;
  bool infoTips_ = false;
  bool toolTips_ = true;
  bool checkmarks_ = false;
  bool loading_ = false;
  int navigationKey_ = 0;  // the arrow key being handled
  TQtFileNotifier* notifier_;
  std::map<TGXExplorerNode*, std::string> watched_;  // nodes' folders registered with the hub
  TDragScrollDriver* dragScroll_ = nullptr;
  QPoint pressPos_;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  TGXExplorerNode* pressNode_ = nullptr;
  TGXExplorerNode* dropNode_ = nullptr;

  TGXExplorerNode* MakeChild(TGXExplorerNode* parent, const TItemIdList& relative);
  // Listing of Node's folder under the folder types; nothing when it cannot be read.
  std::optional<std::vector<TItemIdList>> ListChildren(TGXExplorerNode* node);
  void SortChildren(TGXExplorerNode* node);
  void WatchNode(TGXExplorerNode* node);
  void ForgetNode(TGXExplorerNode* node);  // drops the watches of Node and below
  void NodeExpanded(QTreeWidgetItem* item);
  void CurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void ApplyCheckmarks(QTreeWidgetItem* item);
  TGXExplorerNode* NodeAt(const QPoint& pos) const;
  std::string DropFolderOf(TGXExplorerNode* node) const;
  void SetDropNode(TGXExplorerNode* node);
  void StartDrag(TGXExplorerNode* node, Qt::MouseButton button);
  void ReloadNodeOf(const TItemIdList& absolute);
};

// The in-place editor's commit: the node takes the new text only when its item was renamed.
class TGXTreeRenameDelegate : public QStyledItemDelegate {
public:
  TGXTreeRenameDelegate(TGXExplorerTreeView& tree);
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
  TGXExplorerTreeView& tree_;
};

}  // namespace quorel
