#pragma once
// Counts the timers made while it lives (plain timers that fire only when a test fires them): for tests
// of which thread makes a timer, and when.
#include <atomic>
#include <memory>

#include "framework/timer.h"

namespace quorel::test {

struct TCountedTimers {
  TCountedTimers() {
    SetTimerFactory([this] {
      ++made;
      return std::make_unique<TTimer>();
    });
  }
  ~TCountedTimers() { SetTimerFactory(nullptr); }
  TCountedTimers(const TCountedTimers&) = delete;
  TCountedTimers& operator=(const TCountedTimers&) = delete;
  std::atomic<int> made{0};
};

}  // namespace quorel::test
