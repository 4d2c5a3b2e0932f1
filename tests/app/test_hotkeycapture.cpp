// The road of a hotkey capture over the scripted desktop: the main window, offscreen, receives a
// pressed Print or Ctrl+Alt+P from the fake and captures, saves and lists as the settings say.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <csignal>
#include <filesystem>

#include "app/capturesave.h"
#include "app/core/settings.h"
#include "app/mainwindow.h"
#include "app/savecommands.h"
#include "framework/dialogs.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/fakedesktop.h"
#include "platform/keys.h"
#include "support/mainwindowtest.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class HotkeyCaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
    // Capture only, full screen, BMP.
    SetRecord([](TConfigRecord& r) { r.PrintMode = 2; });
    // A screen with a frame of colours, and a window over it.
    desk.FillScreen({0, 0, 320, 240}, 0x336699);
    desk.FillScreen({0, 0, 320, 1}, 0xFF0000);
    desk.FillScreen({0, 239, 320, 240}, 0x00FF00);
    editor = desk.AddWindow({"gedit", "notes", {40, 30, 240, 190}, {44, 52, 236, 186}});
    desk.FillScreen({44, 52, 236, 186}, 0xFFFFFF);
    desk.SetActiveWindow(editor);
  }

  void SetRecord(void (*edit)(TConfigRecord&)) {
    TConfigRecord rec = ReadSettings();
    edit(rec);
    WriteSettings(rec);
  }

  void PressPrint() { desk.PressHotkey(0, platform::kKeyPrint); }
  std::string Work(const std::string& name) const { return work.WorkFile(name); }
  int ErrorBoxes() const {
    int n = 0;
    for (const auto& r : script.Requests()) n += r.caption == "Error";
    return n;
  }

  TTempWorkFolder work;
  TScriptedMessages script;
  platform::FakeDesktop desk{320, 240};
  platform::WindowId editor = 0;
};

}  // namespace

