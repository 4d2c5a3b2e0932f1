// The program as a user meets it: started for real on a private X server with a window manager, driven
// with xdotool and wmctrl, and checked with xwininfo and xprop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

extern char** environ;

using namespace quorel;
namespace fs = std::filesystem;

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::string& output = "/dev/null") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : 0;
}

template <typename F>
bool WaitFor(F condition, int timeoutMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The exit status of a child once it ended within TimeoutMs, else -1 (the child keeps running).
int WaitExit(pid_t pid, int timeoutMs) {
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The visible top-level windows titled exactly Title, in stacking order of xdotool's search.
std::vector<std::string> Windows(const std::string& title) {
  std::vector<std::string> ids;
  const std::string out = ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) ids.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return ids;
}

// Presses Key in the message box Box, as a user would: the box is made the active window first.
void Answer(const std::string& box, const std::string& key) {
  ProgramOutput({"xdotool", "windowactivate", "--sync", box});
  WaitFor([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == box; }, 3000);
  ProgramOutput({"xdotool", "key", key});
}

// The program on a private X server managed by openbox. It runs with the X11 platform and its own
// work, runtime, configuration and data folders.
class ProgramStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "wmctrl"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    server_ = std::make_unique<TXServer>("1024x768x24");
    ASSERT_TRUE(server_->Running());
    PrepareProgramEnvironment(work_);
  }

  void StartOpenbox(bool withPrintBindings = false) {
    const std::string config = work_.path + "/rc.xml";
    std::ofstream(config) << kOpenboxCloseKeyOnly;
    ASSERT_TRUE(server_->StartOpenbox(withPrintBindings ? "" : config));
  }

  void TearDown() override {
    for (pid_t pid : programs_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    server_.reset();
  }

  // Clicks the banner screen of the last start away, once.
  void PassBanner() {
    if (!bannerPassed_) bannerPassed_ = ClickBannerScreenAway();
  }
  pid_t StartProgram() {
    bannerPassed_ = false;
    const pid_t pid = Spawn({OwnProgram("quorel")}, work_.path + "/out" + std::to_string(programs_.size()) + ".txt");
    if (pid) programs_.push_back(pid);
    return pid;
  }
  int Ended(pid_t pid, int timeoutMs) {
    const int rc = WaitExit(pid, timeoutMs);
    if (rc >= 0) programs_.erase(std::remove(programs_.begin(), programs_.end(), pid), programs_.end());
    return rc;
  }
  // The main window, once it is shown (after the banner screen, which is clicked away, the start-up
  // timer shows it after 2 s).
  std::string MainWindow() {
    PassBanner();
    WaitFor([] { return !Windows("Quorel").empty(); });
    const auto ids = Windows("Quorel");
    return ids.empty() ? std::string() : ids.front();
  }
  std::string Work(const std::string& name) const { return work_.WorkFile(name); }

  // Ends a program started by StartProgram at once, as a crash would.
  void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    Ended(pid, 5000);
    WaitFor([] { return Windows("Quorel").empty(); });
  }

  // Types Text and a line end into a terminal of its own that writes what it gets to a file, as a user
  // types into another program; what arrived.
  std::string TypedIntoATerminal(const std::string& text) {
    const std::string out = work_.path + "/typed" + std::to_string(typed_++) + ".txt";
    const std::string title = "terminal" + std::to_string(typed_);
    server_->Spawn({"xterm", "-title", title, "-e", "sh", "-c", "cat > '" + out + "'"});
    const unsigned long id = server_->WaitForWindow(title);
    if (id == 0) return "(no terminal)";
    ProgramOutput({"xdotool", "windowactivate", "--sync", std::to_string(id)});
    WaitFor([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == std::to_string(id); }, 3000);
    ProgramOutput({"xdotool", "type", "--delay", "30", text});
    ProgramOutput({"xdotool", "key", "Return"});
    WaitFor([&] { return fs::exists(out) && fs::file_size(out) > text.size(); }, 5000);
    std::ifstream in(out, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // The captures in the work folder.
  int Captures() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(work_.path + "/quorel")) n += e.path().filename().string().rfind("pic", 0) == 0;
    return n;
  }

  TTempWorkFolder work_;
  std::unique_ptr<TXServer> server_;
  std::vector<pid_t> programs_;
  bool bannerPassed_ = false;
  int typed_ = 0;
};

