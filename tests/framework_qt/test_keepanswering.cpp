// The hook a long print calls between its pictures: the windows repaint and posted work is done, while
// a due timer (a timer capture), the desktop services' socket (hotkeys) and the user's input wait for
// the end of the work, so nothing new starts inside it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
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

TEST(KeepAnswering, RepaintsAndLeavesTimersAndSocketsForAfterTheWork) {
  TestApp();
  InstallQtFramework();
  TCountingWidget window;
  window.resize(120, 80);
  window.show();
  QCoreApplication::processEvents();

  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
  bool socketRead = false, timerFired = false, posted = false;
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    (void)::read(fds[0], &c, 1);
    socketRead = true;
  });
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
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
  EXPECT_FALSE(socketRead);

  // After the work everything that waited runs.
  for (int i = 0; i < 50 && !(timerFired && socketRead); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(socketRead);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace quorel
