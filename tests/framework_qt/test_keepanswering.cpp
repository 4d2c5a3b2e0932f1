// The hook a long print calls between its pictures: the windows repaint and posted work is done, while
// a due timer (a timer capture) waits for the end of the work.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "framework/keepanswering.h"
#include "framework/qt/qtframework.h"
#include "support/qtapp.h"

namespace quorel {
namespace {

class TCountingWidget : public QWidget {
public:
  int paints = 0;

protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(KeepAnswering, RepaintsAndLeavesTimersForAfterTheWork) {
  TestApp();
  InstallQtFramework();
  TCountingWidget window;
  window.resize(120, 80);
  window.show();
  QCoreApplication::processEvents();

  bool timerFired = false, posted = false;
  // A real timer object (a zero single shot would be a posted call): due at once.
  QTimer timer;
  timer.setSingleShot(true);
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
  timer.start();
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
  const int paintsBefore = window.paints;
  window.update();

  KeepAnswering();
  EXPECT_GT(window.paints, paintsBefore);
  EXPECT_TRUE(posted);
  EXPECT_FALSE(timerFired);

  // After the work the timer runs.
  QCoreApplication::processEvents();
  EXPECT_TRUE(timerFired);
}

}  // namespace
}  // namespace quorel
