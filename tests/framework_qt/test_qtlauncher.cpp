// The real desktop launcher: desktop entries start the same argument lists as the desktop's own
// launcher (`gio launch`, an oracle only), attachments reach xdg-email (a recording stand-in, and the
// real one with a recording mail handler), and a mail program that fails is reported with its own words.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "framework/qt/qtlauncher.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

using ArgLists = std::multiset<std::vector<std::string>>;

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

// A program that writes its arguments (NUL-terminated) to a new file in $REC_DIR for each start.
const char kRecorder[] =
    "#!/bin/sh\n"
    "out=\"$REC_DIR/$(date +%s%N)-$$\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";

// The argument lists recorded in Folder once Count starts have written theirs (waits up to 10 s).
ArgLists Recorded(const std::string& folder, size_t count) {
  namespace fs = std::filesystem;
  ArgLists lists;
  for (int i = 0; i < 200; ++i) {
    QTest::qWait(50);
    size_t done = 0;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() != ".tmp") ++done;
    if (done >= count) break;
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".tmp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
      args.push_back(bytes.substr(start, end - start));
    lists.insert(args);
  }
  return lists;
}

class RealLauncher : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    previous_ = platform::SetDesktopLauncher(&launcher_);
  }
  void TearDown() override { platform::SetDesktopLauncher(previous_); }

  // A fresh empty folder under the test's folder.
  std::string Folder(const std::string& name) {
    const std::string path = dir_.File(name);
    std::filesystem::create_directories(path);
    return path;
  }

  TTempDir dir_;
  QtDesktopLauncher launcher_;
  platform::DesktopLauncher* previous_ = nullptr;
};

TEST_F(RealLauncher, DesktopEntriesStartWhatTheDesktopsOwnLauncherStarts) {
  if (!HaveProgram("gio") || !HaveProgram("desktop-file-validate")) GTEST_SKIP() << "gio or desktop-file-validate missing";
  const std::string bin = Folder("bin dir");
  WriteText(bin + "/rec", kRecorder, 0755);
  WriteText(bin + "/my rec", kRecorder, 0755);
  const std::string files = Folder("files");
  const std::vector<std::string> paths = {files + "/a b.png", files + "/q\"uote's.png", files + "/-lead.png"};
  for (const std::string& p : paths) WriteText(p, "x");

  // Exec values as written in the file (the quoted one uses both escape levels of the format).
  const std::string quotedBin = "\"" + bin + "/my rec\"";
  const std::pair<std::string, size_t> execs[] = {
      {"\"" + bin + "/rec\" %F", 1},
      {"\"" + bin + "/rec\" --one %f", 3},
      {"\"" + bin + "/rec\" %U", 1},
      {"\"" + bin + "/rec\" -compose", 3},
      {quotedBin + " \"two words\" \"a \\\\$b \\\\\\\\c \\\\\"d\\\\\"\" --x=%f", 3},
  };
  int n = 0;
  for (const auto& [exec, launches] : execs) {
    SCOPED_TRACE(exec);
    const std::string entry = dir_.File("entry" + std::to_string(n++) + ".desktop");
    WriteText(entry, "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + exec + "\n");
    std::string out, err;
    EXPECT_EQ(RunProgram({"desktop-file-validate", entry}, &out, &err), 0) << out << err;

    const std::string ours = Folder("ours" + std::to_string(n)), theirs = Folder("theirs" + std::to_string(n));
    {
      TScopedEnv rec("REC_DIR", ours.c_str());
      const platform::LaunchResult result = platform::GetDesktopLauncher().LaunchEntry(entry, paths);
      ASSERT_TRUE(result.Ok()) << result.message;
    }
    {
      TScopedEnv rec("REC_DIR", theirs.c_str());
      std::vector<std::string> argv = {"gio", "launch", entry};
      argv.insert(argv.end(), paths.begin(), paths.end());
      ASSERT_EQ(RunProgram(argv, &out, &err), 0) << err;
    }
    const ArgLists oursLists = Recorded(ours, launches);
    EXPECT_EQ(oursLists.size(), launches);
    EXPECT_EQ(oursLists, Recorded(theirs, launches));
  }
}

TEST_F(RealLauncher, MailGivesEachCaptureItsOwnAttachArgumentWithoutWaiting) {
  const std::string bin = Folder("bin"), rec = Folder("rec");
  WriteText(bin + "/xdg-email", std::string(kRecorder) + "sleep 1\n", 0755);
  const std::string path = bin + ":/usr/bin:/bin";
  TScopedEnv env("PATH", path.c_str());
  TScopedEnv recDir("REC_DIR", rec.c_str());
  std::vector<std::string> reports;
  const auto start = std::chrono::steady_clock::now();
  const platform::LaunchResult result = platform::GetDesktopLauncher().MailAttachments(
      {"/w/pic1.png", "/w/my pic2.png"}, [&](const std::string& m) { reports.push_back(m); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));  // it did not wait
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_EQ(Recorded(rec, 1), (ArgLists{{"--attach", "/w/pic1.png", "--attach", "/w/my pic2.png"}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return launcher_.WatchedCount() == 0; }, 5000));
  EXPECT_TRUE(reports.empty());  // a clean end is not reported
}

// The report names the program and how it ended, with its last word as the cause: a program that says
// much before it fails (more than the 4 KiB kept of its error output) is still told by its last line.
TEST_F(RealLauncher, AFailingMailProgramIsReportedWithItsOwnLastWord) {
  const std::string bin = Folder("bin");
  WriteText(bin + "/xdg-email",
            "#!/bin/sh\ni=0\nwhile [ $i -lt 200 ]; do echo \"/usr/bin/xdg-email: 786: browser$i: not found\" >&2; "
            "i=$((i+1)); done\necho 'no mail client is set up' >&2\nexit 3\n",
            0755);
  WriteText(bin + "/quiet-fail", "#!/bin/sh\nexit 4\n", 0755);
  const std::string path = bin + ":/usr/bin:/bin";
  TScopedEnv env("PATH", path.c_str());
  std::vector<std::string> reports;
  const auto report = [&](const std::string& m) { reports.push_back(m); };
  ASSERT_TRUE(platform::GetDesktopLauncher().MailAttachments({"/w/a.png"}, report).Ok());
  ASSERT_TRUE(platform::GetDesktopLauncher().StartProgram({"quiet-fail"}, "", report).Ok());
  ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() == 2; }, 5000));
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (std::vector<std::string>{"\"quiet-fail\" ended with status 4.",
                                                "\"xdg-email\" ended with status 3: no mail client is set up"}));
}

