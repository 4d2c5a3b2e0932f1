#pragma once
// The one guard of every entry from the event loop into the program's own code: menu commands, timers,
// hotkey presses, the clipboard and pointer watches, the launcher's exit reports, the single-instance
// socket, drag and drop, and every other event the application delivers. What the code raises is shown
// in an "Error" box through the message seam, as a failed command is, and the event loop goes on: a
// failure never unwinds into the event loop, so it never ends the program or skips the exit rules.
//
// A failure that repeats while its own box is still open (a timer or a repaint that raises again from
// inside the box's event loop) is written to standard error instead of stacking a second box.
#include <functional>

namespace quorel {

// Runs Code; whatever it raises is shown (above) and goes no further.
void RunGuarded(const std::function<void()>& code) noexcept;

// The showing half of the guard, for a catch handler of its own (the application's event delivery,
// which needs the handler's return value): shows the exception being handled. Call only inside a catch
// handler.
void ShowHandledException() noexcept;

}  // namespace quorel