// Capture only, in PNG, with the user hotkey's modifiers as given; the key is P.
void WriteCaptureSettings(bool ctrl, bool alt, bool shift) {
  TConfigRecord rec;
  rec.PrintMode = 2;
  rec.CaptureFormat = 4;
  rec.HotkeyCtrl = ctrl;
  rec.HotkeyAlt = alt;
  rec.HotkeyShift = shift;
  WriteSettings(rec);
}

}  // namespace

TEST_F(ProgramStartTest, SecondStartWarnsAndBringsTheFirstBack) {
  StartOpenbox();
  const pid_t first = StartProgram();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  const std::string info = ProgramOutput({"xwininfo", "-id", window});
  // 626 wide, or as wide as its choice boxes need in the desktop's font.
  const size_t width = info.find("Width: ");
  ASSERT_NE(width, std::string::npos) << info;
  EXPECT_GE(std::atoi(info.c_str() + width + 7), 626) << info;
  EXPECT_NE(info.find("Height: 460"), std::string::npos) << info;

  ProgramOutput({"xdotool", "windowminimize", "--sync", window});
  ASSERT_TRUE(WaitFor([&] { return ProgramOutput({"xprop", "-id", window, "WM_STATE"}).find("Iconic") != std::string::npos; }));

  const pid_t second = StartProgram();
  ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
  const std::string warning = Windows("Warning").front();
  Answer(warning, "Return");
  EXPECT_EQ(Ended(second, 10000), 0);
  EXPECT_EQ(Ended(first, 0), -1);  // the first one runs on

  // The first instance's window is restored and active.
  EXPECT_TRUE(WaitFor([&] { return ProgramOutput({"xprop", "-id", window, "WM_STATE"}).find("Normal") != std::string::npos; }));
  const unsigned long id = std::stoul(window);
  EXPECT_TRUE(WaitFor([&] {
    const std::string active = ProgramOutput({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    return active.size() > 2 && std::stoul(active.substr(active.rfind(' ') + 1), nullptr, 16) == id;
  }));
}

TEST_F(ProgramStartTest, ClosingAsksAboutUnsavedCapturesAndCleansUp) {
  StartOpenbox();
  ASSERT_EQ(RunProgram({"convert", "-size", "20x10", "xc:red", "BMP3:" + Work("pic1.bmp")}), 0);
  std::ofstream(Work("scratch.txt")) << "scratch";
  std::ofstream(Work("QUOREL.CFG")) << "kept";
  const pid_t program = StartProgram();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());

  // The question is a second window titled "Quorel"; No keeps the program.
  const auto question = [&] {
    std::string found;
    WaitFor([&] {
      for (const std::string& id : Windows("Quorel"))
        if (id != window) found = id;
      return !found.empty();
    });
    return found;
  };
  ProgramOutput({"wmctrl", "-c", "Quorel"});
  std::string box = question();
  ASSERT_FALSE(box.empty());
  Answer(box, "Escape");
  ASSERT_TRUE(WaitFor([&] { return Windows("Quorel").size() == 1; }));
  EXPECT_EQ(Ended(program, 1000), -1);
  EXPECT_TRUE(fs::exists(Work("pic1.bmp")));

  // Yes ends it, and only the settings files stay. (This close comes from the window manager's close
  // key: wmctrl, run again, also aims its request at the window id the first question had.)
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  ProgramOutput({"xdotool", "key", "alt+F4"});
  box = question();
  ASSERT_FALSE(box.empty());
  Answer(box, "Return");
  EXPECT_EQ(Ended(program, 10000), 0);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(work_.path + "/quorel")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, std::vector<std::string>({"QUOREL.CFG", "quorel.cfg", "quorel.lock"}));
}

// The magnifier refuses every close request until its second hotkey press; an Exit the user accepted
// while it is open still ends the program (and the magnifier with it).
TEST_F(ProgramStartTest, AnAcceptedExitEndsTheProgramWhileTheMagnifierIsOpen) {
  StartOpenbox();
  TConfigRecord rec;
  rec.CaptureMode = 11;
  rec.PrintMode = 2;
  WriteSettings(rec);
  const pid_t program = StartProgram();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  // Its title reports the hook, then follows the pointer.
  const auto magnifier = [] {
    return ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^(Zoom Capture|Hook installed|[0-9]+,[0-9]+)$"});
  };
  ProgramOutput({"xdotool", "key", "Print"});
  ASSERT_TRUE(WaitFor([&] { return !magnifier().empty(); }));

  // No notification area here: the capture left the main window minimised. It comes back, and its
  // close (no capture is unsaved, so nothing is asked) ends the program.
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  ASSERT_TRUE(WaitFor([&] { return ProgramOutput({"xprop", "-id", window, "WM_STATE"}).find("Normal") != std::string::npos; }));
  ProgramOutput({"xdotool", "key", "alt+F4"});
  EXPECT_EQ(Ended(program, 10000), 0);
  EXPECT_TRUE(magnifier().empty());
}

