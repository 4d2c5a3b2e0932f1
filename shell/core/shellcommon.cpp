/*
 * Answers the views' shell questions by going through a TShellNamespace rather than the disk
 * directly. Most absolute-list questions take one route: bind the list's parent folder, take the
 * list's last item, and ask that folder about the one item. Path, drive and file-type questions go
 * instead to the namespace's path mapping, its cached drive list, its file system or its provider.
 * Nothing here keeps state of its own.
 */
#include "shell/core/shellcommon.h"

#include "framework/exceptions.h"

namespace quorel {

namespace {

// The parent folder of an absolute list and the list's last item (the desktop is its own parent).
std::unique_ptr<TShellFolder> BindParent(const TShellNamespace& ns, const TItemIdList& absolute) {
  return ns.Bind(absolute.Parent());
}

}  // namespace

bool isValidPIDL(const TShellNamespace& ns, const TItemIdList& absolute) {
  auto parent = BindParent(ns, absolute);
  if (!parent) return false;
  const TItemIdList last = absolute.Last();
  // Only the presence of an answer is tested, never its bits: GetAttributesOf answers nothing when
  // the item is missing or its path does not exist.
  return parent->GetAttributesOf(std::span(&last, 1), shellattr::Validate).has_value();
}

void FlushCache(TShellNamespace& ns) { ns.FlushCache(); }

bool GetItemIDFromPath(const TShellFolder& folder, std::string_view path, TItemIdList& list) {
  auto parsed = folder.ParseDisplayName(path);
  if (!parsed) return false;
  list = std::move(*parsed);
  return true;
}

bool IsDirectory(const TShellNamespace& ns, const std::string& path) {
  TStatInfo st;
  // Follows links, so a link to a folder counts as a directory; any stat error gives false.
  return ns.Fs().Stat(path, true, st) == 0 && st.type == TFileType::Directory;
}

bool HasAttributes(uint32_t mask, const TShellFolder* folder, std::span<const TItemIdList> items) {
  if (!folder || items.empty()) return false;
  const auto answer = folder->GetAttributesOf(items, mask);
  // No answer (some item missing) gives false; one mask bit shared by all items is enough for
  // true.
  return answer && (*answer & mask) != 0;
}

bool HasAttributeFromPIDL(const TShellNamespace& ns, uint32_t mask, const TItemIdList& absolute) {
  auto parent = BindParent(ns, absolute);
  const TItemIdList last = absolute.Last();
  // The desktop has no last item, so its own attributes are asked with an empty span, which
  // HasAttributes would refuse.
  if (absolute.IsDesktop()) {
    const auto answer = parent ? parent->GetAttributesOf({}, mask) : std::nullopt;
    return answer && (*answer & mask) != 0;
  }
  return HasAttributes(mask, parent.get(), std::span(&last, 1));
}

bool IsDriveRoot(const TShellNamespace& ns, const TItemIdList& absolute) {
  const auto path = ns.PathOf(absolute);
  if (!path) return false;
  for (const TDrive& d : ns.Drives())
    if (d.mount.mountPoint == *path) return true;
  return false;
}

bool DiskInDrive(const TShellNamespace& ns, const std::string& mountPoint) {
  bool isDrive = false;
  // Every drive is compared, with no early exit, before the answer is used.
  for (const TDrive& d : ns.Drives()) isDrive = isDrive || d.mount.mountPoint == mountPoint;
  if (!isDrive) throw EConvertError("Not a valid drive ID");
  TFsSpace space;
  // Only whether statvfs succeeds matters; the sizes are thrown away.
  return ns.Fs().Space(mountPoint, space) == 0;
}

bool IsDesktopPIDL(const TItemIdList& list) { return list.IsDesktop(); }

bool isRecycleBin(const TShellNamespace& ns, const TItemIdList& absolute) {
  const auto trash = ns.RootFolderList(TGXRootFolder::rBitBucket);
  // The trash may be the Trash/files place or the virtual "trash" item; IsEqual also matches lists
  // that name the same path.
  return trash && ns.IsEqual(absolute, *trash);
}

std::string GetPathFromPIDL(const TShellNamespace& ns, const TItemIdList& absolute) {
  return ns.PathOf(absolute).value_or(std::string());
}

int GetPIDLIconIndex(const TShellNamespace& ns, const TItemIdList& absolute, bool open) {
  auto parent = BindParent(ns, absolute);
  return parent ? parent->GetIconOf(absolute.Last(), open) : -1;
}

int GetShellIconIndex(const TShellFolder* folder, const TItemIdList& relative, bool open) {
  return folder ? folder->GetIconOf(relative, open) : -1;
}

int GetIconIndexByName(const TShellNamespace& ns, std::string_view fileName, uint32_t attributes) {
  // Only the directory bit of Attributes is read; the file itself is never touched.
  if (attributes & findattr::Directory) return ns.Provider().IconIndex({"folder"}, false);
  // An empty path makes the provider judge the type from the name alone.
  const TFileTypeInfo type = ns.Provider().TypeOf(TObjectClass::File, fileName, std::string());
  return ns.Provider().IconIndex({type.iconName, type.genericIconName}, false);
}

int GetPathIconIndex(const TShellNamespace& ns, const std::string& path, bool open) {
  const auto list = ns.ParsePath(path);
  return list ? GetPIDLIconIndex(ns, *list, open) : -1;
}

std::string GetPIDLDisplayName(const TShellNamespace& ns, const TItemIdList& absolute) {
  auto parent = BindParent(ns, absolute);
  return parent ? parent->GetDisplayNameOf(absolute.Last()) : std::string();
}

std::string FormatThousands(std::string_view digits, std::string_view separator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A separator goes before index i when the digits left from i are a multiple of three:
    // "123456" puts it before index 3, giving "123,456"; index 0 never gets one.
    if (i > 0 && (n - i) % 3 == 0) out.append(separator);
    out += digits[i];
  }
  return out;
}

std::string FormatThousands(const TShellNamespace& ns, std::string_view digits) {
  return FormatThousands(digits, ns.Provider().GroupSeparator());
}

}  // namespace quorel
