// Which commands the context menu offers.
#include "shell/core/contextmenu.h"

#include "shell/core/shellnamespace.h"

namespace quorel {

// Builds the entries in menu order: Open, then the clipboard group, then Delete and Rename, then
// Properties. Each condition combines the view's options, the items' shared attribute bits and the
// selection.
std::vector<TContextMenuEntry> ContextMenuEntries(const TContextMenuState& s) {
  std::vector<TContextMenuEntry> entries;
  const bool items = s.itemCount > 0;
  // An empty selection (itemCount 0) leaves files false, so the menu of the empty space can offer
  // only Paste.
  const bool files = items && s.allHavePaths;
  // Each group after the first starts with a separator when something stands before it.
  bool groupStart = false;
  auto add = [&](const char* verb, const char* caption, const char* tip, bool isDefault = false) {
    // Only the first entry added after groupStart gets a separator, and only when an entry already
    // precedes it. With Open absent, Cut opens the menu without one.
    entries.push_back({verb, caption, tip, isDefault, groupStart && !entries.empty()});
    groupStart = false;
  };

  if (files && (s.options & tvoAllowExecute))
    add(verbs::kOpen, "&Open", "Opens the selected items with the programs the desktop gives their types.", true);

  groupStart = true;
  if (files && (s.options & tvoAllowCut) && (s.attributes & shellattr::CanMove))
    add(verbs::kCut, "Cu&t", "Moves the selected items to the clipboard; Paste puts them elsewhere.");
  if (files && (s.options & tvoAllowCopy) && (s.attributes & shellattr::CanCopy))
    add(verbs::kCopy, "&Copy", "Copies the selected items to the clipboard.");
  // Pastes into the shown folder when nothing is selected, or into the one selected folder.
  if ((s.options & tvoAllowPaste) && s.clipboardHasFiles && (!items || s.singleFolder) && s.targetIsFileSystem)
    add(verbs::kPaste, "&Paste", "Copies or moves the items on the clipboard into this folder.");

  groupStart = true;
  if (files && (s.options & tvoAllowDelete) && (s.attributes & shellattr::CanDelete))
    add(verbs::kDelete, "&Delete", "Moves the selected items to the trash.");
  // Rename asks for exactly one item and does not depend on allHavePaths.
  if (s.itemCount == 1 && s.hasRenameAction && (s.options & tvoAllowRename) && (s.attributes & shellattr::CanRename))
    add(verbs::kRename, "Rena&me", "Gives the selected item a new name.");

  groupStart = true;
  if (files) add(verbs::kProperties, "P&roperties", "Shows the type, folder, size, date and permissions of the selected items.");
  return entries;
}

}  // namespace quorel