TEST_F(ProgramStartTest, AKilledInstanceDoesNotBlockTheNextStart) {
  StartOpenbox();
  const pid_t first = StartProgram();
  ASSERT_FALSE(MainWindow().empty());
  kill(first, SIGKILL);
  EXPECT_EQ(Ended(first, 5000), 128 + SIGKILL);
  ASSERT_TRUE(WaitFor([] { return Windows("Quorel").empty(); }));
  const pid_t next = StartProgram();
  EXPECT_FALSE(MainWindow().empty());
  EXPECT_TRUE(Windows("Warning").empty());
  EXPECT_EQ(Ended(next, 0), -1);
}

// With no modifier ticked the user hotkey is no combination: its key alone is never taken from other
// programs, so what is typed into a terminal arrives whole and makes no capture; Print still captures.
TEST_F(ProgramStartTest, WithNoModifierTypedTextArrivesWholeAndPrintStillCaptures) {
  if (!HaveProgram("xterm")) GTEST_SKIP() << "xterm is missing";
  StartOpenbox();
  WriteCaptureSettings(false, false, false);
  StartProgram();
  ASSERT_FALSE(MainWindow().empty());
  EXPECT_EQ(TypedIntoATerminal("apple pie"), "apple pie\n");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(Captures(), 0);
  ProgramOutput({"xdotool", "key", "Print"});
  EXPECT_TRUE(WaitFor([&] { return fs::exists(Work("pic1.png")); }));
}

// A settings record of garbage is read with every field in its range: the program starts with its
// window shown (not hidden in the tray) and takes no bare key from other programs.
TEST_F(ProgramStartTest, AGarbageSettingsRecordStartsShownAndTakesNoBareKey) {
  if (!HaveProgram("xterm")) GTEST_SKIP() << "xterm is missing";
  StartOpenbox();
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"64 bytes of Z", std::string(64, 'Z')},  // every field 0x5a5a5a5a: the key is Z
      {"a short record of garbage", std::string(30, '\xff')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Work("quorel.cfg"), std::ios::binary | std::ios::trunc) << c.bytes;
    const pid_t program = StartProgram();
    const std::string window = MainWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_NE(ProgramOutput({"xwininfo", "-id", window}).find("IsViewable"), std::string::npos);
    EXPECT_EQ(TypedIntoATerminal("pizza zoo"), "pizza zoo\n");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(Captures(), 0);
    Kill(program);
  }
}

// A settings record that cannot be kept (a folder of that name, a link that leads nowhere) leaves the
// start on the defaults: one "Warning" says why, the window comes up, and nothing is made at the link's
// end.
TEST_F(ProgramStartTest, SettingsThatCannotBeKeptLeaveTheProgramOnTheDefaults) {
  StartOpenbox();
  const std::string cfg = Work("quorel.cfg");
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a folder", [&] { fs::create_directory(cfg); }},
      {"a link that leads nowhere", [&] { fs::create_symlink(work_.path + "/gone/quorel.cfg", cfg); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    fs::remove_all(cfg);
    make();
    const pid_t program = StartProgram();
    PassBanner();
    ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
    Answer(Windows("Warning").front(), "Return");
    EXPECT_FALSE(MainWindow().empty());
    EXPECT_EQ(Ended(program, 0), -1);
    EXPECT_TRUE(Windows("Warning").empty());
    EXPECT_FALSE(fs::exists(work_.path + "/gone"));
    EXPECT_TRUE(fs::is_symlink(cfg) || fs::is_directory(cfg));
    Kill(program);
  }
}

// A lock file no running instance holds never stops a start nor hangs it: damaged, a pipe, a folder or
// a link to a device, it is replaced and the program comes up as the only instance.
TEST_F(ProgramStartTest, ADamagedLockNeverStopsTheStart) {
  StartOpenbox();
  const std::string lock = Work("quorel.lock");
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"garbage", [&] { std::ofstream(lock) << "\x01\x02 not a lock"; }},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
      {"a folder", [&] { fs::create_directory(lock); }},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", lock); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(lock);
    c.make();
    const pid_t program = StartProgram();
    EXPECT_FALSE(MainWindow().empty());
    EXPECT_TRUE(Windows("Warning").empty());
    EXPECT_EQ(Ended(program, 0), -1);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
    Kill(program);
  }
}

