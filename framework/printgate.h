#pragma once
// One print at a time. A print runs from the moment it starts reading its pictures until its job has
// ended, the boxes it shows on the way included (a picture that cannot be read, a caption's input box,
// the failure's "Error" box). The program's windows keep answering meanwhile: KeepAnswering between its
// pages, ProcessMessages and WaitSeconds in whatever runs inside it, and the event loop of every box.
//
// The rule for everything that runs then (a hotkey, a clipboard change, a due timer, a posted call, a
// close request): it may repaint, answer the window manager and take a capture (the screen or the
// clipboard as it is then, saved as its capture mode says), but it never
//   - starts another print, or sets up or rebuilds the program's printer,
//   - deletes or changes a capture file or a picture the print reads,
//   - closes the program.
// What it cannot do now it hands to AfterPrint, which runs it once the print has ended, in the order
// asked. While a print runs ProcessMessages and WaitSeconds let no key or click through (the event
// loop's own handlers, framework/qt, hold them back), so no menu command starts inside a print either;
// a box holds back the input of every other window by itself.
//
// Plain C++ (no Qt), GUI thread only.
#include <functional>

namespace quorel {

// Marks a print as running for as long as it lives. Prints do not nest; the mark counts in case one
// print's body holds a second mark (the page printer's job inside a command's).
class TPrintRunning {
public:
  TPrintRunning();
  // When the last mark goes, the work kept by AfterPrint is posted to the event loop (run at once
  // where no loop is installed).
  ~TPrintRunning();
  TPrintRunning(const TPrintRunning&) = delete;
  TPrintRunning& operator=(const TPrintRunning&) = delete;
};

// True while a print runs.
bool PrintRunning();

// Runs Work at once when no print runs, and answers true. While one runs, keeps Work and answers false;
// once the print has ended the kept work runs on the event loop, each in the order it was kept, each
// through the event-loop guard, and a print one of them starts holds the rest back until it has ended.
bool AfterPrint(std::function<void()> work);

// True when AfterPrint would keep work now: a print runs, or work kept for after one waits for its turn
// (what a kept work asks for while it runs is not kept again).
bool AfterPrintWaits();

// Handler runs each time the last mark of a print goes (the program wakes its X connection there, see
// app/main.cpp). Empty: nothing runs.
void SetPrintEndedHandler(std::function<void()> handler);

// The number of works kept for after the running print (for tests).
int WaitingAfterPrint();

}  // namespace quorel
