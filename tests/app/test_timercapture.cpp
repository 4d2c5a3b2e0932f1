// Timer capture in the main window over the scripted desktop: the menu asks for the period, each tick
// presses a capture hotkey the program holds (the fake desktop hands it back as X does) and the
// ordinary capture runs; the answers, modes and keys that cannot work switch timer capture off.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <filesystem>

#include "app/core/settings.h"
#include "app/hotkeycapture.h"
#include "app/mainwindow.h"
#include "app/timercapture.h"
#include "framework/dialogs.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/fakedesktop.h"
#include "platform/keys.h"
#include "support/mainwindowtest.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;
namespace pk = quorel::platform;

namespace {

class TimerCaptureTest : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
    SetMode(0);  // capture only, full screen, BMP
    desk.FillScreen({0, 0, 320, 240}, 0x336699);
    editor = desk.AddWindow({"gedit", "notes", {40, 30, 240, 190}, {44, 52, 236, 186}});
    desk.SetActiveWindow(editor);
  }

  static void SetMode(int mode) {
    TConfigRecord rec = ReadSettings();
    rec.PrintMode = 2;
    rec.CaptureMode = mode;
    WriteSettings(rec);
  }
  // The window with timer capture installed, its mode box showing the record's mode.
  std::unique_ptr<TfrmMain> NewWindow() {
    auto w = std::make_unique<TfrmMain>(desk.Services());
    timer = InstallTimerCapture(*w);
    return w;
  }
  // "Timer Capture &On" chosen and Answer typed into the input box.
  void StartTimer(TfrmMain& w, const std::string& answer) {
    script.AnswerInput(answer);
    w.TimerCaptureOn->trigger();
  }
  static bool IsOff(TfrmMain& w) {
    return !w.TimerCaptureActive && !w.TimerCaptureOn->isChecked() && w.TimerCaptureOff1->isChecked();
  }
  int PrintPresses() const {
    int n = 0;
    for (const auto& e : desk.KeyEvents()) n += e.key == pk::kKeyPrint && e.down;
    return n;
  }

  TTempWorkFolder work;
  TScriptedMessages script;
  pk::FakeDesktop desk{320, 240};
  pk::WindowId editor = 0;
  TTimerCapture* timer = nullptr;
};

}  // namespace

// "10": a tick every 10 s; a tick presses Print in the active window and the capture is saved.
TEST_F(TimerCaptureTest, AcceptedPeriodCapturesAtEachTick) {
  auto w = NewWindow();
  EXPECT_TRUE(IsOff(*w));
  StartTimer(*w, "10");
  ASSERT_EQ(script.Records().size(), 1u);
  EXPECT_EQ(script.Records()[0].kind, TScriptedMessages::TKind::Input);
  EXPECT_EQ(script.Records()[0].caption, "Timer Capture");
  EXPECT_EQ(script.Records()[0].text, "Seconds");
  EXPECT_TRUE(w->TimerCaptureActive);
  EXPECT_TRUE(w->TimerCaptureOn->isChecked());
  EXPECT_FALSE(w->TimerCaptureOff1->isChecked());
  EXPECT_TRUE(timer->CapTimer->Enabled());
  EXPECT_EQ(timer->CapTimer->Interval(), 10000);

  timer->CapTimer->Fire();
  EXPECT_EQ(desk.KeyEvents(), (std::vector<pk::FakeDesktop::KeyEvent>{{pk::kKeyPrint, true}, {pk::kKeyPrint, false}}));
  ASSERT_EQ(w->CaptureList().Count(), 1);
  EXPECT_EQ(w->CaptureList().Entry(0).path, work.WorkFile("pic1.bmp"));
  EXPECT_TRUE(fs::exists(work.WorkFile("pic1.bmp")));
  EXPECT_TRUE(desk.IsRegistered(101));
  timer->CapTimer->Fire();
  EXPECT_EQ(w->CaptureList().Count(), 2);

  w->TimerCaptureOff1->trigger();
  EXPECT_TRUE(IsOff(*w));
  EXPECT_FALSE(timer->CapTimer->Enabled());
  timer->CapTimer->Fire();
  EXPECT_EQ(w->CaptureList().Count(), 2);
  EXPECT_TRUE(script.Requests().empty());
}

// Answers that give no timer: each tells why (or nothing when cancelled) and leaves timer capture off.
TEST_F(TimerCaptureTest, RefusedAnswersSwitchOff) {
  struct Case {
    std::optional<std::string> answer;
    const char* text;
    const char* caption;
  };
  const Case cases[] = {
      {"9", "10 seconds is the smallest amount of time allowed.", "Warning"},
      {"-20", "10 seconds is the smallest amount of time allowed.", "Warning"},
      {"abc", "'abc' is not a valid integer value", "Error"},
      {"2147484", "'2147484' is not a valid integer value", "Error"},
      {std::nullopt, nullptr, nullptr},
  };
  auto w = NewWindow();
  for (const Case& c : cases) {
    StartTimer(*w, "30");  // running before the refused answer
    ASSERT_TRUE(w->TimerCaptureActive);
    const size_t before = script.Requests().size();
    if (c.answer)
      script.AnswerInput(*c.answer);
    else
      script.CancelInput();
    w->TimerCaptureOn->trigger();
    EXPECT_TRUE(IsOff(*w)) << c.answer.value_or("cancel");
    EXPECT_FALSE(timer->CapTimer->Enabled());
    if (!c.text) {
      EXPECT_EQ(script.Requests().size(), before);
      continue;
    }
    ASSERT_EQ(script.Requests().size(), before + 1);
    EXPECT_EQ(script.Requests().back().text, c.text);
    EXPECT_EQ(script.Requests().back().caption, c.caption);
  }
}

