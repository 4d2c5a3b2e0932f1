#pragma once
// A timer with an interval, an enabled flag and a callback. The program's timers run on the Qt event
// loop; without a factory installed (tests, command-line tools) timers are manual and fire only when
// the owner of the test calls Fire().
#include <functional>
#include <memory>

namespace quorel {

class TTimer {
public:
  virtual ~TTimer() = default;
  virtual void SetInterval(int milliseconds) { interval_ = milliseconds; }
  virtual void SetEnabled(bool enabled) { enabled_ = enabled; }
  int Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  std::function<void()> OnTimer;

  // Runs the callback as an expiry would (used by the event loop and by tests).
  void Fire() {
    if (enabled_ && OnTimer) OnTimer();
  }

protected:
  int interval_ = 1000;
  bool enabled_ = false;
};

using TTimerFactory = std::function<std::unique_ptr<TTimer>()>;
std::unique_ptr<TTimer> CreateTimer();
void SetTimerFactory(TTimerFactory factory);

}  // namespace quorel
