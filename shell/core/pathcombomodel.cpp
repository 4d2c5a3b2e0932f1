/*
 * Keeps the path combo box's entries as one flat vector plus the index of the current entry:
 * permanent entries laid out by BuildCore, and a non-permanent chain spliced in after its anchor
 * by BuildNewList. SetPIDL builds the permanent entries on first use, so CurrentList, CurrentText
 * and AddressText, which index with at(), throw std::out_of_range before that. FileChange removes
 * the chain, edits the permanent entries and rebuilds the chain to the saved location, while
 * DecodeAddress only reads the namespace.
 */
#include "shell/core/pathcombomodel.h"

#include <algorithm>

#include "shell/core/shellcommon.h"

namespace quorel {

namespace {

// Only ASCII letters are lowered; other bytes, including those of multi-byte characters, must
// match exactly.
std::string FoldAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool LooksLikePath(std::string_view text) {
  return text.starts_with('/') || text.starts_with('~') || text.starts_with("file:");
}

}  // namespace

std::optional<TDriveEvent> DriveEventOf(TGXNotifyEvents events) {
  if (Holds(events, neDriveAdd)) return TDriveEvent::Added;
  if (Holds(events, neDriveRemoved)) return TDriveEvent::Removed;
  if (Holds(events, neMediaInserted)) return TDriveEvent::MediaInserted;
  if (Holds(events, neMediaRemoved)) return TDriveEvent::MediaRemoved;
  return std::nullopt;
}

TGXPathComboModel::TGXPathComboModel(TShellNamespace& ns) : ns_(ns) {}

TPathComboItem TGXPathComboModel::MakeItem(const TItemIdList& absolute, int indent, bool permanent) const {
  TPathComboItem item;
  item.absolute = absolute;
  item.indent = indent;
  item.permanent = permanent;
  item.displayName = GetPIDLDisplayName(ns_, absolute);
  item.iconIndex = GetPIDLIconIndex(ns_, absolute, false);
  item.openIconIndex = GetPIDLIconIndex(ns_, absolute, true);
  const auto path = ns_.PathOf(absolute);
  item.isVirtual = !path.has_value();
  item.path = path.value_or(std::string());
  const bool virtualFirst = indent == 1;
  // E.g. a drive with the path "/media/usb" at level 2 gets "1/media/usb"; a virtual location gets
  // "9" and its name at level 2, but "1" and its name at level 1.
  const char mark = item.isVirtual == virtualFirst ? '1' : '9';
  item.sortKey = mark + (item.isVirtual ? item.displayName : item.path);
  return item;
}

void TGXPathComboModel::SortRange(size_t first, size_t last) {
  std::stable_sort(items_.begin() + static_cast<std::ptrdiff_t>(first), items_.begin() + static_cast<std::ptrdiff_t>(last),
                   [](const TPathComboItem& a, const TPathComboItem& b) { return a.sortKey < b.sortKey; });
}

void TGXPathComboModel::BuildCore() {
  auto desktop = ns_.Desktop();
  if (!desktop) throw EPathComboError("Unable to create \"DesktopShellFolder\" in PathComboBox");
  const TItemIdList drivesList = TItemIdList::Computer();
  auto drives = ns_.Bind(drivesList);
  if (!drives) throw EPathComboError("Unable to create \"DrivesShellFolder\" in PathComboBox");

  std::vector<TPathComboItem> items;
  items.push_back(MakeItem(TItemIdList(), 0, true));
  items.push_back(MakeItem(drivesList, 1, true));
  int error = 0;
  const auto driveItems = drives->EnumObjects(kEnumFolders, &error);
  // All three checks come before items_ is replaced, so these failures leave the old entries and
  // current_ as they were.
  if (error != 0) throw EPathComboError("Unable to enumerate \"Drives\" Folder in PathComboBox");
  items_ = std::move(items);
  current_ = 0;

  auto addAll = [&](const TItemIdList& parent, const std::vector<TItemIdList>& children, int indent) {
    const size_t first = items_.size();
    for (const TItemIdList& child : children) {
      const TItemIdList absolute = parent + child;
      // Keeps Computer, already at index 1, from being listed a second time among the desktop's
      // folders.
      if (ns_.IsEqual(absolute, drivesList)) continue;
      TPathComboItem item = MakeItem(absolute, indent, true);
      if (item.isVirtual && !ShowVirtualFolders) continue;
      items_.push_back(std::move(item));
    }
    SortRange(first, items_.size());
  };
  // Drives are added before the desktop's folders so that the drive block starts at index 2, which
  // DriveBlockEnd and FileChange rely on.
  addAll(drivesList, driveItems, 2);
  addAll(TItemIdList(), desktop->EnumObjects(kEnumFolders), 1);
}

std::string TGXPathComboModel::CurrentText() const { return items_.at(static_cast<size_t>(current_)).displayName; }

std::string TGXPathComboModel::AddressText() const {
  const TPathComboItem& item = items_.at(static_cast<size_t>(current_));
  return item.isVirtual ? item.displayName : item.path;
}

int TGXPathComboModel::IndexOfPermanent(const TItemIdList& list) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].permanent && ns_.IsEqual(items_[i].absolute, list)) return static_cast<int>(i);
  return -1;
}

void TGXPathComboModel::RemoveChain() {
  const TItemIdList currentList = items_.empty() ? TItemIdList() : CurrentList();
  // The current list is copied first: a chain entry that was current falls back to the desktop at
  // index 0, a permanent one is found again at its new index.
  std::erase_if(items_, [](const TPathComboItem& item) { return !item.permanent; });
  const int index = IndexOfPermanent(currentList);
  current_ = index < 0 ? 0 : index;
}

