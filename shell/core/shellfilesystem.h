#pragma once
// The file system as the shell namespace sees it: the few calls the namespace makes, behind an interface
// so that tests script a tree, its mounts, its attributes and its failures (TFakeFileSystem), while the
// program uses the kernel (TRealFileSystem: readdir, statx, renameat2, statvfs, /proc and /sys files).
//
// Paths are byte strings, passed and returned unchanged (no case folding, no decoding). Every call
// answers 0 or an errno value; none raises. Implementations are safe to call from several threads at
// once (the real one keeps no state; the fake locks its tree).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorel {

enum class TFileType : uint8_t { Unknown, Regular, Directory, Symlink, Fifo, Socket, CharDevice, BlockDevice };

struct TDirEntry {
  std::string name;
  TFileType type = TFileType::Unknown;  // from the directory itself; Unknown when it does not say
};

struct TStatInfo {
  TFileType type = TFileType::Unknown;
  uint32_t mode = 0;  // permission bits
  uint64_t nlink = 0;
  int64_t size = 0;
  int64_t mtimeNs = 0;  // nanoseconds since 1970
  bool compressed = false;
  uint32_t devMajor = 0, devMinor = 0;    // the device holding the object
  uint32_t rdevMajor = 0, rdevMinor = 0;  // the device a device node stands for
};

struct TFsSpace {
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;  // available to the user
};

enum TAccessMode : int { kAccessRead = 4, kAccessWrite = 2, kAccessExecute = 1 };

class TShellFileSystem {
public:
  virtual ~TShellFileSystem() = default;
  // The entries of a folder, without "." and "..", in the folder's own order; at most MaxEntries
  // (0: all). An unreadable folder answers its errno and no entries.
  virtual int ReadDir(const std::string& path, std::vector<TDirEntry>& entries, size_t maxEntries = 0) = 0;
  // Follow: through symbolic links (stat) or of the link itself (lstat).
  virtual int Stat(const std::string& path, bool follow, TStatInfo& info) = 0;
  // Whether the user may read or write (TAccessMode bits) the object, links followed: 0 or an errno
  // (EROFS for a read-only mount).
  virtual int Access(const std::string& path, int mode) = 0;
  // Renames without ever replacing an existing object: EEXIST when To exists.
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  virtual int ReadFile(const std::string& path, std::string& contents, size_t maxBytes) = 0;
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  virtual int Space(const std::string& path, TFsSpace& space) = 0;
  virtual std::optional<std::string> Env(const std::string& name) = 0;
};

// The kernel's file system and the process environment.
std::shared_ptr<TShellFileSystem> MakeRealFileSystem();

// The file type named by the type bits of a stat mode; Unknown for bits no type here has.
TFileType FileTypeOfMode(uint32_t mode);

}  // namespace quorel
