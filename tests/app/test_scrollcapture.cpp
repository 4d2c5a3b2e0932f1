// The scrolling capture in the program: capture mode 12 from a hotkey press on the scripted desktop,
// with a scrolling program under the pointer, and the delay dialog of Setup > "&ZadIzeredud".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QLineEdit>
#include <filesystem>

#include "app/commands.h"
#include "app/core/choicefiles.h"
#include "app/core/scrollcapture.h"
#include "app/core/settings.h"
#include "app/mainwindow.h"
#include "app/scrollcapture.h"
#include "app/trayicon.h"
#include "framework/dialogs.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/qt/imagescrollbox.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "support/mainwindowtest.h"
#include "support/qtapp.h"
#include "support/scrollingdocument.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

class ScrollCaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
    TConfigRecord rec = ReadSettings();
    rec.PrintMode = 2;
    rec.CaptureMode = 12;
    rec.CaptureFormat = 0;  // BMP
    WriteSettings(rec);
  }

  platform::DesktopServices Services() {
    platform::DesktopServices services = desk.Services();
    services.input = &document;
    return services;
  }
  std::vector<std::string> ScratchFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work.path + "/quorel")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("scr", 0) == 0 || name == "big.bmp") names.push_back(name);
    }
    return names;
  }

  // Print in mode 12 with the pointer on Document: its client area as it is (Width x Height, document
  // row 300 under the tool bar) is the one capture, one "Warning" box says Text, and no key was sent.
  void ExpectClientAreaAndWarning(TScrollingDocument& shown, int width, int height, const std::string& text) {
    platform::DesktopServices services = desk.Services();
    services.input = &shown;
    TfrmMain w(services);
    InstallCommands(w);
    desk.PressHotkey(0, platform::kKeyPrint);

    ASSERT_EQ(w.CaptureList().Count(), 1);
    TBitmapGraphic saved;
    saved.LoadFromFile(w.CaptureList().Entry(0).path);
    EXPECT_EQ(saved.Width(), width);
    EXPECT_EQ(saved.Height(), height);
    EXPECT_EQ(saved.GetPixelColor(0, 12) & 0xFFFFFF, DocumentRow(300));
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].text, text);
    EXPECT_EQ(script.Requests()[0].caption, "Warning");
    EXPECT_TRUE(shown.keys.empty());
    EXPECT_TRUE(ScratchFiles().empty());
  }

  TTempWorkFolder work;
  TScriptedMessages script;
  platform::FakeDesktop desk{1024, 768};
  TScrollingDocument document{desk, [] {
                                TScrollingDocument::Layout layout;
                                layout.rows = 1200;
                                return layout;
                              }()};
};

}  // namespace

// Print in mode 12 joins the document into the view and saves it as a capture; the icon in the
// notification area is off while the window scrolls and on again afterwards.
TEST_F(ScrollCaptureTest, HotkeyCapturesTheWholeDocument) {
  TfrmMain w(Services());
  InstallCommands(w);
  bool trayEnabledWhileScrolling = true;
  document.onInput = [&] { trayEnabledWhileScrolling = trayEnabledWhileScrolling && w.TrayIcon->Enabled(); };
  desk.PressHotkey(0, platform::kKeyPrint);

  ASSERT_EQ(w.CaptureList().Count(), 1);
  TBitmapGraphic saved;
  saved.LoadFromFile(w.CaptureList().Entry(0).path);
  ASSERT_EQ(saved.Width(), 800);
  ASSERT_EQ(saved.Height(), 1200);
  for (int y = 0; y < 1200; ++y) ASSERT_EQ(saved.GetPixelColor(0, y) & 0xFFFFFF, DocumentRow(y)) << y;
  EXPECT_EQ(w.MainImage().Graphic().Height(), 1200);
  EXPECT_FALSE(trayEnabledWhileScrolling);
  EXPECT_TRUE(w.TrayIcon->Enabled());
  EXPECT_TRUE(ScratchFiles().empty());
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_TRUE(script.Requests().empty());
}

// On a desktop that takes no made-up input the window cannot be scrolled: a "Warning" box says why,
// and its client area as it is becomes the capture.
TEST_F(ScrollCaptureTest, WithoutMadeUpInputTheOnePageIsCapturedAndTheUserTold) {
  document.available = false;
  ExpectClientAreaAndWarning(document, 800, 640, "Keystrokes cannot be sent on this display.");
  EXPECT_TRUE(document.wheel.empty());
}

