// Hotkey captures as a user makes them: the program runs for real on a private X server with openbox,
// Print and Ctrl+Alt+P are pressed with xdotool (or timer capture presses Print), and the files it
// writes are compared pixel for pixel with ImageMagick's own copies of the screen and of a window
// (import), the clipboard read with xclip. The modes that need the mouse are driven as a hand would:
// drags with xdotool's button presses and moves, Escape, the window manager's close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "app/core/areacapture.h"
#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/peers.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class CaptureEndToEndTest : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xclip", "import", "compare", "display"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_NO_FATAL_FAILURE(StartServer());

    // A known picture on the root window, 8 bits a channel.
    ASSERT_EQ(RunProgram({"convert", "-size", "800x600", "-seed", "7", "plasma:fractal", "-fill", "black",
                          "-draw", "rectangle 20,20 220,60", "-depth", "8", "PNG24:" + File("root.png")}),
              0);
    RunProgram({"display", "-window", "root", File("root.png")});  // status 1 even when the root shows it
  }

  // Presses Keys and waits for the capture file Name to appear (it appears whole, by a rename).
  bool Capture(const std::string& keys, const std::string& name) {
    ProgramOutput({"xdotool", "key", keys});
    return WaitUntil([&] { return fs::exists(Work(name)); }, 10000);
  }
};

}  // namespace

// Print and Ctrl+Alt+P write the whole screen as ImageMagick sees it; the program's own window, shown
// when the key is pressed, is out of the way first.
TEST_F(CaptureEndToEndTest, FullScreenEqualsTheRootWindow) {
  Settings(0);
  StartProgram();
  ASSERT_TRUE(Capture("Print", "pic1.png"));
  ASSERT_EQ(RunProgram({"import", "-window", "root", File("import-root.png")}), 0);
  EXPECT_EQ(PictureSize(Work("pic1.png")), "800x600");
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
  EXPECT_EQ(PictureSize(Work("pic1.png")), PictureSize(File("import-frame.png")));
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("import-frame.png")), "0");

  Settings(2);
  ASSERT_TRUE(Capture("Print", "pic2.png"));
  ASSERT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == window; }));
  ASSERT_EQ(RunProgram({"import", "-window", window, File("import-client.png")}), 0);
  const std::string info = ProgramOutput({"xwininfo", "-id", window});
  EXPECT_NE(info.find("Width: 240"), std::string::npos) << info;
  EXPECT_EQ(PictureSize(Work("pic2.png")), "240x160");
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
  ASSERT_TRUE(PressMenuKeys({"alt+r", "o"}));
  ASSERT_TRUE(WaitUntil([] { return !ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^Timer Capture$"}).empty(); },
                        10000));
  ProgramOutput({"xdotool", "key", "Return"});
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 12000));
  EXPECT_GE(std::chrono::steady_clock::now() - answered, std::chrono::seconds(9));
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("import-root.png")), "0");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("root.png")), "0");
}

namespace {

// The pixels of an image file as ImageMagick reads them (an empty image when it cannot).
TRgbImage Pixels(const std::string& file) {
  TRgbImage image;
  ReadWithProgram({"convert", file, "-depth", "8", "ppm:-"}, &image);
  return image;
}

bool IsColour(const TRgbImage& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t* p = image.At(x, y);
  return p[0] == r && p[1] == g && p[2] == b;
}

// A window's place as xwininfo tells it: "WxH+X+Y".
std::string Geometry(const std::string& window) {
  const std::string info = ProgramOutput({"xwininfo", "-id", window});
  auto field = [&info](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? std::string("?") : std::to_string(std::atoi(info.c_str() + at + name.size()));
  };
  return field("Width:") + "x" + field("Height:") + "+" + field("Absolute upper-left X:") + "+" +
         field("Absolute upper-left Y:");
}

std::string VisibleWindow(const std::string& titlePattern) {
  return ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", titlePattern});
}

// Presses Print and waits for the capture window of the title to cover the screen; its id. The
// previous capture's file appears a moment before the program takes its hotkeys back, so a press in
// between is lost: the press is repeated while no window comes. A press that reaches an open window
// does nothing there (only Escape closes it).
std::string OpenAreaWindow(const std::string& title) {
  std::string id;
  for (int attempt = 0; attempt < 5 && id.empty(); ++attempt) {
    ProgramOutput({"xdotool", "key", "Print"});
    WaitUntil([&] { return !(id = VisibleWindow("^" + title + "$")).empty(); }, 3000);
  }
  return id;
}

// A drag with the left button as a hand makes it, through a point half way.
void Drag(int x1, int y1, int x2, int y2) {
  const auto s = [](int v) { return std::to_string(v); };
  ProgramOutput({"xdotool", "mousemove", s(x1), s(y1), "mousedown", "1", "sleep", "0.1", "mousemove",
                 s((x1 + x2) / 2), s((y1 + y2) / 2), "sleep", "0.1", "mousemove", s(x2), s(y2), "sleep", "0.1",
                 "mouseup", "1"});
}

}  // namespace

