// Desktop entries: reading the group, splitting Exec by its quoting rules and expanding field codes into
// the argument lists to start.
#include <gtest/gtest.h>

#include "platform/desktopentry.h"

namespace quorel::platform {
namespace {

using Launches = std::vector<std::vector<std::string>>;

DesktopEntry EntryWithExec(const std::string& execAsWritten) {
  const auto entry = ParseDesktopEntry("[Desktop Entry]\nType=Application\nName=Mail It\nIcon=mail\nExec=" +
                                       execAsWritten + "\n");
  EXPECT_TRUE(entry);
  return *entry;
}

struct ExpandCase {
  const char* exec;  // as written in the file
  std::vector<std::string> files;
  Launches launches;
};

TEST(DesktopEntryExec, ExpandsFieldCodesIntoArgumentLists) {
  const std::string a = "/w/a b.png", b = "/w/-x\"q'.png";
  const ExpandCase cases[] = {
      {"mailer %F", {a, b}, {{"mailer", a, b}}},
      {"mailer %U", {a, b}, {{"mailer", a, b}}},
      {"mailer --attach %f", {a, b}, {{"mailer", "--attach", a}, {"mailer", "--attach", b}}},
      {"mailer --file=%u", {a}, {{"mailer", "--file=" + a}}},
      {"mailer -compose", {a, b}, {{"mailer", "-compose", a}, {"mailer", "-compose", b}}},
      {"mailer %F", {}, {{"mailer"}}},
      {"mailer %f", {}, {{"mailer"}}},
      // Quoting: blanks and escaped characters inside double quotes; string escapes applied first.
      {"\"/opt/my mailer\" \"a \\\\$b \\\\\\\\ \\\\\"q\\\\\"\" %F", {a},
       {{"/opt/my mailer", "a $b \\ \"q\"", a}}},
      {"mailer \"\" x", {}, {{"mailer", "", "x"}}},
      {"mailer\\sx %F", {a}, {{"mailer", "x", a}}},  // \s is a blank before the split
      // Shell metacharacters are plain text: no shell ever sees them.
      {"mailer ;rm -rf ~ | `id` $HOME %F", {a}, {{"mailer", ";rm", "-rf", "~", "|", "`id`", "$HOME", a}}},
      // Other codes.
      {"mailer %i %c 100%% %d %F", {a}, {{"mailer", "--icon", "mail", "Mail It", "100%", a}}},
      {"mailer %k", {}, {{"mailer", "/entries/m.desktop"}}},
  };
  for (const ExpandCase& c : cases) {
    std::string error;
    EXPECT_EQ(ExpandExec(EntryWithExec(c.exec), "/entries/m.desktop", c.files, &error), c.launches) << c.exec;
    EXPECT_EQ(error, "") << c.exec;
  }
}

TEST(DesktopEntryExec, BrokenCommandLinesAreReported) {
  const char* broken[] = {
      "mailer \"a b",           // quote not closed
      "",                        // empty
      "   ",                     // blanks only
      "mailer %x",               // unknown field code
      "mailer %",                // lone percent sign
      "mailer %f %F",            // two file codes
      "mailer --files=%F",       // list code inside an argument
      "%F",                      // the program itself would be a capture file
      "/tmp/%f",
  };
  for (const char* exec : broken) {
    std::string error;
    EXPECT_TRUE(ExpandExec(EntryWithExec(exec), "/e.desktop", {"/w/a"}, &error).empty()) << exec;
    EXPECT_NE(error, "") << exec;
  }
  std::string error;
  EXPECT_TRUE(ExpandExec(*ParseDesktopEntry("[Desktop Entry]\nName=x\n"), "/e.desktop", {}, &error).empty());
  EXPECT_NE(error, "");
}

TEST(DesktopEntryFile, ReadsOnlyTheDesktopEntryGroup) {
  const std::string text =
      "# comment\r\n[Desktop Action New]\r\nExec=other\r\n[Desktop Entry]\r\nName[de]=Post\r\nName = Mail\r\n"
      "Type=Application\r\nExec=mailer %F\r\nExec=second\r\nPath=/w\r\n[Other]\r\nIcon=late\r\n";
  const auto entry = ParseDesktopEntry(text);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "Mail");
  EXPECT_EQ(entry->type, "Application");
  EXPECT_EQ(entry->exec, "mailer %F");
  EXPECT_EQ(entry->path, "/w");
  EXPECT_EQ(entry->icon, "");
  EXPECT_TRUE(entry->hasExec);

  std::string error;
  EXPECT_FALSE(ParseDesktopEntry("Exec=x\n", &error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(ParseDesktopEntry(std::string("\0\xff\n", 3)));
}

}  // namespace
}  // namespace quorel::platform
