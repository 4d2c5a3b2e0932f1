#pragma once
// Drag and drop of shell items without a toolkit: the data a drag offers, reading what a drop brings,
// the effects a drop may have, when a drag goes on, drops or is cancelled, and the scrolling of a view
// while a drag hovers near its edges. The Qt side (shell/shelldragdrop.h) carries these bytes in a
// QMimeData and runs QDrag; everything that decides something is here, tested without a display.
//
// A drag offers, in this order:
//   application/x-quorel-shell-idlist  the item-list block (itemidlist.h, MakeIdListArray): the folder's
//                                      absolute list, then each item's relative list;
//   text/uri-list                      one file: URL per item that has a path, percent-encoded bytes, so
//                                      any file name (not UTF-8, very long) travels unchanged;
//   text/plain                         the paths, "\n" after each.
// Items without a path (virtual folders) are in the block only. The data is a copy of the caller's
// lists: it stays valid whatever happens to the view during the drag.
// Drop data comes from other programs: every reader here validates it and answers "nothing" for
// anything malformed; none raises.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/itemidlist.h"

namespace quorel {

class TShellNamespace;
class TShellFolder;
class TFileOperationBackend;

// Drop effects (bit set); deScroll marks an answer given while the view scrolled.
enum TDropEffect : uint32_t { deNone = 0, deCopy = 1, deMove = 2, deLink = 4, deScroll = 0x80000000u };
inline constexpr uint32_t kAllDropEffects = deCopy | deMove | deLink;

inline constexpr char kShellIdListMime[] = "application/x-quorel-shell-idlist";
inline constexpr char kUriListMime[] = "text/uri-list";
inline constexpr char kPlainTextMime[] = "text/plain";
// The clipboard format file managers read for Cut and Copy: "copy" or "cut", then one URL a line.
inline constexpr char kGnomeCopiedFilesMime[] = "x-special/gnome-copied-files";

struct TDragData {
  std::vector<uint8_t> idList;     // the item-list block
  std::string uriList;             // "file://" URL + "\r\n" per path
  std::string text;                // path + "\n" per path
  std::vector<std::string> paths;  // the items that have one, in the items' order
};

// The data of a drag of Items (relative lists under the absolute list Folder).
TDragData MakeDragData(const TShellNamespace& ns, const TItemIdList& folder, std::span<const TItemIdList> items);

// "file://" and the path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string PathToFileUrl(std::string_view path);
// The local paths of a text/uri-list: "file:" URLs with an empty or "localhost" host and an absolute
// path; comment lines, other URLs, broken escapes and paths holding NUL are left out.
std::vector<std::string> ParseUriList(std::string_view uriList);
// The clipboard text of x-special/gnome-copied-files for Paths.
std::string GnomeCopiedFiles(const std::vector<std::string>& paths, bool cut);
// Reads such a text back: the paths and whether they were cut; nothing when it is not one.
struct TCopiedFiles {
  bool cut = false;
  std::vector<std::string> paths;
};
std::optional<TCopiedFiles> ParseGnomeCopiedFiles(std::string_view text);

// What a drop brings. With the item-list block present, it alone counts: a malformed block brings
// nothing. Without it, the paths of the uri-list.
struct TDroppedItems {
  bool fromIdList = false;
  TItemIdList folder;               // with the block
  std::vector<TItemIdList> items;   // with the block
  std::vector<std::string> paths;   // the items that have a path
};
std::optional<TDroppedItems> ReadDroppedItems(const TShellNamespace& ns, const std::vector<uint8_t>* idList,
                                              std::string_view uriList);

// The effects the dragged items allow: their folder's copy, move and link attributes shared by all
// items (deNone for a malformed block or a vanished item); all three without the block.
uint32_t GetDropEffects(const TShellNamespace& ns, const std::vector<uint8_t>* idList);

// The absolute list split into its folder's list and its last item (the desktop stays the desktop).
std::pair<TItemIdList, TItemIdList> SplitIDList(const TItemIdList& absolute);
// The folder an absolute list names (the desktop for the empty list); null when it names none.
std::unique_ptr<TShellFolder> BindToFolder(const TShellNamespace& ns, const TItemIdList& absolute);
// Where a drop onto the item goes: its path when it is a file-system folder, "" when it takes no drop.
std::string GetUIObjectOfPIDL(const TShellNamespace& ns, const TItemIdList& absolute);
// Where a drop onto the desktop goes: the user's desktop folder, "" when there is none.
std::string GetDesktopDropTarget(const TShellNamespace& ns);

// True when every source lies on the file system of Target (a move there is a rename).
bool SameFileSystem(TFileOperationBackend& backend, const std::vector<std::string>& sources,
                    const std::string& target);

// The effect a drop has: Ctrl copies, Shift moves, both link, when that effect is allowed (else
// none); without them a move on one file system and a copy across, or else the first allowed of copy,
// move, link.
uint32_t ChooseDropEffect(uint32_t allowed, bool sameFileSystem, bool ctrl, bool shift);

// Mouse button bits of a drag's key state.
enum TDragKeyState : uint32_t { dkLeft = 1, dkRight = 2, dkMiddle = 16 };
inline constexpr uint32_t kDragButtons = dkLeft | dkRight | dkMiddle;
enum class TDragAction { Continue, Drop, Cancel };
// Whether a drag with DragButton goes on: cancelled by Escape or any other button down, dropped when
// its button is up.
TDragAction QueryContinueDrag(bool escapePressed, uint32_t keyState, uint32_t dragButton);

// Scrolling a view while a drag hovers over it. Step is called regularly with the point in the view's
// coordinates; more than 30 ms after the previous call, a point within 26 pixels of the left or right
// edge scrolls one column towards it and within 20 pixels of the top or bottom one line, where that
// scroll bar has room. The time of every call is remembered.
class TDragScroller {
public:
  static constexpr int kHorizontalMargin = 26;
  static constexpr int kVerticalMargin = 20;
  static constexpr int64_t kIntervalMs = 30;

  explicit TDragScroller(std::function<int64_t()> clockMs) : clock_(std::move(clockMs)) {}

  struct TStep {
    int dx = 0;  // -1 left, 1 right
    int dy = 0;  // -1 up, 1 down
    bool Scrolled() const { return dx != 0 || dy != 0; }
  };
  TStep Step(int x, int y, int width, int height, bool horizontalRoom, bool verticalRoom);
  // A drag left the view: the next Step starts afresh.
  void Reset() { last_.reset(); }

private:
  std::function<int64_t()> clock_;
  std::optional<int64_t> last_;
};

}  // namespace quorel
