// Timer capture as a user starts it: the program runs for real on a private X server with openbox,
// "Timer Capture &On" is chosen from the keyboard with xdotool and the offered 10 seconds accepted;
// the first tick captures the screen into pic1.png, equal to ImageMagick's copy of the root window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/settings.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

std::string Output(const std::vector<std::string>& argv) {
  std::string out;
  RunProgram(argv, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Openbox's close key only: its default bindings on Print (a screenshot program) would take the key.
const char* kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
</openbox_config>
)";

}  // namespace

TEST(TimerCaptureEndToEnd, TenSecondsGiveTheScreenInPic1) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "compare", "display", "convert"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TTempWorkFolder work;
  TXServer server("800x600x24");
  ASSERT_TRUE(server.Running());
  unsetenv("QT_QPA_PLATFORM");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("XDG_SESSION_TYPE");
  setenv("BROWSER", "true", 1);
  const std::string runtime = work.path + "/runtime";
  fs::create_directory(runtime);
  ::chmod(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  fs::create_directories(work.path + "/quorel");
  ::chmod((work.path + "/quorel").c_str(), 0700);
  std::ofstream(work.path + "/rc.xml") << kOpenboxConfig;
  ASSERT_TRUE(server.StartOpenbox(work.path + "/rc.xml"));

  // A known picture on the root window; ImageMagick's copy of the screen before the program starts.
  const std::string root = work.path + "/root.png", imported = work.path + "/import-root.png";
  ASSERT_EQ(RunProgram({"convert", "-size", "800x600", "-seed", "3", "plasma:fractal", "-depth", "8", "PNG24:" + root}), 0);
  RunProgram({"display", "-window", "root", root});
  ASSERT_EQ(RunProgram({"import", "-window", "root", imported}), 0);

  // Full screen, capture only, PNG.
  TConfigRecord rec = ReadSettings();
  rec.CaptureMode = 0;
  rec.PrintMode = 2;
  rec.CaptureFormat = 4;
  WriteSettings(rec);

  ASSERT_NE(server.Spawn({OwnProgram("quorel")}), 0);
  std::string window;
  ASSERT_TRUE(WaitUntil([&] {
    window = Output({"xdotool", "search", "--onlyvisible", "--name", "^Quorel$"});
    return !window.empty();
  }, 15000));
  Output({"xdotool", "windowactivate", "--sync", window});
  Output({"xdotool", "key", "alt+r"});
  Output({"xdotool", "key", "o"});
  ASSERT_TRUE(WaitUntil([] { return !Output({"xdotool", "search", "--onlyvisible", "--name", "^Timer Capture$"}).empty(); },
                        10000));
  Output({"xdotool", "key", "Return"});  // the offered "10"
  const auto answered = std::chrono::steady_clock::now();

  const std::string pic1 = work.WorkFile("pic1.png");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(pic1); }, 12000));
  EXPECT_GE(std::chrono::steady_clock::now() - answered, std::chrono::seconds(9));
  std::string out, err;
  RunProgram({"compare", "-metric", "AE", pic1, imported, "null:"}, &out, &err);
  EXPECT_EQ(err, "0");
}
