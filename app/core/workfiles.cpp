/*
 * Reads the work folder through opendir and lstat and filters its entries by name lists.
 * HasUnsavedFiles and ListTempImages both walk SortedFolderEntries, test each name with
 * IsPlainUserFile, and compare lower-cased names or extensions against the kept-name and
 * image-extension tables. When WorkFolder throws, both answer false and ListTempImages adds
 * nothing.
 */
#include "app/core/workfiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "framework/workfolder.h"

namespace quorel {

namespace {

constexpr std::array<std::string_view, 15> kKeptNames = {
    "quorel.cfg",   "jpeg.cfg",      "defmail.dat", "zadizeredud.dat", "lastsave.dat",
    "zoommode.dat", "repeat.dat",    "thumbview.dat", "smtp.dat",      "editor.dat",
    "mapi.dat",     "urlpath.dat",   "smtpselect.dat", "quality.dat",  "dospath.dat",
};

constexpr std::array<std::string_view, 7> kImageExtensions = {".gif", ".bmp", ".pcx", ".tga",
                                                              ".png", ".jpg", ".tif"};

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  // The last dot starts the extension: "a.tar.png" gives ".png", and a name without a dot gives
  // "", which matches no image extension.
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

}  // namespace

std::string LowerCaseName(std::string name) {
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

bool IsPlainUserFile(const std::string& folder, const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  struct stat st {};
  // lstat, not stat, so a symbolic link is judged as itself and never counts as a regular file.
  if (::lstat((WithSlash(folder) + name).c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) != 0;
}

bool IsKeptWorkFile(const std::string& name) {
  const std::string lower = LowerCaseName(name);
  return std::find(kKeptNames.begin(), kKeptNames.end(), lower) != kKeptNames.end();
}

std::vector<std::string> SortedFolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerCaseName(a), lb = LowerCaseName(b);
    // Equal lower-cased names fall back to bytewise order, so "A.png" comes before "a.png" and the
    // order does not depend on how readdir listed them.
    return la != lb ? la < lb : a < b;
  });
  return names;
}

bool HasUnsavedFiles() {
  std::string folder;
  try {
    folder = WorkFolder();
  } catch (const std::exception&) {
    return false;
  }
  for (const std::string& name : SortedFolderEntries(folder))
    if (IsPlainUserFile(folder, name) && !IsKeptWorkFile(name) && LowerCaseName(name) != "maillog") return true;
  return false;
}

bool ListTempImages(std::vector<std::string>& list) {
  std::string folder;
  try {
    folder = WorkFolder();
  } catch (const std::exception&) {
    return false;
  }
  bool added = false;
  for (const std::string& name : SortedFolderEntries(folder)) {
    const std::string ext = LowerCaseName(ExtensionOf(name));
    // The extension is checked first, so only image names cost an lstat.
    if (std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) == kImageExtensions.end()) continue;
    if (!IsPlainUserFile(folder, name)) continue;
    list.push_back(folder + name);
    added = true;
  }
  return added;
}

}  // namespace quorel
