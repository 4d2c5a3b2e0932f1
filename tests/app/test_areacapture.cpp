// The rectangle and ellipse capture modes over the scripted desktop: a hotkey press opens the window
// (offscreen), the test drags in it through its mouse handlers, and the capture lands in the view, the
// list and "repeat.dat"; the repeat modes then copy the kept rectangle without a window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QMouseEvent>
#include <filesystem>
#include <functional>

#include "app/areawindows.h"
#include "app/core/choicefiles.h"
#include "app/capturesave.h"
#include "app/commands.h"
#include "app/core/areacapture.h"
#include "app/core/mainview.h"
#include "app/core/settings.h"
#include "app/mainwindow.h"
#include "app/regioncapture.h"
#include "app/zoomcapture.h"
#include "app_core/filefixtures.h"
#include "framework/dialogs.h"
#include "imaging/qt/imagescrollbox.h"
#include "platform/fakedesktop.h"
#include "platform/keys.h"
#include "support/mainwindowtest.h"
#include "support/testdirs.h"

using namespace quorel;
using platform::Point;
using PRect = platform::Rect;
namespace fs = std::filesystem;

namespace {

// The colour of root pixel (x, y) on the test's screen: columns and rows of their own colours.
uint32_t ScreenColour(int x, int y) {
  return y % 3 == 0 ? 0x100000u * uint32_t(y % 16) + uint32_t(y & 0xFF) : 0x010000u * uint32_t(x & 0xFF) + 0x40u;
}

// Pictures give their pixels in the scripted screen's 0xRRGGBB.
TColor AsTColor(uint32_t rgb) { return rgb; }

class AreaCaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
    for (int x = 0; x < 400; ++x) desk.FillScreen({x, 0, x + 1, 300}, ScreenColour(x, 1));
    for (int y = 0; y < 300; y += 3) desk.FillScreen({0, y, 400, y + 1}, ScreenColour(0, y));
    Mode(4);
    w = std::make_unique<TfrmMain>(desk.Services());
    InstallCommands(*w);
  }

  void Mode(int mode) {
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = mode;
    rec.PrintMode = 2;
    rec.CaptureFormat = 0;  // BMP
    WriteSettings(rec);
  }

  // The next area window gets Drag (its mouse handlers, in root pixels) and closes as it makes it.
  void AnswerWindow(std::function<void(TFrozenScreenWindow&)> drag) {
    script.AnswerModal([this, drag](const TModalRequest& request) {
      auto* area = dynamic_cast<TFrozenScreenWindow*>(static_cast<QDialog*>(request.window));
      EXPECT_NE(area, nullptr);
      if (!area) return int(mrCancel);
      windows.push_back(request.name);
      drag(*area);
      return area->result();
    });
  }
  void AnswerDrag(Point from, Point to) {
    AnswerWindow([from, to](TFrozenScreenWindow& area) {
      area.FormMouseDown(from);
      area.FormMouseMove({(from.x + to.x) / 2, (from.y + to.y) / 2});
      area.FormMouseMove(to);
      area.FormMouseUp(to);
    });
  }

  void PressPrint() { desk.PressHotkey(0, platform::kKeyPrint); }
  const TDibGraphic& Shown() { return w->MainImage().Graphic(); }
  std::string RepeatFile() const { return work.WorkFile("repeat.dat"); }
  void WriteRepeatRectFile(const PRect& r) { WriteRepeatRect(RepeatFile(), r); }

  // Whether the view shows the screen from root pixel Origin on, pixel for pixel.
  ::testing::AssertionResult ShowsScreenFrom(Point origin) {
    const TDibGraphic& g = Shown();
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x)
        if (g.GetPixelColor(x, y) != AsTColor(desk.ScreenPixel(origin.x + x, origin.y + y)))
          return ::testing::AssertionFailure() << "differs at " << x << "," << y;
    return ::testing::AssertionSuccess();
  }

  TTempWorkFolder work;
  TScriptedMessages script;
  platform::FakeDesktop desk{400, 300};
  std::unique_ptr<TfrmMain> w;
  std::vector<std::string> windows;
};

}  // namespace

