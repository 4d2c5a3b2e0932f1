// The desktop launcher's rules, applied by the front for every backend: which addresses are opened, how
// a desktop entry becomes programs to start, how a program is found, what goes to the mail program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/launcher.h"
#include "support/testdirs.h"

namespace quorel::platform {
namespace {

using Kind = FakeDesktopLauncher::Kind;

// Writes the text in binary mode, then sets the mode. The default 0644 leaves the file not
// executable.
void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

TEST(WebAddress, OnlyHttpHttpsAndFtpWithAHostAreOpened) {
  // The scheme matches regardless of case but must be followed by // and a non-empty host. A
  // leading blank or a line break inside refuses the address.
  const std::pair<const char*, bool> cases[] = {
      {"http://example.com/a?b=c#d", true}, {"HTTPS://example.com", true}, {"ftp://host/file", true},
      {"https://h", true},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"/home/user/page.html", false},
      {"mailto:a@b", false}, {"http:/example.com", false}, {"http:example.com", false}, {"http:///path", false},
      {"https://", false}, {"", false}, {"example.com", false}, {" http://example.com", false},
      {"http://exa\nmple.com", false}, {"httpx://example.com", false}, {"data:text/html,x", false},
  };
  for (const auto& [address, web] : cases) EXPECT_EQ(IsWebAddress(address), web) << address;
}

TEST(FakeLauncher, RefusedAddressesNameTheAddressAndReachNoBackend) {
  // Constructing the fake makes GetDesktopLauncher route to it for as long as the fake lives.
  FakeDesktopLauncher fake;
  DesktopLauncher& launcher = GetDesktopLauncher();
  EXPECT_TRUE(launcher.OpenAddress("http://example.com/").Ok());
  EXPECT_TRUE(launcher.NavigateBrowser("https://example.com/long").Ok());
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "/tmp/page.html"}) {
    const LaunchResult result = launcher.OpenAddress(refused);
    EXPECT_EQ(result.status, LaunchStatus::Refused);
    EXPECT_NE(result.message.find(std::string("\"") + refused + "\""), std::string::npos) << result.message;
    EXPECT_EQ(launcher.NavigateBrowser(refused).status, LaunchStatus::Refused);
  }
  // openAnswers queues the fake's next answer; false turns the following open into Failed.
  fake.openAnswers.push_back(false);
  EXPECT_EQ(launcher.OpenAddress("ftp://host/x").status, LaunchStatus::Failed);
  // Request holds the kind, the arguments and the working folder, which is empty for addresses.
  // Refused addresses never appear, while the one the fake answered false for does.
  const std::vector<FakeDesktopLauncher::Request> expected = {
      {Kind::Address, {"http://example.com/"}, ""},
      {Kind::Browser, {"https://example.com/long"}, ""},
      {Kind::Address, {"ftp://host/x"}, ""},
  };
  EXPECT_EQ(fake.requests, expected);
}

// An opener that ends with a failure after the call returned is told in the launcher's own words,
// whatever the opener itself printed.
TEST(FakeLauncher, AnOpenerThatFailsLaterIsToldByTheAddressOrFile) {
  FakeDesktopLauncher fake;
  TTempDir dir;
  WriteText(dir.File("page.html"), "x");
  std::vector<std::string> reports;
  const ExitReport report = [&](const std::string& message) { reports.push_back(message); };
  ASSERT_TRUE(GetDesktopLauncher().OpenAddress("ftp://host/x", report).Ok());
  // FailLastProgram makes the most recently started program end in failure with the given error
  // output. The report carries the launcher's own sentence naming the address or file, whatever
  // that output was, even when it is empty.
  fake.FailLastProgram("xdg-open: no method available for opening 'ftp://host/x'");
  ASSERT_TRUE(GetDesktopLauncher().NavigateBrowser("http://example.com/", report).Ok());
  fake.FailLastProgram("");
  ASSERT_TRUE(GetDesktopLauncher().OpenFile(dir.File("page.html"), report).Ok());
  fake.FailLastProgram("no browser");
  ASSERT_TRUE(GetDesktopLauncher().OpenAddress("http://quiet.example/").Ok());
  fake.FailLastProgram("nobody listens");  // no report asked for: nothing is told
  EXPECT_EQ(reports, (std::vector<std::string>{"The desktop could not open \"ftp://host/x\".",
                                               "The desktop could not open \"http://example.com/\".",
                                               "The desktop could not open \"" + dir.File("page.html") + "\"."}));
}

