/*
 * Keeps an in-memory file system keyed by absolute path: nodes_ holds each path's node and
 * children_ each folder's names in insertion order, which is ReadDir's order. The Add methods all
 * go through Put, which first creates missing parent folders. The readers resolve paths component
 * by component through symlinks, return an errno value or 0, and first consult failures_ for
 * errors injected per operation and path. ReadDir calls are counted per path.
 */
#include "shell/core/fakefilesystem.h"

#include <cerrno>
#include <stdexcept>

namespace quorel {

namespace {

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/a" gives "/", "/a/b" gives "/a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Join(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash under the root.
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty components from repeated or trailing slashes are skipped: "/a//b/" gives {"a", "b"}.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

TFakeFileSystem::TFakeFileSystem() {
  TNode root;
  root.type = TFileType::Directory;
  root.mode = 0755;
  root.nlink = 2;
  // The root exists from the start, so Put's chain of parent creation always ends there.
  nodes_["/"] = root;
}

TFakeFileSystem::TNode& TFakeFileSystem::Put(const std::string& path, TNode node) {
  // AddFolder calls Put again, so every missing ancestor is created, from the top down.
  if (path != "/" && !nodes_.count(ParentOf(path))) AddFolder(ParentOf(path));
  std::lock_guard guard(lock_);
  // A name is listed only when its path is new, so replacing a node keeps its place and never
  // duplicates it.
  if (!nodes_.count(path) && path != "/") children_[ParentOf(path)].push_back(NameOf(path));
  // Returns the stored node, so callers can adjust its fields after adding it.
  return nodes_[path] = std::move(node);
}

TFakeFileSystem::TNode& TFakeFileSystem::AddFolder(const std::string& path) {
  TNode node;
  node.type = TFileType::Directory;
  node.mode = 0755;
  node.nlink = 2;
  return Put(path, node);
}

TFakeFileSystem::TNode& TFakeFileSystem::AddFile(const std::string& path, const std::string& contents) {
  TNode node;
  node.contents = contents;
  node.size = static_cast<int64_t>(contents.size());
  return Put(path, node);
}

TFakeFileSystem::TNode& TFakeFileSystem::AddLink(const std::string& path, const std::string& target) {
  TNode node;
  node.type = TFileType::Symlink;
  node.mode = 0777;
  node.target = target;
  return Put(path, node);
}

TFakeFileSystem::TNode& TFakeFileSystem::AddNode(const std::string& path, TFileType type) {
  TNode node;
  node.type = type;
  return Put(path, node);
}

// Throws std::out_of_range for an unknown path instead of creating a node.
TFakeFileSystem::TNode& TFakeFileSystem::Node(const std::string& path) {
  std::lock_guard guard(lock_);
  auto it = nodes_.find(path);
  if (it == nodes_.end()) throw std::out_of_range("no fake node " + path);
  return it->second;
}

bool TFakeFileSystem::Exists(const std::string& path) const {
  std::lock_guard guard(lock_);
  return nodes_.count(path) != 0;
}

void TFakeFileSystem::AddVanishingEntry(const std::string& folder, const std::string& name) {
  std::lock_guard guard(lock_);
  // Lists a name with no node: ReadDir reports it as a regular file, while Stat of it fails with
  // ENOENT.
  children_[folder].push_back(name);
}

int TFakeFileSystem::ReadDirCalls(const std::string& path) const {
  std::lock_guard guard(lock_);
  auto it = readDirCalls_.find(path);
  return it == readDirCalls_.end() ? 0 : it->second;
}

int TFakeFileSystem::Failure(const std::string& operation, const std::string& path) const {
  // 0 means no failure was injected for this operation and path.
  auto it = failures_.find({operation, path});
  return it == failures_.end() ? 0 : it->second;
}

// Walks Path component by component through the tree, following links on the way (and on the last
// component when asked), as the kernel's name lookup does.
int TFakeFileSystem::Resolve(const std::string& path, bool followLast, std::string& resolved, int depth) const {
  // More than 40 nested links give ELOOP, so a link cycle ends.
  if (depth > 40) return ELOOP;
  if (path.empty() || path[0] != '/') return ENOENT;
  std::string current = "/";
  const auto parts = Components(path);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      // ".." goes up from the path resolved so far, as a string; at the root it stays "/".
      current = ParentOf(current);
      continue;
    }
    const auto folder = nodes_.find(current);
    if (folder == nodes_.end()) return ENOENT;
    // Every component but the last must sit in an existing directory: "/file/x" gives ENOTDIR.
    if (folder->second.type != TFileType::Directory) return ENOTDIR;
    const std::string next = Join(current, parts[i]);
    const auto node = nodes_.find(next);
    if (node == nodes_.end()) return ENOENT;
    const bool last = i + 1 == parts.size();
    if (node->second.type == TFileType::Symlink && (!last || followLast)) {
      const std::string& target = node->second.target;
      // A relative target is joined to the folder holding the link: link "/a/l" with target "b"
      // resolves to "/a/b".
      const std::string absolute = !target.empty() && target[0] == '/' ? target : Join(current, target);
      std::string through;
      if (const int err = Resolve(absolute, true, through, depth + 1)) return err;
      current = through;
    } else {
      current = next;
    }
  }
  // resolved is written only on success.
  resolved = current;
  return 0;
}

int TFakeFileSystem::ReadDir(const std::string& path, std::vector<TDirEntry>& entries, size_t maxEntries) {
  std::lock_guard guard(lock_);
  entries.clear();
  // Counted before the injected failure is checked, so failing calls count too.
  ++readDirCalls_[path];
  if (const int err = Failure("ReadDir", path)) return err;
  std::string folder;
  if (const int err = Resolve(path, true, folder)) return err;
  const TNode& node = nodes_.at(folder);
  if (node.type != TFileType::Directory) return ENOTDIR;
  if (!node.readable) return EACCES;
  for (const std::string& name : children_[folder]) {
    // A maxEntries of 0 means no limit.
    if (maxEntries && entries.size() >= maxEntries) break;
    auto it = nodes_.find(Join(folder, name));
    entries.push_back({name, it == nodes_.end() ? TFileType::Regular : it->second.type});
  }
  return 0;
}

int TFakeFileSystem::Stat(const std::string& path, bool follow, TStatInfo& info) {
  std::lock_guard guard(lock_);
  if (const int err = Failure("Stat", path)) return err;
  std::string resolved;
  if (const int err = Resolve(path, follow, resolved)) return err;
  const TNode& node = nodes_.at(resolved);
  // Cleared first, so every field not set below stays zero.
  info = {};
  info.type = node.type;
  info.mode = node.mode;
  info.nlink = node.nlink;
  // A symlink reaches here only when follow is false; its size is the length of its target.
  info.size = node.type == TFileType::Symlink ? static_cast<int64_t>(node.target.size()) : node.size;
  info.mtimeNs = node.mtimeNs;
  info.compressed = node.compressed;
  info.devMajor = node.devMajor;
  info.devMinor = node.devMinor;
  info.rdevMajor = node.rdevMajor;
  info.rdevMinor = node.rdevMinor;
  return 0;
}

int TFakeFileSystem::Access(const std::string& path, int mode) {
  std::lock_guard guard(lock_);
  std::string resolved;
  if (const int err = Resolve(path, true, resolved)) return err;
  const TNode& node = nodes_.at(resolved);
  if ((mode & kAccessRead) && !node.readable) return EACCES;
  // Execution looks only at the owner's execute bit, 0100.
  if ((mode & kAccessExecute) && !(node.mode & 0100)) return EACCES;
  if (mode & kAccessWrite) {
    for (const std::string& prefix : readOnly_)
      if (resolved == prefix || resolved.rfind(prefix == "/" ? "/" : prefix + "/", 0) == 0) return EROFS;
    if (!node.writable) return EACCES;
  }
  return 0;
}

int TFakeFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  std::lock_guard guard(lock_);
  if (const int err = Failure("Rename", from)) return err;
  // Neither path is resolved through links; both are taken literally.
  if (!nodes_.count(from)) return ENOENT;
  if (nodes_.count(to)) return EEXIST;
  if (!nodes_.count(ParentOf(to))) return ENOENT;
  // Move the node and everything below it.
  std::map<std::string, TNode> moved;
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    // Matching on from + "/" keeps "/a" from taking "/ab". With from "/a" and to "/b", "/a/x"
    // becomes "/b/x".
    if (it->first == from || it->first.rfind(from + "/", 0) == 0) {
      moved[to + it->first.substr(from.size())] = std::move(it->second);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  nodes_.merge(moved);
  std::map<std::string, std::vector<std::string>> children;
  for (auto& [folder, names] : children_) {
    const bool below = folder == from || folder.rfind(from + "/", 0) == 0;
    // The folder keys of children_ are rewritten the same way as the node paths.
    children[below ? to + folder.substr(from.size()) : folder] = std::move(names);
  }
  children_ = std::move(children);
  auto& oldList = children_[ParentOf(from)];
  std::erase(oldList, NameOf(from));
  // The moved name leaves its old parent's list and goes last in its new parent's, so ReadDir
  // lists it last.
  children_[ParentOf(to)].push_back(NameOf(to));
  return 0;
}

int TFakeFileSystem::ReadFile(const std::string& path, std::string& contents, size_t maxBytes) {
  std::lock_guard guard(lock_);
  std::string resolved;
  if (const int err = Resolve(path, true, resolved)) return err;
  const TNode& node = nodes_.at(resolved);
  if (node.type != TFileType::Regular) return EINVAL;
  if (!node.readable) return EACCES;
  // Keeps at most the first maxBytes bytes.
  contents = node.contents.substr(0, maxBytes);
  return 0;
}

int TFakeFileSystem::ReadLink(const std::string& path, std::string& target) {
  std::lock_guard guard(lock_);
  // Looks up the exact path without resolving it, so only the link node itself is found.
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return ENOENT;
  if (it->second.type != TFileType::Symlink) return EINVAL;
  target = it->second.target;
  return 0;
}

int TFakeFileSystem::Space(const std::string& path, TFsSpace& space) {
  std::lock_guard guard(lock_);
  if (const int err = Failure("Space", path)) return err;
  auto it = space_.find(path);
  // A space set for this exact path wins. Otherwise any resolvable path gets zeroed space, and
  // every resolve error becomes ENOENT.
  if (it != space_.end()) {
    space = it->second;
    return 0;
  }
  std::string resolved;
  return Resolve(path, true, resolved) ? ENOENT : (space = {}, 0);
}

std::optional<std::string> TFakeFileSystem::Env(const std::string& name) {
  std::lock_guard guard(lock_);
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

}  // namespace quorel
