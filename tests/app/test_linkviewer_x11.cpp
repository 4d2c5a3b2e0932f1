// The link viewer as a user meets it: the program runs on a private X server with openbox and a link
// database of six saved pictures; Print > ZivOduz Viewer opens the viewer, xdotool clicks the fourth
// cell, the caption names its picture, the address field holds its address (copied out with the
// keyboard and read back with xclip), and the picture shown, grabbed with import, matches its file
// pixel for pixel by ImageMagick's compare.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/linkdb.h"
#include "app/core/settings.h"
#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 240, kHeight = 160;

// Picture I: a gradient of its own colours with a magenta top-left pixel to find it on the screen.
QImage Picture(int i) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, qRgb((x + i * 40) % 256, (y * 2 + i * 30) % 256, (x ^ y) % 256));
  image.setPixel(0, 0, qRgb(255, 0, 255));
  image.setPixel(1, 0, qRgb(0, 255, 1));
  return image;
}

// The program on a private X server with openbox and a link database of six saved pictures.
class LinkViewerX11 : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "import", "compare", "convert", "xclip"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_TRUE(server.Running());
    PrepareProgramEnvironment(work);
    setenv("BROWSER", "true", 1);  // a click on a banner opens nothing
    const std::string shots = work.path + "/shots";
    fs::create_directory(shots);
    for (int i = 1; i <= 6; ++i) {
      paths.push_back(shots + "/page" + std::to_string(i) + ".png");
      ASSERT_TRUE(Picture(i).save(QString::fromStdString(paths.back())));
      urls.push_back("http://example.com/page/" + std::to_string(i) + "?from=quorel");
    }
    RewriteLinks(paths, urls);
    std::ofstream(work.path + "/rc.xml") << kOpenboxCloseKeyOnly;
    ASSERT_TRUE(server.StartOpenbox(work.path + "/rc.xml"));
  }

  // Starts the program and opens Print > ZivOduz Viewer from its main window; the viewer's id.
  std::string OpenViewer() {
    mainWindow = StartProgramToMainWindow(server);
    if (mainWindow.empty()) return "";
    ProgramOutput({"xdotool", "windowactivate", "--sync", mainWindow});
    if (!PressMenuKeys({"alt+p", "z"})) return "";
    const unsigned long id = server.WaitForWindow("ZivOduz Viewer");
    return id == 0 ? "" : std::to_string(id);
  }

  void CaptureWhileTheViewerIsOpen(bool tray);
  void CaptureOverTheThumbnailsViewer(bool tray);
  // Capture only, full screen, in PNG; with Tray a notification area (trayer) at the bottom right, where
  // the program embeds its icon the X11 way when started without a desktop bus.
  void ReadyToCapture(bool tray) {
    if (tray) {
      ASSERT_NE(server.Spawn({"trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
                              "100", "--heighttype", "pixel", "--height", "24"}),
                0);
      ASSERT_TRUE(WaitUntil([] { return ProgramOutput({"xdotool", "search", "--name", "^panel$"}) != ""; }, 10000));
    }
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = 0;
    rec.PrintMode = 2;
    rec.CaptureFormat = 4;
    WriteSettings(rec);
  }

  TTempWorkFolder work;
  TXServer server{"1024x768x24"};
  std::vector<std::string> paths, urls;
  std::string mainWindow;
};

