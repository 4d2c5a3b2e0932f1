#pragma once
// The program's shell namespace over the Linux file system: the one place that knows what an
// item-identifier list names and how to list, describe, compare and rename it.
//
// The tree:
//   Desktop (the empty list)
//   ├─ Home        place $HOME
//   ├─ Computer    ├─ "/" ("File System"), then each drive (mountinfo.h), as places
//   ├─ Trash       place $XDG_DATA_HOME/Trash/files (when it exists)
//   └─ the items of the XDG desktop folder, unless that folder is $HOME
//   Fixed virtual folders (Control Panel, Printers, ...) stand alone under the desktop and are empty.
// A list has a path when it reaches a place (or a desktop-folder item); folders and items below add one
// component each. Two lists are equal when both have a path and the paths are equal (one folder through
// Home and through Computer), otherwise when their bytes are.
//
// Paths are bytes: names are never case-folded or re-encoded; UTF-8 decoding happens only for display
// names. Sorting, type names, icons and locale figures come from the TShellProvider.
// Nothing here raises except DiskInDrive (shellcommon.h). The namespace may be used from several threads
// (its mount cache is locked); a TShellFolder is used by one thread at a time (it caches sort keys).
// The namespace must outlive the folders bound from it.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/core/itemidlist.h"
#include "shell/core/mountinfo.h"
#include "shell/core/shellfilesystem.h"
#include "shell/core/shellprovider.h"

namespace quorel {

// Attribute bits (the values the views and stored settings know).
namespace shellattr {
constexpr uint32_t CanCopy = 0x00000001;
constexpr uint32_t CanMove = 0x00000002;
constexpr uint32_t CanLink = 0x00000004;  // a symbolic link to it can be made
constexpr uint32_t CanRename = 0x00000010;
constexpr uint32_t CanDelete = 0x00000020;
constexpr uint32_t Ghosted = 0x00008000;
constexpr uint32_t Link = 0x00010000;
constexpr uint32_t Share = 0x00020000;  // never set
constexpr uint32_t ReadOnly = 0x00040000;
constexpr uint32_t Hidden = 0x00080000;
constexpr uint32_t Validate = 0x01000000;
constexpr uint32_t Removable = 0x02000000;
constexpr uint32_t Compressed = 0x04000000;
constexpr uint32_t Folder = 0x20000000;
constexpr uint32_t FileSystem = 0x40000000;
constexpr uint32_t HasSubfolder = 0x80000000;
}  // namespace shellattr

// What EnumObjects lists.
enum : uint32_t { kEnumFolders = 0x20, kEnumNonFolders = 0x40, kEnumIncludeHidden = 0x80 };

// Find data: size, modification time and attribute letters R H S D C (S: FIFOs, sockets, devices).
namespace findattr {
constexpr uint32_t ReadOnly = 0x01, Hidden = 0x02, System = 0x04, Directory = 0x10, Compressed = 0x800;
}
struct TFindData {
  int64_t size = 0;  // bytes; 0 for folders
  int64_t mtimeNs = 0;
  uint32_t attributes = 0;  // findattr bits
};

enum class TDisplayName { Normal, InFolder, ForParsing };

struct TRenameResult {
  bool ok = false;
  std::string error;    // why not, for the user
  TItemIdList newItem;  // the item under its new name (relative, one item)
};

class TShellFolder;

class TShellNamespace {
public:
  // Reads the environment (HOME, XDG_*) and the XDG user folders through Fs at creation.
  TShellNamespace(std::shared_ptr<TShellFileSystem> fs, std::shared_ptr<TShellProvider> provider);
  ~TShellNamespace();

  TShellFileSystem& Fs() const { return *fs_; }
  TShellProvider& Provider() const { return *provider_; }

  // The user's folders as this namespace found them.
  const std::string& HomeDir() const { return home_; }
  const std::string& DataHome() const { return dataHome_; }
  const std::string& ConfigHome() const { return configHome_; }
  const std::string& DesktopDir() const { return desktopDir_; }
  const std::string& DocumentsDir() const { return documentsDir_; }
  const std::string& TemplatesDir() const { return templatesDir_; }
  const std::string& TrashDir() const { return trashDir_; }

  TItemIdList HomeList() const;
  TItemIdList TrashList() const;
  // The list of a root folder; nothing for rCustom. Mapped folders that do not exist, and roots with no
  // Linux counterpart, are fixed virtual folders.
  std::optional<TItemIdList> RootFolderList(TGXRootFolder root) const;

  // The file-system path of an absolute list, or nothing (desktop, Computer, virtual folders, malformed
  // routes).
  std::optional<std::string> PathOf(const TItemIdList& absolute) const;
  // The canonical list of an existing path or file: URL: Computer ▸ the drive with the longest mount-point
  // prefix ▸ one item per component. Nothing for relative paths, other URLs and missing objects.
  std::optional<TItemIdList> ParsePath(std::string_view pathOrUrl) const;
  bool IsEqual(const TItemIdList& a, const TItemIdList& b) const;
  // True when Parent contains Child (directly, with Immediate).
  bool IsParent(const TItemIdList& parent, const TItemIdList& child, bool immediate) const;

  // A folder object for an absolute list; nothing when the list does not name a folder.
  std::unique_ptr<TShellFolder> Bind(const TItemIdList& absolute) const;
  std::unique_ptr<TShellFolder> Desktop() const { return Bind(TItemIdList()); }

  // The drives Computer shows, and every mount of the table (with the drive type it would have).
  std::vector<TDrive> Drives() const;
  std::vector<TDrive> Mounts() const;
  // Reads the mount table (and disk labels) again.
  void FlushCache();

private:
  friend class TShellFolder;
  std::shared_ptr<TShellFileSystem> fs_;
  std::shared_ptr<TShellProvider> provider_;
  std::string home_, dataHome_, configHome_, desktopDir_, documentsDir_, templatesDir_, trashDir_;

