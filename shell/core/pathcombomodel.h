#pragma once
// The entries of the path combo box: the desktop, Computer with its drives, the desktop's other folders
// (the always-listed, "permanent" entries), and the chain of folders from the nearest permanent entry
// down to the chosen location, each one indent level deeper. The widget (shell/pathcombobox.h) only
// draws these entries and forwards the user's picks, typed addresses and drive changes.
//
// Order: Desktop (level 0), Computer (1), the drives (2), then the desktop's folders (1). Drives and
// desktop folders are sorted by their sort keys in plain byte order: "1" or "9" and the path (or the
// display name of a location without one); at level 1 locations without a path get "1" and the others
// "9", at other levels the reverse, so drives come before virtual locations and, among the desktop's
// folders, virtual ones come first.
//
// Raises EPathComboError with the texts below when the namespace cannot give the desktop or Computer,
// and for a location below no permanent entry; everything else leaves the entries as they were.
// GUI thread only (icons come from the provider).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/exceptions.h"
#include "shell/core/filenotifier.h"
#include "shell/core/shellnamespace.h"

namespace quorel {

QUOREL_EXCEPTION(EPathComboError, Exception);

// One entry of the box.
struct TPathComboItem {
  std::string displayName;
  std::string sortKey;
  int indent = 0;          // 0 for the desktop
  bool permanent = false;  // always listed (false: part of the current chain)
  bool isVirtual = false;  // no file-system path
  int iconIndex = -1;
  int openIconIndex = -1;
  TItemIdList absolute;
  std::string path;  // empty for virtual entries
};

// What the change hub reports about drives.
enum class TDriveEvent { Added, Removed, MediaInserted, MediaRemoved };
// The drive change a shell notification stands for; nothing for the other notifications.
std::optional<TDriveEvent> DriveEventOf(TGXNotifyEvents events);

class TGXPathComboModel {
public:
  explicit TGXPathComboModel(TShellNamespace& ns);

  // Without virtual locations, only entries with a file-system path are listed under Computer and
  // among the desktop's folders. Takes effect at the next BuildCore.
  bool ShowVirtualFolders = true;

  // Lists the permanent entries afresh with the desktop as the current location.
  void BuildCore();
  // Makes List (absolute) the current location and rebuilds the chain for it. False (nothing changed)
  // when List is already current.
  bool SetPIDL(const TItemIdList& list);

  const std::vector<TPathComboItem>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }
  int CurrentIndex() const { return current_; }
  const TItemIdList& CurrentList() const { return items_.at(static_cast<size_t>(current_)).absolute; }
  // The current location's display name, and the text the address box shows for it (the path, else
  // the display name).
  std::string CurrentText() const;
  std::string AddressText() const;

  // The location a typed address names, or nothing: a text starting with "/" or "~" or a file: URL is a
  // path and must name a folder; otherwise the display name of a special folder (any case); otherwise
  // a folder the desktop can parse the text into.
  std::optional<TItemIdList> DecodeAddress(std::string_view text) const;

  // A drive change from the change hub. True when the current location had to move (the drive under
  // it went away: the box then shows Computer).
  bool FileChange(TDriveEvent event, const TItemIdList& drive);

private:
  TShellNamespace& ns_;
  std::vector<TPathComboItem> items_;
  int current_ = 0;

  TPathComboItem MakeItem(const TItemIdList& absolute, int indent, bool permanent) const;
  void SortRange(size_t first, size_t last);
  void RemoveChain();
  void BuildNewList(const TItemIdList& list);
  int IndexOfPermanent(const TItemIdList& list) const;
  size_t DriveBlockEnd() const;  // one past the last drive entry
};

}  // namespace quorel