TEST(FakeLauncher, MailHandsEveryFileAsItsOwnAttachment) {
  FakeDesktopLauncher fake;
  const std::vector<std::string> files = {"/w/a b.png", "/w/-c.png"};
  EXPECT_TRUE(GetDesktopLauncher().MailAttachments(files).Ok());
  const std::vector<std::vector<std::string>> expected = {
      {"xdg-email", "--attach", "/w/a b.png", "--attach", "/w/-c.png"}};
  // Each file gets its own --attach, so one starting with a dash stays an argument of --attach
  // rather than an option.
  EXPECT_EQ(fake.Programs(), expected);
  fake.missing.insert("xdg-email");
  // A program listed in missing gives Missing, and nothing more is started.
  EXPECT_EQ(GetDesktopLauncher().MailAttachments(files).status, LaunchStatus::Missing);
  EXPECT_EQ(fake.Programs().size(), 1u);
}

TEST(FakeLauncher, DesktopEntriesStartEachLaunchInTheEntrysFolder) {
  TTempDir dir;
  FakeDesktopLauncher fake;
  const std::string entry = dir.File("mail.desktop");
  WriteText(entry, "[Desktop Entry]\nType=Application\nName=M\nPath=/srv\nExec=mailer -a %f\n");
  // %f yields one launch per file, each started in the folder named by Path.
  EXPECT_TRUE(GetDesktopLauncher().LaunchEntry(entry, {"/w/1.png", "/w/2.png"}).Ok());
  const std::vector<FakeDesktopLauncher::Request> expected = {
      {Kind::Program, {"mailer", "-a", "/w/1.png"}, "/srv"},
      {Kind::Program, {"mailer", "-a", "/w/2.png"}, "/srv"},
  };
  EXPECT_EQ(fake.requests, expected);
}

TEST(FakeLauncher, BrokenEntriesStartNothingAndSayWhy) {
  TTempDir dir;
  FakeDesktopLauncher fake;
  fake.missing.insert("nosuchmailer");
  const std::pair<const char*, LaunchStatus> cases[] = {
      {"[Desktop Entry]\nType=Application\nName=M\n", LaunchStatus::Failed},                  // no Exec
      {"[Desktop Entry]\nType=Application\nExec=mailer \"%F\n", LaunchStatus::Failed},       // bad quoting
      {"[Desktop Entry]\nType=Link\nURL=http://x/\nExec=mailer\n", LaunchStatus::Failed},    // not a program
      {"Exec=mailer %F\n", LaunchStatus::Failed},                                            // no group
      {"[Desktop Entry]\nType=Application\nExec=nosuchmailer %f\n", LaunchStatus::Missing},  // missing program
      {"[Desktop Entry]\nType=Application\nExec=%i %f\n", LaunchStatus::Failed},  // the file would be the program
      {"[Desktop Entry]\nType=Application\nExec=%d %F\n", LaunchStatus::Failed},
  };
  int n = 0;
  for (const auto& [text, status] : cases) {
    const std::string entry = dir.File("e" + std::to_string(n++) + ".desktop");
    WriteText(entry, text);
    const LaunchResult result = GetDesktopLauncher().LaunchEntry(entry, {"/w/1.png", "/w/2.png"});
    EXPECT_EQ(result.status, status) << text;
    // Whatever the cause, the message names the entry file, and no case reaches the backend.
    EXPECT_NE(result.message.find(entry), std::string::npos) << result.message;
  }
  // A file that isn't there, a folder and a named pipe are all refused; opening the pipe must not
  // block.
  EXPECT_EQ(GetDesktopLauncher().LaunchEntry(dir.File("gone.desktop"), {}).status, LaunchStatus::Failed);
  EXPECT_EQ(GetDesktopLauncher().LaunchEntry(dir.path, {}).status, LaunchStatus::Failed);
  const std::string fifo = dir.File("pipe.desktop");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(GetDesktopLauncher().LaunchEntry(fifo, {}).status, LaunchStatus::Failed);  // and does not hang
  EXPECT_TRUE(fake.requests.empty());
}

TEST(FakeLauncher, FilesMustExistAndNoLauncherFailsPolitely) {
  TTempDir dir;
  WriteText(dir.File("page.html"), "<p>");
  {
    FakeDesktopLauncher fake;
    EXPECT_TRUE(GetDesktopLauncher().OpenFile(dir.File("page.html")).Ok());
    EXPECT_EQ(GetDesktopLauncher().OpenFile(dir.File("none.html")).status, LaunchStatus::Failed);
    // A relative name fails even though page.html exists in the folder, and only the one accepted
    // file is recorded.
    EXPECT_EQ(GetDesktopLauncher().OpenFile("page.html").status, LaunchStatus::Failed);
    EXPECT_EQ(fake.requests.size(), 1u);
  }
  // With no launcher installed nothing opens, and the answer says so.
  const LaunchResult result = GetDesktopLauncher().StartProgram({"/bin/true"});
  EXPECT_EQ(result.status, LaunchStatus::Failed);
  EXPECT_NE(result.message, "");
  EXPECT_FALSE(GetDesktopLauncher().OpenAddress("http://example.com/").Ok());
}

