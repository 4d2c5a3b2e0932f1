#include "framework/userfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "framework/exceptions.h"

namespace quorel {

namespace {

// The value of an environment variable that holds an absolute path, without trailing "/" (but "/" itself).
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return {};
  std::string path(v);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) {
    const passwd* pw = ::getpwuid(::geteuid());
    if (pw && pw->pw_dir && pw->pw_dir[0] == '/') home = pw->pw_dir;
  }
  if (home.empty()) throw Exception("The home folder cannot be found: HOME is not set");
  return home;
}

std::string ConfigHome() {
  std::string path = AbsoluteEnv("XDG_CONFIG_HOME");
  return path.empty() ? HomeFolder() + "/.config" : path;
}

std::string DataHome() {
  std::string path = AbsoluteEnv("XDG_DATA_HOME");
  return path.empty() ? HomeFolder() + "/.local/share" : path;
}

std::string UserDirectory(const std::string& key, const std::string& fallback) {
  // Lines look like XDG_DESKTOP_DIR="$HOME/Desktop" or XDG_DESKTOP_DIR="/abs/path".
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  const std::string prefix = "XDG_" + key + "_DIR=\"";
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t end = line.rfind('"');
    if (end == std::string::npos || end < prefix.size()) continue;
    std::string value = line.substr(prefix.size(), end - prefix.size());
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
      value = HomeFolder() + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
  }
  return HomeFolder() + "/" + fallback;
}

std::string GetSendToFolder() { return DataHome() + "/quorel/sendto"; }

}  // namespace quorel