// Print captures the screen into the view, the clipboard and pic1.bmp, lists it, tells its size and
// depth, takes the hotkeys back and gives the window the user worked in its focus again.
TEST_F(HotkeyCaptureTest, FullScreenIsSavedListedAndShown) {
  TfrmMain w(desk.Services());
  PressPrint();
  ASSERT_EQ(w.CaptureList().Count(), 1);
  EXPECT_EQ(w.CaptureList().Entry(0).path, Work("pic1.bmp"));
  EXPECT_EQ(w.CaptureList().Selected(), 0);
  EXPECT_EQ(desk.Grabs().back(), (platform::FakeDesktop::GrabCall{{0, 0, 320, 240}, false}));
  EXPECT_EQ(w.StatPanel->text().toStdString(), Work("pic1.bmp") + ", 320x240, High Color");
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_TRUE(desk.IsRegistered(102));
  EXPECT_EQ(desk.Activations(), std::vector<platform::WindowId>{editor});
  EXPECT_TRUE(script.Requests().empty());

  // The file holds the screen, top row first.
  TBitmapGraphic back;
  back.LoadFromFile(Work("pic1.bmp"));
  EXPECT_EQ(back.Width(), 320);
  EXPECT_EQ(back.GetPixelColor(10, 0), TColor(0xFF0000));
  EXPECT_EQ(back.GetPixelColor(10, 239), TColor(0x00FF00));
  EXPECT_EQ(back.GetPixelColor(100, 100), TColor(0xFFFFFF));
  const QImage clip = QApplication::clipboard()->image();
  EXPECT_EQ(clip.size(), QSize(320, 240));
  EXPECT_EQ(clip.pixel(10, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(w.MainImage().Graphic().Width(), 320);

  // Ctrl+Alt+P captures the same way into the next name; the pointer is drawn in when asked for.
  SetRecord([](TConfigRecord& r) { r.IncludeMouseCursor = 1; });
  desk.PressHotkey(platform::kModControl | platform::kModAlt, 'P');
  ASSERT_EQ(w.CaptureList().Count(), 2);
  EXPECT_EQ(w.CaptureList().Entry(1).path, Work("pic2.bmp"));
  EXPECT_TRUE(desk.Grabs().back().withCursor);
}

// Active window takes the frame, client area the inside; with no active window both take the screen.
TEST_F(HotkeyCaptureTest, WindowModesGrabTheirRectangle) {
  struct Case {
    int mode;
    bool active;
    platform::Rect grabbed;
  };
  const Case cases[] = {
      {1, true, {40, 30, 240, 190}}, {2, true, {44, 52, 236, 186}},
      {1, false, {0, 0, 320, 240}},  {2, false, {0, 0, 320, 240}},
  };
  TfrmMain w(desk.Services());
  for (const Case& c : cases) {
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = c.mode;
    WriteSettings(rec);
    desk.SetActiveWindow(c.active ? editor : platform::kNoWindow);
    PressPrint();
    EXPECT_EQ(desk.Grabs().back().rect, c.grabbed) << c.mode << c.active;
    EXPECT_EQ(w.MainImage().Graphic().Width(), c.grabbed.Width());
  }
  EXPECT_EQ(w.CaptureList().Count(), 4);
}

// 199 captures go on without a word; from 200 on each capture warns once and still captures.
TEST_F(HotkeyCaptureTest, TwoHundredCapturesWarnOnceAndStillCapture) {
  TfrmMain w(desk.Services());
  for (int i = 0; i < 198; ++i) w.CaptureList().Add(Work("old" + std::to_string(i) + ".bmp"));
  PressPrint();  // the 199th entry
  EXPECT_TRUE(script.Requests().empty());
  PressPrint();  // made with 199 in the list: the 200th, no warning
  EXPECT_TRUE(script.Requests().empty());
  PressPrint();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Warning");
  EXPECT_EQ(script.Requests()[0].text,
            "You have 200 or more images in memory. We recommend you do the following:\n1. Save your images.\n"
            "2. Shut down Quorel and start a new session.\nThis allows other programs to share resources.");
  EXPECT_EQ(w.CaptureList().Count(), 201);
}

// Print Only adds nothing and leaves the view empty; no print or banner is there to run yet.
TEST_F(HotkeyCaptureTest, PrintOnlyAddsNoRowAndClearsTheView) {
  SetRecord([](TConfigRecord& r) { r.PrintMode = 1; });
  TfrmMain w(desk.Services());
  PressPrint();
  EXPECT_EQ(w.CaptureList().Count(), 0);
  EXPECT_TRUE(w.MainImage().Graphic().Empty());
  EXPECT_FALSE(fs::exists(Work("pic1.bmp")));
  EXPECT_TRUE(desk.IsRegistered(101));
  // Print and Capture saves as Capture Only until printing is there.
  SetRecord([](TConfigRecord& r) { r.PrintMode = 0; });
  PressPrint();
  EXPECT_EQ(w.CaptureList().Count(), 1);
}

// A browser in front gives its address to the new row; a window of another class gives none.
TEST_F(HotkeyCaptureTest, BrowserAddressGoesWithTheCapture) {
  TfrmMain w(desk.Services());
  const platform::WindowId ie = desk.AddWindow({"IEFrame", "Example", {0, 0, 200, 100}, {0, 20, 200, 100}});
  desk.SetActiveWindow(ie);
  desk.SetBrowserAddress("IExplore", "\"http://example.org/page\",\"Example\"");
  PressPrint();
  desk.SetActiveWindow(editor);
  PressPrint();
  ASSERT_EQ(w.CaptureList().Count(), 2);
  EXPECT_EQ(w.CaptureList().Entry(0).url, "http://example.org/page");
  EXPECT_EQ(w.CaptureList().Entry(1).url, "");
  EXPECT_FALSE(w.FLongUrl);
  EXPECT_EQ(w.FCurrentUrl, "");
  desk.SetActiveWindow(ie);
  desk.SetBrowserAddress("IExplore", "http://example.org/" + std::string(237, 'x'));  // 256 characters
  PressPrint();
  EXPECT_TRUE(w.FLongUrl);
  EXPECT_EQ(w.CaptureList().Entry(2).url.size(), 256u);
}

// Modes with no capture window yet, console modes and a failed grab end quietly with the hotkeys held
// and the view as it was.
TEST_F(HotkeyCaptureTest, CancelledCapturesChangeNothing) {
  TfrmMain w(desk.Services());
  PressPrint();
  for (int mode : {4, 8, 12}) {
    TConfigRecord rec = ReadSettings();
    rec.CaptureMode = mode;
    WriteSettings(rec);
    PressPrint();
    EXPECT_TRUE(desk.IsRegistered(101)) << mode;
  }
  SetRecord([](TConfigRecord& r) { r.CaptureMode = 0; });
  desk.SetGrabFails(true);
  PressPrint();
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_EQ(w.CaptureList().Count(), 1);
  EXPECT_TRUE(script.Requests().empty());
}

// Grey and negative are applied before saving, the clipboard gets the result, and the progress bar
// goes when they end.
TEST_F(HotkeyCaptureTest, GreyAndNegativeReachFileAndClipboard) {
  SetRecord([](TConfigRecord& r) { r.Grayscale = 1; r.Negative = 1; r.CaptureFormat = 4; });
  TfrmMain w(desk.Services());
  PressPrint();
  ASSERT_EQ(w.CaptureList().Count(), 1);
  EXPECT_EQ(w.CaptureList().Entry(0).path, Work("pic1.png"));
  auto back = CreateGraphicForFile(Work("pic1.png"));
  back->LoadFromFile(Work("pic1.png"));
  EXPECT_EQ(back->GetPixelColor(100, 100) & 0xFF, 0u);     // white became black
  EXPECT_TRUE(w.ProgressBar->isHidden());                  // the transforms' progress ended
  const QRgb clip = QApplication::clipboard()->image().pixel(100, 100);
  EXPECT_EQ(qRed(clip), 0);
  EXPECT_EQ(qRed(clip), qBlue(clip));
}

// On a 256-colour display a BMP is written with 256 colours from an optimal palette, undithered: every
// pixel of a flat area keeps one colour near the screen's.
TEST_F(HotkeyCaptureTest, PaletteDisplayReducesTheFile) {
  platform::DisplayInfo info;
  info.colorDepth = 8;
  info.hasPalette = true;
  platform::SetDisplayInfo(info);
  TfrmMain w(desk.Services());
  PressPrint();
  TBitmapGraphic back;
  back.LoadFromFile(Work("pic1.bmp"));
  EXPECT_EQ(back.ImageFormat(), ifColor256);
  // A palette picture's colour value holds red in bits 0-7.
  const auto near = [](TColor c, int r, int g, int b) {
    return std::abs(int(c & 0xFF) - r) <= 8 && std::abs(int(c >> 8 & 0xFF) - g) <= 8 && std::abs(int(c >> 16 & 0xFF) - b) <= 8;
  };
  EXPECT_TRUE(near(back.GetPixelColor(10, 0), 0xFF, 0, 0)) << back.GetPixelColor(10, 0);
  EXPECT_TRUE(near(back.GetPixelColor(150, 5), 0x33, 0x66, 0x99)) << back.GetPixelColor(150, 5);
  for (int x = 0; x < 40; ++x) ASSERT_EQ(back.GetPixelIndex(x, 10), back.GetPixelIndex(0, 10)) << x;  // no dither
  EXPECT_EQ(w.StatPanel->text().toStdString(), Work("pic1.bmp") + ", 320x240, 256 colors");
  platform::SetDisplayInfo(platform::DisplayInfo{});
}

// A save that fails (the file size limit) shows one "Error" box with the writer's message, lists
// nothing, leaves no file and takes the hotkeys back: the next press captures.
TEST_F(HotkeyCaptureTest, AFailedSaveIsReportedAndTheNextPressWorks) {
  TfrmMain w(desk.Services());
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  PressPrint();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ErrorBoxes(), 1);
  EXPECT_EQ(w.CaptureList().Count(), 0);
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_TRUE(desk.IsRegistered(102));
  for (const auto& e : fs::directory_iterator(work.path + "/quorel"))
    EXPECT_EQ(e.path().filename().string().rfind(".pic", 0), std::string::npos) << e.path();
  EXPECT_FALSE(fs::exists(Work("pic1.bmp")));
  PressPrint();
  EXPECT_EQ(w.CaptureList().Count(), 1);
  EXPECT_EQ(ErrorBoxes(), 1);
}

// SaveCapture on its own: JPEG converts a palette picture to true colour first; the address goes to the
// row and is used up.
// A capture file deleted behind the program's back keeps its name while its row is listed: the next
// capture takes another name, selecting the old row says its file is gone, and Delete on the old row
// leaves the new capture's file alone.
TEST_F(HotkeyCaptureTest, AListedNameIsNotTakenAgainWhenItsFileWasDeleted) {
  TfrmMain w(desk.Services());
  PressPrint();
  ASSERT_EQ(w.CaptureList().Count(), 1);
  fs::remove(Work("pic1.bmp"));
  PressPrint();
  ASSERT_EQ(w.CaptureList().Count(), 2);
  EXPECT_EQ(w.CaptureList().Entry(1).path, Work("pic2.bmp"));
  EXPECT_TRUE(fs::exists(Work("pic2.bmp")));
  EXPECT_EQ(ErrorBoxes(), 0);

  w.CaptureList().SelectOnly(0);
  w.lvPicNamesClick();
  ASSERT_EQ(ErrorBoxes(), 1);
  EXPECT_EQ(script.Requests().back().text, Work("pic1.bmp") + " is missing.");
  EXPECT_TRUE(w.MainImage().Graphic().Empty());

  script.Answer(mrYes);
  DeleteCommand(w);
  ASSERT_EQ(w.CaptureList().Count(), 1);
  EXPECT_EQ(w.CaptureList().Entry(0).path, Work("pic2.bmp"));
  EXPECT_TRUE(fs::exists(Work("pic2.bmp")));
}

TEST_F(HotkeyCaptureTest, SaveCaptureConvertsForJpegAndUsesTheAddressOnce) {
  TfrmMain w(desk.Services());
  w.MainImage().Graphic().NewImage(8, 8, ifGray256, nullptr, 0, 0);
  w.FCurrentUrl = "http://a/";
  EXPECT_EQ(SaveCapture(w, 2, true), Work("pic1.jpg"));
  EXPECT_EQ(w.MainImage().Graphic().ImageFormat(), ifTrueColor);
  EXPECT_EQ(w.CaptureList().Entry(0).url, "http://a/");
  EXPECT_EQ(w.FCurrentUrl, "");
  EXPECT_EQ(SaveCapture(w, 17, false), Work("pic1.bmp"));
  EXPECT_EQ(w.CaptureList().Count(), 1);
}
