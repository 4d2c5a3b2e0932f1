#pragma once
// The hook that keeps the program's windows answering while a long piece of work runs on the GUI
// thread. The program wires it to Qt; without a handler (the plain C++ tests) it does nothing.
#include <functional>

namespace quorel {

// Lets the windows repaint and answer the window manager's pings (between a print's pages and
// pictures). Keys and clicks in the program's windows and due timers (a timer capture) wait until the
// work is over, so no menu command or timed capture starts inside it.
void KeepAnswering();
void SetKeepAnsweringHandler(std::function<void()> handler);

}  // namespace quorel
