// The freedesktop trash: files/ and info/ under the home trash or a file system's own.
#include "shell/core/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "shell/core/dragdrop.h"
#include "shell/core/filetransfer.h"

namespace quorel {

namespace {

bool DeviceOf(const std::string& path, dev_t& dev) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  dev = st.st_dev;
  return true;
}

// The device of Path, or of its nearest existing ancestor.
dev_t DeviceOfNearest(std::string path) {
  dev_t dev = 0;
  while (!DeviceOf(path, dev) && path != "/" && path != ".") path = FolderOf(path);
  return dev;
}

// The top folder of the file system holding Path (where the device changes above it).
std::string TopOf(const std::string& path, dev_t dev) {
  std::string top = path;
  while (top != "/") {
    const std::string up = FolderOf(top);
    dev_t upDev = 0;
    if (!DeviceOf(up, upDev) || upDev != dev) break;
    top = up;
  }
  return top;
}

// Makes Path and its missing parents with mode 0700; 0 or an errno value.
int MakeFolders(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (path != "/" && path != ".")
    if (const int err = MakeFolders(FolderOf(path))) return err;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::string Now() {
  const time_t t = time(nullptr);
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Writes the info file Name.trashinfo into Info exclusively; 0 or an errno value (EEXIST when taken).
int WriteInfo(const std::string& infoPath, const std::string& originalPath) {
  const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The path is URL-escaped, as file managers read it.
  const std::string url = PathToFileUrl(originalPath);
  const std::string text = "[Trash Info]\nPath=" + url.substr(std::string("file://").size()) +
                           "\nDeletionDate=" + Now() + "\n";
  int err = 0;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) err = errno ? errno : EIO;
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (err) unlink(infoPath.c_str());
  return err;
}

}  // namespace

std::string HomeTrashFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return JoinPath(data, "Trash");
  const char* home = std::getenv("HOME");
  return JoinPath(home && home[0] == '/' ? home : "/", ".local/share/Trash");
}

TTrashResult MoveToTrash(const std::string& path) {
  TTrashResult result;
  const auto fail = [&](const std::string& reason) {
    result.error = "Cannot move \"" + path + "\" to the trash: " + reason;
    return result;
  };
  if (path.empty() || path[0] != '/') return fail("Not an absolute path.");
  dev_t dev = 0;
  if (!DeviceOf(path, dev)) return fail(ErrorText(errno));
  if (BaseName(path) == "/") return fail("The root folder cannot be moved.");

  std::string trash = HomeTrashFolder();
  if (DeviceOfNearest(trash) != dev) {
    const std::string top = TopOf(FolderOf(path), dev);
    trash = JoinPath(top, ".Trash-" + std::to_string(getuid()));
  }
  const std::string files = JoinPath(trash, "files"), info = JoinPath(trash, "info");
  for (const std::string& folder : {files, info})
    if (const int err = MakeFolders(folder)) return fail("No trash folder (" + folder + "): " + ErrorText(err));
  dev_t trashDev = 0;
  if (!DeviceOf(files, trashDev) || trashDev != dev)
    return fail("Its file system has no trash folder of its own.");

  // A free name: the object's own, then "name.2", "name.3", ... (an info file reserves it).
  const std::string name = BaseName(path);
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    const std::string infoPath = JoinPath(info, candidate + ".trashinfo");
    const int err = WriteInfo(infoPath, path);
    if (err == EEXIST) continue;
    if (err) return fail(ErrorText(err));
    const std::string target = JoinPath(files, candidate);
    auto backend = MakeRealFileOperationBackend();
    const int moved = backend->RenameNoReplace(path, target);
    if (moved == EEXIST) {
      unlink(infoPath.c_str());
      continue;
    }
    if (moved) {
      unlink(infoPath.c_str());
      return fail(ErrorText(moved));
    }
    result.ok = true;
    result.trashedAs = target;
    return result;
  }
  return fail("The trash holds too many objects of this name.");
}

}  // namespace quorel
