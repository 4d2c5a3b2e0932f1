// Copy, move and link into a folder, through temporary names and renames.
#include "shell/core/filetransfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace quorel {

// Trailing slashes are ignored. Examples: "/a/b/" gives "b", "name" gives "name", and "/" or "///"
// gives "/".
std::string BaseName(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  if (end == 1 && path[0] == '/') return "/";
  const size_t slash = path.rfind('/', end - 1);
  return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

// Examples: "/a/b/" gives "/a", "/a" gives "/", "/" gives "/", and "a" gives ".". ContainsTarget
// stops its upward walk at the last two of these.
std::string FolderOf(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Avoids a double slash when the folder already ends in one: ("/", "x") gives "/x" and ("/a", "x")
// gives "/a/x".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ErrorText(int err) { return std::generic_category().message(err); }

std::string OverwriteQuestion(const std::string& destination) {
  return destination + " already exists.\nDo you want to overwrite it?";
}

namespace {
// A function-local static, so it exists before first use. It starts empty, and PostFileChange then
// does nothing.
TFileChangePoster& ChangePoster() {
  static TFileChangePoster poster;
  return poster;
}
}  // namespace

// The previous poster is handed back, so a caller (a test, for instance) can restore it
// afterwards.
TFileChangePoster SetFileChangePoster(TFileChangePoster poster) {
  std::swap(poster, ChangePoster());
  return poster;
}

void PostFileChange(const TFileOpChange& change) {
  if (ChangePoster()) ChangePoster()(change);
}

namespace {

// Permission bits a copy keeps: set-user and set-group bits belong to the original owner.
constexpr uint32_t kCopiedModeBits = 01777;

// Rounds toward negative infinity so that tv_nsec stays in [0, 1e9). Example: -1 ns gives tv_sec
// -1 and tv_nsec 999999999.
timespec TimeOf(int64_t ns) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(ns / 1000000000);
  t.tv_nsec = static_cast<long>(ns % 1000000000);
  if (t.tv_nsec < 0) {
    t.tv_nsec += 1000000000;
    --t.tv_sec;
  }
  return t;
}

// write may take only part of the buffer or be interrupted. The loop goes on until every byte is
// written and returns 0, or the first other errno.
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Copies the rest of In into Out.
int CopyData(int in, int out) {
  for (;;) {
    // With null offsets each call advances both file offsets, so the read/write fallback below
    // carries on from wherever this loop stopped. Each call asks for at most 1 GiB.
    const ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    // Other errors end the copy. The four listed mean only that this kernel path is not offered
    // for these two files.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
    break;  // not offered between these files: plain reads and writes
  }
  std::vector<char> buffer(size_t{1} << 16);
  for (;;) {
    const ssize_t n = read(in, buffer.data(), buffer.size());
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (const int err = WriteAll(out, buffer.data(), static_cast<size_t>(n))) return err;
  }
}

class TRealFileOperationBackend final : public TFileOperationBackend {
public:
  int Stat(const std::string& path, bool follow, TFileOpStat& info) override {
    struct stat st {};
    if ((follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return errno;
    info.type = FileTypeOfMode(st.st_mode);
    // Only the permission, set-id and sticky bits are kept; the file type goes into type.
    info.mode = st.st_mode & 07777;
    info.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.dev = st.st_dev;
    info.ino = st.st_ino;
    return 0;
  }

  int ReadDir(const std::string& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* dir = opendir(path.c_str());
    if (!dir) return errno;
    for (;;) {
      // readdir returns null both at the end and on an error, and only errno tells them apart, so
      // it is cleared before each call.
      errno = 0;
      const dirent* e = readdir(dir);
      if (!e) break;
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int err = errno;
    closedir(dir);
    return err;
  }

  int RenameNoReplace(const std::string& from, const std::string& to) override {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: look first (a narrow race, but never a silent replace of what
    // was there before the operation began).
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int RenameReplace(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  int CopyFile(const std::string& from, const std::string& to) override {
    // O_NOFOLLOW makes a link at From fail rather than be copied through. O_NONBLOCK keeps the
    // open of a FIFO from waiting before fstat rejects it.
    const int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    if (fstat(in, &st) != 0) {
      const int err = errno;
      close(in);
      return err;
    }
    if (!S_ISREG(st.st_mode)) {
      close(in);
      return EINVAL;
    }
    // O_EXCL fails when To exists, so an existing object is never written over. Mode 0600 holds
    // only until fchmod below gives the copied bits.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
      const int err = errno;
      close(in);
      return err;
    }
    int err = CopyData(in, out);
    if (!err && fchmod(out, st.st_mode & kCopiedModeBits) != 0) err = errno;
    if (!err) {
      // Only the modification time is copied; UTIME_OMIT leaves the access time as it is.
      const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
      if (futimens(out, times) != 0) err = errno;
    }
    if (!err && fsync(out) != 0) err = errno;
    if (close(out) != 0 && !err) err = errno;
    close(in);
    // From the moment To is created, any failure removes the partial copy, so the caller never
    // finds half a file there.
    if (err) unlink(to.c_str());
    return err;
  }

  // Made owner-only. CopyInto sets the real mode and time only after the folder's contents are in.
  int MakeFolder(const std::string& path) override { return mkdir(path.c_str(), 0700) == 0 ? 0 : errno; }

  int SetModeAndTime(const std::string& path, uint32_t mode, int64_t mtimeNs) override {
    if (chmod(path.c_str(), mode & kCopiedModeBits) != 0) return errno;
    const timespec times[2] = {{0, UTIME_OMIT}, TimeOf(mtimeNs)};
    return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    // readlink gives no terminator and cuts long targets silently, so a result that fills the
    // buffer is retried in one twice as large: 256, 512 and so on, up to 2 MiB, after which
    // ENAMETOOLONG is returned.
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
      if (n < 0) return errno;
      if (static_cast<size_t>(n) < buffer.size()) {
        target.assign(buffer.data(), static_cast<size_t>(n));
        return 0;
      }
      if (buffer.size() > (size_t{1} << 20)) return ENAMETOOLONG;
      buffer.resize(buffer.size() * 2);
    }
  }

  int MakeLink(const std::string& target, const std::string& path) override {
    return symlink(target.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
  int Unlink(const std::string& path) override { return unlink(path.c_str()) == 0 ? 0 : errno; }
  int RemoveFolder(const std::string& path) override { return rmdir(path.c_str()) == 0 ? 0 : errno; }
};

const char* VerbOf(TFileOperationKind kind) {
  switch (kind) {
    case TFileOperationKind::Copy: return "copy";
    case TFileOperationKind::Move: return "move";
    case TFileOperationKind::Link: return "link";
  }
  return "copy";
}

const char* SpecialName(TFileType type) {
  switch (type) {
    case TFileType::Fifo: return "a FIFO";
    case TFileType::Socket: return "a socket";
    case TFileType::CharDevice: return "a character device";
    case TFileType::BlockDevice: return "a block device";
    default: return "not a file, folder or link";
  }
}

// Everything except regular files, folders and links counts as special, and such an object is only
// reported as skipped.
bool IsSpecial(TFileType type) {
  return type != TFileType::Regular && type != TFileType::Directory && type != TFileType::Symlink;
}

// One run of an operation: its counters, its answers so far and the report.
class TRun {
public:
  TRun(TFileOperationBackend& backend, TFileOperationKind kind, const std::string& target, TFileOperationHost& host)
      : backend_(backend), kind_(kind), target_(target), host_(host) {}

  // The target is stat'ed with links followed, so a link to a folder is accepted as the target.
  // All sources are counted before the first is handled, so the progress total is fixed from the
  // start.
  TFileOperationResult Execute(const std::vector<std::string>& sources) {
    TFileOpStat folder;
    if (const int err = backend_.Stat(target_, true, folder)) {
      Fail(target_, ErrorText(err));
      return std::move(result_);
    }
    if (folder.type != TFileType::Directory) {
      Fail(target_, ErrorText(ENOTDIR));
      return std::move(result_);
    }
    for (const std::string& source : sources) total_ += Count(source);
    for (const std::string& source : sources) {
      if (result_.cancelled) break;
      One(source);
    }
    return std::move(result_);
  }

private:
  TFileOperationBackend& backend_;
  TFileOperationKind kind_;
  std::string target_;
  TFileOperationHost& host_;
  TFileOperationResult result_;
  int total_ = 0;
  int done_ = 0;

  void Fail(const std::string& path, const std::string& reason) {
    // Example: a failed copy of /a with ENOENT reads: Cannot copy "/a": followed by the system's
    // text for ENOENT.
    result_.errors.push_back(std::string("Cannot ") + VerbOf(kind_) + " \"" + path + "\": " + reason);
  }

  // The objects under Path (itself included), for the progress figures.
  int Count(const std::string& path) {
    TFileOpStat st;
    // An object that cannot be stat'ed, or is not a folder, counts as 1. Example: a folder holding
    // two files and an empty subfolder counts 4.
    if (backend_.Stat(path, false, st) != 0) return 1;
    // A link operation never enters a folder, so a folder counts once there.
    if (st.type != TFileType::Directory || kind_ == TFileOperationKind::Link) return 1;
    std::vector<std::string> names;
    backend_.ReadDir(path, names);
    int n = 1;
    for (const std::string& name : names) n += Count(JoinPath(path, name));
    return n;
  }

  // Asks the host before the next object; false once the user cancelled.
  bool Proceed(const std::string& current) {
    if (result_.cancelled) return false;
    // Once the host answers false, cancelled stays set, and every later Proceed returns false
    // without asking again.
    if (!host_.Progress(current, done_, total_)) result_.cancelled = true;
    return !result_.cancelled;
  }

  std::string TempName() {
    // The counter is shared by all runs in the process, and the process id separates processes.
    // Any answer from Stat other than ENOENT moves on to the next number.
    static std::atomic<unsigned> counter{0};
    for (;;) {
      const std::string name = JoinPath(
          target_, ".quorel-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part");
      TFileOpStat st;
      if (backend_.Stat(name, false, st) == ENOENT) return name;
    }
  }

  // True when the folder Source is Target or one of Target's ancestors.
  bool ContainsTarget(const TFileOpStat& source) {
    std::string path = target_;
    for (;;) {
      TFileOpStat st;
      // Links are followed, and objects are compared by device and inode, so a target reached
      // through a link or another path is still found. Example: target /a/b/c and source /a/b
      // match at /a/b.
      if (backend_.Stat(path, true, st) == 0 && st.dev == source.dev && st.ino == source.ino) return true;
      if (path == "/" || path == ".") return false;
      path = FolderOf(path);
    }
  }

  void RemoveTree(const std::string& path) {
    TFileOpStat st;
    // lstat, so a link is unlinked and never followed. Errors are ignored: this only clears away a
    // temporary copy.
    if (backend_.Stat(path, false, st) != 0) return;
    if (st.type == TFileType::Directory) {
      std::vector<std::string> names;
      backend_.ReadDir(path, names);
      for (const std::string& name : names) RemoveTree(JoinPath(path, name));
      backend_.RemoveFolder(path);
    } else {
      backend_.Unlink(path);
    }
  }

  // What a cross-device move removes from the source once the copy stands: the files and links
  // copied, then the folders copied (children before parents).
  struct TCopied {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    bool skipped = false;
  };

  // Copies Source (described by St) to the new name Dest; false on a failure or a cancel, with the
  // failure reported. Asked is true when the host was already asked about Source.
  bool CopyInto(const std::string& source, const TFileOpStat& st, const std::string& dest, TCopied& copied,
                bool asked) {
    // Every object is offered to the host before it is copied, except the top object when the
    // caller already asked about it.
    if (!asked && !Proceed(source)) return false;
    switch (st.type) {
      case TFileType::Regular:
        if (const int err = backend_.CopyFile(source, dest)) {
          Fail(source, ErrorText(err));
          return false;
        }
        copied.files.push_back(source);
        break;
      case TFileType::Symlink: {
        std::string link;
        int err = backend_.ReadLink(source, link);
        if (!err) err = backend_.MakeLink(link, dest);
        if (err) {
          Fail(source, ErrorText(err));
          return false;
        }
        copied.files.push_back(source);
        break;
      }
      case TFileType::Directory: {
        // The folder is made first, and its mode and time are set only after its children. A
        // read-only mode would block creating them, and adding children changes the folder's
        // modification time.
        if (const int err = backend_.MakeFolder(dest)) {
          Fail(source, ErrorText(err));
          return false;
        }
        std::vector<std::string> names;
        if (const int err = backend_.ReadDir(source, names)) {
          Fail(source, ErrorText(err));
          return false;
        }
        for (const std::string& name : names) {
          const std::string child = JoinPath(source, name);
          TFileOpStat childSt;
          if (const int err = backend_.Stat(child, false, childSt)) {
            Fail(child, ErrorText(err));
            return false;
          }
          if (IsSpecial(childSt.type)) {
            Skip(child, childSt.type);
            copied.skipped = true;
            continue;
          }
          // The first child that fails ends the whole copy. The caller then removes the temporary
          // tree.
          if (!CopyInto(child, childSt, JoinPath(dest, name), copied, false)) return false;
        }
        if (const int err = backend_.SetModeAndTime(dest, st.mode, st.mtimeNs)) {
          Fail(source, ErrorText(err));
          return false;
        }
        // Pushed after its children, so folders lists children before parents, the order in which
        // RemoveCopied can remove them.
        copied.folders.push_back(source);
        break;
      }
      default:
        return false;  // special objects are skipped before they get here
    }
    // A folder counts once, after all its children, which each counted themselves.
    ++done_;
    return true;
  }

  void Skip(const std::string& path, TFileType type) {
    result_.errors.push_back("Skipped \"" + path + "\": it is " + SpecialName(type) + ", which is not copied.");
  }

  // Copies Source whole under a temporary name and renames the copy to Dest.
  bool CopyWhole(const std::string& source, const TFileOpStat& st, const std::string& dest, bool replace,
                 TCopied& copied, bool asked) {
    // The temporary name sits in the target folder, so the final rename stays within one file
    // system. Dest is never seen half-copied.
    const std::string temp = TempName();
    if (!CopyInto(source, st, temp, copied, asked)) {
      RemoveTree(temp);
      return false;
    }
    // Without the user's Yes, RenameNoReplace keeps an object that appeared at Dest in the
    // meantime; EEXIST is then reported and the copy removed.
    const int err = replace ? backend_.RenameReplace(temp, dest) : backend_.RenameNoReplace(temp, dest);
    if (err) {
      RemoveTree(temp);
      Fail(dest, ErrorText(err));
      return false;
    }
    Arrived(dest, st.type == TFileType::Directory);
    return true;
  }

  void Arrived(const std::string& dest, bool folder) {
    result_.created.push_back(dest);
    host_.Changed({TFileOpChange::TKind::Created, folder, dest, {}});
  }

  // Removes from the source what a cross-device move copied. A file that cannot be removed stays in
  // both places (reported); nothing the copy skipped is touched.
  void RemoveCopied(const std::string& source, const TCopied& copied, bool folder) {
    // Sources are removed only after the whole copy has been renamed into place. A failed unlink
    // leaves that object in both places, with a message.
    for (const std::string& file : copied.files)
      if (const int err = backend_.Unlink(file))
        result_.errors.push_back("Cannot remove \"" + file + "\" after moving it: " + ErrorText(err));
    for (const std::string& dir : copied.folders) {
      const int err = backend_.RemoveFolder(dir);
      // When special children were skipped they stay in their folders, and the resulting not-empty
      // errors are expected, so they go unreported.
      if (err && !((err == ENOTEMPTY || err == EEXIST) && copied.skipped))
        result_.errors.push_back("Cannot remove \"" + dir + "\" after moving it: " + ErrorText(err));
    }
    TFileOpStat st;
    // Deleted is reported only when the source is really gone, so a partly removed source reports
    // no deletion.
    if (backend_.Stat(source, false, st) == ENOENT) host_.Changed({TFileOpChange::TKind::Deleted, folder, source, {}});
  }

  void One(const std::string& source) {
    if (source.empty() || source[0] != '/') {
      Fail(source, "Not an absolute path.");
      return;
    }
    TFileOpStat st;
    if (const int err = backend_.Stat(source, false, st)) {
      Fail(source, ErrorText(err));
      return;
    }
    const std::string name = BaseName(source);
    if (name == "/") {
      // A link operation also receives the word "copied" here.
      Fail(source, "The root folder cannot be " + std::string(kind_ == TFileOperationKind::Move ? "moved." : "copied."));
      return;
    }
    const bool folder = st.type == TFileType::Directory;
    // Not checked for links: a link inside the source folder that points back at it is only a
    // name, not a copy.
    if (folder && kind_ != TFileOperationKind::Link && ContainsTarget(st)) {
      Fail(source, "The destination folder is inside the source folder.");
      return;
    }
    const std::string dest = JoinPath(target_, name);
    bool replace = false;
    TFileOpStat existing;
    const int exists = backend_.Stat(dest, false, existing);
    if (exists == 0) {
      // The same device and inode: a move there has nothing to do, while a copy or link onto
      // itself is an error.
      if (existing.dev == st.dev && existing.ino == st.ino) {
        if (kind_ != TFileOperationKind::Move) Fail(source, "The source and the destination are the same object.");
        return;  // a move to where the object already is has nothing to do
      }
      // Folders are never merged: an existing folder at Dest, or a folder source meeting any
      // existing object, is reported and skipped without asking the host.
      if (folder || existing.type == TFileType::Directory) {
        Fail(source, "\"" + dest + "\" already exists.");
        return;
      }
      switch (host_.AskOverwrite(dest)) {
        case TOverwriteAnswer::No: return;
        // Execute's loop checks cancelled before the next source, so no further source is handled.
        case TOverwriteAnswer::Cancel: result_.cancelled = true; return;
        case TOverwriteAnswer::Yes: replace = true; break;
      }
    } else if (exists != ENOENT) {
      Fail(dest, ErrorText(exists));
      return;
    }

    if (kind_ == TFileOperationKind::Link) {
      if (!Proceed(source)) return;
      const std::string temp = TempName();
      // The link holds Source's absolute path. It is made under a temporary name and renamed, like
      // a copy, so Dest appears complete or not at all.
      int err = backend_.MakeLink(source, temp);
      if (!err) {
        err = replace ? backend_.RenameReplace(temp, dest) : backend_.RenameNoReplace(temp, dest);
        if (err) backend_.Unlink(temp);
      }
      if (err) {
        Fail(source, ErrorText(err));
        return;
      }
      ++done_;
      Arrived(dest, false);
      return;
    }

    if (kind_ == TFileOperationKind::Move) {
      if (!Proceed(source)) return;
      // Within one file system the rename moves the whole tree at once. Count(dest) then adds
      // every moved object to done_ in one step, for example 4 for a folder of two files and a
      // subfolder.
      const int err = replace ? backend_.RenameReplace(source, dest) : backend_.RenameNoReplace(source, dest);
      if (err == 0) {
        done_ += Count(dest);
        result_.created.push_back(dest);
        host_.Changed({TFileOpChange::TKind::Renamed, folder, source, dest});
        return;
      }
      // Only EXDEV (another file system) falls back to copying; every other rename error is final.
      if (err != EXDEV) {
        Fail(source, ErrorText(err));
        return;
      }
      if (IsSpecial(st.type)) {
        Skip(source, st.type);
        return;
      }
      TCopied copied;
      // asked is true because Proceed above already offered this source to the host.
      if (CopyWhole(source, st, dest, replace, copied, true)) RemoveCopied(source, copied, folder);
      return;
    }

    if (IsSpecial(st.type)) {
      Skip(source, st.type);
      return;
    }
    TCopied copied;
    CopyWhole(source, st, dest, replace, copied, false);
  }
};

}  // namespace

std::unique_ptr<TFileOperationBackend> MakeRealFileOperationBackend() {
  return std::make_unique<TRealFileOperationBackend>();
}

// A fresh TRun per call, so counters, answers and the report never carry over from one operation
// to the next.
TFileOperationResult RunFileOperation(TFileOperationBackend& backend, TFileOperationKind kind,
                                      const std::vector<std::string>& sources, const std::string& targetFolder,
                                      TFileOperationHost& host) {
  return TRun(backend, kind, targetFolder, host).Execute(sources);
}

}  // namespace quorel
