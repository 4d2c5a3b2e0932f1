#pragma once
// A node of the explorer tree views: a QTreeWidgetItem that names one shell item by its absolute list
// (and the last item of it, relative to the parent folder) and binds the folders it needs only when
// asked: the parent folder (the folder holding the item) and its own folder (the item as a folder).
// Nodes sort by CompareTreeNodes, so a QTreeWidget orders sibling folders as their folder does.
// GUI thread only; a node's parent node outlives it (Qt deletes children with their parent).
#include <QTreeWidgetItem>
#include <memory>

#include "shell/core/shellnamespace.h"

namespace quorel {

class TGXTreeNode : public QTreeWidgetItem {
public:
  static constexpr int kType = QTreeWidgetItem::UserType + 36;

  TGXTreeNode(const TShellNamespace& ns, TItemIdList absolute);
  ~TGXTreeNode() override;

  const TShellNamespace& Namespace() const { return ns_; }
  const TItemIdList& AbsoluteList() const { return absolute_; }
  const TItemIdList& RelativeList() const { return relative_; }
  // The node's item under a new absolute list (after a rename): bindings are made afresh.
  void SetAbsoluteList(TItemIdList absolute);

  // The folder holding the node's item: a node under another node takes that node's own folder; a
  // top node binds its list without the last item (the desktop for a top item of the desktop).
  // Nullptr when it cannot be bound.
  const TShellFolder* GetParentFolder();
  // The node's own folder, bound on first use; raises Exception "Invalid Folder" when none can be had.
  const TShellFolder& GetFolder();

  // The nodes' order (CompareTreeNodes).
  bool operator<(const QTreeWidgetItem& other) const override;

private:
  const TShellNamespace& ns_;
  TItemIdList absolute_;
  TItemIdList relative_;
  std::unique_ptr<TShellFolder> ownParentFolder_;  // top nodes only
  const TShellFolder* parentFolder_ = nullptr;
  std::unique_ptr<TShellFolder> folder_;
};

// Negative, 0 or positive: 0 when either is null, they are the same node or A's parent folder cannot
// be bound; else the parent folder's order of the two items, and on a tie their captions (column 0).
int CompareTreeNodes(TGXTreeNode* a, TGXTreeNode* b);

}  // namespace quorel