// A failing program's report is a line or two whatever it wrote: its name, how it ended, and the last
// line of its error output that says anything, cut to a length a box can show.
TEST(FailureReport, NamesTheProgramItsEndAndItsLastWordOnly) {
  std::string chatter = "grep: /usr/share/applications//: Is a directory\n";
  for (int i = 0; i < 30; ++i) chatter += "/usr/bin/xdg-email: 786: www-browser: not found\n";
  // After the last real line come an empty line and one of blanks, which the report skips.
  chatter += "xdg-email: no method available for opening 'mailto:?attach=/w/pic1.png'\n\n  \n";
  const std::string longLine(300, 'x');
  std::string umlauts;
  for (int i = 0; i < 150; ++i) umlauts += "\xc3\xa4";  // 300 bytes of two-byte characters
  struct Case {
    const char* what;
    std::string output, report;
  };
  const Case cases[] = {
      {"no output", "", "\"xdg-email\" ended with status 3."},
      {"only blanks", " \n\t\r\n", "\"xdg-email\" ended with status 3."},
      {"one line", "no mail client is set up\n", "\"xdg-email\" ended with status 3: no mail client is set up"},
      {"CR LF ends and indent", "first\r\n   last word\r\n", "\"xdg-email\" ended with status 3: last word"},
      {"no line break at all", "only this", "\"xdg-email\" ended with status 3: only this"},
      {"a helper's chatter", chatter,
       "\"xdg-email\" ended with status 3: xdg-email: no method available for opening 'mailto:?attach=/w/pic1.png'"},
      {"a long line", "start\n" + longLine, "\"xdg-email\" ended with status 3: " + std::string(200, 'x') + "..."},
      {"a long line of two-byte characters", umlauts, "\"xdg-email\" ended with status 3: " + umlauts.substr(0, 200) + "..."},
  };
  // The report is the quoted name and how it ended, then ": " and the last non-blank line with its
  // indent and line ends trimmed. A line over 200 bytes is cut to 200 and gets "...". For the 300
  // bytes of two-byte characters, the cut falls after exactly 100 characters.
  for (const Case& c : cases) EXPECT_EQ(FailureReport("xdg-email", "ended with status 3", c.output), c.report) << c.what;
  // The cut never splits a character: an odd limit backs up to the character's start.
  const std::string odd = "a" + umlauts;
  // With a one-byte "a" in front, 200 bytes would end inside a character, so the cut backs up to
  // 199 bytes: "a" plus 198 bytes, or 99 characters.
  EXPECT_EQ(FailureReport("p", "ended by signal 9", odd), "\"p\" ended by signal 9: a" + umlauts.substr(0, 198) + "...");
}

TEST(ProgramLookup, FollowsPathAndNeedsAnExecutableFile) {
  TTempDir dir;
  const std::string bin = dir.File("bin"), other = dir.File("other");
  ::mkdir(bin.c_str(), 0755);
  ::mkdir(other.c_str(), 0755);
  WriteText(bin + "/tool", "#!/bin/sh\n", 0644);    // not executable: skipped
  WriteText(other + "/tool", "#!/bin/sh\n", 0755);
  ::mkdir((bin + "/folder").c_str(), 0755);          // a folder is not a program
  // The empty entry between the two folders doesn't stop the search from reaching other.
  const std::string path = bin + "::" + other;
  TScopedEnv env("PATH", path.c_str());
  // The tool in bin isn't executable and is skipped, so the one in other is found. A folder, an
  // unknown name and an empty name all give empty.
  EXPECT_EQ(FindProgram("tool"), other + "/tool");
  EXPECT_EQ(FindProgram("folder"), "");
  EXPECT_EQ(FindProgram("absent"), "");
  EXPECT_EQ(FindProgram(""), "");
  // A full path is returned as given when it names an executable file, and empty otherwise.
  EXPECT_EQ(FindProgram(other + "/tool"), other + "/tool");
  EXPECT_EQ(FindProgram(bin + "/tool"), "");
}

}  // namespace
}  // namespace quorel::platform
