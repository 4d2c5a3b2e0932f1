#pragma once
// Item-identifier lists: how the shell layer names a desktop object (a mount, a folder, a file, a fixed
// virtual folder). A list is a value over bytes, a chain of items ended by a 16-bit zero:
//   item = u16 cb (little-endian, counting itself) | u8 kind | name bytes (cb - 3 of them)
// The empty list (only the terminator) is the desktop. Kinds:
//   1 Computer (no name);
//   2 place: an absolute, normalised path (a mount point under Computer; Home and Trash on the desktop);
//   3 folder and 4 other item: one file-name component in the file system's own bytes;
//   5 fixed virtual folder: an ASCII key.
// An absolute list starts at the desktop, a relative one at some folder; the type does not know which.
//
// Promises: a TItemIdList always holds a well-formed chain (every constructor and reader validates), so
// walking it never reads outside its bytes. Bytes and texts from outside (stored texts, drag data) go
// through the readers here, which answer "no list" for anything malformed and never raise.
// Never: no file-system access here; what a list means (its path, equality through different routes)
// is the namespace's business (shellnamespace.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

enum class TItemKind : uint8_t { Computer = 1, Place = 2, Folder = 3, Item = 4, Virtual = 5 };

// One item of a list, viewed in place (valid while the list lives and is not changed).
struct TItemView {
  TItemKind kind;
  std::string_view name;  // raw bytes; empty for Computer
};

class TItemIdList {
public:
  TItemIdList();  // the desktop (empty list)

  // Single-item lists. Nothing when the name is not acceptable for the kind (see IsValidItemName).
  static std::optional<TItemIdList> MakeItem(TItemKind kind, std::string_view name);
  static TItemIdList Computer();
  // Reads a whole list from bytes (terminator included, nothing after it); nothing when malformed.
  static std::optional<TItemIdList> FromBytes(std::span<const uint8_t> bytes);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }  // bytes including the 2-byte terminator
  bool IsDesktop() const { return bytes_.size() == 2; }
  size_t Count() const;
  std::vector<TItemView> Items() const;
  TItemView Item(size_t index) const;  // index < Count()

  TItemIdList First() const;   // only the first item (the desktop for the desktop)
  TItemIdList Last() const;    // only the last item (the desktop for the desktop)
  TItemIdList Parent() const;  // without the last item (the desktop is its own parent)
  TItemIdList operator+(const TItemIdList& tail) const;  // this list followed by the other
  TItemIdList& operator+=(const TItemIdList& tail);

  // Byte equality; the namespace's IsEqual also knows that two routes to one path are the same.
  friend bool operator==(const TItemIdList&, const TItemIdList&) = default;
  friend auto operator<=>(const TItemIdList&, const TItemIdList&) = default;

private:
  std::vector<uint8_t> bytes_;
  explicit TItemIdList(std::vector<uint8_t> bytes);  // well formed
  size_t LastOffset() const;  // of the last item; the list is not the desktop
  TItemView ViewAt(size_t pos) const;
};

// True when Name may stand in an item of the kind: Computer has none; a place is an absolute path
// without empty, "." or ".." components, without a trailing "/" (unless it is "/") and without NUL; a
// folder or item is one non-empty component other than "." and "..", without "/" or NUL; a virtual key
// is printable ASCII without "/".
bool IsValidItemName(TItemKind kind, std::string_view name);

// The storable text of a list: "#" and the byte in decimal for every byte including the terminator;
// the empty text for the desktop.
std::string PIDLToString(const TItemIdList& list);
// The list back from such a text: the empty text is the desktop; anything else must be "#"-separated
// decimal numbers 0..255 forming a well-formed list, else nothing.
std::optional<TItemIdList> StringToPIDL(std::string_view text);

// The drag-and-drop block of item lists: u32 count n, n + 1 u32 offsets from the start of the block
// (the folder's absolute list, then each item's relative list), then the lists, each whole with its
// terminator. All numbers little-endian.
struct TIdListArray {
  TItemIdList folder;
  std::vector<TItemIdList> items;
};
std::vector<uint8_t> MakeIdListArray(const TIdListArray& array);
// Nothing when the block is malformed: a count the block cannot hold, an offset into the table or past
// the block, or a list that is not well formed where its offset points.
std::optional<TIdListArray> ReadIdListArray(std::span<const uint8_t> block);

// The root folders the views may be given, with their historical numbers (RootFolderToCSIDL).
enum class TGXRootFolder : uint8_t {
  rDesktop, rPrograms, rControlPanel, rPrinters, rPersonal, rFavorites, rStartup, rRecent, rSendTo,
  rBitBucket, rStartMenu, rDesktopDirectory, rDrives, rNetwork, rNetworkNeighborhood, rFonts, rHistory,
  rTemplates, rCommonStartMenu, rCommonPrograms, rCommonStartup, rCommonDesktopDirectory, rAppData,
  rPrinterNeighborhood, rCustom
};
int RootFolderToCSIDL(TGXRootFolder root);

}  // namespace quorel