TEST_F(LinkViewerX11, AClickedCellShowsItsPathAddressAndPicture) {
  const std::string viewer = OpenViewer();
  ASSERT_FALSE(viewer.empty());
  ProgramOutput({"xdotool", "sleep", "1.5"});  // the cells come in

  // The fourth record sits in the right column of the second row: cells are 120 x 90 with 2-pixel
  // lines, below a menu bar of 20 to 35 pixels.
  ProgramOutput({"xdotool", "mousemove", "--window", viewer, "182", std::to_string(92 + 45 + 27), "click", "1"});
  ASSERT_NE(server.WaitForWindow("ZivOduz Viewer - " + paths[3]), 0u);
  ProgramOutput({"xdotool", "sleep", "0.5"});

  const std::string shotFile = work.path + "/viewer.png";
  ASSERT_EQ(RunProgram({"import", "-window", viewer, shotFile}), 0);
  const QImage shot(QString::fromStdString(shotFile));
  ASSERT_FALSE(shot.isNull());
  // The picture is right of the 270-pixel grid.
  int left = -1, top = -1;
  for (int y = 0; y + 1 < shot.height() && left < 0; ++y)
    for (int x = 270; x + 1 < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFF00FF && (shot.pixel(x + 1, y) & 0xFFFFFF) == 0x00FF01) {
        left = x;
        top = y;
        break;
      }
  ASSERT_GE(left, 0) << "the picture is not on the screen";
  const std::string crop = work.path + "/shown.png";
  ASSERT_EQ(RunProgram({"convert", shotFile, "-crop",
                        std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+" + std::to_string(left) + "+" +
                            std::to_string(top),
                        "+repage", crop}),
            0);
  std::string out, err;
  RunProgram({"compare", "-metric", "AE", crop, paths[3], "null:"}, &out, &err);
  EXPECT_EQ(err, "0") << "pixels that differ from the file";

  // The address field: the line under the picture panel, above the 61-pixel banner.
  const std::string geometry = ProgramOutput({"xdotool", "getwindowgeometry", "--shell", viewer});
  const int height = std::atoi(geometry.substr(geometry.find("HEIGHT=") + 7).c_str());
  ProgramOutput({"xdotool", "mousemove", "--window", viewer, "100", std::to_string(height - 61 - 12), "click", "1",
                 "key", "ctrl+a", "key", "ctrl+c", "sleep", "0.3"});
  EXPECT_EQ(ProgramOutput({"xclip", "-selection", "clipboard", "-o"}), urls[3]);
}

std::string WmState(const std::string& window) { return ProgramOutput({"xprop", "-id", window, "WM_STATE"}); }
bool Viewable(const std::string& window) {
  return ProgramOutput({"xwininfo", "-id", window}).find("IsViewable") != std::string::npos;
}

// True when the windows stand in the window manager's stack in the order given, from the bottom up (the
// root's list runs from the bottom up); windows of other programs may stand between them.
bool StackedInOrder(const std::vector<std::string>& windows) {
  const std::string stacking = ProgramOutput({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  size_t previous = 0;
  for (const std::string& window : windows) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(window));
    const size_t at = stacking.find(hex);
    if (at == std::string::npos || at < previous) return false;
    previous = at;
  }
  return true;
}

// A hotkey capture taken while the application-modal viewer is open puts the viewer out of the way with
// the main window, and both are as they were as soon as the capture ends, the viewer on top and active
// and taking input at once: left minimised, it would keep every other window of the program (and the
// notification-area icon) from taking any input, and the program would look hung. Tray: with a
// notification area (trayer) the minimised main window hides in it; else it is iconic meanwhile.
void LinkViewerX11::CaptureWhileTheViewerIsOpen(bool tray) {
  // Without a desktop bus Qt embeds its icon in the notification area the X11 way.
  const TScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ASSERT_NO_FATAL_FAILURE(ReadyToCapture(tray));
  const std::string viewer = OpenViewer();
  ASSERT_FALSE(viewer.empty());
  EXPECT_NE(ProgramOutput({"xprop", "-id", viewer, "_NET_WM_STATE"}).find("_NET_WM_STATE_MODAL"), std::string::npos);
  ProgramOutput({"xdotool", "key", "Print"});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(work.WorkFile("pic1.png")); }, 10000));
  // The screen as captured: the bare desktop above the panel, no window of the program on it.
  EXPECT_EQ(ProgramOutput({"convert", work.WorkFile("pic1.png"), "-crop", "1024x700+0+0", "-format", "%k", "info:"}),
            "1");

  const auto shown = [](const std::string& window) {
    return WmState(window).find("Normal") != std::string::npos && Viewable(window);
  };
  EXPECT_TRUE(WaitUntil([&] { return shown(viewer); })) << WmState(viewer);
  EXPECT_TRUE(WaitUntil([&] { return shown(mainWindow); })) << WmState(mainWindow);
  EXPECT_EQ(ProgramOutput({"xprop", "-id", viewer, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN"), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == viewer; }));
  // Stacked above the main window.
  EXPECT_TRUE(WaitUntil([&] { return StackedInOrder({mainWindow, viewer}); }))
      << ProgramOutput({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});

  // The viewer takes the window manager's close; the main window is the active one afterwards.
  ProgramOutput({"xdotool", "key", "alt+F4"});
  EXPECT_TRUE(WaitUntil([&] { return !Viewable(viewer); }));
  EXPECT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == mainWindow; }));
}