// A drag from (300, 200) to (100, 50) keeps (100, 50, 300, 200) and captures the inside of the drawn
// band, 198 x 148 from (101, 51) as import sees it; the repeat mode's press gives the same without a
// window. The overlay covers the whole screen.
TEST_F(CaptureEndToEndTest, DraggedRectangleEqualsTheScreenAndRepeats) {
  Settings(4);
  StartProgram();
  const std::string overlay = OpenAreaWindow("Quorel Rectangle");
  ASSERT_FALSE(overlay.empty());
  EXPECT_EQ(Geometry(overlay), "800x600+0+0");
  Drag(300, 200, 100, 50);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 10000));
  EXPECT_EQ(ReadFileBytes(Work("repeat.dat")), "100\r\n50\r\n300\r\n200\r\n");
  ASSERT_EQ(RunProgram({"import", "-window", "root", "-crop", "198x148+101+51", "+repage", File("crop.png")}), 0);
  EXPECT_EQ(PictureSize(Work("pic1.png")), "198x148");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("crop.png")), "0");
  EXPECT_TRUE(VisibleWindow("^Quorel Rectangle$").empty());

  Settings(5);
  ASSERT_TRUE(Capture("Print", "pic2.png"));
  EXPECT_EQ(DifferentPixels(Work("pic2.png"), File("crop.png")), "0");

  // A 4 x 10 drag keeps its size: its band is all there is.
  Settings(4);
  ASSERT_FALSE(OpenAreaWindow("Quorel Rectangle").empty());
  Drag(400, 300, 404, 310);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic3.png")); }, 10000));
  EXPECT_EQ(PictureSize(Work("pic3.png")), "4x10");
}

// A click without movement and Escape close the window with nothing captured and nothing kept; the
// hotkeys work afterwards.
TEST_F(CaptureEndToEndTest, ClickOrEscapeClosesTheRectangleWindow) {
  Settings(4);
  StartProgram();
  ASSERT_FALSE(OpenAreaWindow("Quorel Rectangle").empty());
  ProgramOutput({"xdotool", "mousemove", "200", "200", "click", "1"});
  ASSERT_TRUE(WaitUntil([] { return VisibleWindow("^Quorel Rectangle$").empty(); }));
  Settings(6);
  ASSERT_FALSE(OpenAreaWindow("Quorel Ellipse").empty());
  ProgramOutput({"xdotool", "key", "Escape"});
  ASSERT_TRUE(WaitUntil([] { return VisibleWindow("^Quorel Ellipse$").empty(); }));
  EXPECT_FALSE(fs::exists(Work("repeat.dat")));
  EXPECT_FALSE(fs::exists(Work("pic1.png")));
  Settings(0);
  ASSERT_TRUE(Capture("Print", "pic1.png"));
}

// A 200 x 100 ellipse: white corners, a black outline and the screen inside; the repeat mode cuts the
// kept rectangle to 198 x 98 without the outline.
TEST_F(CaptureEndToEndTest, EllipseIsCutFromTheScreen) {
  Settings(6);
  StartProgram();
  ASSERT_FALSE(OpenAreaWindow("Quorel Ellipse").empty());
  Drag(150, 100, 350, 200);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 10000));
  ASSERT_EQ(RunProgram({"import", "-window", "root", "-crop", "200x100+150+100", "+repage", File("crop.png")}), 0);
  const TRgbImage shot = Pixels(Work("pic1.png"));
  const TRgbImage screen = Pixels(File("crop.png"));
  ASSERT_EQ(shot.width, 200);
  ASSERT_EQ(shot.height, 100);
  for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 99}, {199, 99}}) EXPECT_TRUE(IsColour(shot, x, y, 255, 255, 255));
  EXPECT_TRUE(IsColour(shot, 1, 50, 0, 0, 0));
  EXPECT_TRUE(IsColour(shot, 100, 98, 0, 0, 0));
  int inside = 0, differ = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      if (!InsideCaptureEllipse(x - 1, y, 200, 100) || !InsideCaptureEllipse(x + 1, y, 200, 100) ||
          !InsideCaptureEllipse(x, y - 1, 200, 100) || !InsideCaptureEllipse(x, y + 1, 200, 100))
        continue;  // outside, or on the outline
      ++inside;
      differ += !std::equal(shot.At(x, y), shot.At(x, y) + 3, screen.At(x, y));
    }
  EXPECT_GT(inside, 14000);
  EXPECT_EQ(differ, 0);

  Settings(7);
  ASSERT_TRUE(Capture("Print", "pic2.png"));
  const TRgbImage repeat = Pixels(Work("pic2.png"));
  ASSERT_EQ(repeat.width, 198);
  ASSERT_EQ(repeat.height, 98);
  EXPECT_TRUE(IsColour(repeat, 0, 0, 255, 255, 255));
  EXPECT_TRUE(std::equal(repeat.At(0, 49), repeat.At(0, 49) + 3, screen.At(1, 50)));
  EXPECT_TRUE(std::equal(repeat.At(99, 49), repeat.At(99, 49) + 3, screen.At(100, 50)));
}