// Openbox's default configuration binds Print Screen to a screenshot program: the program says so once
// at start, and the first and the second start still work.
TEST_F(ProgramStartTest, TellsWhenPrintScreenBelongsToAnotherProgram) {
  StartOpenbox(true);
  const pid_t program = StartProgram();
  PassBanner();  // the main window says it as it starts, after the banner screen
  ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
  Answer(Windows("Warning").front(), "Return");
  EXPECT_FALSE(MainWindow().empty());
  EXPECT_TRUE(Windows("Warning").empty());
  EXPECT_EQ(Ended(program, 0), -1);
}

// In a Wayland session the program runs on XWayland and says once that captures and hotkeys need X11.
TEST_F(ProgramStartTest, WarnsInAWaylandSession) {
  StartOpenbox();
  setenv("XDG_SESSION_TYPE", "wayland", 1);
  const pid_t program = StartProgram();
  unsetenv("XDG_SESSION_TYPE");
  ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
  Answer(Windows("Warning").front(), "Return");
  EXPECT_FALSE(MainWindow().empty());
  EXPECT_EQ(Ended(program, 0), -1);
}

// A work folder that cannot be made (a file stands in its place) is an "Error" and the end.
TEST_F(ProgramStartTest, AWorkFolderThatCannotBeMadeEndsTheStart) {
  StartOpenbox();
  fs::remove_all(work_.path + "/quorel");
  std::ofstream(work_.path + "/quorel") << "a file";
  const pid_t program = StartProgram();
  ASSERT_TRUE(WaitFor([] { return !Windows("Error").empty(); }));
  Answer(Windows("Error").front(), "Return");
  EXPECT_EQ(Ended(program, 10000), 1);
  EXPECT_TRUE(Windows("Quorel").empty());
}

// Started from a pipeline that has since closed: standard error is a pipe nobody reads. The program
// starts all the same (Qt writes its plugin messages, asked for here, there from the start): a write
// that finds no reader fails instead of ending the program.
TEST_F(ProgramStartTest, AStandardErrorNobodyReadsDoesNotEndTheProgram) {
  StartOpenbox();
  const TScopedEnv pluginMessages("QT_DEBUG_PLUGINS", "1");
  const pid_t program = SpawnWithDeadStderr({OwnProgram("quorel")});
  ASSERT_NE(program, 0);
  programs_.push_back(program);
  EXPECT_FALSE(MainWindow().empty());
  EXPECT_EQ(Ended(program, 0), -1) << "the program ended";
}

TEST(ProgramStart, WithoutAnXDisplayItSaysSoAndEnds) {
  TTempWorkFolder work;
  std::string err;
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("QT_QPA_PLATFORM");
  const int rc = RunProgram({OwnProgram("quorel")}, nullptr, &err);
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.find("Cannot open the X display"), std::string::npos) << err;
}