bool TGXPathComboModel::SetPIDL(const TItemIdList& list) {
  if (items_.empty()) BuildCore();
  if (list == CurrentList()) return false;
  BuildNewList(list);
  return true;
}

void TGXPathComboModel::BuildNewList(const TItemIdList& list) {
  // The nearest permanent ancestor (or the location itself), found before anything is removed, so that
  // a failure leaves the entries as they were.
  std::vector<TItemIdList> missing;  // deepest first
  TItemIdList ancestor = list;
  int anchor = IndexOfPermanent(ancestor);
  while (anchor < 0) {
    if (ancestor.IsDesktop()) throw EPathComboError("Invalid PIDL passed to PathComboBox");
    missing.push_back(ancestor);
    ancestor = ancestor.Parent();
    anchor = IndexOfPermanent(ancestor);
  }
  std::vector<TPathComboItem> chain;
  const int baseIndent = items_[static_cast<size_t>(anchor)].indent;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    TPathComboItem item = MakeItem(*it, baseIndent + static_cast<int>(chain.size()) + 1, false);
    item.iconIndex = item.openIconIndex;
    chain.push_back(std::move(item));
  }
  // Removing the old chain may move the anchor up; find it again by its list.
  std::erase_if(items_, [](const TPathComboItem& item) { return !item.permanent; });
  anchor = IndexOfPermanent(ancestor);
  const auto at = items_.begin() + anchor + 1;
  items_.insert(at, std::make_move_iterator(chain.begin()), std::make_move_iterator(chain.end()));
  // E.g. for a folder b inside a inside a drive at index 3 and level 2 after the erase, missing
  // holds b then a; a is inserted at index 4 with level 3, b at index 5 with level 4, and current_
  // becomes 3 + 2 = 5.
  current_ = anchor + static_cast<int>(chain.size());
}

size_t TGXPathComboModel::DriveBlockEnd() const {
  size_t end = 2;
  while (end < items_.size() && (items_[end].indent >= 2 || !items_[end].permanent)) ++end;
  return end;
}

std::optional<TItemIdList> TGXPathComboModel::DecodeAddress(std::string_view text) const {
  if (text.empty()) return std::nullopt;
  auto folderList = [&](const std::optional<TItemIdList>& list) -> std::optional<TItemIdList> {
    if (list && ns_.Bind(*list)) return list;
    return std::nullopt;
  };
  if (LooksLikePath(text)) {
    std::string path(text);
    // Only "~" alone or a text starting with "~/" is expanded with the home directory; "~name"
    // goes on unexpanded.
    if (text.starts_with('~') && (text.size() == 1 || text[1] == '/')) path = ns_.HomeDir() + path.substr(1);
    // file: URLs skip the directory test and go straight to ParsePath; a path that fails here
    // still falls through to the tests below.
    if (path.starts_with("file:") || IsDirectory(ns_, path)) {
      if (auto list = folderList(ns_.ParsePath(path))) return list;
    }
  }
  const std::string folded = FoldAscii(text);
  // Every root folder value below rCustom is tried in order, and the first whose display name
  // matches regardless of ASCII case wins.
  for (int r = 0; r < static_cast<int>(TGXRootFolder::rCustom); ++r) {
    const auto list = ns_.RootFolderList(static_cast<TGXRootFolder>(r));
    if (list && FoldAscii(GetPIDLDisplayName(ns_, *list)) == folded) return list;
  }
  if (auto desktop = ns_.Desktop()) return folderList(desktop->ParseDisplayName(text));
  return std::nullopt;
}

bool TGXPathComboModel::FileChange(TDriveEvent event, const TItemIdList& drive) {
  if (items_.empty()) return false;
  // The current location is saved before any entry changes so the chain can be rebuilt to it
  // afterwards.
  const TItemIdList current = CurrentList();
  switch (event) {
    case TDriveEvent::Added: {
      if (IndexOfPermanent(drive) >= 0) return false;
      TPathComboItem item = MakeItem(drive, 2, true);
      if (item.isVirtual && !ShowVirtualFolders) return false;
      RemoveChain();
      const size_t end = DriveBlockEnd();
      items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(end), std::move(item));
      SortRange(2, end + 1);
      // The insert shifts later entries, so the index RemoveChain left may name another entry; the
      // desktop is current until BuildNewList sets current_ again.
      current_ = 0;
      BuildNewList(current);
      return false;
    }
    case TDriveEvent::Removed: {
      const int index = IndexOfPermanent(drive);
      if (index < 0 || items_[static_cast<size_t>(index)].indent != 2) return false;
      // The current chain hangs from the permanent entry at or just above the current one.
      int anchor = current_;
      while (anchor > 0 && !items_[static_cast<size_t>(anchor)].permanent) --anchor;
      const bool under = anchor == index;
      RemoveChain();
      items_.erase(items_.begin() + IndexOfPermanent(drive));
      current_ = 0;
      // The chain below a drive that is gone has no permanent ancestor left: show Computer instead.
      BuildNewList(under ? TItemIdList::Computer() : current);
      return under;
    }
    case TDriveEvent::MediaInserted:
    case TDriveEvent::MediaRemoved: {
      // The cache is flushed so the drive's new display name is read; icons are left as they were.
      ns_.FlushCache();
      for (TPathComboItem& item : items_)
        if (ns_.IsEqual(item.absolute, drive)) item.displayName = GetPIDLDisplayName(ns_, item.absolute);
      return false;
    }
  }
  return false;
}

}  // namespace quorel
