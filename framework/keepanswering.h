#pragma once
// The hook that keeps the program's windows answering while a long piece of work runs on the GUI
// thread. The program wires it to Qt; without a handler (the plain C++ tests) it does nothing.
#include <functional>

namespace quorel {

// Lets the windows repaint and answer the window manager's pings (between a print's pages and
// pictures), and lets posted calls and the program's own connections (hotkeys, the clipboard watch) run.
// Keys and clicks in the program's windows and due timers (a timer capture) wait until the work is over,
// so no menu command or timed capture starts inside it. What may run inside a print, and what waits for
// its end, is the rule of framework/printgate.h.
void KeepAnswering();
void SetKeepAnsweringHandler(std::function<void()> handler);

}  // namespace quorel