TEST_F(RealLauncher, MissingProgramsAreMissingNotStarted) {
  const std::string empty = Folder("empty");
  TScopedEnv env("PATH", empty.c_str());
  EXPECT_EQ(platform::GetDesktopLauncher().MailAttachments({"/w/a.png"}).status, platform::LaunchStatus::Missing);
  EXPECT_EQ(platform::GetDesktopLauncher().StartProgram({"no-such-editor", "/w/a.png"}).status,
            platform::LaunchStatus::Missing);
  EXPECT_EQ(launcher_.WatchedCount(), 0);
}

TEST_F(RealLauncher, TheRealXdgEmailHandsOneAttachPerCaptureToTheMailHandler) {
  if (!HaveProgram("xdg-email")) GTEST_SKIP() << "xdg-email missing";
  // A private home whose mailto handler is a recorder.
  const std::string home = Folder("home"), rec = Folder("rec"), bin = Folder("bin");
  WriteText(bin + "/rec", kRecorder, 0755);
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(home + "/.local/share/applications");
  WriteText(home + "/.local/share/applications/rec-mail.desktop",
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + bin + "/rec %u\n"
            "MimeType=x-scheme-handler/mailto;\n");
  WriteText(home + "/.config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=rec-mail.desktop\n");
  const std::string files = Folder("captures");
  WriteText(files + "/pic1.png", "x");
  WriteText(files + "/my pic2.png", "x");
  const std::string config = home + "/.config", data = home + "/.local/share";
  TScopedEnv homeEnv("HOME", home.c_str()), configEnv("XDG_CONFIG_HOME", config.c_str()),
      dataEnv("XDG_DATA_HOME", data.c_str()), recEnv("REC_DIR", rec.c_str()),
      // The generic desktop: xdg-open looks for scheme handlers only when a display is named.
      display("DISPLAY", ":999"), desktop("XDG_CURRENT_DESKTOP", nullptr), session("DESKTOP_SESSION", nullptr),
      kde("KDE_FULL_SESSION", nullptr), gnome("GNOME_DESKTOP_SESSION_ID", nullptr);
  std::vector<std::string> reports;
  ASSERT_TRUE(platform::GetDesktopLauncher()
                  .MailAttachments({files + "/pic1.png", files + "/my pic2.png"},
                                   [&](const std::string& m) { reports.push_back(m); })
                  .Ok());
  EXPECT_EQ(Recorded(rec, 1),
            (ArgLists{{"mailto:?attach=" + files + "/pic1.png&attach=" + files + "/my%20pic2.png"}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return launcher_.WatchedCount() == 0; }, 5000));
  EXPECT_TRUE(reports.empty()) << reports.front();

  // An attachment that is not there: xdg-email refuses, in its own words.
  ASSERT_TRUE(platform::GetDesktopLauncher()
                  .MailAttachments({files + "/gone.png"}, [&](const std::string& m) { reports.push_back(m); })
                  .Ok());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
  EXPECT_NE(reports.front().find("gone.png"), std::string::npos) << reports.front();
}

