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

// The program is what the first argument of Exec names by itself. One that expands to nothing (a
// dropped code, %i without an icon, %c without a name, "") or to two arguments (%i with an icon) is
// refused: the next argument, a sent file among them, would otherwise become the program.
TEST(DesktopEntryExec, ASentFileIsNeverTheProgram) {
  const struct {
    const char* keys;  // the entry's keys before Exec
    const char* exec;
  } cases[] = {
      {"", "%i %f"},           {"", "%i %F"},         {"Icon=mail\n", "%i %f"}, {"", "%d %f"},
      {"", "%D %F"},           {"", "%n %m mailer %f"}, {"", "%c %U"},         {"", "\"\" %f"},
      {"Name=Mail\n", "%v %u"}, {"", "%d"},
  };
  for (const auto& c : cases) {
    const auto entry =
        ParseDesktopEntry(std::string("[Desktop Entry]\nType=Application\n") + c.keys + "Exec=" + c.exec + "\n");
    ASSERT_TRUE(entry);
    for (const std::vector<std::string>& files : {std::vector<std::string>{"/w/pic1.png"}, std::vector<std::string>{}}) {
      std::string error;
      EXPECT_EQ(ExpandExec(*entry, "/e.desktop", files, &error), Launches{}) << c.keys << c.exec;
      EXPECT_EQ(error, "The command line names no program.") << c.keys << c.exec;
    }
  }
  // A name put together from codes is still a program of the entry's own.
  std::string error;
  const auto named = ParseDesktopEntry("[Desktop Entry]\nName=mailer\nExec=%c %f\n");
  EXPECT_EQ(ExpandExec(*named, "/e.desktop", {"/w/a"}, &error), (Launches{{"mailer", "/w/a"}}));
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
