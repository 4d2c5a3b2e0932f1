#include "framework/workfolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/exceptions.h"
#include "framework/userfolders.h"

namespace quorel {

namespace {

// Makes Path a folder of the current user (mode 0700 when it is made), or checks that it already is
// one. Narrow also takes group and other access away from an existing folder.
void EnsureOwnFolder(const std::string& path, bool narrow) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception(Format("Cannot create the folder \"%s\". %s", path.c_str(), std::strerror(errno)));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw Exception(Format("Cannot use the folder \"%s\". %s", path.c_str(), std::strerror(errno)));
  if (!S_ISDIR(st.st_mode))
    throw Exception(Format("Cannot use the folder \"%s\". %s", path.c_str(), std::strerror(ENOTDIR)));
  if (st.st_uid != ::geteuid())
    throw Exception(Format("Cannot use the folder \"%s\": it belongs to another user", path.c_str()));
  if (narrow && (st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0)
    throw Exception(Format("Cannot use the folder \"%s\". %s", path.c_str(), std::strerror(errno)));
}

std::string NonEmptyEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

}  // namespace

std::string TempPath() {
  std::string base = NonEmptyEnv("QUOREL_TEMP_DIR");
  if (base.empty()) base = NonEmptyEnv("XDG_CACHE_HOME");
  if (base.empty()) {
    std::string home = NonEmptyEnv("HOME");
    if (home.empty()) {
      const passwd* pw = ::getpwuid(::geteuid());
      if (pw && pw->pw_dir) home = pw->pw_dir;
    }
    if (home.empty()) throw Exception("The temporary folder cannot be found: HOME is not set");
    base = WithSlash(home) + ".cache";
  }
  base = WithSlash(base);
  // The user's own cache folder keeps the mode the user gave it; only its owner is checked.
  EnsureOwnFolder(base, false);
  return base;
}

std::string WorkFolder() {
  const std::string folder = TempPath() + "quorel/";
  EnsureOwnFolder(folder, true);
  return folder;
}

std::string WorkFolderPath(const std::string& name) { return WorkFolder() + name; }

std::string ConfigFolder() {
  const std::string home = WithSlash(ConfigHome());
  EnsureOwnFolder(home, false);
  const std::string folder = home + "quorel/";
  EnsureOwnFolder(folder, true);
  return folder;
}

std::string ConfigFolderPath(const std::string& name) { return ConfigFolder() + name; }

}  // namespace quorel
