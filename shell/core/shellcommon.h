#pragma once
// The plain shell routines the views share: validity, attributes, paths, icons, display names, drive
// tests and digit grouping, over a TShellNamespace. Each answers False, -1 or the empty text when the
// namespace cannot answer; only DiskInDrive raises, for a path that is not a drive's mount point.
// Drives are named by their mount point (there are no drive letters); asking whether a disk is in never
// blocks on a dialog.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/shellnamespace.h"

namespace quorel {

// True when the object still exists: its parent folder answers its attributes with Validate.
bool isValidPIDL(const TShellNamespace& ns, const TItemIdList& absolute);
// Makes the namespace read the mount table again.
void FlushCache(TShellNamespace& ns);
// The relative list of a path (or name) in Folder; false when it cannot be parsed.
bool GetItemIDFromPath(const TShellFolder& folder, std::string_view path, TItemIdList& list);
bool IsDirectory(const TShellNamespace& ns, const std::string& path);
// True when the items' shared attributes, asked with Mask, share a bit with Mask; false without items.
bool HasAttributes(uint32_t mask, const TShellFolder* folder, std::span<const TItemIdList> items);
bool HasAttributeFromPIDL(const TShellNamespace& ns, uint32_t mask, const TItemIdList& absolute);
// True when the list's path is the mount point of a drive Computer shows.
bool IsDriveRoot(const TShellNamespace& ns, const TItemIdList& absolute);
// True when the drive mounted at MountPoint answers for its size. Raises EConvertError "Not a valid
// drive ID" when MountPoint is not a drive's mount point.
bool DiskInDrive(const TShellNamespace& ns, const std::string& mountPoint);
bool IsDesktopPIDL(const TItemIdList& list);
bool isRecycleBin(const TShellNamespace& ns, const TItemIdList& absolute);
// The path of a list (no length limit but the kernel's), or the empty text.
std::string GetPathFromPIDL(const TShellNamespace& ns, const TItemIdList& absolute);
int GetPIDLIconIndex(const TShellNamespace& ns, const TItemIdList& absolute, bool open);
int GetShellIconIndex(const TShellFolder* folder, const TItemIdList& relative, bool open);
// The icon for a file name (a folder when Attributes has the directory bit 0x10), without touching it.
int GetIconIndexByName(const TShellNamespace& ns, std::string_view fileName, uint32_t attributes);
int GetPathIconIndex(const TShellNamespace& ns, const std::string& path, bool open);
std::string GetPIDLDisplayName(const TShellNamespace& ns, const TItemIdList& absolute);
// Digits with Separator before every group of three counted from the right ("1234567" -> "1,234,567");
// texts of fewer than four digits unchanged.
std::string FormatThousands(std::string_view digits, std::string_view separator);
std::string FormatThousands(const TShellNamespace& ns, std::string_view digits);

}  // namespace quorel
