#include "app/core/folderbrowse.h"

#include <sys/stat.h>

#include <vector>

#include "framework/userfolders.h"

namespace quorel {

namespace {

// The folder a root stands for on this desktop, or "" when it has none.
std::string RootCandidate(TRootID root) {
  switch (root) {
    case TRootID::idPersonal: return HomeFolder();
    case TRootID::idPrograms:
    case TRootID::idStartMenu: return DataHome() + "/applications";
    case TRootID::idStartup: return ConfigHome() + "/autostart";
    case TRootID::idSendTo: return GetSendToFolder();
    case TRootID::idRecycleBin: return DataHome() + "/Trash/files";
    case TRootID::idDesktopDirectory: return UserDirectory("DESKTOP", "Desktop");
    case TRootID::idFonts: return DataHome() + "/fonts";
    case TRootID::idTemplates: return UserDirectory("TEMPLATES", "Templates");
    case TRootID::idAppData: return ConfigHome();
    case TRootID::idCommonStartMenu:
    case TRootID::idCommonPrograms: return "/usr/share/applications";
    case TRootID::idCommonStartup: return "/etc/xdg/autostart";
    default: return {};  // the desktop, drives and the roots that are no folder here
  }
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Drops the last UTF-8 character of Text (continuation bytes with their lead byte).
void PopCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) return;
  }
}

std::string FitFolder(const std::string& path, int width, const TMeasureText& measure) {
  // The names after the leading "/"; the first ones give way to "..." one at a time.
  std::vector<std::string> names;
  size_t start = 1;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  std::string fitted = path;
  for (size_t dropped = 1; dropped < names.size(); ++dropped) {
    fitted = "/...";
    for (size_t i = dropped; i < names.size(); ++i) fitted += "/" + names[i];
    if (measure(fitted) <= width) break;
  }
  return fitted;
}

std::string FitText(std::string text, int width, const TMeasureText& measure) {
  while (!text.empty()) {
    PopCharacter(text);
    if (measure(text + "...") <= width) break;
  }
  return text + "...";
}

}  // namespace

std::string RootFolder(TRootID root) {
  try {
    const std::string folder = WithoutTrailingSlash(RootCandidate(root));
    if (!folder.empty() && IsExistingFolder(folder)) return folder;
  } catch (const std::exception&) {
    // No home folder known: the whole file system.
  }
  return "/";
}

bool IsExistingFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string PresetSelection(const std::string& text) {
  if (IsExistingFolder(text) && text.back() != '/') return text + "/";
  return text;
}

std::string ChosenFolder(const std::string& path) { return WithoutTrailingSlash(path); }

std::string FitStatusLine(const std::string& text, int width, const TMeasureText& measure) {
  if (text.empty() || measure(text) <= width) return text;
  if (text.front() == '/' && IsExistingFolder(text)) return FitFolder(WithoutTrailingSlash(text), width, measure);
  return FitText(text, width, measure);
}

}  // namespace quorel