// A drag from (300, 200) to (100, 50) keeps (100, 50, 300, 200) and captures its inside, 198 x 148 from
// (101, 51); the repeat mode's next press copies the same pixels without a window.
TEST_F(AreaCaptureTest, DraggedRectangleIsCapturedKeptAndRepeated) {
  AnswerDrag({300, 200}, {100, 50});
  PressPrint();
  EXPECT_EQ(windows, std::vector<std::string>{"frmBlank"});
  ASSERT_EQ(w->CaptureList().Count(), 1);
  EXPECT_EQ(quorel::testing::ReadBytes(RepeatFile()), "100\r\n50\r\n300\r\n200\r\n");
  ASSERT_EQ(Shown().Width(), 198);
  ASSERT_EQ(Shown().Height(), 148);
  EXPECT_TRUE(ShowsScreenFrom({101, 51}));
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(198, 148));
  EXPECT_TRUE(desk.IsRegistered(101));

  Mode(5);
  PressPrint();
  EXPECT_EQ(windows.size(), 1u);  // no window
  ASSERT_EQ(w->CaptureList().Count(), 2);
  EXPECT_EQ(desk.Grabs().back(), (platform::FakeDesktop::GrabCall{{100, 50, 300, 200}, false}));
  ASSERT_EQ(Shown().Width(), 198);
  EXPECT_TRUE(ShowsScreenFrom({101, 51}));
  EXPECT_TRUE(script.Requests().empty());
}

// A click without movement, a line (same x or y) and Escape capture nothing and keep nothing.
TEST_F(AreaCaptureTest, ClickLineOrEscapeCapturesNothing) {
  const std::function<void(TFrozenScreenWindow&)> ways[] = {
      [](TFrozenScreenWindow& a) {
        a.FormMouseDown({50, 50});
        a.FormMouseUp({50, 50});
      },
      [](TFrozenScreenWindow& a) {
        a.FormMouseDown({50, 50});
        a.FormMouseMove({90, 70});
        a.FormMouseUp({90, 50});
      },
      [](TFrozenScreenWindow& a) {
        a.FormMouseDown({50, 50});
        a.FormMouseMove({90, 70});
        a.Cancel();
      },
      [](TFrozenScreenWindow& a) { a.Cancel(); },
  };
  for (int mode : {4, 5, 6, 7}) {
    Mode(mode);
    for (const auto& way : ways) {
      AnswerWindow(way);
      PressPrint();
    }
  }
  EXPECT_EQ(windows.size(), 16u);
  EXPECT_EQ(w->CaptureList().Count(), 0);
  EXPECT_FALSE(fs::exists(RepeatFile()));
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_TRUE(script.Requests().empty());
}

// The rectangle mode crops only pictures wider and higher than 4 pixels, the repeat mode those wider and
// higher than 2 (a 2-pixel picture stays as it is instead of cropping to nothing).
TEST_F(AreaCaptureTest, BorderIsCroppedOnlyFromPicturesLargeEnough) {
  struct Case {
    int mode;
    PRect area;
    int width, height;
  };
  const Case cases[] = {
      {4, {20, 30, 24, 40}, 4, 10}, {4, {20, 30, 25, 35}, 3, 3}, {4, {20, 30, 25, 34}, 5, 4},
      {5, {20, 30, 22, 32}, 2, 2},  {5, {20, 30, 23, 33}, 1, 1}, {5, {20, 30, 22, 40}, 2, 10},
      {7, {20, 30, 22, 32}, 2, 2},  {7, {20, 30, 25, 35}, 3, 3},
  };
  for (const Case& c : cases) {
    Mode(c.mode);
    if (c.mode == 4) AnswerDrag({c.area.left, c.area.top}, {c.area.right, c.area.bottom});
    else WriteRepeatRectFile(c.area);
    const int before = w->CaptureList().Count();
    PressPrint();
    ASSERT_EQ(w->CaptureList().Count(), before + 1) << c.mode;
    EXPECT_EQ(Shown().Width(), c.width) << c.mode << " " << c.area.Width();
    EXPECT_EQ(Shown().Height(), c.height) << c.mode << " " << c.area.Height();
  }
}