TEST_F(ProgramStartTest, SetupQuorelOpensTheSettingsDialogWhoseSaveChangesTheRecord) {
  StartOpenbox();
  StartProgram();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  // The item's key is lost when it comes before the menu is up on a loaded machine: the menu is then
  // closed and opened again.
  for (int attempt = 0; attempt < 4 && Windows("Configuration").empty(); ++attempt) {
    if (attempt > 0) ProgramOutput({"xdotool", "key", "Escape", "Escape"});
    ProgramOutput({"xdotool", "windowactivate", "--sync", window});
    ProgramOutput({"xdotool", "key", "alt+s", "sleep", "0.3", "key", "q"});
    WaitFor([] { return !Windows("Configuration").empty(); }, 4000);
  }
  ASSERT_FALSE(Windows("Configuration").empty());
  const std::string dialog = Windows("Configuration").front();
  ProgramOutput({"xdotool", "windowactivate", "--sync", dialog});

  // The client area is 488 x 384 below the menu bar; "Grayscale" is the first box of the capture
  // options panel at (248, 76).
  const std::string info = ProgramOutput({"xwininfo", "-id", dialog});
  const size_t at = info.find("Height: ");
  ASSERT_NE(at, std::string::npos) << info;
  const int menuBar = std::stoi(info.substr(at + 8)) - 384;
  EXPECT_NE(info.find("Width: 488"), std::string::npos) << info;
  EXPECT_GT(menuBar, 0);
  ProgramOutput({"xdotool", "mousemove", "--window", dialog, "268", std::to_string(menuBar + 76 + 36), "click", "1"});
  ProgramOutput({"xdotool", "key", "Return"});  // "Save" is the default button
  ASSERT_TRUE(WaitFor([] { return Windows("Configuration").empty(); }));

  std::ifstream in(Work("quorel.cfg"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 64u);
  EXPECT_EQ(bytes[12], 1) << "Grayscale";
  EXPECT_EQ(bytes[44], 1) << "HotkeyCtrl kept";
}

// The guard holds whatever bytes the work folder's name has: with a temporary folder whose name is no
// valid UTF-8 and no runtime folder, a second start says "Quorel is already running." and ends, and the
// first instance's captures stay where they are.
TEST_F(ProgramStartTest, ASecondStartFindsTheFirstInAFolderOfAnyName) {
  StartOpenbox();
  const std::string temp = work_.path + "/t \xff";
  fs::create_directories(temp + "/quorel");
  const TScopedEnv tempDir("QUOREL_TEMP_DIR", temp.c_str());
  const TScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
  WriteCaptureSettings(true, true, false);
  const auto captures = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(temp + "/quorel")) n += e.path().filename().string().rfind("pic", 0) == 0;
    return n;
  };
  const pid_t first = StartProgram();
  ASSERT_FALSE(MainWindow().empty());
  for (int shot = 1; shot <= 2; ++shot) {
    ProgramOutput({"xdotool", "key", "Print"});
    ASSERT_TRUE(WaitFor([&] { return captures() == shot; })) << "capture " << shot;
    // No notification area here: each capture leaves the main window minimised.
    PassBanner();
  }

  const pid_t second = StartProgram();
  ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
  Answer(Windows("Warning").front(), "Return");
  EXPECT_EQ(Ended(second, 10000), 0);
  EXPECT_EQ(Ended(first, 0), -1);
  EXPECT_EQ(captures(), 2);
}

// Where no guard can be had (the lock's place is taken by a folder that cannot be removed) the program
// says so and starts, but another instance may be at work in the same folder: it lists none of the
// captures it finds there, and its exit deletes only the capture it took.
TEST_F(ProgramStartTest, AnUnguardedStartKeepsTheCapturesItDidNotTake) {
  StartOpenbox();
  const std::string lock = Work("quorel.lock");
  fs::create_directories(lock);
  std::ofstream(lock + "/kept") << "x";
  WriteCaptureSettings(true, true, false);
  ASSERT_EQ(RunProgram({"convert", "-size", "20x10", "xc:red", "BMP3:" + Work("pic1.bmp")}), 0);
  const pid_t program = StartProgram();
  ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
  Answer(Windows("Warning").front(), "Return");
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  ProgramOutput({"xdotool", "key", "Print"});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Work("pic1.png")); }));
  PassBanner();

  // The exit asks about its own capture only; Yes deletes that one.
  ProgramOutput({"wmctrl", "-c", "Quorel"});
  std::string box;
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& id : Windows("Quorel"))
      if (id != window) box = id;
    return !box.empty();
  }));
  Answer(box, "Return");
  EXPECT_EQ(Ended(program, 10000), 0);
  EXPECT_TRUE(fs::exists(Work("pic1.bmp")));
  EXPECT_FALSE(fs::exists(Work("pic1.png")));
  EXPECT_TRUE(fs::exists(lock + "/kept"));
}

