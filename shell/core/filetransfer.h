#pragma once
// Copying, moving and linking objects into a folder: what a paste, a drop and the batch of a menu
// command do to the file system. One entry point, RunFileOperation, over a backend of system calls
// (the kernel's, or a test's that injects failures) and a host that asks the user and hears of changes.
//
// Promises:
// - Nothing is ever lost. A copy is written under a hidden temporary name in the target folder and
//   renamed into place only when it is whole (a folder with everything in it), so a failure or a cancel
//   leaves no partial object. A move renames within one file system; across file systems it copies
//   first and removes from the source only what was copied, once the whole copy stands. A failed or
//   cancelled move leaves the source whole.
// - Nothing is replaced unasked: an existing destination is replaced only after the host's question was
//   answered Yes; a folder is never merged into or replaces an existing object, and a folder is never
//   copied or moved into itself.
// - Copies keep the permission bits and the modification time; symbolic links are copied as links;
//   FIFOs, sockets and device nodes are skipped with the reason.
// - Every failure names the object and the reason; nothing raises.
// Paths are byte strings, absolute, used as given (never case-folded). Runs on the caller's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/shellfilesystem.h"

namespace quorel {

enum class TFileOperationKind { Copy, Move, Link };

// What an object is, as the operations need it.
struct TFileOpStat {
  TFileType type = TFileType::Unknown;
  uint32_t mode = 0;  // permission bits
  int64_t mtimeNs = 0;
  uint64_t dev = 0, ino = 0;
};

// The system calls the operations make; each answers 0 or an errno value.
class TFileOperationBackend {
public:
  virtual ~TFileOperationBackend() = default;
  // Follow: through a symbolic link (stat) or of the link itself (lstat).
  virtual int Stat(const std::string& path, bool follow, TFileOpStat& info) = 0;
  virtual int ReadDir(const std::string& path, std::vector<std::string>& names) = 0;
  // Renames without replacing (EEXIST when To exists; EXDEV across file systems).
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Renames over an existing object of the same kind.
  virtual int RenameReplace(const std::string& from, const std::string& to) = 0;
  // Makes the new file To (never an existing one) with the contents of the regular file From, its
  // permission bits and modification time, flushed to the disk.
  virtual int CopyFile(const std::string& from, const std::string& to) = 0;
  virtual int MakeFolder(const std::string& path) = 0;  // mode 0700 until SetTimes gives it its own
  virtual int SetModeAndTime(const std::string& path, uint32_t mode, int64_t mtimeNs) = 0;
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  virtual int MakeLink(const std::string& target, const std::string& path) = 0;
  virtual int Unlink(const std::string& path) = 0;
  virtual int RemoveFolder(const std::string& path) = 0;  // an empty folder
};

std::unique_ptr<TFileOperationBackend> MakeRealFileOperationBackend();

enum class TOverwriteAnswer { Yes, No, Cancel };

// A change the operation made, for the views and the change hub.
struct TFileOpChange {
  enum class TKind { Created, Deleted, Renamed } kind;
  bool folder = false;
  std::string path;
  std::string newPath;  // Renamed only
};

// The program's change hub hears of every change the file operations, the trash and renames make, so
// views that no watcher covers follow them too. Its owner installs the poster (GUI thread only).
using TFileChangePoster = std::function<void(const TFileOpChange&)>;
// Installs Poster (empty: none); returns the one before.
TFileChangePoster SetFileChangePoster(TFileChangePoster poster);
// Hands Change to the installed poster, if any.
void PostFileChange(const TFileOpChange& change);

class TFileOperationHost {
public:
  virtual ~TFileOperationHost() = default;
  // Destination exists: replace it?
  virtual TOverwriteAnswer AskOverwrite(const std::string& destination) = 0;
  // Called before each object is copied, moved or linked (Done of Total so far); false cancels the
  // operation once the object before it is complete.
  virtual bool Progress(const std::string& current, int done, int total) = 0;
  virtual void Changed(const TFileOpChange& change) = 0;
};

// The question the host asks before replacing an object, and its caption.
std::string OverwriteQuestion(const std::string& destination);
inline constexpr const char kOverwriteCaption[] = "Overwrite";

struct TFileOperationResult {
  std::vector<std::string> errors;   // one line per failure or skipped object
  std::vector<std::string> created;  // the objects now in the target folder
  bool cancelled = false;
  bool Ok() const { return errors.empty() && !cancelled; }
};

// Copies, moves or links each of Sources (absolute paths) into TargetFolder under its own name.
TFileOperationResult RunFileOperation(TFileOperationBackend& backend, TFileOperationKind kind,
                                      const std::vector<std::string>& sources, const std::string& targetFolder,
                                      TFileOperationHost& host);

// The last component of a path ("/a/b/" -> "b"); "/" for the root.
std::string BaseName(const std::string& path);
// The folder of a path ("/a/b" -> "/a", "/a" -> "/").
std::string FolderOf(const std::string& path);
// "Path/Name" without doubling the slash of "/".
std::string JoinPath(const std::string& folder, const std::string& name);
// The system's text for an errno value.
std::string ErrorText(int err);

}  // namespace quorel
