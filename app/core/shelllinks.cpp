/*
 * Finds the desktop entries in the Send To folder, maps the old special-folder index numbers to
 * folder paths, and writes shortcuts as desktop-entry files. CreateShellLink checks every value
 * first, then quotes the target and each argument for Exec, escapes every value for the entry's
 * string type, makes any missing parent folders and writes the file.
 */
#include "app/core/shelllinks.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/core/choicefiles.h"
#include "app/core/workfiles.h"
#include "framework/exceptions.h"
#include "framework/userfolders.h"

namespace quorel {

namespace {

// A stem containing any of these words anywhere is skipped: "mydesktop.desktop" has the stem
// "mydesktop" and is left out.
constexpr const char* kSkippedSendToWords[] = {"floppy", "infrared", "briefcase", "desktop"};
constexpr const char kDesktopSuffix[] = ".desktop";

// A value of the desktop entry's string type: backslash and line ends escaped, a leading blank kept.
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      // Only a blank at index 0 becomes "\s", so " a b" gives "\sa b".
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c; break;
    }
  }
  return out;
}

// One argument of the Exec key, before the string escaping: always quoted, with the four characters
// that stay special inside quotes escaped by a backslash, and "%" doubled so it is no field code.
std::string QuoteExecArgument(const std::string& arg) {
  // Exec quoting runs before EscapeValue, so the backslashes stack: the argument a\b becomes
  // "a\\b" here, and EscapeValue doubles each backslash again, giving four in the file.
  std::string out = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    // "50%" becomes "50%%".
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

// Makes the missing folders of Folder, each with mode 0700.
void MakeFolders(const std::string& folder) {
  // The search starts at 1, so an absolute path's root slash makes no empty part: "/home/u/x"
  // tries "/home", "/home/u", then "/home/u/x". Folders that already exist (EEXIST) are passed
  // over and keep their mode.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw EFCreateError(Format("Cannot create the folder \"%s\". %s", part.c_str(), std::strerror(errno)));
    if (slash == std::string::npos) return;
  }
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ListSendToShortcuts(std::vector<std::string>& list) {
  std::string folder;
  try {
    // Without a Send To folder, List is left as it was.
    folder = GetSendToFolder();
  } catch (const std::exception&) {
    return;
  }
  const size_t suffix = std::strlen(kDesktopSuffix);
  for (const std::string& name : SortedFolderEntries(folder)) {
    const std::string lower = LowerCaseName(name);
    // The name must be longer than ".desktop", so a file named only ".desktop" is skipped. The
    // test uses the lower-cased name, so "Mail.DESKTOP" matches, but the stored path keeps the
    // name as it stands.
    if (lower.size() <= suffix || lower.compare(lower.size() - suffix, suffix, kDesktopSuffix) != 0) continue;
    const std::string stem = lower.substr(0, lower.size() - suffix);
    bool skipped = false;
    for (const char* word : kSkippedSendToWords) skipped = skipped || stem.find(word) != std::string::npos;
    if (skipped || !IsPlainUserFile(folder, name)) continue;
    list.push_back(folder + "/" + name);
  }
}

std::string GetShellFolder(int index) {
  try {
    switch (index) {
      case 0: return UserDirectory("DESKTOP", "Desktop");
      case 2: return DataHome() + "/fonts";
      case 4:
      case 7: return DataHome() + "/applications";
      case 6: return GetSendToFolder();
      case kShellFolderStartup: return ConfigHome() + "/autostart";
      case 9: return UserDirectory("TEMPLATES", "Templates");
      default: return {};
    }
  } catch (const std::exception&) {
    return {};  // no home folder: as a value missing from the folder list
  }
}

void CreateShellLink(const std::string& linkFile, const std::string& target, const std::vector<std::string>& arguments,
                     const std::string& workingFolder, const std::string& description, bool setIcon,
                     const std::string& iconFile, int /*iconIndex*/, bool /*setHotkey*/, unsigned /*hotkey*/,
                     int /*showCommand*/) {
  // Every value is checked before anything is written, so a bad value leaves no file and no
  // folders behind.
  std::vector<std::string> values = {target, workingFolder, description, iconFile};
  values.insert(values.end(), arguments.begin(), arguments.end());
  for (const std::string& v : values)
    if (!IsPlainUtf8Text(v))
      throw EFCreateError(Format("Cannot create file \"%s\". A name in it is not valid text for a desktop entry",
                                 linkFile.c_str()));
  if (target.empty())
    throw EFCreateError(Format("Cannot create file \"%s\". The shortcut has no target", linkFile.c_str()));

  std::string exec = QuoteExecArgument(target);
  for (const std::string& arg : arguments) exec += " " + QuoteExecArgument(arg);

  std::string text = "[Desktop Entry]\nType=Application\n";
  // An empty description falls back to the target's last path part: "/usr/bin/gimp" gives "gimp".
  text += "Name=" + EscapeValue(description.empty() ? FileNameOf(target) : description) + "\n";
  text += "Exec=" + EscapeValue(exec) + "\n";
  if (!workingFolder.empty()) text += "Path=" + EscapeValue(workingFolder) + "\n";
  if (setIcon && !iconFile.empty()) text += "Icon=" + EscapeValue(iconFile) + "\n";

  // "slash > 0" makes no folders for a bare name or a file directly under "/".
  if (const size_t slash = linkFile.rfind('/'); slash != std::string::npos && slash > 0)
    MakeFolders(linkFile.substr(0, slash));
  WriteFileBytes(linkFile, text);
}

}  // namespace quorel