// Addresses and files go to xdg-open as its one argument, and the call never waits for it: an opener
// still running (some desktops run the browser in the foreground) is success, and one that ends with
// a failure is told later by what it could not open.
TEST_F(RealLauncher, TheDesktopsOpenerIsWatchedNotWaitedFor) {
  const std::string bin = Folder("bin"), rec = Folder("rec"), files = Folder("files");
  WriteText(files + "/page one.html", "x");
  WriteText(bin + "/xdg-open",
            std::string(kRecorder) + "case \"$1\" in *fail*) echo 'no handler' >&2; exit 3;; esac\nsleep 2\n", 0755);
  const std::string path = bin + ":/usr/bin:/bin";
  TScopedEnv env("PATH", path.c_str());
  TScopedEnv recDir("REC_DIR", rec.c_str());
  std::vector<std::string> reports;
  const auto report = [&](const std::string& m) { reports.push_back(m); };
  platform::DesktopLauncher& launcher = platform::GetDesktopLauncher();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(launcher.OpenAddress("http://example.com/a?b=c", report).Ok());
  ASSERT_TRUE(launcher.OpenFile(files + "/page one.html", report).Ok());
  ASSERT_TRUE(launcher.NavigateBrowser("ftp://fail.example/", report).Ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(Recorded(rec, 3), (ArgLists{{"http://example.com/a?b=c"}, {files + "/page one.html"}, {"ftp://fail.example/"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reports.empty(); }, 5000));
  EXPECT_EQ(reports, std::vector<std::string>{"The desktop could not open \"ftp://fail.example/\"."});
  // The two that ran on ended cleanly: nothing more is told.
  EXPECT_TRUE(QTest::qWaitFor([&] { return launcher_.WatchedCount() == 0; }, 5000));
  EXPECT_EQ(reports.size(), 1u);

  // No opener at all: the call fails at once.
  const std::string empty = Folder("empty");
  TScopedEnv none("PATH", empty.c_str());
  const platform::LaunchResult result = launcher.OpenAddress("http://example.com/", report);
  EXPECT_EQ(result.status, platform::LaunchStatus::Failed);
  EXPECT_EQ(result.message, "The desktop could not open \"http://example.com/\".");
}

// Children of this process that have ended and not been reaped.
int ZombieChildren() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos) continue;
    std::istringstream rest(stat.substr(stat.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == ::getpid() && state == 'Z') ++zombies;
  }
  return zombies;
}

// An opener that ends while a helper it started still holds its error output (a browser it left
// running) is reaped at its end all the same, and its failure, when it failed, is told with what it
// wrote before it ended.
TEST_F(RealLauncher, TheOpenerIsReapedWhenItEndsWhateverItsHelperHolds) {
  const std::string bin = Folder("bin"), helpers = Folder("helpers");
  WriteText(bin + "/xdg-open",
            "#!/bin/sh\nsleep 60 >/dev/null &\necho $! > \"$HELPERS/$$\"\n"
            "case \"$1\" in *fail*) echo 'no handler' >&2; exit 3;; esac\nexit 0\n", 0755);
  const std::string path = bin + ":/usr/bin:/bin";
  TScopedEnv env("PATH", path.c_str());
  TScopedEnv helperDir("HELPERS", helpers.c_str());
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"http://example.com/", {}},
      {"http://fail.example/", {"The desktop could not open \"http://fail.example/\"."}},
  };
  for (const auto& [address, want] : cases) {
    SCOPED_TRACE(address);
    std::vector<std::string> reports;
    ASSERT_TRUE(platform::GetDesktopLauncher().OpenAddress(address, [&](const std::string& m) { reports.push_back(m); }).Ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return launcher_.WatchedCount() == 0; }, 10000));
    EXPECT_EQ(ZombieChildren(), 0);
    EXPECT_EQ(reports, want);
  }
  for (const auto& entry : std::filesystem::directory_iterator(helpers)) {
    pid_t helper = 0;
    std::ifstream(entry.path()) >> helper;
    if (helper > 0) ::kill(helper, SIGTERM);
  }
}

