#pragma once
// Desktop entries (.desktop files) as the launcher reads them: the [Desktop Entry] group's keys, the
// Exec key split into an argument list, and the field codes expanded for a list of files. This is the
// whole of how a Send To entry turns into programs to start: no shell ever sees the command line, so
// shell metacharacters and arguments beginning with "-" reach the program exactly as written.
//
// The rules are those of the Desktop Entry Specification:
// - a string value first loses its escapes \s \n \t \r \\ ;
// - the Exec value is then split at blanks; an argument may be enclosed in double quotes, inside which
//   \" \` \$ \\ stand for the character after the backslash (any other backslash is kept);
// - field codes: %f one file (one launch per file), %F all files, %u and %U the same for URLs (local
//   files go as their paths, as the desktop's own launcher passes them), %i "--icon" and the Icon key, %c the Name key, %k the entry's own path, %% a
//   percent sign; the deprecated %d %D %n %N %v %m are dropped. With no file or URL code and files
//   given, each file gets its own launch with the file appended (as %f would).
// Nothing here raises; a broken entry is reported through the error text of the results.
#include <optional>
#include <string>
#include <vector>

namespace quorel::platform {

struct DesktopEntry {
  std::string type;  // "Application", "Link", ...
  std::string name;  // Name (untranslated)
  std::string icon;
  std::string exec;  // Exec with the string escapes already removed
  std::string path;  // working folder, "" for none
  bool hasExec = false;
};

// Reads the [Desktop Entry] group of a desktop file's text. Error (when given) receives the reason
// when the text has no such group.
std::optional<DesktopEntry> ParseDesktopEntry(const std::string& text, std::string* error = nullptr);

// Removes the string-level escapes of a desktop-entry value.
std::string UnescapeDesktopString(const std::string& value);

// Splits an Exec value (escapes already removed) into its arguments, quotes removed. Field codes are
// kept as text. Empty result and Error set when a quote is not closed or the line is empty.
std::vector<std::string> SplitExec(const std::string& exec, std::string* error = nullptr);

// The argument lists to start for Entry (read from EntryPath) with Files (absolute paths): one list per
// launch. Empty result and Error set when the entry cannot be launched (no Exec, bad quoting, an unknown
// field code, more than one file or URL code, %F or %U not standing alone).
std::vector<std::vector<std::string>> ExpandExec(const DesktopEntry& entry, const std::string& entryPath,
                                                 const std::vector<std::string>& files,
                                                 std::string* error = nullptr);

}  // namespace quorel::platform