// Region mode: the highlight lies over the client area of the window under the pointer and follows it
// from A to B; the second press captures B's client area as import sees it.
TEST_F(CaptureEndToEndTest, RegionModeHighlightsAndCapturesTheWindowUnderThePointer) {
  for (const char* name : {"a", "b"})
    ASSERT_EQ(RunProgram({"convert", "-size", "200x150", std::string("gradient:") + (name[0] == 'a' ? "red-blue" : "green-yellow"),
                          "-depth", "8", "PNG24:" + File(std::string(name) + ".png")}),
              0);
  Settings(3);
  StartProgram();
  ASSERT_NE(server_->Spawn({"display", "-title", "A", "-geometry", "+40+60", File("a.png")}), 0);
  ASSERT_NE(server_->Spawn({"display", "-title", "B", "-geometry", "+420+260", File("b.png")}), 0);
  const std::string a = std::to_string(server_->WaitForWindow("A"));
  const std::string b = std::to_string(server_->WaitForWindow("B"));
  ASSERT_NE(a, "0");
  ASSERT_NE(b, "0");
  ProgramOutput({"xdotool", "mousemove", "--window", a, "100", "70"});
  ProgramOutput({"xdotool", "key", "Print"});
  std::string overlay;
  ASSERT_TRUE(WaitUntil([&] { return !(overlay = VisibleWindow("^Quorel Region$")).empty(); }, 5000));
  EXPECT_TRUE(WaitUntil([&] { return Geometry(overlay) == Geometry(a); }, 3000)) << Geometry(overlay);
  ASSERT_EQ(RunProgram({"import", "-window", "root", File("highlight.png")}), 0);

  ProgramOutput({"xdotool", "mousemove", "--window", b, "50", "40"});
  EXPECT_TRUE(WaitUntil([&] { return Geometry(overlay) == Geometry(b); }, 3000)) << Geometry(overlay);
  ASSERT_TRUE(Capture("Print", "pic1.png"));
  EXPECT_TRUE(VisibleWindow("^Quorel Region$").empty());
  ASSERT_EQ(RunProgram({"import", "-window", b, File("import-b.png")}), 0);
  EXPECT_EQ(PictureSize(Work("pic1.png")), "200x150");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("import-b.png")), "0");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("b.png")), "0");
}

// At twice the scale a window's inner area at an odd x starts in the middle of one of Qt's units: the
// highlight still shows the area's negative exactly over it, not a screen pixel to its left.
TEST_F(CaptureEndToEndTest, RegionModeHighlightLiesExactlyOverTheAreaAtDoubleScale) {
  ASSERT_EQ(RunProgram({"convert", "-size", "200x150", "-seed", "5", "plasma:fractal", "-depth", "8",
                        "PNG24:" + File("a.png")}),
            0);
  ASSERT_EQ(RunProgram({"convert", File("a.png"), "-negate", File("negative.png")}), 0);
  Settings(3);
  setenv("QT_SCALE_FACTOR", "2", 1);
  StartProgram();
  unsetenv("QT_SCALE_FACTOR");
  ASSERT_NE(server_->Spawn({"display", "-title", "A", "-geometry", "+41+61", File("a.png")}), 0);
  const std::string a = std::to_string(server_->WaitForWindow("A"));
  ASSERT_NE(a, "0");
  TWindowArea area = WindowArea(a);
  // The window manager's frame decides where the inner area starts; a move places the frame.
  for (int frameX = area.x; area.x % 2 == 0 && frameX <= area.x + 1; ++frameX) {
    ProgramOutput({"xdotool", "windowmove", "--sync", a, std::to_string(frameX), "y"});
    WaitUntil([&] { return (area = WindowArea(a)).x % 2 == 1; }, 2000);
  }
  ASSERT_EQ(area.x % 2, 1);
  ProgramOutput({"xdotool", "mousemove", "--window", a, "100", "70"});
  ProgramOutput({"xdotool", "key", "Print"});
  ASSERT_TRUE(WaitUntil([&] { return !VisibleWindow("^Quorel Region$").empty(); }, 5000));
  ProgramOutput({"xdotool", "sleep", "0.5"});
  ASSERT_EQ(RunProgram({"import", "-window", "root", "-crop",
                        "200x150+" + std::to_string(area.x) + "+" + std::to_string(area.y), "+repage",
                        File("highlight.png")}),
            0);
  EXPECT_EQ(DifferentPixels(File("highlight.png"), File("negative.png")), "0") << "inner area at x " << area.x;
  ASSERT_TRUE(Capture("Print", "pic1.png"));
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("a.png")), "0");
}

