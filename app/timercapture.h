#pragma once
// Timer capture: the main window's "Time&r" menu starts a timer that, every period the user chose,
// presses one of the program's capture hotkeys through the key sender, so that the desktop hands it
// back to the program and the ordinary hotkey capture runs. It runs only in the capture modes that
// need no mouse work; choosing another mode switches it off. The state is never stored: every start
// begins with timer capture off. GUI thread only.
#include <QObject>
#include <memory>

#include "app/core/sendkey.h"
#include "framework/timer.h"

namespace quorel {

class TfrmMain;

class TTimerCapture : public QObject {
public:
  // Belongs to Window (freed with it); wires the "Time&r" items and follows the capture mode box.
  explicit TTimerCapture(TfrmMain& window);
  ~TTimerCapture() override;

  // "Timer Capture &On": asks for the period and starts the timer.
  void TimerCaptureOnClick();
  // "Timer Capture O&ff", and every other way timer capture ends.
  void TimerCaptureOff1Click();
  // One period: presses the capture hotkey, then beeps.
  void CapTimerTimer();

  std::unique_ptr<TTimer> CapTimer;
  TSendKey SendKey1;

private:
  // Why no tick could reach the program ("" when one can): no made-up input, or neither capture hotkey
  // held by the program.
  std::string WhyNoCaptureKey();

  TfrmMain& window_;
};

// Creates the window's timer capture (the commands' install step).
TTimerCapture* InstallTimerCapture(TfrmMain& window);

}  // namespace quorel
