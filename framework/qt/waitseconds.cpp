#include "framework/qt/waitseconds.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "framework/printgate.h"

namespace quorel {

void WaitSeconds(double seconds) {
  using Clock = std::chrono::steady_clock;
  if (!(seconds > 0)) return;
  // Clamped so that the end time cannot overflow; a wait of a year is as good as forever here.
  const auto wait = std::chrono::duration<double>(std::min(seconds, 365.0 * 24 * 3600));
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(wait);
  if (!QCoreApplication::instance()) {
    std::this_thread::sleep_until(end);
    return;
  }
  // The wake-up timer makes the blocking event wait return at the end even when nothing else happens.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    if (!wake.isActive()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
      wake.start(static_cast<int>(std::min<long long>(left, 24LL * 3600 * 1000)));
    }
    // Inside a print no key or click gets through (framework/printgate.h).
    const QEventLoop::ProcessEventsFlags input =
        PrintRunning() ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
    QCoreApplication::processEvents(input | QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace quorel
