#pragma once
// A delay that keeps the user interface alive: the event loop runs for the time of the wait, so any
// handler (a timer, a repaint, even a hotkey) can run inside it. The capture windows rely on it to
// repaint before a grab; printing waits between strip jobs. Inside a print keys and clicks wait for its
// end (framework/printgate.h).
namespace quorel {

// Waits Seconds, measured on a steady clock, processing events as they come and sleeping in the event
// loop while none are pending (no busy spin). Seconds of 0 or less (or not a number) returns at once
// without processing any event. Without an application object it only sleeps. GUI thread only.
void WaitSeconds(double seconds);

}  // namespace quorel