TEST_F(LinkViewerX11, CaptureWhileTheViewerIsOpenLeavesBothAsTheyWere) { CaptureWhileTheViewerIsOpen(false); }

TEST_F(LinkViewerX11, CaptureWhileTheViewerIsOpenLeavesBothAsTheyWereWithANotificationArea) {
  if (!HaveProgram("trayer")) GTEST_SKIP() << "trayer is missing";
  CaptureWhileTheViewerIsOpen(true);
}

// The link viewer opened from the maximised thumbnails viewer: a hotkey capture puts the three windows
// away, and they come back standing as they stood, the main window at the bottom under the thumbnails
// viewer (it came back above it), the link viewer on top and active. Tray: with a notification area the
// main window hides in it meanwhile.
void LinkViewerX11::CaptureOverTheThumbnailsViewer(bool tray) {
  const TScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ASSERT_NO_FATAL_FAILURE(ReadyToCapture(tray));
  ASSERT_TRUE(Picture(7).save(QString::fromStdString(work.WorkFile("pic1.png"))));
  mainWindow = StartProgramToMainWindow(server);
  ASSERT_FALSE(mainWindow.empty());
  ProgramOutput({"xdotool", "windowactivate", "--sync", mainWindow});
  ASSERT_TRUE(PressMenuKeys({"alt+t", "l", "s"}));  // Thumbnails > Low Quality > Small
  const std::string thumbs = FindWindow("^Thumbnail Viewer");
  ASSERT_FALSE(thumbs.empty()) << "no thumbnails viewer";
  ASSERT_TRUE(WaitUntil([&] {
    return ProgramOutput({"xprop", "-id", thumbs, "_NET_WM_STATE"}).find("MAXIMIZED_HORZ") != std::string::npos;
  }));
  ProgramOutput({"xdotool", "windowactivate", "--sync", thumbs});
  ASSERT_TRUE(PressMenuKeys({"alt+f", "z"}));  // File > ZivOduz Viewer
  const unsigned long id = server.WaitForWindow("ZivOduz Viewer");
  ASSERT_NE(id, 0u);
  const std::string viewer = std::to_string(id);
  ASSERT_TRUE(WaitUntil([&] { return StackedInOrder({mainWindow, thumbs, viewer}); }));

  ProgramOutput({"xdotool", "key", "Print"});
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(work.WorkFile("pic2.png")); }, 10000));
  for (const std::string& window : {mainWindow, thumbs, viewer})
    EXPECT_TRUE(WaitUntil([&] { return Viewable(window); })) << WmState(window);
  EXPECT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == viewer; }));
  EXPECT_TRUE(WaitUntil([&] { return StackedInOrder({mainWindow, thumbs, viewer}); }))
      << ProgramOutput({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}) << " (main " << mainWindow << ", thumbnails "
      << thumbs << ", link viewer " << viewer << ")";
  ProgramOutput({"xdotool", "sleep", "0.5"});
  const char* keep = std::getenv("QUOREL_KEEP_SCREENSHOTS");
  RunProgram({"import", "-window", "root", (keep ? std::string(keep) : work.path) + "/stacking" + (tray ? "-tray" : "") + ".png"});
}

TEST_F(LinkViewerX11, CaptureOverTheThumbnailsViewerKeepsTheWindowsInTheirStackingOrder) {
  CaptureOverTheThumbnailsViewer(false);
}

TEST_F(LinkViewerX11, CaptureOverTheThumbnailsViewerKeepsTheWindowsInTheirStackingOrderWithANotificationArea) {
  if (!HaveProgram("trayer")) GTEST_SKIP() << "trayer is missing";
  CaptureOverTheThumbnailsViewer(true);
}

}  // namespace