// A browser run in the foreground ends the opener only when it is closed, perhaps with a failure status
// long after the page was read: an end after the opener's first moments is no failure to open.
TEST_F(RealLauncher, AnOpenerThatFailsLateIsNotReported) {
  QtDesktopLauncher quick(std::chrono::milliseconds(100));
  platform::SetDesktopLauncher(&quick);
  const std::string bin = Folder("bin");
  const std::string closed = dir_.File("browser closed");
  WriteText(bin + "/xdg-open", "#!/bin/sh\nwhile [ ! -e \"$CLOSED\" ]; do sleep 0.05; done\nexit 4\n", 0755);
  const std::string path = bin + ":/usr/bin:/bin";
  TScopedEnv env("PATH", path.c_str());
  TScopedEnv closedEnv("CLOSED", closed.c_str());
  std::vector<std::string> reports;
  ASSERT_TRUE(platform::GetDesktopLauncher().OpenAddress("http://example.com/", [&](const std::string& m) { reports.push_back(m); }).Ok());
  QTest::qWait(300);  // the page is being read
  WriteText(closed, "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return quick.WatchedCount() == 0; }, 10000));
  EXPECT_TRUE(reports.empty()) << reports.front();
  platform::SetDesktopLauncher(&launcher_);
}

TEST_F(RealLauncher, ProgramsStartDetachedInTheirFolder) {
  const std::string bin = Folder("bin"), work = Folder("work");
  WriteText(bin + "/where", "#!/bin/sh\npwd > where.txt\n", 0755);
  ASSERT_TRUE(platform::GetDesktopLauncher().StartProgram({bin + "/where"}, work).Ok());
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(work + "/where.txt"); }, 5000));
  EXPECT_EQ(launcher_.WatchedCount(), 0);
}

// A detached start hands its program, folder and arguments on through Qt as text: a name that is not
// valid UTF-8 would reach the program as another name, so the start is refused, naming it; a name that
// is valid text arrives byte for byte.
TEST_F(RealLauncher, ADetachedStartPassesEveryNameOnAsItIsOrNotAtAll) {
  const std::string bin = Folder("bin"), rec = Folder("rec");
  WriteText(bin + "/recorder", kRecorder, 0755);
  const TScopedEnv recDir("REC_DIR", rec.c_str());
  const std::string good = Folder("caf\xc3\xa9"), bad = Folder("bad \xff");
  const struct {
    const char* name;
    std::vector<std::string> argv;
    std::string folder;
    std::string refused;  // the name said, "" when the start goes on
  } cases[] = {
      {"valid text", {bin + "/recorder", good + "/pic1.bmp"}, good, ""},
      {"an argument", {bin + "/recorder", bad + "/pic1.bmp"}, good, bad + "/pic1.bmp"},
      {"the folder", {bin + "/recorder", good + "/pic1.bmp"}, bad, bad},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::LaunchResult result = platform::GetDesktopLauncher().StartProgram(c.argv, c.folder);
    if (c.refused.empty()) {
      EXPECT_TRUE(result.Ok());
      EXPECT_EQ(Recorded(rec, 1), ArgLists{{good + "/pic1.bmp"}});
    } else {
      EXPECT_FALSE(result.Ok());
      EXPECT_EQ(result.message, "Cannot start \"" + c.argv[0] + "\": \"" + c.refused +
                                    "\" cannot be passed on: its name is not valid UTF-8.");
    }
  }
  EXPECT_EQ(Recorded(rec, 1).size(), 1u);
}

}  // namespace
}  // namespace quorel
