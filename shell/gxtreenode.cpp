// Tree nodes with lazily bound shell folders.
#include "shell/gxtreenode.h"

#include "framework/exceptions.h"
#include "shell/core/shellitems.h"

namespace quorel {

// The relative list is taken from absolute_, not from the moved-from parameter; this works only
// because absolute_ is declared before relative_ and so is initialized first.
TGXTreeNode::TGXTreeNode(const TShellNamespace& ns, TItemIdList absolute)
    : QTreeWidgetItem(kType), ns_(ns), absolute_(std::move(absolute)), relative_(absolute_.Last()) {}

TGXTreeNode::~TGXTreeNode() = default;

void TGXTreeNode::SetAbsoluteList(TItemIdList absolute) {
  absolute_ = std::move(absolute);
  relative_ = absolute_.Last();
  // Both owned folders and the borrowed parent pointer are dropped, so the next GetFolder or
  // GetParentFolder binds afresh under the new list.
  folder_.reset();
  ownParentFolder_.reset();
  parentFolder_ = nullptr;
  // The nodes below were bound through this node's folder and named under its old list.
  for (int i = 0; i < childCount(); ++i)
    if (auto* node = dynamic_cast<TGXTreeNode*>(child(i))) node->SetAbsoluteList(absolute_ + node->relative_);
}

const TShellFolder* TGXTreeNode::GetParentFolder() {
  if (parentFolder_) return parentFolder_;
  // A child node borrows its parent node's own folder, which lives as long as that node; a failed
  // bind caches nothing, so a later call tries again.
  if (auto* parentNode = dynamic_cast<TGXTreeNode*>(parent())) {
    try {
      parentFolder_ = &parentNode->GetFolder();
    } catch (const Exception&) {
      return nullptr;
    }
    return parentFolder_;
  }
  // A top node has no parent node to borrow from, so it binds and owns its parent folder itself.
  ownParentFolder_ = ns_.Bind(absolute_.Parent());
  parentFolder_ = ownParentFolder_.get();
  return parentFolder_;
}

const TShellFolder& TGXTreeNode::GetFolder() {
  if (!folder_) {
    // The desktop has no parent folder to bind through, so it takes the namespace's desktop folder
    // directly.
    if (absolute_.IsDesktop()) {
      folder_ = ns_.Desktop();
    } else if (const TShellFolder* parent = GetParentFolder()) {
      folder_ = parent->BindToObject(relative_);
    }
  }
  // A failed bind leaves folder_ empty, so every later call binds again and throws again.
  if (!folder_) throw Exception("Invalid Folder");
  return *folder_;
}

int CompareTreeNodes(TGXTreeNode* a, TGXTreeNode* b) {
  if (!a || !b || a == b) return 0;
  const std::string captionA = a->text(0).toStdString(), captionB = b->text(0).toStdString();
  const TShellNodeKey keyA{a->GetParentFolder(), &a->RelativeList(), captionA};
  const TShellNodeKey keyB{b->GetParentFolder(), &b->RelativeList(), captionB};
  return CompareShellNodes(&keyA, &keyB);
}

bool TGXTreeNode::operator<(const QTreeWidgetItem& other) const {
  // Items of any other type fall back to Qt's ordering by text.
  if (other.type() != kType) return QTreeWidgetItem::operator<(other);
  // Binding a folder on first use changes only caches, not the node's order.
  auto* self = const_cast<TGXTreeNode*>(this);
  auto* that = const_cast<TGXTreeNode*>(static_cast<const TGXTreeNode*>(&other));
  return CompareTreeNodes(self, that) < 0;
}

}  // namespace quorel
