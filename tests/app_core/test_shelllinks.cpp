/*
 * Tests the desktop-entry shortcut code: listing the Send To folder, mapping shell folder indexes
 * to the user's folders, and writing entries with CreateShellLink. ReadEntry and SplitExec undo
 * the entry's value escapes and then its Exec quoting, so a test can compare the target and
 * arguments it passed with what the file holds. Each test builds its expected paths from a
 * TTempWorkFolder's path, DataHome and ConfigHome.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/shelllinks.h"
#include "app_core/filefixtures.h"
#include "framework/exceptions.h"
#include "framework/userfolders.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

// The keys of a desktop entry with their string values decoded (\s \n \t \r \\).
std::map<std::string, std::string> ReadEntry(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::istringstream in(ReadBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    // The split is at the first '=', so a value may itself hold '='; the key is not trimmed.
    const size_t eq = line.find('=');
    // Lines without '=', such as the "[Desktop Entry]" group header, are skipped.
    if (eq == std::string::npos) continue;
    std::string value;
    const std::string raw = line.substr(eq + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
      // A backslash that ends the value is kept as it is.
      if (raw[i] != '\\' || i + 1 == raw.size()) {
        value += raw[i];
        continue;
      }
      const char c = raw[++i];
      // Any other escaped character stands for itself: a doubled backslash gives one backslash,
      // and a backslash before ";" gives ";". For example, a raw "a\sb" becomes "a b".
      value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    // A repeated key keeps its last value.
    keys[line.substr(0, eq)] = value;
  }
  return keys;
}

// The arguments of a decoded Exec value by the desktop-entry quoting rules, "%%" giving "%".
std::vector<std::string> SplitExec(const std::string& exec) {
  std::vector<std::string> args;
  std::string arg;
  // `any` marks that an argument has begun, so a quoted "" still yields an empty argument while a
  // run of blanks yields none.
  bool quoted = false, any = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      // Inside quotes a backslash takes the next character literally. This works on the value
      // ReadEntry has already decoded, so the file holds two layers of escaping.
      if (c == '\\' && i + 1 < exec.size()) arg += exec[++i];
      else if (c == '"') quoted = false;
      else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') arg += exec[++i];
      else arg += c;
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ') {
      // For example, x  "a b" "" splits into {"x", "a b", ""}.
      if (any) args.push_back(arg);
      arg.clear();
      any = false;
    } else {
      // Outside quotes, backslashes and '%' are kept as they are; "%%" is only collapsed inside
      // quotes.
      arg += c;
      any = true;
    }
  }
  if (any) args.push_back(arg);
  return args;
}

}  // namespace

TEST(SendTo, DesktopEntriesExceptDevicesAndTheDesktopInNameOrder) {
  TTempWorkFolder temp;
  const std::string sendTo = GetSendToFolder();
  EXPECT_EQ(sendTo, temp.DataHome() + "/quorel/sendto");
  std::vector<std::string> list;
  ListSendToShortcuts(list);
  EXPECT_TRUE(list.empty()) << "no Send To folder yet";

  // A directory whose name ends in ".desktop" must not be listed.
  std::filesystem::create_directories(sendTo + "/folder.desktop");
  for (const char* name : {"Desktop (create shortcut).desktop", "3\xC2\xBD Floppy (A).desktop", "Briefcase.DESKTOP",
                           "Infrared Recipient.desktop", "Mail Recipient.desktop", "gimp.desktop", "Zip.DESKTOP",
                           "notes.txt", ".hidden.desktop", ".desktop", "mail.desktop.bak"})
    WriteBytes(sendTo + "/" + name, "[Desktop Entry]\n");
  ListSendToShortcuts(list);
  // Only three entries are kept. The desktop, floppy, briefcase and infrared entries are left out
  // by name, as are names without a .desktop ending, hidden names and the directory. Zip.DESKTOP
  // shows the ending is matched in any case. The order gimp, Mail, Zip ignores letter case.
  EXPECT_EQ(list, (std::vector<std::string>{sendTo + "/gimp.desktop", sendTo + "/Mail Recipient.desktop",
                                            sendTo + "/Zip.DESKTOP"}));
}

TEST(ShellFolders, IndexesGiveTheUsersFoldersOrNothing) {
  TTempWorkFolder temp;
  // HOME points inside the temp folder, so Desktop and Templates resolve there.
  TScopedEnv home("HOME", (temp.path + "/home").c_str());
  const std::map<int, std::string> expected = {
      {0, temp.path + "/home/Desktop"},
      {2, temp.DataHome() + "/fonts"},
      {4, temp.DataHome() + "/applications"},
      {6, temp.DataHome() + "/quorel/sendto"},
      {7, temp.DataHome() + "/applications"},
      {8, temp.ConfigHome() + "/autostart"},
      {9, temp.path + "/home/Templates"},
  };
  // Indexes with no expected folder (-1, 1, 3, 5, 10) must give an empty string; 4 and 7 both give
  // the applications folder.
  for (int index = -1; index <= 10; ++index) {
    const auto it = expected.find(index);
    EXPECT_EQ(GetShellFolder(index), it == expected.end() ? "" : it->second) << index;
  }
}

TEST(ShellLinks, HostileTargetsAndArgumentsComeBackUnchangedFromAValidEntry) {
  TTempWorkFolder temp;
  const std::string autostart = GetShellFolder(kShellFolderStartup);
  // The targets carry quotes, shell substitutions, variables, backslashes, percent signs, a tab, a
  // newline and a leading blank.
  const std::string hostile[] = {
      "/opt/My Programs/quorel",
      "/tmp/a\"b'c/$(touch pwned)/`id`/$HOME/back\\slash\\\\/100% %f %u/prog",
      "/tmp/tab\there;rm -rf ~ &|<>*?#()/prog",
      "/tmp/line\nbreak/prog",
      " /leading blank/prog",
  };
  int n = 0;
  for (const std::string& target : hostile) {
    SCOPED_TRACE(target);
    const std::string link = autostart + "/entry" + std::to_string(++n) + ".desktop";
    // Each of these must come back as its own argument: a field-code lookalike, a variable, an
    // embedded space, a lone backslash and an empty string.
    const std::vector<std::string> args = {"%f", "--name=$USER", "a b", "\\", ""};
    const std::string icon = "/opt/My Icons/quorel $1 \\.png";
    // The flag after the description is true here; the next test shows that with it false, no Icon
    // key is written.
    CreateShellLink(link, target, args, "/work dir/with $dollar", "Quorel \"capture\"", true, icon, 0, true, 0x2C, 1);
    const auto keys = ReadEntry(link);
    EXPECT_EQ(keys.at("Type"), "Application");
    EXPECT_EQ(keys.at("Name"), "Quorel \"capture\"");
    EXPECT_EQ(keys.at("Path"), "/work dir/with $dollar");
    EXPECT_EQ(keys.at("Icon"), icon);
    std::vector<std::string> want = {target};
    want.insert(want.end(), args.begin(), args.end());
    // After both layers of decoding, the target followed by the arguments must equal exactly what
    // was passed; the raw file is printed on failure.
    EXPECT_EQ(SplitExec(keys.at("Exec")), want) << ReadBytes(link);

    // The validation runs only where the tool is installed, and its output must also contain no
    // "error".
    if (HaveProgram("desktop-file-validate")) {
      std::string out, err;
      EXPECT_EQ(RunProgram({"desktop-file-validate", link}, &out, &err), 0) << out << err << ReadBytes(link);
      EXPECT_EQ(out.find("error"), std::string::npos) << out;
    }
  }
  // The relative path is checked in the current directory: no step ran the $(touch pwned)
  // substitution through a shell.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(ShellLinks, NoIconWithoutSetIconAndTextThatCannotBeWrittenIsRefused) {
  TTempWorkFolder temp;
  const std::string link = temp.ConfigHome() + "/autostart/quorel.desktop";
  // With an empty description, the Name comes from the target's file name; an empty work directory
  // gives no Path key.
  CreateShellLink(link, "/usr/bin/quorel", {}, "", "", false, "/usr/share/icons/q.png", 0, false, 0, 1);
  auto keys = ReadEntry(link);
  EXPECT_EQ(keys.at("Name"), "quorel") << "the target's name when there is no description";
  EXPECT_EQ(keys.count("Icon"), 0u);
  EXPECT_EQ(keys.count("Path"), 0u);

  // These bytes are the baseline for checking that refused writes leave the file untouched.
  const std::string before = ReadBytes(link);
  // The three refused targets, these raw bytes, a control character and an empty target, each
  // throw EFCreateError.
  EXPECT_THROW(CreateShellLink(link, "/tmp/\xFF\xFEprog", {}, "", "Quorel", false, "", 0, false, 0, 1), EFCreateError);
  EXPECT_THROW(CreateShellLink(link, "/tmp/bell\x07", {}, "", "Quorel", false, "", 0, false, 0, 1), EFCreateError);
  EXPECT_THROW(CreateShellLink(link, "", {}, "", "Quorel", false, "", 0, false, 0, 1), EFCreateError);
  EXPECT_EQ(ReadBytes(link), before) << "a refused shortcut leaves the old one";
}
