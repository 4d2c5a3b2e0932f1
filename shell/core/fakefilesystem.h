#pragma once
// An in-memory file system for tests of the shell namespace and the views above it: a tree of folders,
// files, links and device nodes with scripted attributes, mounts (/proc/self/mountinfo and /sys files are
// plain files of the tree), environment, free space and failures. Thread-safe: one lock for all.
#include <map>
#include <mutex>
#include <set>

#include "shell/core/shellfilesystem.h"

namespace quorel {

class TFakeFileSystem final : public TShellFileSystem {
public:
  struct TNode {
    TFileType type = TFileType::Regular;
    uint32_t mode = 0644;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    uint64_t nlink = 1;
    bool compressed = false;
    bool readable = true;
    bool writable = true;
    std::string contents;  // regular files
    std::string target;    // links
    uint32_t devMajor = 0, devMinor = 0, rdevMajor = 0, rdevMinor = 0;
  };

  TFakeFileSystem();  // holds the root folder "/"

  // Adds (or replaces) a node; missing parent folders are made. Returns the node for further setting.
  TNode& AddFolder(const std::string& path);
  TNode& AddFile(const std::string& path, const std::string& contents = {});
  TNode& AddLink(const std::string& path, const std::string& target);
  TNode& AddNode(const std::string& path, TFileType type);
  TNode& Node(const std::string& path);  // an existing node (throws when missing)
  bool Exists(const std::string& path) const;
  // A name a folder lists although nothing stands behind it (an entry that vanishes mid-read).
  void AddVanishingEntry(const std::string& folder, const std::string& name);
  void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
  void SetSpace(const std::string& path, TFsSpace space) { space_[path] = space; }
  // Writes under Prefix answer EROFS.
  void SetReadOnlyMount(const std::string& prefix) { readOnly_.insert(prefix); }
  // From now on the operation ("ReadDir", "Stat", "Rename", "Space") on Path answers Err.
  void Fail(const std::string& operation, const std::string& path, int err) { failures_[{operation, path}] = err; }
  int ReadDirCalls(const std::string& path) const;

  int ReadDir(const std::string& path, std::vector<TDirEntry>& entries, size_t maxEntries = 0) override;
  int Stat(const std::string& path, bool follow, TStatInfo& info) override;
  int Access(const std::string& path, int mode) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int ReadFile(const std::string& path, std::string& contents, size_t maxBytes) override;
  int ReadLink(const std::string& path, std::string& target) override;
  int Space(const std::string& path, TFsSpace& space) override;
  std::optional<std::string> Env(const std::string& name) override;

private:
  mutable std::mutex lock_;
  std::map<std::string, TNode> nodes_;
  std::map<std::string, std::vector<std::string>> children_;  // listing order: insertion
  std::map<std::string, std::string> env_;
  std::map<std::string, TFsSpace> space_;
  std::set<std::string> readOnly_;
  std::map<std::pair<std::string, std::string>, int> failures_;
  std::map<std::string, int> readDirCalls_;

  TNode& Put(const std::string& path, TNode node);
  int Resolve(const std::string& path, bool followLast, std::string& resolved, int depth = 0) const;
  int Failure(const std::string& operation, const std::string& path) const;
};

}  // namespace quorel