// A window that the wheel does not move is not scrolled by any other means: no key reaches it, its
// client area as it is becomes the capture, and a "Warning" box says so.
TEST_F(ScrollCaptureTest, WindowTheWheelDoesNotMoveIsCapturedAsItIsAndTheUserTold) {
  TScrollingDocument deaf{desk, [] {
                            TScrollingDocument::Layout layout;
                            layout.takesWheel = false;
                            layout.client = {100, 40, 700, 440};
                            return layout;
                          }()};
  ExpectClientAreaAndWarning(deaf, 600, 400, "The window did not scroll, so only its visible part was captured.");
  EXPECT_EQ(deaf.wheel, (std::vector<int>{1, -1, -kMaxTopNotches}));
}

// A capture that stops before the end of the document keeps the part it joined as the capture, and one
// "Warning" box says so and why; a capture that reached the end says nothing (above).
TEST_F(ScrollCaptureTest, EarlyEndKeepsThePartJoinedAndSaysWhy) {
  TScrollingDocument long_{desk, [] {
                             TScrollingDocument::Layout layout;
                             layout.rows = 20000;
                             return layout;
                           }()};
  platform::DesktopServices services = desk.Services();
  services.input = &long_;
  TfrmMain w(services);
  InstallCommands(w);
  desk.PressHotkey(0, platform::kKeyPrint);

  ASSERT_EQ(w.CaptureList().Count(), 1);
  TBitmapGraphic saved;
  saved.LoadFromFile(w.CaptureList().Entry(0).path);
  const int rows = saved.Height();
  EXPECT_EQ(rows, 620 + 14 * 520);  // 15 pages of 620 rows fill the budget, each 520 below the one before
  for (int y = 0; y < rows; y += 97) ASSERT_EQ(saved.GetPixelColor(0, y) & 0xFFFFFF, DocumentRow(y)) << y;
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Warning");
  EXPECT_EQ(script.Requests()[0].text,
            "The capture stopped before the end of the document: the picture reached its limit of 7,000,000 "
            "pixels. The part captured (" + std::to_string(rows) + " pixels high) is kept.");
  EXPECT_TRUE(long_.keys.empty());
  EXPECT_TRUE(ScratchFiles().empty());
}

// A page that cannot be written (a folder is in the way of the second) ends the capture with one
// "Error" box; the icon is on again, the hotkeys are back and the first page file is gone.
TEST_F(ScrollCaptureTest, FailedPageSaveLeavesNothingBehind) {
  TfrmMain w(Services());
  InstallCommands(w);
  fs::create_directory(work.WorkFile("scr2.bmp"));
  desk.PressHotkey(0, platform::kKeyPrint);

  EXPECT_EQ(w.CaptureList().Count(), 0);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_TRUE(w.TrayIcon->Enabled());
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_EQ(ScratchFiles(), std::vector<std::string>{"scr2.bmp"});
}

TEST_F(ScrollCaptureTest, DelayDialogStepsWithinItsLimitsAndStoresTheDelay) {
  {
    TfrmZadIzeredud dialog;
    EXPECT_EQ(dialog.windowTitle().toStdString(), "ZadIzeredud Setup");
    EXPECT_EQ(dialog.edValue->text().toStdString(), "0.5");
    dialog.spin1DownClick();
    EXPECT_EQ(dialog.edValue->text().toStdString(), "0.5");
    for (int i = 0; i < 12; ++i) dialog.spin1UpClick();
    EXPECT_EQ(dialog.edValue->text().toStdString(), "5");
    dialog.spin1DownClick();
    EXPECT_EQ(dialog.edValue->text().toStdString(), "4.5");
    dialog.btnCancelClick();
    EXPECT_FALSE(fs::exists(work.WorkFile("zadizeredud.dat")));
  }

  // Setup > ZadIzeredud: one step up from the stored "2,5" and OK; the window takes the new delay.
  WriteLine(work.WorkFile("zadizeredud.dat"), "2,5");
  TfrmMain w(Services());
  InstallCommands(w);
  script.AnswerModal([](const TModalRequest& request) {
    auto* dialog = static_cast<TfrmZadIzeredud*>(request.window);
    EXPECT_EQ(dialog->edValue->text().toStdString(), "2.5");
    dialog->spin1UpClick();
    dialog->btnOKClick();
    return dialog->result();
  });
  ASSERT_TRUE(w.ZadIzeredudDelay1->isEnabled());
  w.ZadIzeredudDelay1->trigger();
  EXPECT_EQ(ReadFirstLine(work.WorkFile("zadizeredud.dat")), "3");
  EXPECT_EQ(w.FWebScrollDelay, "3");

  // A file that holds no number shows the shortest delay.
  WriteLine(work.WorkFile("zadizeredud.dat"), "fast");
  TfrmZadIzeredud dialog;
  EXPECT_EQ(dialog.edValue->text().toStdString(), "0.5");
}
