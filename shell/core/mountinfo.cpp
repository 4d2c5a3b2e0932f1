/*
 * Turns the kernel's mount table text into TMountEntry values and picks the mounts that Computer
 * lists as drives. ParseMountInfo splits the text into lines and each line into fields with
 * Fields, decodes paths with Unescape and device numbers with ParseDevice, and drops any line that
 * does not parse. SelectDrives works only on that table and two caller-given tests, one for
 * block-device sources and one for removable device numbers, keeping "/" first and each device
 * number once.
 */
#include "shell/core/mountinfo.h"

#include <charconv>
#include <set>

#include "shell/core/itemidlist.h"

namespace quorel {

namespace {

// Only single spaces separate fields; runs of spaces produce no empty fields, and tabs stay inside
// a field.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < line.size()) {
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// The kernel writes space, tab, newline and backslash in paths as a backslash and three octal digits.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // At least four characters must remain for a backslash and three digits; a backslash not
    // followed by them is copied unchanged.
    if (s[i] == '\\' && s.size() - i >= 4) {
      const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
      // The first digit is limited to 0-3 so the value fits a byte: "\040" gives 4*8 = 32, a
      // space, and the largest, "\377", gives 255.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool ParseDevice(std::string_view s, uint32_t& major, uint32_t& minor) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  const char* end1 = s.data() + colon;
  const char* end2 = s.data() + s.size();
  auto r1 = std::from_chars(s.data(), end1, major);
  auto r2 = std::from_chars(end1 + 1, end2, minor);
  // Both numbers must fill their halves completely: "8:1" gives 8 and 1, while "8:", ":1" or
  // "8:1x" fail.
  return r1.ec == std::errc() && r1.ptr == end1 && r2.ec == std::errc() && r2.ptr == end2;
}

// A prefix test on whole path components: "/proc" and "/proc/1" are below "/proc", "/processes" is
// not.
bool IsBelow(const std::string& path, std::string_view folder) {
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

std::vector<TMountEntry> ParseMountInfo(std::string_view text) {
  std::vector<TMountEntry> table;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto fields = Fields(text.substr(start, end - start));
    start = end + 1;
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 > fields.size()) continue;  // no separator, or no type, source and super options
    TMountEntry entry;
    if (!ParseDevice(fields[2], entry.devMajor, entry.devMinor)) continue;
    entry.root = Unescape(fields[3]);
    entry.mountPoint = Unescape(fields[4]);
    // The kernel writes normalised absolute paths; anything else cannot name a place.
    if (!IsValidItemName(TItemKind::Place, entry.mountPoint)) continue;
    const std::string_view options = fields[5];
    entry.readOnly = options == "ro" || options.substr(0, 3) == "ro,";
    entry.fsType = std::string(fields[dash + 1]);
    entry.source = Unescape(fields[dash + 2]);
    table.push_back(std::move(entry));
  }
  return table;
}

bool IsRemoteFsType(std::string_view fsType) {
  return fsType == "nfs" || fsType == "nfs4" || fsType == "cifs" || fsType == "smb3" || fsType == "fuse.sshfs" ||
         fsType == "9p";
}

std::vector<TDrive> SelectDrives(const std::vector<TMountEntry>& table,
                                 const std::function<bool(const std::string& source)>& isBlockDevice,
                                 const std::function<bool(uint32_t major, uint32_t minor)>& isRemovable) {
  auto typeOf = [&](const TMountEntry& m) {
    if (m.fsType == "iso9660" || m.fsType == "udf") return TDriveType::CdRom;
    if (IsRemoteFsType(m.fsType)) return TDriveType::Remote;
    if (m.fsType == "tmpfs") return TDriveType::RamDisk;
    // The file-system type is tested before removability, so an iso9660 mount on a removable
    // device still counts as CdRom.
    if (isRemovable(m.devMajor, m.devMinor)) return TDriveType::Removable;
    return TDriveType::Fixed;
  };
  std::vector<TDrive> drives;
  std::set<std::pair<uint32_t, uint32_t>> shown;
  // "/": the last mount on it is the one in force.
  const TMountEntry* root = nullptr;
  // The loop keeps overwriting, so the last mount on "/" in table order is taken.
  for (const TMountEntry& m : table)
    if (m.mountPoint == "/") root = &m;
  if (root) {
    drives.push_back({*root, typeOf(*root)});
    shown.insert({root->devMajor, root->devMinor});
  } else {
    TMountEntry bare;
    bare.root = bare.mountPoint = "/";
    drives.push_back({bare, TDriveType::Fixed});
  }
  for (const TMountEntry& m : table) {
    if (m.mountPoint == "/") continue;
    if (IsBelow(m.mountPoint, "/proc") || IsBelow(m.mountPoint, "/sys") || IsBelow(m.mountPoint, "/dev") ||
        IsBelow(m.mountPoint, "/snap") || (IsBelow(m.mountPoint, "/run") && !IsBelow(m.mountPoint, "/run/media")))
      continue;
    if (m.fsType == "squashfs") continue;
    if (!IsRemoteFsType(m.fsType) && !isBlockDevice(m.source)) continue;
    // set::insert reports false for a device number already present, so only the first mount of
    // each device in table order is kept, and none of the device "/" came from.
    if (!shown.insert({m.devMajor, m.devMinor}).second) continue;
    drives.push_back({m, typeOf(m)});
  }
  return drives;
}

}  // namespace quorel
