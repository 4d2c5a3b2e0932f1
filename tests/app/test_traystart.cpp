// The notification-area icon as a user meets it: the program started for real on a private X server
// with openbox, with and without a notification area (trayer), driven with xdotool and checked with
// xwininfo and xprop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The value after "Key:" in xwininfo's report of a window.
std::string InfoValue(const std::string& info, const std::string& key) {
  const size_t at = info.find(key + ":");
  if (at == std::string::npos) return {};
  size_t start = at + key.size() + 1;
  while (start < info.size() && info[start] == ' ') ++start;
  return info.substr(start, info.find('\n', start) - start);
}

struct TGeometry {
  int x = 0, y = 0, width = 0, height = 0;
};

TGeometry Geometry(const std::string& window) {
  const std::string info = ProgramOutput({"xwininfo", "-id", window});
  TGeometry g;
  g.x = std::atoi(InfoValue(info, "Absolute upper-left X").c_str());
  g.y = std::atoi(InfoValue(info, "Absolute upper-left Y").c_str());
  g.width = std::atoi(InfoValue(info, "Width").c_str());
  g.height = std::atoi(InfoValue(info, "Height").c_str());
  return g;
}

// The names of a window's ancestors, nearest first (xwininfo's "Parent window id" line).
std::vector<std::string> AncestorNames(const std::string& window) {
  std::vector<std::string> names;
  std::string id = window;
  for (int depth = 0; depth < 8; ++depth) {
    const std::string parent = InfoValue(ProgramOutput({"xwininfo", "-tree", "-id", id}), "Parent window id");
    if (parent.empty() || parent.rfind("0x0 ", 0) == 0 || parent.find("root window") != std::string::npos) break;
    const size_t quote = parent.find('"');
    names.push_back(quote == std::string::npos ? "" : parent.substr(quote + 1, parent.find('"', quote + 1) - quote - 1));
    id = parent.substr(0, parent.find(' '));
  }
  return names;
}

class TrayStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_TRUE(x.Running());
    // The program's own default platform (X11), no desktop bus (Qt then embeds its icon the X11 way),
    // and no openbox key bindings (its default one holds Print Screen).
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
    runtime_ = std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", (work.path + "/runtime").c_str());
    fs::create_directories(work.path + "/runtime");
    ::chmod((work.path + "/runtime").c_str(), 0700);
    fs::create_directories(work.path + "/quorel");
    ::chmod((work.path + "/quorel").c_str(), 0700);
    std::ofstream(work.path + "/rc.xml") << "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                            "<keyboard></keyboard></openbox_config>\n";
    ASSERT_TRUE(x.StartOpenbox(work.path + "/rc.xml"));
    TConfigRecord rec;
    rec.StartMinimized = 1;
    WriteSettings(rec);
  }

  void StartProgram() {
    program_ = x.Spawn({OwnProgram("quorel")});
    ASSERT_TRUE(ClickBannerScreenAway());
  }

  // The program's main window (626 x 460, wider when its choice boxes need it), mapped or not; "" when
  // there is none.
  std::string MainWindow() {
    std::string found;
    WaitUntil([&] {
      for (const std::string& id : Lines(ProgramOutput({"xdotool", "search", "--name", "^Quorel$"})))
        if (Geometry(id).width >= 626) found = id;
      return !found.empty();
    }, 10000);
    return found;
  }
  bool Mapped(const std::string& window) {
    return ProgramOutput({"xwininfo", "-id", window}).find("IsViewable") != std::string::npos;
  }
  std::string WmState(const std::string& window) { return ProgramOutput({"xprop", "-id", window, "WM_STATE"}); }

  // The icon window embedded in the notification area: a window of the program inside trayer's panel.
  std::string EmbeddedIcon() {
    std::string icon;
    WaitUntil([&] {
      for (const std::string& id : Lines(ProgramOutput({"xdotool", "search", "--classname", "^quorel$"}))) {
        const std::vector<std::string> up = AncestorNames(id);
        if (std::find(up.begin(), up.end(), "panel") != up.end()) icon = id;
      }
      return !icon.empty();
    }, 10000);
    return icon;
  }

  // Moves the pointer onto the middle of Window, lets it settle there, then clicks as Click says.
  void Click(const std::string& window, const std::vector<std::string>& click) {
    const TGeometry g = Geometry(window);
    ProgramOutput({"xdotool", "mousemove", std::to_string(g.x + g.width / 2), std::to_string(g.y + g.height / 2)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), click.begin(), click.end());
    ProgramOutput(argv);
  }

  TTempWorkFolder work;
  TXServer x{"1024x768x24"};
  std::unique_ptr<TScopedEnv> runtime_;
  pid_t program_ = 0;
};

}  // namespace