// The magnifier follows the pointer; the window manager's close and Alt+F4 leave it open; the second
// press captures the area at the pointer enlarged twice, 294 x 170.
TEST_F(CaptureEndToEndTest, MagnifierCapturesTheEnlargedAreaAndRefusesToClose) {
  Settings(11);
  StartProgram();
  ProgramOutput({"xdotool", "mousemove", "100", "100"});
  ProgramOutput({"xdotool", "key", "Print"});
  std::string zoom;
  ASSERT_TRUE(WaitUntil([&] { return !(zoom = VisibleWindow("^(Hook installed|[0-9]+,[0-9]+)$")).empty(); }, 10000));
  ProgramOutput({"xdotool", "mousemove", "101", "101", "sleep", "0.2", "mousemove", "100", "100"});
  EXPECT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getwindowname", zoom}) == "100,100"; }));

  ProgramOutput({"wmctrl", "-i", "-c", zoom});
  ProgramOutput({"xdotool", "windowactivate", zoom});
  EXPECT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == zoom; }));
  ProgramOutput({"xdotool", "key", "alt+F4"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(VisibleWindow("^(Hook installed|[0-9]+,[0-9]+)$"), zoom);

  ProgramOutput({"xdotool", "mousemove", "101", "101", "sleep", "0.2", "mousemove", "100", "100", "sleep", "0.2"});
  ASSERT_TRUE(Capture("Print", "pic1.png"));
  EXPECT_TRUE(WaitUntil([] { return VisibleWindow("^(Hook installed|[0-9]+,[0-9]+)$").empty(); }));
  ASSERT_EQ(RunProgram({"convert", File("root.png"), "-crop", "147x85+100+100", "+repage", "-sample", "294x170",
                        File("zoomed.png")}),
            0);
  EXPECT_EQ(PictureSize(Work("pic1.png")), "294x170");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("zoomed.png")), "0");
  EXPECT_EQ(ReadFileBytes(Work("zoommode.dat")), "2\r\n");
}

// While the magnifier is open a capture of another mode shows the screen without it: every window of
// the program, the magnifier too, is out of the way; it comes back with the main window.
TEST_F(CaptureEndToEndTest, OpenMagnifierIsOutOfTheWayOfAnotherCapture) {
  Settings(11);
  StartProgram();
  const std::string main = VisibleWindow("^Quorel$");
  ASSERT_FALSE(main.empty());
  ProgramOutput({"xdotool", "mousemove", "100", "100"});
  ProgramOutput({"xdotool", "key", "Print"});
  std::string zoom;
  ASSERT_TRUE(WaitUntil([&] { return !(zoom = VisibleWindow("^(Hook installed|[0-9]+,[0-9]+)$")).empty(); }, 10000));

  Settings(0);
  ASSERT_TRUE(Capture("Print", "pic1.png"));
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("root.png")), "0");
  EXPECT_TRUE(VisibleWindow("^(Hook installed|[0-9]+,[0-9]+)$").empty());

  ProgramOutput({"xdotool", "windowactivate", main});  // as from the taskbar
  EXPECT_TRUE(WaitUntil([&] { return VisibleWindow("^(Hook installed|[0-9]+,[0-9]+)$") == zoom; }));
}

// With a device pixel ratio of 1.5 the overlay still shows and takes the screen pixel for pixel.
TEST_F(CaptureEndToEndTest, RectangleOnAScaledScreenTakesDevicePixels) {
  TScopedEnv scale("QT_SCALE_FACTOR", "1.5");
  Settings(4);
  StartProgram();
  const std::string overlay = OpenAreaWindow("Quorel Rectangle");
  ASSERT_FALSE(overlay.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(RunProgram({"import", "-window", "root", File("overlay.png")}), 0);
  EXPECT_EQ(DifferentPixels(File("overlay.png"), File("root.png")), "0");  // the frozen copy, 1:1
  Drag(301, 203, 100, 50);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Work("pic1.png")); }, 10000));
  EXPECT_EQ(ReadFileBytes(Work("repeat.dat")), "100\r\n50\r\n301\r\n203\r\n");
  ASSERT_EQ(RunProgram({"import", "-window", "root", "-crop", "199x151+101+51", "+repage", File("crop.png")}), 0);
  EXPECT_EQ(PictureSize(Work("pic1.png")), "199x151");
  EXPECT_EQ(DifferentPixels(Work("pic1.png"), File("crop.png")), "0");
}
