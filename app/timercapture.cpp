#include "app/timercapture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>

#include "app/core/settings.h"
#include "app/core/timercapture.h"
#include "app/hotkeycapture.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"

namespace quorel {

TTimerCapture::TTimerCapture(TfrmMain& window)
    : QObject(&window), CapTimer(CreateTimer()), SendKey1(window.Desktop().input, window.Desktop().windows),
      window_(window) {
  CapTimer->SetEnabled(false);
  CapTimer->OnTimer = [this] { CapTimerTimer(); };
  TfrmMain::Wire(window.TimerCaptureOn, [this] { TimerCaptureOnClick(); });
  TfrmMain::Wire(window.TimerCaptureOff1, [this] { TimerCaptureOff1Click(); });
  QObject::connect(&window, &TfrmMain::captureModeChanged, this, [this](int mode) {
    if (!TimerCaptureAllowed(mode)) TimerCaptureOff1Click();
  });
}

TTimerCapture::~TTimerCapture() = default;

void TTimerCapture::TimerCaptureOnClick() {
  if (!TimerCaptureAllowed(window_.cboCapSelection->currentIndex())) {
    // The menu checked the item on its own; the state stays as it was.
    window_.TimerCaptureOn->setChecked(window_.TimerCaptureActive);
    window_.TimerCaptureOff1->setChecked(!window_.TimerCaptureActive);
    MessageDlg("Timer Capture only works with the following:\nFull Screen\nActive Window\n"
               "Active Window Client Area\nUser Define Rectangle With Repeat",
               "Error", TMsgDlgType::mtWarning, mbOK);
    return;
  }
  if (const std::string why = WhyNoCaptureKey(); !why.empty()) {
    MessageDlg(why, "Warning", TMsgDlgType::mtWarning, mbOK);
    TimerCaptureOff1Click();
    return;
  }
  window_.TimerCaptureOn->setChecked(true);
  window_.TimerCaptureOff1->setChecked(false);

  std::string answer = "10";
  if (!InputQuery("Timer Capture", "Seconds", answer)) {
    TimerCaptureOff1Click();
    return;
  }
  const std::optional<int> seconds = TimerSecondsFromAnswer(answer);
  if (!seconds) {
    MessageDlg("'" + answer + "' is not a valid integer value", "Error", TMsgDlgType::mtError, mbOK);
    TimerCaptureOff1Click();
    return;
  }
  if (*seconds < kMinTimerSeconds) {
    MessageDlg("10 seconds is the smallest amount of time allowed.", "Warning", TMsgDlgType::mtWarning, mbOK);
    TimerCaptureOff1Click();
    return;
  }
  CapTimer->SetInterval(*seconds * 1000);
  CapTimer->SetEnabled(true);
  window_.TimerCaptureActive = true;
}

void TTimerCapture::TimerCaptureOff1Click() {
  window_.TimerCaptureActive = false;
  window_.TimerCaptureOn->setChecked(false);
  window_.TimerCaptureOff1->setChecked(true);
  CapTimer->SetEnabled(false);
}

void TTimerCapture::CapTimerTimer() {
  // The active window already has the keyboard; the key goes to the desktop, which hands a capture
  // hotkey to us. While a capture runs the hotkeys are not ours, and the key would reach whatever
  // else holds it (often the desktop's own screenshot tool): that tick presses nothing.
  if (!CaptureRunning()) {
    const std::string keys = TimerCaptureKeys(window_.PrintScreenHeld, window_.CombinationHeld, CaptureHotkey(ReadSettings()));
    const platform::DesktopServices& desktop = window_.Desktop();
    if (!keys.empty())
      SendKey1.SendKeysTo(keys, desktop.windows ? desktop.windows->ActiveWindow() : platform::kNoWindow);
  }
  QApplication::beep();
}

std::string TTimerCapture::WhyNoCaptureKey() {
  const platform::DesktopServices& desktop = window_.Desktop();
  if (!desktop.input || !desktop.input->Available()) return "Keystrokes cannot be sent on this display.";
  if (window_.PrintScreenHeld || window_.CombinationHeld) return {};
  // Another program may have let go of a key since the last try.
  const std::string warning = window_.RegisterCaptureHotkeys();
  if (window_.PrintScreenHeld || window_.CombinationHeld) return {};
  return warning.empty() ? "Capture hotkeys are not available on this display." : warning;
}

TTimerCapture* InstallTimerCapture(TfrmMain& window) { return new TTimerCapture(window); }

}  // namespace quorel
