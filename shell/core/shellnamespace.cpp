/*
 * Builds the shell namespace over a TShellFileSystem: item id lists are turned into paths and
 * back, the mount table becomes drives, and TShellFolder answers listing, attribute, name, sort,
 * rename and detail questions for the desktop, Computer, the fixed virtual folders and real
 * folders. The constructor settles home, the XDG data and config folders and the user folders
 * once, from the environment and user-dirs.dirs. Drive, mount and label data is read lazily under
 * lock_ and read again by FlushCache. Each folder question begins with Describe, which turns a
 * relative item into a TObject holding its path and, when asked, its lstat and stat results; the
 * attribute, type, icon and detail methods work from that object.
 */
#include "shell/core/shellnamespace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <system_error>

#include "shell/core/shellcommon.h"
#include "shell/core/utf8.h"

namespace quorel {

namespace {

// Limits on what the namespace reads from files it does not own.
constexpr size_t kMaxMountInfoBytes = 4 << 20;  // far above any real table
constexpr size_t kMaxSmallFileBytes = 64 << 10;  // user-dirs.dirs, sysfs values
constexpr size_t kMaxSubfolderScan = 4096;       // entries read to find one subfolder

// A slash is added only when Folder does not end in one, so "/" and "a" give "/a"; an empty Name
// leaves a trailing slash, which listFolder relies on.
std::string JoinPath(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out.append(name);
  return out;
}

std::string_view LastComponent(std::string_view path) {
  if (path == "/") return path;
  // With no slash, rfind's npos plus one wraps to 0 and the whole text is returned; "/mnt/usb"
  // gives "usb".
  return path.substr(path.rfind('/') + 1);
}

std::string ParentPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/a" gives "/" and "/a/b" gives "/a"; a path with no slash also gives "/".
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// True when Path lies in Folder or is Folder (component-wise).
bool PathWithin(const std::string& path, const std::string& folder) {
  // The root holds every absolute path; otherwise the prefix must end at a component boundary, so
  // "/mnt" holds "/mnt" and "/mnt/x" but not "/mnt2".
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// Splits an absolute path into components, dropping empty and "." ones and applying ".." (never above
// "/"). Nothing when the path is not absolute or holds a NUL.
std::optional<std::vector<std::string>> NormalComponents(std::string_view path) {
  // A NUL would end the path early at the kernel, so such paths are refused rather than silently
  // shortened.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." at the root is dropped: "/a/../../b" gives the single component "b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    // Moving past the last slash ends the loop; a trailing slash only yields an empty part, which
    // is dropped.
    start = end + 1;
  }
  return parts;
}

std::string NormalPath(std::string_view path) {
  auto parts = NormalComponents(path);
  // An invalid or empty component list gives "/".
  if (!parts || parts->empty()) return "/";
  std::string out;
  for (const std::string& p : *parts) out += "/" + p;
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///a%20b" and "file://localhost/a%20b" to "/a b"; nothing for other URLs.
std::optional<std::string> FileUrlPath(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  // Only the host "localhost" is stripped; any other host leaves text not starting with "/", which
  // is refused below.
  if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    // An escape needs both hex digits inside the text: "%20" becomes a space, while a "%2" at the
    // end stays as written.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else if (rest[i] == '?' || rest[i] == '#') {
      break;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// udev writes unsafe characters of a label as \xHH.
std::string DecodeLabel(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape takes four bytes, a backslash, "x" and two hex digits; a shorter or malformed one
    // is copied unchanged.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && HexValue(s[i + 2]) >= 0 && HexValue(s[i + 3]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 2]) * 16 + HexValue(s[i + 3]));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A name decoded from UTF-8 for display: bytes that are not valid UTF-8 become U+FFFD.
std::string DisplayText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    uint32_t cp = 0;
    const size_t len = Utf8SequenceAt(raw, i, &cp);
    if (len) out.append(raw.substr(i, len));
    else out += "\xEF\xBF\xBD";
    i += len ? len : 1;
  }
  return out;
}

// Raw itself when it is valid UTF-8 (the usual name: nothing is copied), else DisplayText(Raw) kept in
// *Buffer.
std::string_view DisplayView(std::string_view raw, std::string* buffer) {
  for (size_t i = 0; i < raw.size();) {
    // ASCII bytes pass without decoding, so a plain name costs one scan.
    if (static_cast<unsigned char>(raw[i]) < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = 0;
    const size_t len = Utf8SequenceAt(raw, i, &cp);
    // The first invalid sequence stops the scan and the whole name is rebuilt into Buffer; the
    // view returned then points into Buffer, which must outlive it.
    if (len == 0) {
      *buffer = DisplayText(raw);
      return *buffer;
    }
    i += len;
  }
  return raw;
}

// The last item's bytes ("" for the desktop).
std::string_view LastName(const TItemIdList& list) {
  return list.IsDesktop() ? std::string_view() : list.Item(list.Count() - 1).name;
}

// ReadDir never returns "." or "..", so any leading dot here marks a hidden name.
bool IsHiddenName(std::string_view name) { return !name.empty() && name[0] == '.'; }

// Fixed virtual folders: key and display name.
struct TVirtualFolder {
  const char* key;
  const char* name;
};
// The keys are the names of Virtual items and are looked up by Bind, Describe and RootFolderList.
constexpr TVirtualFolder kVirtualFolders[] = {
    {"controlpanel", "Control Panel"}, {"printers", "Printers"},
    {"favorites", "Favorites"},        {"recent", "Recent"},
    {"network", "Network"},            {"networkneighborhood", "Network Neighborhood"},
    {"history", "History"},            {"printerneighborhood", "Printer Neighborhood"},
    {"commondesktop", "Common Desktop"}, {"documents", "Documents"},
    {"desktopfolder", "Desktop"},      {"trash", "Trash"},
    {"templates", "Templates"},        {"startup", "Startup"},
    {"commonstartup", "Common Startup"}, {"programs", "Programs"},
    {"startmenu", "Start Menu"},       {"commonprograms", "Common Programs"},
    {"commonstartmenu", "Common Start Menu"}, {"appdata", "Application Data"},
    {"fonts", "Fonts"},                {"sendto", "Send To"},
};

// nullptr for an unknown key, which Bind refuses and Describe treats as no virtual folder.
const char* VirtualName(std::string_view key) {
  for (const TVirtualFolder& v : kVirtualFolders)
    if (key == v.key) return v.name;
  return nullptr;
}

TItemIdList Single(TItemKind kind, std::string_view name) {
  auto item = TItemIdList::MakeItem(kind, name);
  // When MakeItem refuses the name, the empty list, the desktop's, is returned instead.
  return item ? *item : TItemIdList();
}

const char* DriveTypeName(TDriveType type) {
  switch (type) {
    case TDriveType::Removable: return "Removable Disk";
    case TDriveType::Remote: return "Network Drive";
    case TDriveType::CdRom: return "CD Drive";
    case TDriveType::RamDisk: return "RAM Disk";
    default: return "Local Disk";
  }
}

// Icon names listed most specific first, each list ending in "drive-harddisk".
std::vector<std::string> DriveIcons(TDriveType type) {
  switch (type) {
    case TDriveType::Removable: return {"drive-removable-media", "drive-harddisk"};
    case TDriveType::Remote: return {"folder-remote", "drive-harddisk"};
    case TDriveType::CdRom: return {"media-optical", "drive-optical", "drive-harddisk"};
    default: return {"drive-harddisk"};
  }
}

// The errno value's generic message.
std::string ErrorText(int err) { return std::generic_category().message(err); }

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The namespace

TShellNamespace::TShellNamespace(std::shared_ptr<TShellFileSystem> fs, std::shared_ptr<TShellProvider> provider)
    : fs_(std::move(fs)), provider_(std::move(provider)) {
  auto absoluteEnv = [&](const char* name) -> std::optional<std::string> {
    auto v = fs_->Env(name);
    // Only absolute values are taken, normalised; an empty or relative value falls back to the
    // default after it.
    if (v && !v->empty() && (*v)[0] == '/') return NormalPath(*v);
    return std::nullopt;
  };
  home_ = absoluteEnv("HOME").value_or("/");
  dataHome_ = absoluteEnv("XDG_DATA_HOME").value_or(JoinPath(home_, ".local/share"));
  configHome_ = absoluteEnv("XDG_CONFIG_HOME").value_or(JoinPath(home_, ".config"));
  trashDir_ = JoinPath(dataHome_, "Trash/files");
  desktopDir_ = JoinPath(home_, "Desktop");
  documentsDir_ = JoinPath(home_, "Documents");
  templatesDir_ = JoinPath(home_, "Templates");
  // The XDG user folders: lines such as XDG_DESKTOP_DIR="$HOME/Desktop".
  std::string dirs;
  if (fs_->ReadFile(JoinPath(configHome_, "user-dirs.dirs"), dirs, kMaxSmallFileBytes) == 0) {
    size_t start = 0;
    while (start < dirs.size()) {
      size_t end = dirs.find('\n', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string line = dirs.substr(start, end - start);
      start = end + 1;
      const size_t eq = line.find('=');
      // A line must read KEY="value", with the quote right after "=" and another at the end;
      // XDG_DESKTOP_DIR="$HOME/Desktop" gives the inner text $HOME/Desktop.
      if (eq == std::string::npos || line.size() < eq + 3 || line[eq + 1] != '"' || line.back() != '"') continue;
      const std::string key = line.substr(0, eq);
      std::string value = line.substr(eq + 2, line.size() - eq - 3);
      // Only a leading "$HOME" is replaced by home_; any value still not absolute is skipped
      // below.
      if (value.rfind("$HOME", 0) == 0) value = home_ + value.substr(5);
      if (value.empty() || value[0] != '/') continue;
      value = NormalPath(value);
      // Keys other than these three are ignored, and a later line for one key overrides an earlier
      // one.
      if (key == "XDG_DESKTOP_DIR") desktopDir_ = value;
      else if (key == "XDG_DOCUMENTS_DIR") documentsDir_ = value;
      else if (key == "XDG_TEMPLATES_DIR") templatesDir_ = value;
    }
  }
}

TShellNamespace::~TShellNamespace() = default;

// A Place item's name is its whole absolute path.
TItemIdList TShellNamespace::HomeList() const { return Single(TItemKind::Place, home_); }
TItemIdList TShellNamespace::TrashList() const { return Single(TItemKind::Place, trashDir_); }

std::optional<TItemIdList> TShellNamespace::RootFolderList(TGXRootFolder root) const {
  using R = TGXRootFolder;
  std::string path;
  const char* key = nullptr;
  switch (root) {
    case R::rDesktop: return TItemIdList();
    case R::rDrives: return TItemIdList::Computer();
    case R::rCustom: return std::nullopt;
    case R::rBitBucket: {
      TStatInfo st;
      // Trash is a place only while its folder exists; otherwise the virtual "trash" item stands
      // for it.
      if (fs_->Stat(trashDir_, true, st) == 0 && st.type == TFileType::Directory) return TrashList();
      return Single(TItemKind::Virtual, "trash");
    }
    case R::rPersonal: path = documentsDir_, key = "documents"; break;
    case R::rDesktopDirectory: path = desktopDir_, key = "desktopfolder"; break;
    case R::rTemplates: path = templatesDir_, key = "templates"; break;
    case R::rStartup: path = JoinPath(configHome_, "autostart"), key = "startup"; break;
    case R::rCommonStartup: path = "/etc/xdg/autostart", key = "commonstartup"; break;
    case R::rPrograms: path = JoinPath(dataHome_, "applications"), key = "programs"; break;
    case R::rStartMenu: path = JoinPath(dataHome_, "applications"), key = "startmenu"; break;
    case R::rCommonPrograms: path = "/usr/share/applications", key = "commonprograms"; break;
    case R::rCommonStartMenu: path = "/usr/share/applications", key = "commonstartmenu"; break;
    case R::rAppData: path = dataHome_, key = "appdata"; break;
    case R::rFonts: path = JoinPath(dataHome_, "fonts"), key = "fonts"; break;
    case R::rSendTo: path = JoinPath(dataHome_, "quorel/sendto"), key = "sendto"; break;
    case R::rControlPanel: key = "controlpanel"; break;
    case R::rPrinters: key = "printers"; break;
    case R::rFavorites: key = "favorites"; break;
    case R::rRecent: key = "recent"; break;
    case R::rNetwork: key = "network"; break;
    case R::rNetworkNeighborhood: key = "networkneighborhood"; break;
    case R::rHistory: key = "history"; break;
    case R::rPrinterNeighborhood: key = "printerneighborhood"; break;
    case R::rCommonDesktopDirectory: key = "commondesktop"; break;
  }
  // A real folder is used only when it exists as a directory, links followed, and parses;
  // otherwise the virtual item of its key is answered.
  if (!path.empty()) {
    TStatInfo st;
    if (fs_->Stat(path, true, st) == 0 && st.type == TFileType::Directory)
      if (auto list = ParsePath(path)) return list;
  }
  // Every case without a key has already returned, so this is reached only for a value the switch
  // does not name.
  if (!key) return std::nullopt;
  return Single(TItemKind::Virtual, key);
}

void TShellNamespace::LoadLocked() const {
  if (loaded_) return;
  // Set before reading, so a failed read is not retried on every call; only FlushCache clears it.
  loaded_ = true;
  std::string text;
  // A read error is ignored: empty text gives an empty table and so no drives or mounts.
  fs_->ReadFile("/proc/self/mountinfo", text, kMaxMountInfoBytes);
  const std::vector<TMountEntry> table = ParseMountInfo(text);
  // A source counts as a block device only when it is an absolute path whose node, links followed,
  // is one.
  auto isBlock = [&](const std::string& source) {
    TStatInfo st;
    return !source.empty() && source[0] == '/' && fs_->Stat(source, true, st) == 0 &&
           st.type == TFileType::BlockDevice;
  };
  auto isRemovable = [&](uint32_t major, uint32_t minor) {
    // A partition's own folder has no "removable"; its disk's (the parent folder) has.
    const std::string dev = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::string value;
    if (fs_->ReadFile(dev + "/removable", value, kMaxSmallFileBytes) != 0 &&
        fs_->ReadFile(dev + "/../removable", value, kMaxSmallFileBytes) != 0)
      return false;
    return !value.empty() && value[0] == '1';
  };
  // SelectDrives picks the mounts shown on Computer; mounts_ below keeps every entry of the table.
  drives_ = SelectDrives(table, isBlock, isRemovable);
  mounts_.clear();
  for (const TMountEntry& m : table) {
    TDriveType type = TDriveType::Fixed;
    // Types are tried in order: optical file systems, remote ones, tmpfs, then a removable block
    // device; anything else is Fixed.
    if (m.fsType == "iso9660" || m.fsType == "udf") type = TDriveType::CdRom;
    else if (IsRemoteFsType(m.fsType)) type = TDriveType::Remote;
    else if (m.fsType == "tmpfs") type = TDriveType::RamDisk;
    else if (isBlock(m.source) && isRemovable(m.devMajor, m.devMinor)) type = TDriveType::Removable;
    mounts_.push_back({m, type});
  }
  // Disk labels: /dev/disk/by-label/<label> links to the device node.
  labels_.clear();
  std::vector<TDirEntry> entries;
  const std::string byLabel = "/dev/disk/by-label";
  if (fs_->ReadDir(byLabel, entries) == 0) {
    for (const TDirEntry& e : entries) {
      TStatInfo st;
      // Stat follows the link to the device node; its rdev numbers key the label and later match a
      // mount's devMajor and devMinor in LabelOf.
      if (fs_->Stat(JoinPath(byLabel, e.name), true, st) == 0 && st.type == TFileType::BlockDevice)
        labels_[{st.rdevMajor, st.rdevMinor}] = DecodeLabel(e.name);
    }
  }
}

void TShellNamespace::FlushCache() {
  std::lock_guard guard(lock_);
  // Cleared and reloaded under the same lock, so no reader sees the tables half rebuilt.
  loaded_ = false;
  LoadLocked();
}

std::vector<TDrive> TShellNamespace::Drives() const {
  std::lock_guard guard(lock_);
  LoadLocked();
  return drives_;
}

std::vector<TDrive> TShellNamespace::Mounts() const {
  std::lock_guard guard(lock_);
  LoadLocked();
  return mounts_;
}

std::optional<TDrive> TShellNamespace::MountHolding(const std::string& path) const {
  std::lock_guard guard(lock_);
  LoadLocked();
  const TDrive* best = nullptr;
  // The longest mount point holding the path wins; with ">=", of two entries for the same mount
  // point the later one in the table wins. "/home/a/x" with mounts "/" and "/home" gives "/home".
  for (const TDrive& m : mounts_)
    if (PathWithin(path, m.mount.mountPoint) && (!best || m.mount.mountPoint.size() >= best->mount.mountPoint.size()))
      best = &m;
  if (!best) return std::nullopt;
  return *best;
}

std::optional<TDrive> TShellNamespace::DriveAt(const std::string& mountPoint) const {
  std::lock_guard guard(lock_);
  LoadLocked();
  for (const TDrive& d : drives_)
    if (d.mount.mountPoint == mountPoint) return d;
  return std::nullopt;
}

bool TShellNamespace::IsMountPoint(const std::string& path) const {
  std::lock_guard guard(lock_);
  LoadLocked();
  // Exact text match against every mount, shown as a drive or not.
  return std::any_of(mounts_.begin(), mounts_.end(), [&](const TDrive& m) { return m.mount.mountPoint == path; });
}

std::string TShellNamespace::LabelOf(const TDrive& drive) const {
  std::lock_guard guard(lock_);
  // No LoadLocked here: before the first load the table is empty and every drive answers the empty
  // text.
  auto it = labels_.find({drive.mount.devMajor, drive.mount.devMinor});
  return it == labels_.end() ? std::string() : it->second;
}

// When the XDG desktop folder is home itself, the desktop does not list it and PathOf maps no
// first-level file items.
bool TShellNamespace::DesktopFolderShown() const { return desktopDir_ != home_; }

std::optional<std::string> TShellNamespace::PathOf(const TItemIdList& absolute) const {
  std::optional<std::string> path;
  const auto items = absolute.Items();
  // Computer may only come first; a Place sets the path on the desktop or right under Computer;
  // Folder and Item parts append to it. [Computer, Place "/mnt/usb", Folder "a", Item "b.txt"]
  // gives "/mnt/usb/a/b.txt", while Computer alone gives nothing.
  for (size_t i = 0; i < items.size(); ++i) {
    const TItemView& item = items[i];
    switch (item.kind) {
      case TItemKind::Computer:
        if (i != 0) return std::nullopt;
        break;
      case TItemKind::Place:
        // On the desktop, or a drive right under Computer.
        if (!(i == 0 || (i == 1 && items[0].kind == TItemKind::Computer))) return std::nullopt;
        path = std::string(item.name);
        break;
      case TItemKind::Folder:
      case TItemKind::Item:
        if (i == 0) {
          if (!DesktopFolderShown()) return std::nullopt;
          // A first-level file item is an entry of the desktop folder.
          path = JoinPath(desktopDir_, item.name);
        } else if (!path || (items[i - 1].kind == TItemKind::Item)) {
          return std::nullopt;  // nothing lies inside a non-folder item
        } else {
          path = JoinPath(*path, item.name);
        }
        break;
      case TItemKind::Virtual:
        return std::nullopt;
    }
  }
  return path;
}

std::optional<TItemIdList> TShellNamespace::WalkFrom(std::string folder, std::span<const std::string> parts) const {
  TItemIdList list;
  for (size_t i = 0; i < parts.size(); ++i) {
    folder = JoinPath(folder, parts[i]);
    TStatInfo st;
    // lstat must succeed, so a broken link still becomes an item; the second stat follows links,
    // so a link to a folder becomes a Folder item.
    if (fs_->Stat(folder, false, st) != 0) return std::nullopt;
    const bool isFolder = fs_->Stat(folder, true, st) == 0 && st.type == TFileType::Directory;
    if (!isFolder && i + 1 < parts.size()) return std::nullopt;  // nothing lies inside a file
    auto item = TItemIdList::MakeItem(isFolder ? TItemKind::Folder : TItemKind::Item, parts[i]);
    if (!item) return std::nullopt;
    list += *item;
  }
  return list;
}

std::optional<TItemIdList> TShellNamespace::ParsePath(std::string_view text) const {
  const auto fromUrl = FileUrlPath(text);
  // A file URL is decoded first; any other text must itself be an absolute path.
  const auto parts = NormalComponents(fromUrl ? std::string_view(*fromUrl) : text);
  if (!parts) return std::nullopt;
  // The drive with the longest mount point holding the path.
  std::string path = "/";
  for (const std::string& p : *parts) path = JoinPath(path, p);
  std::string mountPoint = "/";
  // Only shown drives are tried, so a path on a mount Computer does not show is walked from a
  // shorter drive's mount point or from "/".
  for (const TDrive& d : Drives())
    if (PathWithin(path, d.mount.mountPoint) && d.mount.mountPoint.size() > mountPoint.size())
      mountPoint = d.mount.mountPoint;
  TStatInfo st;
  if (fs_->Stat(mountPoint, true, st) != 0) return std::nullopt;
  // The mount point's components are skipped: "/mnt/usb/a" under drive "/mnt/usb" skips two and
  // walks "a", giving [Computer, Place "/mnt/usb", "a"].
  const size_t skip = NormalComponents(mountPoint)->size();
  auto below = WalkFrom(mountPoint, std::span(*parts).subspan(skip));
  if (!below) return std::nullopt;
  // Every parsed path is rooted at Computer, even one under home.
  return TItemIdList::Computer() + Single(TItemKind::Place, mountPoint) + *below;
}

bool TShellNamespace::IsEqual(const TItemIdList& a, const TItemIdList& b) const {
  if (a == b) return true;
  // Different lists that map to the same path are equal, such as a desktop-folder item and the
  // Computer route to that same file.
  const auto pa = PathOf(a), pb = PathOf(b);
  return pa && pb && *pa == *pb;
}

bool TShellNamespace::IsParent(const TItemIdList& parent, const TItemIdList& child, bool immediate) const {
  const auto pp = PathOf(parent), pc = PathOf(child);
  if (pp && pc) {
    // A path is never its own parent; PathWithin keeps "/mnt" from holding "/mnt2".
    if (*pp == *pc || !PathWithin(*pc, *pp)) return false;
    if (!immediate) return true;
    return ParentPath(*pc) == *pp;
  }
  const size_t pn = parent.Count(), cn = child.Count();
  // Lists without paths (virtual items, Computer) are compared by item prefix: the desktop's empty
  // list is a parent of any other list, and an immediate parent only of a one-item list.
  if (cn <= pn || (immediate && cn != pn + 1)) return false;
  TItemIdList head = child;
  while (head.Count() > pn) head = head.Parent();
  return head == parent;
}

std::unique_ptr<TShellFolder> TShellNamespace::Bind(const TItemIdList& absolute) const {
  using K = TShellFolder::TKind;
  if (absolute.IsDesktop()) return std::make_unique<TShellFolder>(*this, absolute, K::Desktop, "");
  if (absolute.Count() == 1) {
    const TItemView item = absolute.Item(0);
    if (item.kind == TItemKind::Computer) return std::make_unique<TShellFolder>(*this, absolute, K::Computer, "");
    // An unknown virtual key binds nothing.
    if (item.kind == TItemKind::Virtual)
      return VirtualName(item.name) ? std::make_unique<TShellFolder>(*this, absolute, K::Virtual, std::string(item.name))
                                    : nullptr;
  }
  auto path = PathOf(absolute);
  if (!path) return nullptr;
  TStatInfo st;
  // Only existing directories, links followed, bind as Path folders; files and broken paths give
  // nullptr.
  if (fs_->Stat(*path, true, st) != 0 || st.type != TFileType::Directory) return nullptr;
  return std::make_unique<TShellFolder>(*this, absolute, K::Path, *path);
}

// ---------------------------------------------------------------------------------------------------
// Folders

// What one item (relative to a folder) is.
struct TShellFolder::TObject {
  enum class TWhat { Missing, Desktop, Computer, Virtual, Path } what = TWhat::Missing;
  TItemIdList absolute;
  TItemKind lastKind = TItemKind::Item;
  std::string path;     // Path
  std::string key;      // Virtual
  std::string rawName;  // the last item's bytes (a component, a place's path)
  bool isPlace = false;  // a place: Home, Trash or a drive
  // When false, lst and st are not filled and statOk stays false.
  bool exists = false;   // lstat answered
  TStatInfo lst, st;     // of the object itself and through links
  bool statOk = false;   // through links answered
  std::optional<TDrive> drive;  // a shown drive's mount point
};

TShellFolder::TShellFolder(const TShellNamespace& ns, TItemIdList absolute, TKind kind, std::string pathOrKey)
    : ns_(ns), absolute_(std::move(absolute)), kind_(kind), pathOrKey_(std::move(pathOrKey)) {}

TShellFolder::TObject TShellFolder::Describe(const TItemIdList& item, bool withStat) const {
  TObject o;
  // An empty Item describes this folder itself.
  o.absolute = absolute_ + item;
  if (o.absolute.IsDesktop()) {
    o.what = TObject::TWhat::Desktop;
    return o;
  }
  const TItemView last = o.absolute.Item(o.absolute.Count() - 1);
  o.lastKind = last.kind;
  o.rawName = std::string(last.name);
  if (o.absolute.Count() == 1 && last.kind == TItemKind::Computer) {
    o.what = TObject::TWhat::Computer;
    return o;
  }
  // A Virtual item with an unknown key falls through to PathOf, which maps no virtual item, so the
  // object stays Missing.
  if (o.absolute.Count() == 1 && last.kind == TItemKind::Virtual && VirtualName(last.name)) {
    o.what = TObject::TWhat::Virtual;
    o.key = o.rawName;
    return o;
  }
  auto path = ns_.PathOf(o.absolute);
  if (!path) return o;
  o.what = TObject::TWhat::Path;
  o.path = *path;
  o.isPlace = last.kind == TItemKind::Place;
  // Only a Place right under Computer is looked up as a drive; Home and Trash on the desktop never
  // are.
  if (o.isPlace && o.absolute.Count() == 2) o.drive = ns_.DriveAt(o.path);
  // Without stat, as for names and sort keys, the disk is not touched.
  if (!withStat) return o;
  o.exists = ns_.fs_->Stat(o.path, false, o.lst) == 0;
  // A non-link copies its lstat into st, saving a second call; for a link st is the target's and
  // statOk is false when the link is broken.
  o.statOk = o.exists && (o.lst.type != TFileType::Symlink ? (o.st = o.lst, true) : ns_.fs_->Stat(o.path, true, o.st) == 0);
  return o;
}

std::vector<TItemIdList> TShellFolder::EnumObjects(uint32_t flags, int* error) const {
  std::vector<TListedItem> listed = ListObjects(flags, error);
  std::vector<TItemIdList> items;
  items.reserve(listed.size());
  for (TListedItem& l : listed) items.push_back(std::move(l.item));
  return items;
}

std::vector<TShellFolder::TListedItem> TShellFolder::ListObjects(uint32_t flags, int* error) const {
  std::vector<TListedItem> items;
  if (error) *error = 0;
  const bool folders = flags & kEnumFolders, others = flags & kEnumNonFolders, hidden = flags & kEnumIncludeHidden;
  auto isDir = [&](const std::string& path) {
    TStatInfo st;
    return ns_.fs_->Stat(path, true, st) == 0 && st.type == TFileType::Directory;
  };
  // Fixed entries are added as folders with nothing known of their size or time.
  auto add = [&](TItemIdList item) { items.push_back({std::move(item), false, true, 0, 0}); };
  auto listFolder = [&](const std::string& folder) {
    std::vector<TDirEntry> entries;
    const int err = ns_.fs_->ReadDir(folder, entries);
    // A folder that fails midway still lists the entries read before the error, and the error is
    // reported as well.
    if (err && error) *error = err;
    items.reserve(items.size() + entries.size());
    // Each entry's path in one buffer: the folder and its "/" stay, the name is replaced.
    std::string path = JoinPath(folder, "");
    const size_t nameAt = path.size();
    for (const TDirEntry& e : entries) {
      if (!hidden && IsHiddenName(e.name)) continue;
      path.resize(nameAt);
      path += e.name;
      TStatInfo lst, st;
      bool isFolder = false, known = false;
      if (const int err = ns_.fs_->Stat(path, false, lst); err == 0) {
        // A link is what it points to; a broken one is known by its own size.
        known = true;
        // A working link takes its target's stat, so a link to a folder lists as a folder with the
        // target's size and time; a broken one keeps its own.
        if (lst.type == TFileType::Symlink && ns_.fs_->Stat(path, true, st) == 0) lst = st;
        isFolder = lst.type == TFileType::Directory;
      } else if (err == ENOENT || err == ENOTDIR) {
        continue;  // gone since the folder was read
      } else {
        isFolder = e.type == TFileType::Directory;  // there but unreadable (EACCES, EIO): listed as the folder says
      }
      // Classified first, then filtered by the folder and non-folder flags.
      if (isFolder ? !folders : !others) continue;
      // A name MakeItem refuses is skipped without error.
      if (auto item = TItemIdList::MakeItem(isFolder ? TItemKind::Folder : TItemKind::Item, e.name))
        items.push_back({std::move(*item), known, isFolder, known && !isFolder ? lst.size : 0, known ? lst.mtimeNs : 0});
    }
  };
  switch (kind_) {
    case TKind::Desktop:
      if (folders) {
        // Home and Trash appear only while they exist as directories; Computer always appears.
        if (isDir(ns_.home_)) add(ns_.HomeList());
        add(TItemIdList::Computer());
        if (isDir(ns_.trashDir_)) add(ns_.TrashList());
      }
      // The desktop folder's entries become first-level desktop items, which PathOf maps back
      // through desktopDir_.
      if (ns_.DesktopFolderShown() && isDir(ns_.desktopDir_)) listFolder(ns_.desktopDir_);
      break;
    case TKind::Computer:
      if (folders)
        for (const TDrive& d : ns_.Drives()) add(Single(TItemKind::Place, d.mount.mountPoint));
      break;
    case TKind::Virtual:
      break;
    case TKind::Path:
      listFolder(pathOrKey_);
      break;
  }
  return items;
}

bool TShellFolder::FindsSubfolder(const TObject& o) const {
  const auto mount = ns_.MountHolding(o.path);
  // Remote, removable and optical mounts answer true without reading the folder, which could be
  // slow.
  if (mount && (mount->type == TDriveType::Remote || mount->type == TDriveType::Removable ||
                mount->type == TDriveType::CdRom))
    return true;
  const std::string& fsType = mount ? mount->mount.fsType : std::string();
  // On these file systems a folder's link count is 2 plus its subfolders, so nlink 3 means one
  // subfolder; a count of 0 falls through to scanning.
  if ((fsType == "ext2" || fsType == "ext3" || fsType == "ext4" || fsType == "xfs") && o.st.nlink > 0)
    return o.st.nlink > 2;
  std::vector<TDirEntry> entries;
  // A read error leaves no entries and the answer is false.
  ns_.fs_->ReadDir(o.path, entries, kMaxSubfolderScan);
  for (const TDirEntry& e : entries) {
    if (e.type == TFileType::Directory) return true;
    // Entries whose type the folder does not give, and links, are stat'ed through links to see if
    // they are folders.
    if (e.type == TFileType::Symlink || e.type == TFileType::Unknown) {
      TStatInfo st;
      if (ns_.fs_->Stat(JoinPath(o.path, e.name), true, st) == 0 && st.type == TFileType::Directory) return true;
    }
  }
  return false;
}

uint32_t TShellFolder::AttributesOf(const TObject& o, uint32_t mask) const {
  using namespace shellattr;
  switch (o.what) {
    case TObject::TWhat::Missing: return 0;
    case TObject::TWhat::Desktop:
    // Fixed objects answer fixed bits without touching the disk; Validate is echoed only when
    // asked.
    case TObject::TWhat::Computer: return Folder | HasSubfolder | (mask & Validate);
    case TObject::TWhat::Virtual: return Folder | (mask & Validate);
    case TObject::TWhat::Path: break;
  }
  // A Path whose lstat failed has no attributes.
  if (!o.exists) return 0;
  uint32_t a = FileSystem | CanLink | (mask & Validate);
  const bool folder = o.statOk && o.st.type == TFileType::Directory;
  if (folder) a |= Folder;
  if (o.lst.type == TFileType::Symlink) a |= Link;
  // Places never get Hidden; their raw name is a whole path anyway.
  if (!o.isPlace && IsHiddenName(o.rawName)) a |= Hidden | Ghosted;
  // Any refusal to write gives ReadOnly, a read-only mount included.
  if (ns_.fs_->Access(o.path, kAccessWrite) != 0) a |= ReadOnly;
  if (o.statOk && o.st.compressed) a |= Compressed;
  if (o.statOk && ns_.fs_->Access(o.path, kAccessRead) == 0) a |= CanCopy;
  // Rename, delete and move need an object that is not a place, not the root and not a mount
  // point, in a writable parent folder.
  if (!o.isPlace && o.path != "/" && !ns_.IsMountPoint(o.path) &&
      ns_.fs_->Access(ParentPath(o.path), kAccessWrite) == 0)
    a |= CanRename | CanDelete | CanMove;
  if (o.drive && (o.drive->type == TDriveType::Removable || o.drive->type == TDriveType::CdRom)) a |= Removable;
  // Only worked out when the mask asks, since FindsSubfolder may read the folder.
  if (folder && (mask & HasSubfolder) && FindsSubfolder(o)) a |= HasSubfolder;
  return a;
}

std::optional<uint32_t> TShellFolder::GetAttributesOf(std::span<const TItemIdList> items, uint32_t mask) const {
  // No items: the attributes of the folder itself.
  if (items.empty()) return AttributesOf(Describe(TItemIdList()), mask);
  // Starting from all bits and ANDing keeps only bits every item has: a folder and a file together
  // lose Folder. Any missing item makes the whole answer empty.
  uint32_t shared = 0xFFFFFFFF;
  for (const TItemIdList& item : items) {
    const TObject o = Describe(item);
    if (o.what == TObject::TWhat::Missing || (o.what == TObject::TWhat::Path && !o.exists)) return std::nullopt;
    shared &= AttributesOf(o, mask);
  }
  return shared;
}

std::string TShellFolder::GetDisplayNameOf(const TItemIdList& item, TDisplayName kind) const {
  return DisplayNameOf(Describe(item, false), kind);
}

std::string TShellFolder::DisplayNameOf(const TObject& o, TDisplayName kind) const {
  // ForParsing gives a Path object's full path; other objects get their normal names.
  if (kind == TDisplayName::ForParsing && o.what == TObject::TWhat::Path) return o.path;
  switch (o.what) {
    case TObject::TWhat::Desktop: return "Desktop";
    case TObject::TWhat::Computer: return "Computer";
    // Describe sets Virtual only for keys VirtualName knows, so this is never null.
    case TObject::TWhat::Virtual: return VirtualName(o.key);
    case TObject::TWhat::Missing: return DisplayText(o.rawName);
    case TObject::TWhat::Path: break;
  }
  if (o.isPlace) {
    // "Home" and "Trash" only at desktop level; the same path under Computer is named by its label
    // or last component.
    if (o.absolute.Count() == 1 && o.path == ns_.home_) return "Home";
    if (o.absolute.Count() == 1 && o.path == ns_.trashDir_) return "Trash";
    if (o.path == "/") return "File System";
    if (o.drive) {
      const std::string label = ns_.LabelOf(*o.drive);
      if (!label.empty()) return DisplayText(label);
    }
    // "/mnt/usb" shows as "usb".
    return DisplayText(LastComponent(o.path));
  }
  return DisplayText(o.rawName);
}

std::optional<TItemIdList> TShellFolder::ParseDisplayName(std::string_view text) const {
  if (text.empty()) return std::nullopt;
  // The desktop accepts absolute paths and file URLs; other folders accept only relative names.
  if (kind_ == TKind::Desktop) return ns_.ParsePath(text);
  if (kind_ != TKind::Path || text[0] == '/') return std::nullopt;
  // Only names below this folder: a ".." that could climb out of it is refused.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  // A leading "/" lets the normaliser drop empty and "." parts: "a//./b" gives "a" and "b".
  const auto parts = NormalComponents("/" + std::string(text));
  if (!parts || parts->empty()) return std::nullopt;
  return ns_.WalkFrom(pathOrKey_, *parts);
}

std::unique_ptr<TShellFolder> TShellFolder::BindToObject(const TItemIdList& item) const {
  return ns_.Bind(absolute_ + item);
}

const TCollationKey& TShellFolder::SortKey(std::string_view displayName) const {
  // The cache keeps one key per display name; the reference returned points into this folder's
  // cache and is valid only while the folder lives.
  auto it = sortKeys_.find(displayName);
  if (it == sortKeys_.end())
    it = sortKeys_.emplace(std::string(displayName), ns_.provider_->CollationKey(displayName)).first;
  return *it->second;
}

TShellFolder::TNameKey TShellFolder::NameKeyOf(const TObject& o, const TItemIdList& item) const {
  TNameKey key;
  // Fixed places first: Home, Computer, Trash on the desktop; "/" first on Computer.
  if (o.absolute.Count() == 1 && o.isPlace && o.path == ns_.home_)
    key.rank = 0;
  else if (o.what == TObject::TWhat::Computer)
    key.rank = 1;
  else if (o.absolute.Count() == 1 && o.isPlace && o.path == ns_.trashDir_)
    key.rank = 2;
  else if (o.isPlace && o.path == "/")
    key.rank = 0;
  // Anything but a plain Item, Places, Computer and virtual folders included, sorts with the
  // folders.
  key.folder = o.lastKind != TItemKind::Item;
  key.collation = &SortKey(DisplayNameOf(o, TDisplayName::Normal));
  // The object's last item is Item's, or this folder's own when Item is the desktop.
  key.rawName = item.IsDesktop() ? LastName(absolute_) : LastName(item);
  key.item = &item;
  return key;
}

TShellFolder::TNameKey TShellFolder::NameKey(const TItemIdList& item) const {
  // One file or folder in this folder, as listings give them: never a fixed place, and named by its own
  // bytes shown as UTF-8, wherever the folder lies; so nothing need be described. Sorting a folder
  // asks this of each of its items.
  if (!item.IsDesktop()) {
    const TItemView first = item.Item(0);
    if ((first.kind == TItemKind::Folder || first.kind == TItemKind::Item) && item.Count() == 1) {
      TNameKey key;
      key.folder = first.kind == TItemKind::Folder;
      std::string buffer;
      // Buffer only lives for this call; SortKey stores its own copy of the name, and the key
      // keeps a pointer into that cache.
      key.collation = &SortKey(DisplayView(first.name, &buffer));
      key.rawName = first.name;
      key.item = &item;
      return key;
    }
  }
  return NameKeyOf(Describe(item, false), item);
}

int TShellFolder::CompareNameKeys(const TNameKey& a, const TNameKey& b) {
  // Ties fall through rank, folders before files, collation, raw bytes, then the whole list's
  // bytes, so two different items never compare equal: a folder "b" comes before a file "a".
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.folder != b.folder) return a.folder ? -1 : 1;
  if (int r = a.collation->Compare(*b.collation)) return r < 0 ? -1 : 1;
  if (int r = a.rawName.compare(b.rawName)) return r < 0 ? -1 : 1;
  const auto& ba = a.item->Bytes();
  const auto& bb = b.item->Bytes();
  return ba < bb ? -1 : ba > bb ? 1 : 0;
}

int TShellFolder::CompareIDs(int column, const TItemIdList& a, const TItemIdList& b) const {
  auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  const TObject oa = Describe(a, false), ob = Describe(b, false);
  auto nameOrder = [&]() { return CompareNameKeys(NameKeyOf(oa, a), NameKeyOf(ob, b)); };
  // In a Path folder, column 1 is size, 2 type, 3 modified time, 4 the attribute letters; any tie
  // falls back to name order.
  if (column > 0 && kind_ == TKind::Path) {
    int r = 0;
    if (column == 1) {
      const auto fa = GetFindData(a), fb = GetFindData(b);
      // An item without find data sorts as size -1, before every real size.
      r = sign(fa ? fa->size : -1, fb ? fb->size : -1);
    } else if (column == 2) {
      r = SortKey(TypeOf(a).description).Compare(SortKey(TypeOf(b).description));
      r = r < 0 ? -1 : r > 0;
    } else if (column == 3) {
      const auto fa = GetFindData(a), fb = GetFindData(b);
      // An item without find data sorts as the earliest possible time.
      r = sign(fa ? fa->mtimeNs : INT64_MIN, fb ? fb->mtimeNs : INT64_MIN);
    } else {
      r = GetDetailsOf(a, column).compare(GetDetailsOf(b, column));
      r = r < 0 ? -1 : r > 0;
    }
    if (r) return r;
  } else if (column > 0 && kind_ == TKind::Computer && (column == 2 || column == 3)) {
    TFsSpace sa, sb;
    // A drive whose space cannot be read counts as 0; for an object without a path the call fails
    // and it also counts as 0.
    const bool ka = ns_.fs_->Space(oa.path, sa) == 0, kb = ns_.fs_->Space(ob.path, sb) == 0;
    const uint64_t va = !ka ? 0 : column == 2 ? sa.totalBytes : sa.freeBytes;
    const uint64_t vb = !kb ? 0 : column == 2 ? sb.totalBytes : sb.freeBytes;
    if (int r = sign(va, vb)) return r;
  } else if (column == 1) {
    // In other folders column 1 is the type text, compared byte by byte.
    if (int r = GetDetailsOf(a, 1).compare(GetDetailsOf(b, 1))) return r < 0 ? -1 : 1;
  }
  return nameOrder();
}

TRenameResult TShellFolder::SetNameOf(const TItemIdList& item, std::string_view newName) const {
  TRenameResult result;
  // All name checks run before anything touches the disk.
  if (newName.empty()) {
    result.error = "A name cannot be empty.";
    return result;
  }
  if (newName.find('/') != std::string_view::npos) {
    result.error = "A name cannot contain \"/\".";
    return result;
  }
  if (newName.find('\0') != std::string_view::npos) {
    result.error = "A name cannot contain a NUL character.";
    return result;
  }
  if (newName == "." || newName == "..") {
    result.error = "The names \".\" and \"..\" are reserved.";
    return result;
  }
  const TObject o = Describe(item);
  if (o.what != TObject::TWhat::Path || !o.exists || item.Count() != 1 ||
      !(AttributesOf(o, 0) & shellattr::CanRename)) {
    result.error = "\"" + GetDisplayNameOf(item) + "\" cannot be renamed.";
    return result;
  }
  const std::string to = JoinPath(ParentPath(o.path), newName);
  // An unchanged name does no rename and still reports success.
  if (newName != o.rawName) {
    // An existing name is never replaced; EEXIST gets its own message.
    if (const int err = ns_.fs_->RenameNoReplace(o.path, to)) {
      result.error = err == EEXIST ? "A file or folder named \"" + DisplayText(newName) + "\" already exists."
                                   : "Cannot rename \"" + DisplayText(o.rawName) + "\": " + ErrorText(err) + ".";
      return result;
    }
  }
  result.ok = true;
  // The new item keeps the old item's kind, Folder or Item.
  result.newItem = Single(o.lastKind, newName);
  return result;
}

std::vector<std::string> TShellFolder::ColumnNames() const {
  switch (kind_) {
    // Column indexes match those GetDetailsOf and CompareIDs use.
    case TKind::Path: return {"Name", "Size", "Type", "Modified", "Attributes"};
    case TKind::Computer: return {"Name", "Type", "Total Size", "Free Space"};
    default: return {"Name", "Type"};
  }
}

std::string TShellFolder::GetDetailsOf(const TItemIdList& item, int column) const {
  if (column == 0) return GetDisplayNameOf(item);
  const std::string sep = ns_.provider_->GroupSeparator();
  const TObject o = Describe(item);
  if (kind_ != TKind::Path) {
    if (column == 1) {
      // Drives show their type name, other Path objects such as Home their file type, and Computer
      // or virtual objects "System Folder".
      if (o.drive) return DriveTypeName(o.drive->type);
      if (o.what == TObject::TWhat::Path) return TypeOf(item).description;
      return "System Folder";
    }
    if (kind_ == TKind::Computer && (column == 2 || column == 3) && o.what == TObject::TWhat::Path) {
      TFsSpace space;
      if (ns_.fs_->Space(o.path, space) != 0) return {};
      const uint64_t bytes = column == 2 ? space.totalBytes : space.freeBytes;
      // Bytes rounded up to whole MiB: 1048577 bytes give 2 MB, 0 bytes give 0.
      return FormatThousands(std::to_string((bytes + (1 << 20) - 1) >> 20), sep) + " MB";
    }
    return {};
  }
  const auto find = GetFindData(item);
  switch (column) {
    case 1: {
      if (!find || (find->attributes & findattr::Directory)) return {};
      // Kilobytes to the nearest whole number, halves to even, at least 1.
      const int64_t kb = std::max<int64_t>(1, static_cast<int64_t>(std::nearbyint(static_cast<double>(find->size) / 1024.0)));
      return FormatThousands(std::to_string(kb), sep) + "KB";
    }
    case 2: return TypeOf(item).description;
    case 3: return find ? ns_.provider_->FormatDateTime(find->mtimeNs) : std::string();
    case 4: {
      if (!find) return {};
      std::string letters;
      if (find->attributes & findattr::ReadOnly) letters += 'R';
      if (find->attributes & findattr::Hidden) letters += 'H';
      if (find->attributes & findattr::System) letters += 'S';
      if (find->attributes & findattr::Compressed) letters += 'C';
      return letters;
    }
    default: return {};
  }
}

std::optional<TFindData> TShellFolder::GetFindData(const TItemIdList& item) const {
  const TObject o = Describe(item);
  if (o.what != TObject::TWhat::Path || !o.exists) return std::nullopt;
  // A broken link is reported by its own lstat.
  const TStatInfo& st = o.statOk ? o.st : o.lst;
  TFindData fd;
  fd.mtimeNs = st.mtimeNs;
  // Folders carry the Directory bit and no size.
  if (st.type == TFileType::Directory) fd.attributes |= findattr::Directory;
  else fd.size = st.size;
  if (ns_.fs_->Access(o.path, kAccessWrite) != 0) fd.attributes |= findattr::ReadOnly;
  if (!o.isPlace && IsHiddenName(o.rawName)) fd.attributes |= findattr::Hidden;
  // Special files are marked System.
  if (st.type == TFileType::Fifo || st.type == TFileType::Socket || st.type == TFileType::CharDevice ||
      st.type == TFileType::BlockDevice)
    fd.attributes |= findattr::System;
  if (st.compressed) fd.attributes |= findattr::Compressed;
  return fd;
}

TFileTypeInfo TShellFolder::TypeOf(const TItemIdList& item) const {
  const TObject o = Describe(item);
  TObjectClass cls = TObjectClass::Folder;
  if (o.what == TObject::TWhat::Path) {
    // A Path object whose stat through links failed, a broken link or an unreadable one, is
    // classed BrokenLink; objects without a path are classed as folders.
    if (!o.statOk) cls = TObjectClass::BrokenLink;
    else switch (o.st.type) {
        case TFileType::Directory: cls = TObjectClass::Folder; break;
        case TFileType::Fifo: cls = TObjectClass::Fifo; break;
        case TFileType::Socket: cls = TObjectClass::Socket; break;
        case TFileType::CharDevice: cls = TObjectClass::CharDevice; break;
        case TFileType::BlockDevice: cls = TObjectClass::BlockDevice; break;
        default: cls = TObjectClass::File; break;
      }
  }
  // For a place the raw name is its whole path.
  return ns_.provider_->TypeOf(cls, o.rawName, o.path);
}

int TShellFolder::GetIconOf(const TItemIdList& item, bool open) const {
  const TObject o = Describe(item);
  std::vector<std::string> names;
  switch (o.what) {
    case TObject::TWhat::Desktop: names = {"user-desktop", "folder"}; break;
    case TObject::TWhat::Computer: names = {"computer"}; break;
    case TObject::TWhat::Virtual:
    case TObject::TWhat::Missing: names = {"folder"}; break;
    case TObject::TWhat::Path:
      // Home and Trash at desktop level, drives, folders (with "folder-open" first when open),
      // then the file type's own icons, each list most specific first.
      if (o.isPlace && o.absolute.Count() == 1 && o.path == ns_.home_) names = {"user-home", "folder"};
      else if (o.isPlace && o.absolute.Count() == 1 && o.path == ns_.trashDir_) names = {"user-trash", "folder"};
      else if (o.drive) names = DriveIcons(o.drive->type);
      else if (o.statOk && o.st.type == TFileType::Directory) {
        if (open) names.push_back("folder-open");
        names.push_back("folder");
      } else {
        const TFileTypeInfo type = TypeOf(item);
        names = {type.iconName, type.genericIconName};
      }
      break;
  }
  return ns_.provider_->IconIndex(names, open);
}

std::string TShellFolder::GetInfoTip(const TItemIdList& item) const {
  std::string tip = "Type: " + TypeOf(item).description;
  // Without find data the tip is only the type line; folders get no size line.
  if (const auto find = GetFindData(item)) {
    if (!(find->attributes & findattr::Directory))
      tip += "\nSize: " + FormatThousands(std::to_string(find->size), ns_.provider_->GroupSeparator()) + " bytes";
    tip += "\nModified: " + ns_.provider_->FormatDateTime(find->mtimeNs);
  }
  return tip;
}

}  // namespace quorel