  mutable std::mutex lock_;
  mutable bool loaded_ = false;
  mutable std::vector<TDrive> drives_, mounts_;
  mutable std::map<std::pair<uint32_t, uint32_t>, std::string> labels_;
  void LoadLocked() const;
  std::optional<TDrive> MountHolding(const std::string& path) const;  // longest prefix, whole table
  std::optional<TDrive> DriveAt(const std::string& mountPoint) const;  // a shown drive's mount point
  std::string LabelOf(const TDrive& drive) const;
  bool IsMountPoint(const std::string& path) const;
  bool DesktopFolderShown() const;
  // One item per component below Folder (folders, and the last one as a folder or item); nothing when a
  // component does not exist or a non-folder has components below it.
  std::optional<TItemIdList> WalkFrom(std::string folder, std::span<const std::string> parts) const;
};

class TShellFolder {
public:
  // What the folder is.
  enum class TKind { Desktop, Computer, Virtual, Path };

  TShellFolder(const TShellNamespace& ns, TItemIdList absolute, TKind kind, std::string pathOrKey);

  const TItemIdList& AbsoluteList() const { return absolute_; }
  TKind Kind() const { return kind_; }
  // The folder's path ("" for Desktop, Computer and virtual folders).
  const std::string& Path() const { return kind_ == TKind::Path ? pathOrKey_ : empty_; }
  bool IsFileSystem() const { return kind_ == TKind::Path; }

  // The folder's items as one-item relative lists, in the file system's order; an unreadable folder
  // gives none (and its errno in *Error). Entries that vanish while the folder is read are skipped.
  std::vector<TItemIdList> EnumObjects(uint32_t flags, int* error = nullptr) const;
  // EnumObjects with what the listing learnt of each file-system item on the way (through links, as
  // GetFindData would give it): whether it is a folder, the size of the others, and its modification
  // time. Lets a view that lists thousands of items skip looking each one up again.
  struct TListedItem {
    TItemIdList item;
    bool known = false;  // looked up (false: not a file-system item, or unreadable)
    bool folder = false;
    int64_t size = 0;    // 0 for folders
    int64_t mtimeNs = 0;
  };
  std::vector<TListedItem> ListObjects(uint32_t flags, int* error = nullptr) const;
  // The attributes the items share, asked with Mask (more bits may come back); nothing when an item
  // does not exist.
  std::optional<uint32_t> GetAttributesOf(std::span<const TItemIdList> items, uint32_t mask) const;
  std::string GetDisplayNameOf(const TItemIdList& item, TDisplayName kind = TDisplayName::Normal) const;
  // A relative list for a name or relative path in this folder (for the desktop: an absolute path or
  // file: URL, giving the canonical list). Nothing when an object on the way does not exist.
  std::optional<TItemIdList> ParseDisplayName(std::string_view text) const;
  std::unique_ptr<TShellFolder> BindToObject(const TItemIdList& item) const;
  // Negative, 0 or positive. Column 0: folders first, then the user's collation of display names
  // (numeric, ignoring case), then the bytes of the names.
  int CompareIDs(int column, const TItemIdList& a, const TItemIdList& b) const;
  // CompareIDs' name order (column 0) worked out once for an item, so that sorting many items compares
  // keys instead of describing both items at every comparison. A key points into this folder's cache of
  // collation keys and at Item: it must outlive neither.
  struct TNameKey {
    int rank = 3;  // fixed places first
    bool folder = false;
    const TCollationKey* collation = nullptr;
    std::string_view rawName;  // the item's bytes (this folder's for the desktop list)
    const TItemIdList* item = nullptr;
  };
  TNameKey NameKey(const TItemIdList& item) const;
  // Negative, 0 or positive, as CompareIDs(0, ...) compares the keys' items.
  static int CompareNameKeys(const TNameKey& a, const TNameKey& b);
  // Renames an item in place; never replaces an existing object.
  TRenameResult SetNameOf(const TItemIdList& item, std::string_view newName) const;
  // Column captions (Name, Type, and for Computer Total Size and Free Space; five for file-system
  // folders) and an item's texts in them.
  std::vector<std::string> ColumnNames() const;
  std::string GetDetailsOf(const TItemIdList& item, int column) const;
  int GetIconOf(const TItemIdList& item, bool open) const;
  std::optional<TFindData> GetFindData(const TItemIdList& item) const;
  TFileTypeInfo TypeOf(const TItemIdList& item) const;
  // The views' tool tip: type name, size and modification time, one a line.
  std::string GetInfoTip(const TItemIdList& item) const;

private:
  const TShellNamespace& ns_;
  TItemIdList absolute_;
  TKind kind_;
  std::string pathOrKey_;
  std::string empty_;
  // Keys by display name, found by a name's view without copying it.
  struct TNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  mutable std::unordered_map<std::string, std::unique_ptr<TCollationKey>, TNameHash, std::equal_to<>> sortKeys_;
  struct TObject;
  // What an item is; WithStat also looks it up in the file system (existence, type, links).
  TObject Describe(const TItemIdList& item, bool withStat = true) const;
  TNameKey NameKeyOf(const TObject& object, const TItemIdList& item) const;
  std::string DisplayNameOf(const TObject& object, TDisplayName kind) const;
  uint32_t AttributesOf(const TObject& object, uint32_t mask) const;
  const TCollationKey& SortKey(std::string_view displayName) const;
  bool FindsSubfolder(const TObject& object) const;
};

}  // namespace quorel
