// Hotkey captures as a user makes them: the program runs for real on a private X server with openbox,
// Print and Ctrl+Alt+P are pressed with xdotool (or timer capture presses Print), and the files it
// writes are compared pixel for pixel with ImageMagick's own copies of the screen and of a window
// (import), the clipboard read with xclip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// The number of pixels that differ between two pictures ("" when ImageMagick cannot compare them, as
// for different sizes).
std::string DifferentPixels(const std::string& a, const std::string& b) {
  std::string out, err;
  RunProgram({"compare", "-metric", "AE", a, b, "null:"}, &out, &err);
  return err;
}

std::string Size(const std::string& file) { return ProgramOutput({"identify", "-format", "%wx%h", file}); }

class CaptureEndToEndTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xclip", "import", "compare", "display"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    server_ = std::make_unique<TXServer>("800x600x24");
    ASSERT_TRUE(server_->Running());
    PrepareProgramEnvironment(work_);
    setenv("BROWSER", "true", 1);  // a click on a banner opens nothing
    std::ofstream(work_.path + "/rc.xml") << kOpenboxCloseKeyOnly;
    ASSERT_TRUE(server_->StartOpenbox(work_.path + "/rc.xml"));

    // A known picture on the root window, 8 bits a channel.
    ASSERT_EQ(RunProgram({"convert", "-size", "800x600", "-seed", "7", "plasma:fractal", "-fill", "black",
                          "-draw", "rectangle 20,20 220,60", "-depth", "8", "PNG24:" + File("root.png")}),
              0);
    RunProgram({"display", "-window", "root", File("root.png")});  // status 1 even when the root shows it
  }

  // The program and the helper windows end with the server.
  void TearDown() override { server_.reset(); }

  // Capture only, in PNG, with the mode given; the record is read afresh at every capture.
  void Settings(int mode) {
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = mode;
    rec.PrintMode = 2;
    rec.CaptureFormat = 4;
    WriteSettings(rec);
  }

  void StartProgram() {
    ASSERT_NE(server_->Spawn({OwnProgram("quorel")}), 0);
    ASSERT_TRUE(ClickBannerScreenAway());
    // The main window comes up after its start-up delay.
    ASSERT_TRUE(WaitUntil([] { return !ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^Quorel$"}).empty(); },
                          15000));
  }

  // Presses Keys and waits for the capture file Name to appear (it appears whole, by a rename).
  bool Capture(const std::string& keys, const std::string& name) {
    ProgramOutput({"xdotool", "key", keys});
    return WaitUntil([&] { return fs::exists(Work(name)); }, 10000);
  }

  std::string File(const std::string& name) const { return work_.path + "/" + name; }
  std::string Work(const std::string& name) const { return work_.WorkFile(name); }

  TTempWorkFolder work_;
  std::unique_ptr<TXServer> server_;
};

}  // namespace

// Print and Ctrl+Alt+P write the whole screen as ImageMagick sees it; the program's own window, shown
// when the key is pressed, is out of the way first.
TEST_F(CaptureEndToEndTest, FullScreenEqualsTheRootWindow) {
  Settings(0);
  StartProgram();
  ASSERT_TRUE(Capture("Print", "pic1.png"));
  ASSERT_EQ(RunProgram({"import", "-window", "root", File("import-root.png")}), 0);
  EXPECT_EQ(Size(Work("pic1.png")), "800x600");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("import-root.png")), "0");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("root.png")), "0");
  ASSERT_TRUE(Capture("ctrl+alt+p", "pic2.png"));
  EXPECT_EQ(DifferentPixels(Work("pic2.png"), File("import-root.png")), "0");
}

// "Active Window" copies the helper window with openbox's frame, "Active Window Client Area" without;
// the clipboard then holds the capture and the helper is the active window again.
TEST_F(CaptureEndToEndTest, ActiveWindowAndClientAreaEqualTheWindow) {
  ASSERT_EQ(RunProgram({"convert", "-size", "240x160", "gradient:yellow-navy", "-depth", "8",
                        "PNG24:" + File("helper.png")}),
            0);
  Settings(1);
  StartProgram();
  ASSERT_NE(server_->Spawn({"display", "-title", "helper", "-geometry", "+300+200", File("helper.png")}), 0);
  const unsigned long id = server_->WaitForWindow("helper");
  ASSERT_NE(id, 0u);
  const std::string window = std::to_string(id);
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});

  ASSERT_TRUE(Capture("Print", "pic1.png"));
  ASSERT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == window; }));
  ASSERT_EQ(RunProgram({"import", "-frame", "-window", window, File("import-frame.png")}), 0);
  EXPECT_EQ(Size(Work("pic1.png")), Size(File("import-frame.png")));
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("import-frame.png")), "0");

  Settings(2);
  ASSERT_TRUE(Capture("Print", "pic2.png"));
  ASSERT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == window; }));
  ASSERT_EQ(RunProgram({"import", "-window", window, File("import-client.png")}), 0);
  const std::string info = ProgramOutput({"xwininfo", "-id", window});
  EXPECT_NE(info.find("Width: 240"), std::string::npos) << info;
  EXPECT_EQ(Size(Work("pic2.png")), "240x160");
  EXPECT_EQ(DifferentPixels(Work("pic2.png"), File("import-client.png")), "0");
  EXPECT_EQ(DifferentPixels(Work("pic2.png"), File("helper.png")), "0");

  std::string clip;
  ASSERT_EQ(RunProgram({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, &clip), 0);
  std::ofstream(File("clip.png"), std::ios::binary) << clip;
  EXPECT_EQ(DifferentPixels(File("clip.png"), Work("pic2.png")), "0");
}

// Timer capture started from the keyboard: "Timer Capture &On" with the offered 10 seconds; the first
// tick, ten seconds later, writes the screen as ImageMagick saw it before the program came up.
TEST_F(CaptureEndToEndTest, TimerCaptureOfTenSecondsWritesTheScreen) {
  ASSERT_EQ(RunProgram({"import", "-window", "root", File("import-root.png")}), 0);
  Settings(0);
  StartProgram();
  const std::string window = ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^Quorel$"});
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  ProgramOutput({"xdotool", "key", "alt+r", "o"});
  ASSERT_TRUE(WaitUntil([] { return !ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^Timer Capture$"}).empty(); },
                        10000));
  ProgramOutput({"xdotool", "key", "Return"});
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 12000));
  EXPECT_GE(std::chrono::steady_clock::now() - answered, std::chrono::seconds(9));
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("import-root.png")), "0");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("root.png")), "0");
}
