// The kernel's file system behind TShellFileSystem.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "shell/core/shellfilesystem.h"

namespace quorel {

namespace {

// Maps the d_type byte readdir reports onto TFileType; DT_UNKNOWN and any value not listed give
// Unknown, so callers that need the real type must stat the entry.
TFileType TypeOfDirent(unsigned char t) {
  switch (t) {
    case DT_REG: return TFileType::Regular;
    case DT_DIR: return TFileType::Directory;
    case DT_LNK: return TFileType::Symlink;
    case DT_FIFO: return TFileType::Fifo;
    case DT_SOCK: return TFileType::Socket;
    case DT_CHR: return TFileType::CharDevice;
    case DT_BLK: return TFileType::BlockDevice;
    default: return TFileType::Unknown;
  }
}

class TRealFileSystem final : public TShellFileSystem {
public:
  int ReadDir(const std::string& path, std::vector<TDirEntry>& entries, size_t maxEntries) override {
    entries.clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return errno;
    while (maxEntries == 0 || entries.size() < maxEntries) {
      // readdir returns null both at the end of the folder and on failure; clearing errno before
      // each call lets the value read after the loop tell them apart, so a plain end answers 0.
      errno = 0;
      const dirent* e = readdir(dir);
      if (!e) break;
      const std::string name = e->d_name;
      // The dot entries are skipped before the cap test, so they never count toward maxEntries.
      if (name == "." || name == "..") continue;
      entries.push_back({name, TypeOfDirent(e->d_type)});
    }
    const int err = errno;
    closedir(dir);
    return err;
  }

  int Stat(const std::string& path, bool follow, TStatInfo& info) override {
    struct statx sx {};
    // AT_NO_AUTOMOUNT stops a stat of an automount point from mounting it; without Follow,
    // AT_SYMLINK_NOFOLLOW makes a link describe itself.
    const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
    if (statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS, &sx) != 0) return errno;
    info.type = FileTypeOfMode(sx.stx_mode);
    // Keeps only the permission, setuid, setgid and sticky bits; the type bits are carried by
    // info.type instead.
    info.mode = sx.stx_mode & 07777;
    info.nlink = sx.stx_nlink;
    info.size = static_cast<int64_t>(sx.stx_size);
    // Seconds scaled to nanoseconds plus the nanosecond part: tv_sec 2 and tv_nsec 500 give
    // 2000000500.
    info.mtimeNs = sx.stx_mtime.tv_sec * 1000000000LL + sx.stx_mtime.tv_nsec;
    // Compressed only when the file system reports the attribute as supported (the mask) and also
    // sets it.
    info.compressed = (sx.stx_attributes_mask & STATX_ATTR_COMPRESSED) && (sx.stx_attributes & STATX_ATTR_COMPRESSED);
    info.devMajor = sx.stx_dev_major;
    info.devMinor = sx.stx_dev_minor;
    info.rdevMajor = sx.stx_rdev_major;
    info.rdevMinor = sx.stx_rdev_minor;
    return 0;
  }

  int Access(const std::string& path, int mode) override {
    int m = 0;
    if (mode & kAccessRead) m |= R_OK;
    if (mode & kAccessWrite) m |= W_OK;
    if (mode & kAccessExecute) m |= X_OK;
    // With no TAccessMode bit asked, F_OK tests only that the path resolves.
    return access(path.c_str(), m ? m : F_OK) == 0 ? 0 : errno;
  }

  int RenameNoReplace(const std::string& from, const std::string& to) override {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    const int err = errno;
    // Only EINVAL and ENOSYS mean the no-replace flag is unsupported; any other error, EEXIST
    // included, is the answer.
    if (err != EINVAL && err != ENOSYS) return err;
    // File systems without the no-replace flag: a hard link fails when the name exists, then the old
    // name goes. Folders cannot be linked: they are checked first and renamed (a narrow race remains).
    if (link(from.c_str(), to.c_str()) == 0) {
      // After link both names refer to the file; if the old name cannot be removed, the new link
      // is removed again so the file keeps only its old name, and the unlink error is returned.
      if (unlink(from.c_str()) == 0) return 0;
      const int unlinkErr = errno;
      unlink(to.c_str());
      return unlinkErr;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat st {};
    // lstat sees a dangling link too, so any existing name at To, even a broken link, answers
    // EEXIST before the plain rename, which would replace it.
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int ReadFile(const std::string& path, std::string& contents, size_t maxBytes) override {
    contents.clear();
    // O_NONBLOCK keeps open from waiting on a FIFO, which the S_ISREG test then refuses; O_CLOEXEC
    // keeps the descriptor out of child processes.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return EINVAL;
    }
    char buf[8192];
    int err = 0;
    // The last read may go past maxBytes by up to 8191 bytes, which the resize below trims: with
    // maxBytes 10000, two reads give 16384 bytes, cut to 10000. A maxBytes of 0 reads nothing.
    while (contents.size() < maxBytes) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      if (n == 0) break;
      contents.append(buf, static_cast<size_t>(n));
    }
    if (contents.size() > maxBytes) contents.resize(maxBytes);
    close(fd);
    return err;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    std::string buf(4096, '\0');
    // readlink writes no terminating NUL; exactly n bytes are copied.
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return errno;
    target.assign(buf.data(), static_cast<size_t>(n));
    return 0;
  }

  int Space(const std::string& path, TFsSpace& space) override {
    struct statvfs sv {};
    if (statvfs(path.c_str(), &sv) != 0) return errno;
    // Block counts widened to 64 bits before multiplying by the fragment size; f_bavail counts
    // only blocks an unprivileged user may take, unlike f_bfree.
    space.totalBytes = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
    space.freeBytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    return 0;
  }

  std::optional<std::string> Env(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  }
};

}  // namespace

// Each call makes a new instance; instances share nothing.
std::shared_ptr<TShellFileSystem> MakeRealFileSystem() { return std::make_shared<TRealFileSystem>(); }

TFileType FileTypeOfMode(uint32_t mode) {
  if (S_ISREG(mode)) return TFileType::Regular;
  if (S_ISDIR(mode)) return TFileType::Directory;
  if (S_ISLNK(mode)) return TFileType::Symlink;
  if (S_ISFIFO(mode)) return TFileType::Fifo;
  if (S_ISSOCK(mode)) return TFileType::Socket;
  if (S_ISCHR(mode)) return TFileType::CharDevice;
  if (S_ISBLK(mode)) return TFileType::BlockDevice;
  return TFileType::Unknown;
}

}  // namespace quorel
