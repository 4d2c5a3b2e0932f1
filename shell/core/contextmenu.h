#pragma once
// The context menu of shell items as a plain list of entries: which commands a right click offers for
// the selected items (or for the empty space of a view), in which order, with their verbs, captions
// and one-line status tips. The Qt side (shell/shellverbs.h) turns the entries into a QMenu and runs
// the chosen verb; InvokeVerb runs a verb without the menu.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/core/shelloptions.h"

namespace quorel {

// The verbs the menu and InvokeVerb know.
namespace verbs {
inline constexpr char kOpen[] = "open";
inline constexpr char kCut[] = "cut";
inline constexpr char kCopy[] = "copy";
inline constexpr char kPaste[] = "paste";
inline constexpr char kDelete[] = "delete";
inline constexpr char kRename[] = "rename";
inline constexpr char kProperties[] = "properties";
}  // namespace verbs

// What the menu depends on.
struct TContextMenuState {
  TGXETVOptions options = 0;
  int itemCount = 0;             // 0: the menu of the view's empty space (the shown folder)
  bool singleFolder = false;     // exactly one item, and it is a folder
  uint32_t attributes = 0;       // the items' shared attributes (shellattr bits)
  bool allHavePaths = false;     // every item is a file-system object
  bool clipboardHasFiles = false;
  bool targetIsFileSystem = false;  // the folder a paste would go to has a path
  bool hasRenameAction = false;
};

struct TContextMenuEntry {
  std::string verb;
  std::string caption;    // with its "&" accelerator
  std::string statusTip;  // one line
  bool isDefault = false;
  bool separatorBefore = false;
};

std::vector<TContextMenuEntry> ContextMenuEntries(const TContextMenuState& state);

}  // namespace quorel
