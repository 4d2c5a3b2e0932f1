/*
 * Checks that WaitSeconds returns at once for zero or negative times without processing pending
 * events, and that a positive wait keeps the event loop running, so a timer that falls due fires,
 * while still lasting at least the time asked.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <chrono>

#include "framework/qt/waitseconds.h"
#include "support/qtapp.h"

using namespace quorel;

TEST(WaitSeconds, ZeroReturnsWithoutRunningAnyEvent) {
  TestApp();
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
  WaitSeconds(0);
  WaitSeconds(-1);
  EXPECT_FALSE(ran);
  // Only this explicit processing runs the zero-delay timer and the queued call.
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
}

TEST(WaitSeconds, ATimerDueDuringTheWaitFiresAndTheWaitLastsItsTime) {
  TestApp();
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point fired{};
  QTimer::singleShot(50, [&] { fired = Clock::now(); });
  WaitSeconds(0.3);
  const Clock::time_point end = Clock::now();
  ASSERT_NE(fired, Clock::time_point{}) << "the timer did not fire during the wait";
  EXPECT_LT(fired, end);
  EXPECT_GE(end - start, std::chrono::milliseconds(300));
}