// A 200 x 100 ellipse: 200 x 100 with white corners, a black outline and the screen inside; in the
// repeat mode 198 x 98 from the kept rectangle, the same without the outline.
TEST_F(AreaCaptureTest, EllipseIsCutFromTheScreenWithItsOutline) {
  Mode(6);
  AnswerDrag({50, 40}, {250, 140});
  PressPrint();
  EXPECT_EQ(windows, std::vector<std::string>{"frmDrawCircle"});
  ASSERT_EQ(Shown().Width(), 200);
  ASSERT_EQ(Shown().Height(), 100);
  const TColor white = RGB(255, 255, 255);
  EXPECT_EQ(Shown().GetPixelColor(0, 0), white);
  EXPECT_EQ(Shown().GetPixelColor(199, 99), white);
  EXPECT_EQ(Shown().GetPixelColor(1, 50), RGB(0, 0, 0));
  EXPECT_EQ(Shown().GetPixelColor(100, 1), RGB(0, 0, 0));
  for (Point p : {Point{100, 50}, Point{20, 50}, Point{100, 10}, Point{170, 80}})
    EXPECT_EQ(Shown().GetPixelColor(p.x, p.y), AsTColor(desk.ScreenPixel(50 + p.x, 40 + p.y))) << p.x << "," << p.y;
  EXPECT_EQ(quorel::testing::ReadBytes(RepeatFile()), "50\r\n40\r\n250\r\n140\r\n");

  Mode(7);
  PressPrint();
  EXPECT_EQ(windows.size(), 1u);
  ASSERT_EQ(Shown().Width(), 198);
  ASSERT_EQ(Shown().Height(), 98);
  EXPECT_EQ(Shown().GetPixelColor(0, 0), white);
  EXPECT_EQ(Shown().GetPixelColor(0, 49), AsTColor(desk.ScreenPixel(51, 90)));  // no outline
  EXPECT_EQ(Shown().GetPixelColor(99, 49), AsTColor(desk.ScreenPixel(150, 90)));

  // Without a kept rectangle the repeat mode opens the ellipse window, and crops its picture.
  ::unlink(RepeatFile().c_str());
  AnswerDrag({10, 10}, {110, 60});
  PressPrint();
  EXPECT_EQ(windows.size(), 2u);
  EXPECT_EQ(Shown().Width(), 98);
  EXPECT_EQ(Shown().GetPixelColor(0, 24), RGB(0, 0, 0));  // the outline, just inside the crop
  EXPECT_EQ(w->CaptureList().Count(), 3);
}

// Timer capture ignores the modes that need a window; mode 5 with a kept rectangle still captures.
TEST_F(AreaCaptureTest, TimerCaptureSkipsTheWindowModes) {
  w->TimerCaptureActive = true;
  for (int mode : {4, 5, 6, 7}) {
    Mode(mode);
    PressPrint();
  }
  EXPECT_TRUE(windows.empty());
  EXPECT_TRUE(script.Records().empty());
  EXPECT_EQ(w->CaptureList().Count(), 0);
  EXPECT_TRUE(desk.IsRegistered(101));

  WriteRepeatRectFile({10, 10, 60, 40});
  Mode(5);
  PressPrint();
  EXPECT_EQ(w->CaptureList().Count(), 1);
  Mode(7);
  PressPrint();
  EXPECT_EQ(w->CaptureList().Count(), 1);
}

// "repeat.dat" that cannot be written: an "Error" box after the window closed, and the capture goes on.
TEST_F(AreaCaptureTest, UnwritableRepeatFileIsReportedAndTheCaptureGoesOn) {
  fs::create_directory(RepeatFile());
  AnswerDrag({20, 20}, {80, 60});
  PressPrint();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_EQ(w->CaptureList().Count(), 1);
  EXPECT_EQ(Shown().Width(), 58);
  EXPECT_TRUE(fs::is_directory(RepeatFile()));

  // The unreadable "file" counts as none: the repeat mode opens its window.
  Mode(5);
  AnswerDrag({20, 20}, {80, 60});
  PressPrint();
  EXPECT_EQ(windows.size(), 2u);
  EXPECT_EQ(w->CaptureList().Count(), 2);
}

