#include "framework/printgate.h"

#include <deque>
#include <utility>

#include "framework/eventloop.h"
#include "framework/guard.h"

namespace quorel {
namespace {

int running = 0;
bool draining = false;
std::function<void()>& PrintEnded() {
  static std::function<void()> handler;
  return handler;
}
std::deque<std::function<void()>>& Waiting() {
  static std::deque<std::function<void()>> waiting;
  return waiting;
}

// Runs the kept work in order until none is left or a print one of them started is still running (its
// end posts the rest again). A drain that comes inside one of the works leaves the rest to the running
// drain, so the order holds.
void Drain() {
  if (draining) return;
  draining = true;
  while (running == 0 && !Waiting().empty()) {
    std::function<void()> work = std::move(Waiting().front());
    Waiting().pop_front();
    RunGuarded(work);
  }
  draining = false;
}

}  // namespace

TPrintRunning::TPrintRunning() { ++running; }

TPrintRunning::~TPrintRunning() {
  if (--running > 0) return;
  if (PrintEnded()) PrintEnded()();
  if (Waiting().empty()) return;
  if (!PostToEventLoop(Drain)) Drain();
}

void SetPrintEndedHandler(std::function<void()> handler) { PrintEnded() = std::move(handler); }

bool PrintRunning() { return running > 0; }

// Work kept for after a print that has not run yet goes first, unless it is running now: what it asks
// for then is part of it.
bool AfterPrintWaits() { return running > 0 || (!Waiting().empty() && !draining); }

bool AfterPrint(std::function<void()> work) {
  if (!AfterPrintWaits()) {
    work();
    return true;
  }
  Waiting().push_back(std::move(work));
  return false;
}

int WaitingAfterPrint() { return static_cast<int>(Waiting().size()); }

}  // namespace quorel
