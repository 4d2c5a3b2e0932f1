// The hook a long print calls between its pictures: the windows repaint and posted work is done, while
// a due timer (a timer capture) waits for the end of the work. Inside a print, ProcessMessages (which a
// capture taken during the print calls) lets no more through than the hook, and work kept for after the
// print runs only once it has ended.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "framework/dialogs.h"
#include "framework/keepanswering.h"
#include "framework/printgate.h"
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

// What may and may not run while a print runs, whichever way events are let through: repaints and
// posted calls (a hotkey's connection is one) run; a due timer and work kept for after the print wait.
// Outside a print ProcessMessages lets the timer run as it always did.
TEST(KeepAnswering, InsideAPrintOnlyRepaintsAndPostedCallsRun) {
  TestApp();
  InstallQtFramework();
  TCountingWidget window;
  window.resize(120, 80);
  window.show();
  QCoreApplication::processEvents();
  struct TWay {
    const char* name;
    void (*let)();
  };
  const TWay ways[] = {{"KeepAnswering", KeepAnswering}, {"ProcessMessages", ProcessMessages}};
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.name);
    bool timerFired = false, posted = false, kept = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
    {
      const TPrintRunning print;
      timer.start();
      QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { posted = true; }, Qt::QueuedConnection);
      EXPECT_FALSE(AfterPrint([&] { kept = true; }));
      const int paintsBefore = window.paints;
      window.update();
      way.let();
      way.let();
      EXPECT_GT(window.paints, paintsBefore);
      EXPECT_TRUE(posted);
      EXPECT_FALSE(timerFired);
      EXPECT_FALSE(kept);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(timerFired);
    EXPECT_TRUE(kept);
  }
  bool timerFired = false;
  QTimer timer;
  timer.setSingleShot(true);
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] { timerFired = true; });
  timer.start();
  ProcessMessages();
  EXPECT_TRUE(timerFired);
}

}  // namespace
}  // namespace quorel