// Region mode: the first press highlights the window under the pointer at each tick (the negative of
// its client area, laid over it), the second captures the client area then under the pointer.
TEST_F(AreaCaptureTest, RegionModeFollowsThePointerAndCapturesTheWindowUnderIt) {
  const platform::WindowId a = desk.AddWindow({"xterm", "A", {20, 20, 150, 150}, {24, 40, 146, 146}});
  const platform::WindowId b = desk.AddWindow({"xterm", "B", {200, 50, 380, 250}, {204, 70, 376, 246}});
  desk.FillScreen({204, 70, 376, 246}, 0x2080C0);
  desk.SetActiveWindow(a);
  auto* region = w->findChild<TRegionCapture*>();
  ASSERT_NE(region, nullptr);
  Mode(3);

  PressPrint();
  EXPECT_EQ(w->CaptureList().Count(), 0);
  EXPECT_TRUE(region->RegionTimer->Enabled());
  EXPECT_EQ(region->RegionTimer->Interval(), 700);
  EXPECT_TRUE(desk.IsRegistered(101));

  desk.MovePointer({60, 80});
  const size_t grabs = desk.Grabs().size();
  region->RegionTimer->Fire();
  EXPECT_EQ(region->RegionWindow, a);
  ASSERT_TRUE(region->Highlight().isVisible());
  EXPECT_EQ(region->Highlight().Area(), (PRect{24, 40, 146, 146}));
  EXPECT_EQ(desk.Grabs().back().rect, (PRect{24, 40, 146, 146}));
  EXPECT_TRUE(region->RegionTimer->Enabled());

  // Within the same window nothing is copied or redrawn.
  desk.MovePointer({100, 120});
  const int waits = desk.OwnWindowWaits();
  region->RegionTimer->Fire();
  EXPECT_EQ(desk.Grabs().size(), grabs + 1);
  EXPECT_EQ(desk.OwnWindowWaits(), waits);

  // Onto B: the highlight leaves A (and the screen) before B's area is copied; it shows B's negative.
  desk.MovePointer({300, 150});
  region->RegionTimer->Fire();
  EXPECT_EQ(region->RegionWindow, b);
  EXPECT_EQ(desk.OwnWindowWaits(), waits + 1);
  EXPECT_EQ(region->Highlight().Area(), (PRect{204, 70, 376, 246}));
  const QImage shown = region->Highlight().grab().toImage();
  EXPECT_EQ(shown.pixel(10, 10) & 0xFFFFFF, 0xDF7F3Fu);

  PressPrint();
  EXPECT_FALSE(region->RegionTimer->Enabled());
  EXPECT_FALSE(region->Highlight().isVisible());
  EXPECT_EQ(region->RegionWindow, platform::kNoWindow);
  ASSERT_EQ(w->CaptureList().Count(), 1);
  EXPECT_EQ(desk.Grabs().back().rect, (PRect{204, 70, 376, 246}));
  EXPECT_EQ(Shown().Width(), 172);
  EXPECT_EQ(Shown().GetPixelColor(5, 5), AsTColor(0x2080C0));

  // The next press starts again; over the bare desktop nothing is highlighted, and a tick after another
  // mode was chosen ends the highlighting.
  PressPrint();
  desk.MovePointer({190, 280});
  region->RegionTimer->Fire();
  EXPECT_FALSE(region->Highlight().isVisible());
  desk.MovePointer({60, 80});
  region->RegionTimer->Fire();
  EXPECT_TRUE(region->Highlight().isVisible());
  Mode(0);
  region->RegionTimer->Fire();
  EXPECT_FALSE(region->Highlight().isVisible());
  EXPECT_FALSE(region->RegionTimer->Enabled());
}

