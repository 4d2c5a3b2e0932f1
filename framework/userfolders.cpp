/*
 * Works out the user's folders from XDG environment variables, the password entry and the
 * user-dirs.dirs file; HomeFolder underlies the config and data homes, and UserDirectory reads
 * that file through ReadPlainFileHead before UserDirectoryFromText parses it.
 */
#include "framework/userfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/exceptions.h"
#include "framework/streams.h"

namespace quorel {

namespace {

// The value of an environment variable that holds an absolute path, without trailing "/" (but "/" itself).
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  // An unset, empty or relative value gives the empty string, which callers treat as not set.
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

std::optional<std::string> UserDirectoryFromText(std::string_view text, const std::string& key,
                                                 const std::string& home) {
  // Lines look like XDG_DESKTOP_DIR="$HOME/Desktop" or XDG_DESKTOP_DIR="/abs/path".
  const std::string prefix = "XDG_" + key + "_DIR=\"";
  while (!text.empty()) {
    const size_t lineEnd = text.find('\n');
    const std::string_view line = text.substr(0, lineEnd);
    // A last line with no newline takes the rest of the text, so the loop then ends.
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
    if (line.substr(0, prefix.size()) != prefix) continue;
    // The last quote closes the value; a line whose only quote ends the prefix has no value and is
    // skipped.
    const size_t end = line.rfind('"');
    if (end == std::string_view::npos || end < prefix.size()) continue;
    std::string value(line.substr(prefix.size(), end - prefix.size()));
    // With home /home/u, "$HOME/Pictures" becomes /home/u/Pictures; "$HOMEX" is not matched and,
    // being relative, is skipped.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    else if (value.empty() || value[0] != '/')
      continue;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
  }
  return std::nullopt;
}

std::string UserDirectory(const std::string& key, const std::string& fallback) {
  // Reading one byte past the limit tells a file of exactly the limit from a longer one, which is
  // then ignored.
  const std::optional<std::string> text = ReadPlainFileHead(ConfigHome() + "/user-dirs.dirs", kMaxUserDirsBytes + 1);
  const std::string home = HomeFolder();
  if (text && text->size() <= kMaxUserDirsBytes)
    if (std::optional<std::string> folder = UserDirectoryFromText(*text, key, home)) return *folder;
  return home + "/" + fallback;
}

std::string GetSendToFolder() { return DataHome() + "/quorel/sendto"; }

}  // namespace quorel
