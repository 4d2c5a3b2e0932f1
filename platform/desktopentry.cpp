#include "platform/desktopentry.h"

#include <cstddef>

namespace quorel::platform {
namespace {

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The field codes that name the files or URLs handed to the program.
bool IsFileCode(char c) { return c == 'f' || c == 'F' || c == 'u' || c == 'U'; }
bool IsListCode(char c) { return c == 'F' || c == 'U'; }
bool IsDeprecatedCode(char c) {
  return c == 'd' || c == 'D' || c == 'n' || c == 'N' || c == 'v' || c == 'm';
}

// Checks every field code of Args; FileCode receives the one file or URL code ('\0' for none).
bool CheckFieldCodes(const std::vector<std::string>& args, char& fileCode, std::string* error) {
  fileCode = '\0';
  for (const std::string& arg : args) {
    for (size_t i = 0; i < arg.size(); ++i) {
      if (arg[i] != '%') continue;
      if (i + 1 >= arg.size()) {
        SetError(error, "The command line ends with a lone \"%\".");
        return false;
      }
      const char code = arg[++i];
      if (code == '%' || code == 'c' || code == 'k' || IsDeprecatedCode(code)) continue;
      if ((IsListCode(code) || code == 'i') && arg.size() != 2) {
        SetError(error, std::string("The field code %") + code + " must stand alone as an argument.");
        return false;
      }
      if (code == 'i') continue;
      if (!IsFileCode(code)) {
        SetError(error, std::string("Unknown field code %") + code + " in the command line.");
        return false;
      }
      if (fileCode != '\0') {
        SetError(error, "The command line has more than one file field code.");
        return false;
      }
      fileCode = code;
    }
  }
  return true;
}

// One argument with its field codes replaced: File stands for %f and %u (nullptr: none given), Files
// for %F and %U. Appends the resulting arguments (none, one, or several) to Out.
void ExpandArgument(const std::string& arg, const DesktopEntry& entry, const std::string& entryPath,
                    const std::string* file, const std::vector<std::string>& files,
                    std::vector<std::string>& out) {
  if (arg.size() == 2 && arg[0] == '%') {
    switch (arg[1]) {
      case 'F':
      case 'U':
        out.insert(out.end(), files.begin(), files.end());
        return;
      case 'f':
      case 'u':
        if (file) out.push_back(*file);
        return;
      case 'i':
        if (!entry.icon.empty()) {
          out.push_back("--icon");
          out.push_back(entry.icon);
        }
        return;
      default:
        if (IsDeprecatedCode(arg[1])) return;
        break;
    }
  }
  std::string text;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '%') {
      text += arg[i];
      continue;
    }
    switch (arg[++i]) {
      case '%': text += '%'; break;
      case 'f':
      case 'u':
        if (file) text += *file;
        break;
      case 'c': text += entry.name; break;
      case 'k': text += entryPath; break;
      default: break;  // deprecated codes are dropped
    }
  }
  out.push_back(std::move(text));
}

}  // namespace

std::string UnescapeDesktopString(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 >= value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:  // not a string escape: the backslash stays for the quoting rules
        out += '\\';
        out += value[i + 1];
        break;
    }
    ++i;
  }
  return out;
}

std::optional<DesktopEntry> ParseDesktopEntry(const std::string& text, std::string* error) {
  DesktopEntry entry;
  bool inGroup = false, seenGroup = false;
  bool seenType = false, seenName = false, seenIcon = false, seenPath = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    if (trimmed[0] == '[') {
      inGroup = trimmed == "[Desktop Entry]";
      if (inGroup && seenGroup) break;  // a repeated group is not read twice
      seenGroup = seenGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    value.erase(0, value.find_first_not_of(" \t") == std::string::npos ? value.size()
                                                                         : value.find_first_not_of(" \t"));
    // The first of a repeated key holds; translated keys (Name[de]) are not read.
    auto take = [&](bool& seen, std::string& field, std::string v) {
      if (seen) return;
      seen = true;
      field = std::move(v);
    };
    if (key == "Type") take(seenType, entry.type, UnescapeDesktopString(value));
    else if (key == "Name") take(seenName, entry.name, UnescapeDesktopString(value));
    else if (key == "Icon") take(seenIcon, entry.icon, UnescapeDesktopString(value));
    else if (key == "Path") take(seenPath, entry.path, UnescapeDesktopString(value));
    else if (key == "Exec") take(entry.hasExec, entry.exec, UnescapeDesktopString(value));
  }
  if (!seenGroup) {
    SetError(error, "The file has no [Desktop Entry] group.");
    return std::nullopt;
  }
  return entry;
}

std::vector<std::string> SplitExec(const std::string& exec, std::string* error) {
  std::vector<std::string> args;
  std::string current;
  bool started = false;  // an argument is in progress (it may be empty: "")
  bool quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() &&
                 (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' || exec[i + 1] == '\\')) {
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (IsBlank(c)) {
      if (started) args.push_back(std::move(current));
      current.clear();
      started = false;
    } else if (c == '"') {
      quoted = true;
      started = true;
    } else {
      current += c;
      started = true;
    }
  }
  if (quoted) {
    SetError(error, "A quote in the command line is not closed.");
    return {};
  }
  if (started) args.push_back(std::move(current));
  if (args.empty()) SetError(error, "The command line is empty.");
  return args;
}

std::vector<std::vector<std::string>> ExpandExec(const DesktopEntry& entry, const std::string& entryPath,
                                                 const std::vector<std::string>& files, std::string* error) {
  if (!entry.hasExec) {
    SetError(error, "The entry has no command line (Exec).");
    return {};
  }
  const std::vector<std::string> args = SplitExec(entry.exec, error);
  if (args.empty()) return {};
  char fileCode = '\0';
  if (!CheckFieldCodes(args, fileCode, error)) return {};
  // The program is named by the entry itself, never by a file handed to it: the first argument must
  // name it alone, whatever the files. One that holds a file code, or expands to nothing (%i without an
  // icon, a dropped code) or to more than one argument (%i with one), would let the next argument, a
  // sent file among them, become the program.
  std::vector<std::string> program;
  ExpandArgument(args[0], entry, entryPath, nullptr, {}, program);
  bool namesFile = false;
  for (size_t i = 0; i + 1 < args[0].size(); ++i) {
    if (args[0][i] == '%') namesFile = namesFile || IsFileCode(args[0][++i]);
  }
  if (namesFile || program.size() != 1 || program[0].empty()) {
    SetError(error, "The command line names no program.");
    return {};
  }

  auto expand = [&](const std::string* file) {
    std::vector<std::string> argv;
    for (const std::string& arg : args) ExpandArgument(arg, entry, entryPath, file, files, argv);
    // Without a file code each file is appended to its own launch.
    if (fileCode == '\0' && file) argv.push_back(*file);
    return argv;
  };
  std::vector<std::vector<std::string>> launches;
  if (IsListCode(fileCode) || files.empty()) {
    launches.push_back(expand(nullptr));
  } else {
    for (const std::string& file : files) launches.push_back(expand(&file));
  }
  return launches;
}

}  // namespace quorel::platform