// The magnifier: opened by the first press with the stored factor, it grabs the area at the pointer
// (74 x 42 at 4X) but nothing while the pointer is on it, refuses to close, and the second press
// captures its 294 x 170 picture and keeps the factor chosen.
TEST_F(AreaCaptureTest, MagnifierFollowsThePointerAndCapturesItsPicture) {
  const platform::WindowId editor = desk.AddWindow({"gedit", "notes", {10, 10, 200, 200}, {14, 30, 196, 196}});
  desk.SetActiveWindow(editor);
  auto* zoom = w->findChild<TZoomCapture*>();
  ASSERT_NE(zoom, nullptr);
  WriteLine(work.WorkFile("zoommode.dat"), "4");
  Mode(11);

  PressPrint();
  TfrmZoom* m = zoom->Magnifier();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(zoom->FZoomStep, 1);
  EXPECT_TRUE(m->isVisible());
  EXPECT_TRUE(m->FourX->isChecked());
  EXPECT_EQ(m->windowTitle().toStdString(), "Hook installed");
  EXPECT_TRUE(desk.PointerWatchRunning());
  EXPECT_EQ(desk.Activations().back(), editor);
  EXPECT_EQ(w->CaptureList().Count(), 0);
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_EQ(m->ZoomImage->size(), QSize(294, 170));

  desk.MovePointer({100, 60});
  EXPECT_EQ(desk.Grabs().back().rect, (PRect{100, 60, 174, 102}));
  EXPECT_EQ(m->windowTitle().toStdString(), "100,60");
  const size_t grabs = desk.Grabs().size();
  const QRect frame = m->frameGeometry();
  desk.MovePointer({frame.left() + 5, frame.top() + 5});
  desk.MovePointer({frame.right(), frame.bottom()});
  EXPECT_EQ(desk.Grabs().size(), grabs);

  m->EightX->click();
  desk.MovePointer({30, 40});
  EXPECT_EQ(desk.Grabs().back().rect, (PRect{30, 40, 67, 61}));

  // Closing is refused and runs the capture's closing steps only.
  w->cboViewPercent->setCurrentIndex(0);
  m->close();
  EXPECT_TRUE(m->isVisible());
  EXPECT_EQ(w->cboViewPercent->currentIndex(), kZoomView100);
  EXPECT_EQ(w->CaptureList().Count(), 0);

  PressPrint();
  EXPECT_EQ(zoom->Magnifier(), nullptr);
  EXPECT_EQ(zoom->FZoomStep, 0);
  EXPECT_FALSE(desk.PointerWatchRunning());
  ASSERT_EQ(w->CaptureList().Count(), 1);
  ASSERT_EQ(Shown().Width(), 294);
  ASSERT_EQ(Shown().Height(), 170);
  // 8X: each screen pixel is about 8 x 8 in the picture; its top-left is the pointer's pixel.
  EXPECT_EQ(Shown().GetPixelColor(0, 0), AsTColor(desk.ScreenPixel(30, 40)));
  EXPECT_EQ(Shown().GetPixelColor(100, 50), AsTColor(desk.ScreenPixel(30 + 100 * 37 / 294, 40 + 50 * 21 / 170)));
  EXPECT_EQ(quorel::testing::ReadBytes(work.WorkFile("zoommode.dat")), "8\r\n");

  PressPrint();
  ASSERT_NE(zoom->Magnifier(), nullptr);
  EXPECT_TRUE(zoom->Magnifier()->EightX->isChecked());
  PressPrint();
}

// Without a pointer watch the magnifier says so, shows nothing, and still captures its empty picture.
TEST_F(AreaCaptureTest, MagnifierWithoutPointerWatchStillCaptures) {
  desk.SetPointerWatchFails(true);
  Mode(11);
  PressPrint();
  auto* zoom = w->findChild<TZoomCapture*>();
  ASSERT_NE(zoom->Magnifier(), nullptr);
  EXPECT_EQ(zoom->Magnifier()->windowTitle().toStdString(), "ERROR can't install hook");
  const size_t grabs = desk.Grabs().size();
  desk.MovePointer({50, 50});
  EXPECT_EQ(desk.Grabs().size(), grabs);
  PressPrint();
  ASSERT_EQ(w->CaptureList().Count(), 1);
  EXPECT_EQ(Shown().Width(), 294);
  EXPECT_EQ(quorel::testing::ReadBytes(work.WorkFile("zoommode.dat")), "2\r\n");
}