TEST_F(TrayStartTest, WithANotificationAreaAMinimisedStartLeavesOnlyTheIcon) {
  if (!HaveProgram("trayer")) GTEST_SKIP() << "trayer is missing";
  x.Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "100", "--heighttype",
           "pixel", "--height", "24"});
  ASSERT_TRUE(WaitUntil([] { return ProgramOutput({"xdotool", "search", "--name", "^panel$"}) != ""; }, 10000));
  // An unsaved capture, so that Exit asks.
  ASSERT_EQ(RunProgram({"convert", "-size", "20x10", "xc:red", "BMP3:" + work.WorkFile("pic1.bmp")}), 0);
  StartProgram();

  const std::string icon = EmbeddedIcon();
  ASSERT_FALSE(icon.empty()) << ProgramOutput({"xwininfo", "-root", "-tree"});
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // past the start-up timer
  // No window of the program is on screen (mapped or iconic): only the icon.
  for (const std::string& id : Lines(ProgramOutput({"xdotool", "search", "--name", "^Quorel$"}))) {
    EXPECT_FALSE(Mapped(id)) << id;
    EXPECT_EQ(WmState(id).find("Iconic"), std::string::npos) << id;
  }

  // A double click brings the window up and active.
  Click(icon, {"click", "--repeat", "2", "--delay", "80", "1"});
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitUntil([&] { return Mapped(window); }, 5000));
  const unsigned long id = std::stoul(window);
  EXPECT_TRUE(WaitUntil([&] {
    const std::string active = ProgramOutput({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    return active.size() > 2 && std::stoul(active.substr(active.rfind(' ') + 1), nullptr, 16) == id;
  }));

  // The right button opens the menu; its "E&xit" asks about the unsaved capture; Yes ends the program.
  Click(icon, {"click", "3"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ProgramOutput({"xdotool", "key", "x"});
  std::string question;
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::string& w : Lines(ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^Quorel$"})))
      if (w != window) question = w;
    return !question.empty();
  }, 5000));
  ProgramOutput({"xdotool", "windowactivate", "--sync", question});
  ProgramOutput({"xdotool", "key", "Return"});
  // Looked at without reaping: the server's helper list reaps it at the end.
  siginfo_t info{};
  EXPECT_TRUE(WaitUntil([&] {
    info = {};
    return waitid(P_PID, static_cast<id_t>(program_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == program_;
  }, 10000));
  EXPECT_EQ(info.si_code, CLD_EXITED);
  EXPECT_EQ(info.si_status, 0);
}

TEST_F(TrayStartTest, WithoutANotificationAreaAMinimisedStartStaysOnTheTaskbar) {
  StartProgram();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(WaitUntil([&] { return WmState(window).find("Iconic") != std::string::npos; }, 10000)) << WmState(window);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(WmState(window).find("Iconic"), std::string::npos);  // never withdrawn
}

// A capture puts the main window into the notification area (the user's setting), and the icon brings it
// back at the first double click, every time: it comes back shown and stays shown.
TEST_F(TrayStartTest, AWindowACaptureTookIntoTheNotificationAreaComesBackAtTheFirstDoubleClick) {
  if (!HaveProgram("trayer")) GTEST_SKIP() << "trayer is missing";
  TConfigRecord rec;
  rec.PrintMode = 2;  // capture only: this desktop has no printer
  WriteSettings(rec);
  x.Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "100", "--heighttype",
           "pixel", "--height", "24"});
  ASSERT_TRUE(WaitUntil([] { return ProgramOutput({"xdotool", "search", "--name", "^panel$"}) != ""; }, 10000));
  StartProgram();
  const std::string window = MainWindow();
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(WaitUntil([&] { return Mapped(window); }, 10000));

  const auto captured = [&](int n) {
    for (const auto& entry : fs::directory_iterator(work.path + "/quorel"))
      if (entry.path().filename().string().rfind("pic" + std::to_string(n) + ".", 0) == 0) return true;
    return false;
  };
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("capture " + std::to_string(round));
    ProgramOutput({"xdotool", "key", "Print"});
    ASSERT_TRUE(WaitUntil([&] { return captured(round); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return !Mapped(window); }, 5000));
    const std::string icon = EmbeddedIcon();
    ASSERT_FALSE(icon.empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the capture's last steps are done

    Click(icon, {"click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(WaitUntil([&] { return Mapped(window); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(Mapped(window)) << WmState(window);
  }
}
