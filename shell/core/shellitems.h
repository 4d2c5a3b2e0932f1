#pragma once
// Small questions about shell items that the tree nodes, the context menu and the views share: the
// order of two nodes, display and type names, whether a file is a program, finding an item in a list,
// and the texts of the Properties box. Plain answers over a TShellNamespace; nothing raises.
#include <span>
#include <string>
#include <string_view>

#include "shell/core/shellnamespace.h"

namespace quorel {

// The order of two tree nodes (negative, 0, positive): 0 when either is missing, when they are the same
// node, or when A's parent folder is not bound. With both relative lists, the parent folder's own order
// (CompareIDs, column 0) decides unless it ties; otherwise the plain byte order of the captions.
struct TShellNodeKey {
  const TShellFolder* parentFolder = nullptr;  // the folder holding the node's item
  const TItemIdList* relative = nullptr;
  std::string_view caption;
};
int CompareShellNodes(const TShellNodeKey* a, const TShellNodeKey* b);

// The folder's normal display name of the item.
std::string GetDisplayNameOf(const TShellFolder& folder, const TItemIdList& relative);
// The type name of the object an absolute list names (at most 80 characters), or the empty text.
std::string GetTypeName(const TShellNamespace& ns, const TItemIdList& absolute);
// True for a regular file the user may execute whose type is a program (an executable, a shared object
// or a script).
bool IsExecutable(const TShellNamespace& ns, const std::string& path);
// The position of the first list equal to Item byte for byte, or -1.
int IndexOfKey(std::span<const TItemIdList> lists, const TItemIdList& item);

// The Properties box's text for an object: type, folder, size (files), modified and permissions.
std::string PropertiesText(const TShellNamespace& ns, const std::string& path);
// "rwxr-x---" for the permission bits.
std::string PermissionText(uint32_t mode);

}  // namespace quorel