// A mode that needs the mouse: "On" only says which modes work and changes nothing; choosing such a
// mode in the box while the timer runs switches it off.
TEST_F(TimerCaptureTest, ModesThatNeedTheMouse) {
  auto w = NewWindow();
  StartTimer(*w, "10");
  w->cboCapSelection->setCurrentIndex(3);
  w->TimerCaptureOn->trigger();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text,
            "Timer Capture only works with the following:\nFull Screen\nActive Window\n"
            "Active Window Client Area\nUser Define Rectangle With Repeat");
  EXPECT_EQ(script.Requests()[0].caption, "Error");
  EXPECT_TRUE(w->TimerCaptureActive);
  EXPECT_TRUE(w->TimerCaptureOn->isChecked());
  EXPECT_FALSE(w->TimerCaptureOff1->isChecked());
  EXPECT_TRUE(timer->CapTimer->Enabled());

  w->cboCapSelection->setCurrentIndex(2);  // an allowed mode keeps it on
  w->cboCapSelectionClick();
  EXPECT_TRUE(w->TimerCaptureActive);
  w->cboCapSelection->setCurrentIndex(11);  // "Zoom Capture"
  w->cboCapSelectionClick();
  EXPECT_TRUE(IsOff(*w));
  EXPECT_FALSE(timer->CapTimer->Enabled());
}

// The rectangle repeated from "repeat.dat", with no such file: the tick's press captures nothing and
// the hotkeys stay held.
TEST_F(TimerCaptureTest, RepeatRectangleWithoutStoredRectangleIgnoresTicks) {
  SetMode(5);
  auto w = NewWindow();
  StartTimer(*w, "10");
  ASSERT_TRUE(w->TimerCaptureActive);
  timer->CapTimer->Fire();
  EXPECT_EQ(PrintPresses(), 1);
  EXPECT_EQ(w->CaptureList().Count(), 0);
  EXPECT_TRUE(desk.IsRegistered(101));
  EXPECT_TRUE(desk.IsRegistered(102));
}

// While a capture runs the hotkeys are not ours: a tick then presses nothing.
TEST_F(TimerCaptureTest, TickDuringACapturePressesNothing) {
  SetMode(5);
  auto w = NewWindow();
  StartTimer(*w, "10");
  size_t eventsInside = 0;
  bool runningInside = false;
  w->CaptureHooks.modes[5] = [&](TfrmMain&, TCaptureRun&) {
    runningInside = CaptureRunning();
    eventsInside = desk.KeyEvents().size();
    timer->CapTimer->Fire();
    eventsInside = desk.KeyEvents().size() - eventsInside;
    return false;
  };
  desk.PressHotkey(0, pk::kKeyPrint);
  EXPECT_TRUE(runningInside);
  EXPECT_EQ(eventsInside, 0u);
  EXPECT_FALSE(CaptureRunning());
}

// Print held by another program: the tick presses the configured combination, which arrives as
// hotkey 102 and captures.
TEST_F(TimerCaptureTest, PrintTakenCapturesThroughTheCombination) {
  desk.TakeByOtherProgram(0, pk::kKeyPrint);
  auto w = NewWindow();
  ASSERT_FALSE(w->PrintScreenHeld);
  ASSERT_TRUE(w->CombinationHeld);
  const size_t warnings = script.Requests().size();  // the start-up tells about Print
  StartTimer(*w, "10");
  ASSERT_TRUE(w->TimerCaptureActive);
  EXPECT_EQ(script.Requests().size(), warnings);
  timer->CapTimer->Fire();
  EXPECT_EQ(PrintPresses(), 0);
  EXPECT_EQ(w->CaptureList().Count(), 1);
  // Every key made was released again.
  int held = 0;
  for (const auto& e : desk.KeyEvents()) held += e.down ? 1 : -1;
  EXPECT_EQ(held, 0);
}

// No way for a tick to reach the program: "On" says why and timer capture stays off, without asking
// for a period.
TEST_F(TimerCaptureTest, NoReachableHotkeyOrNoInputKeepsItOff) {
  {
    desk.SetInputUnavailable(true);
    auto w = NewWindow();
    w->TimerCaptureOn->trigger();
    EXPECT_TRUE(IsOff(*w));
    ASSERT_FALSE(script.Requests().empty());
    EXPECT_EQ(script.Requests().back().text, "Keystrokes cannot be sent on this display.");
    desk.SetInputUnavailable(false);
  }
  desk.TakeByOtherProgram(0, pk::kKeyPrint);
  desk.TakeByOtherProgram(pk::kModControl | pk::kModAlt, 'P');
  auto w = NewWindow();
  const size_t before = script.Requests().size();
  w->TimerCaptureOn->trigger();
  EXPECT_TRUE(IsOff(*w));
  ASSERT_EQ(script.Requests().size(), before + 1);
  EXPECT_EQ(script.Requests().back().caption, "Warning");
  EXPECT_EQ(script.Requests().back().text,
            "Another program is using Print Screen and Ctrl+Alt+P. Choose another key combination under Setup > Quorel.");
  for (const auto& r : script.Records()) EXPECT_NE(r.kind, TScriptedMessages::TKind::Input);
}
