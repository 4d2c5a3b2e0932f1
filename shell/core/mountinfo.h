#pragma once
// The mount table (/proc/self/mountinfo) and the drives Computer shows.
//
// ParseMountInfo reads the kernel's text: one mount a line, fields separated by spaces, paths with
// spaces, tabs, newlines and backslashes written as octal escapes (\040 ...), which are decoded. A line
// that does not have the fields (or the " - " separator), or whose mount point is not a normalised
// absolute path, is skipped; nothing raises.
// SelectDrives picks the mounts that stand for drives, in the table's order after "/".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorel {

struct TMountEntry {
  uint32_t devMajor = 0, devMinor = 0;
  std::string root;        // the part of the file system mounted here ("/" for the whole)
  std::string mountPoint;  // decoded
  bool readOnly = false;   // the mount's own options
  std::string fsType;
  std::string source;  // decoded
};

std::vector<TMountEntry> ParseMountInfo(std::string_view text);

// Values kept from the Windows drive types the views tell apart.
enum class TDriveType : int { Unknown = 0, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

struct TDrive {
  TMountEntry mount;
  TDriveType type = TDriveType::Fixed;
};

// True for the file-system types of network mounts (nfs, nfs4, cifs, smb3, fuse.sshfs, 9p).
bool IsRemoteFsType(std::string_view fsType);

// The drives: "/" always first (from the table, or a bare entry when the table lacks it); then each
// mount whose source is a block device (IsBlockDevice) or whose type is remote; never below /proc, /sys,
// /dev, /snap or /run (but /run/media is kept), never squashfs, never a second mount of a device already
// shown (bind mounts, "/" itself). IsRemovable answers for a device number (sysfs).
std::vector<TDrive> SelectDrives(const std::vector<TMountEntry>& table,
                                 const std::function<bool(const std::string& source)>& isBlockDevice,
                                 const std::function<bool(uint32_t major, uint32_t minor)>& isRemovable);

}  // namespace quorel