// One work folder is one instance, whatever runtime folder each start's environment names: the first
// runs with XDG_RUNTIME_DIR at one folder and takes two captures; a start with it at another folder, and
// one with it unset, each say "Quorel is already running.", bring the first one's window back and end,
// and the first one's captures stay.
TEST_F(ProgramStartTest, OneWorkFolderIsOneInstanceWhateverTheRuntimeFolder) {
  StartOpenbox();
  for (const char* name : {"r1", "r2"}) {
    fs::create_directories(work_.path + "/" + name);
    ::chmod((work_.path + "/" + name).c_str(), 0700);
  }
  WriteCaptureSettings(true, true, false);
  pid_t first = 0;
  {
    const TScopedEnv runtime("XDG_RUNTIME_DIR", (work_.path + "/r1").c_str());
    first = StartProgram();
  }
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  for (int shot = 1; shot <= 2; ++shot) {
    ProgramOutput({"xdotool", "key", "Print"});
    ASSERT_TRUE(WaitFor([&] { return Captures() == shot; })) << "capture " << shot;
    PassBanner();
  }

  const std::string r2 = work_.path + "/r2";
  for (const char* runtime : {r2.c_str(), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(runtime ? "XDG_RUNTIME_DIR at another folder" : "XDG_RUNTIME_DIR unset");
    // No notification area here: the captures left the window minimised; it is minimised again for the
    // second start.
    ProgramOutput({"xdotool", "windowminimize", "--sync", window});
    ASSERT_TRUE(WaitFor([&] { return ProgramOutput({"xprop", "-id", window, "WM_STATE"}).find("Iconic") != std::string::npos; }));
    pid_t second = 0;
    {
      const TScopedEnv env("XDG_RUNTIME_DIR", runtime);
      second = StartProgram();
    }
    ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
    Answer(Windows("Warning").front(), "Return");
    EXPECT_EQ(Ended(second, 10000), 0);
    EXPECT_EQ(Ended(first, 0), -1);
    EXPECT_TRUE(WaitFor([&] { return ProgramOutput({"xprop", "-id", window, "WM_STATE"}).find("Normal") != std::string::npos; }));
    EXPECT_EQ(Windows("Quorel"), std::vector<std::string>({window}));
    EXPECT_EQ(Captures(), 2);
  }
}

// As an ordinary user (a run as root drops to "nobody" for the program) whose settings record is of mode
// 000: the start says that it cannot read the settings; choosing "Capture Only" in the main window's box
// says once that the change cannot be saved, and the record stays as it was; the next capture goes by the
// choice all the same (no print, so no print service to miss).
TEST_F(ProgramStartTest, AChoiceIsNeverWrittenOverASettingsRecordThatCannotBeRead) {
  std::vector<std::string> launch = {OwnProgram("quorel")};
  if (::geteuid() == 0) {
    if (!HaveProgram("setpriv")) GTEST_SKIP() << "setpriv is missing";
    launch.insert(launch.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  }
  StartOpenbox();
  const std::string cfg = Work("quorel.cfg");
  TConfigRecord stored;
  stored.Grayscale = 1;
  stored.HotkeyKey = 30;  // S
  WriteSettings(stored);
  const auto bytes = EncodeConfigRecord(stored);
  fs::create_directories(work_.path + "/home");
  const TScopedEnv home("HOME", (work_.path + "/home").c_str());
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(work_.path.c_str(), 65534, 65534), 0);
    for (const auto& e : fs::recursive_directory_iterator(work_.path)) ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(cfg.c_str(), 0), 0);

  const pid_t program = Spawn(launch, work_.path + "/out.txt");
  ASSERT_NE(program, 0);
  programs_.push_back(program);
  PassBanner();
  ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); }));
  Answer(Windows("Warning").front(), "Return");
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(Windows("Warning").empty());

  // The print box is the second of the row below the toolbar; its list opens, End picks its last item.
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  ProgramOutput({"xdotool", "mousemove", "--window", window, "319", "134", "click", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProgramOutput({"xdotool", "key", "End", "sleep", "0.2", "key", "Return"});
  ASSERT_TRUE(WaitFor([] { return !Windows("Warning").empty(); })) << "no word that the change cannot be saved";
  Answer(Windows("Warning").front(), "Return");

  ProgramOutput({"xdotool", "key", "Print"});
  EXPECT_TRUE(WaitFor([&] { return fs::exists(Work("pic1.bmp")); }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Windows("Error").empty()) << "the capture was printed";
  EXPECT_TRUE(Windows("Warning").empty());
  EXPECT_EQ(Ended(program, 0), -1);
  Kill(program);

  EXPECT_EQ(fs::status(cfg).permissions(), fs::perms::none);
  ASSERT_EQ(::chmod(cfg.c_str(), 0600), 0);
  std::ifstream in(cfg, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string(bytes.begin(), bytes.end()));
}
