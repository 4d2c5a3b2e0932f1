// The program's application object: an event handler, a posted call, a timer or a socket notifier
// that raises shows its "Error" box, and the event loop goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/qt/qtframework.h"
#include "framework/timer.h"

namespace quorel {
namespace {

// Builds the TGuardedApplication once per process and installs the Qt framework after it; argc and
// argv are static because Qt needs them to stay valid while the application lives.
TGuardedApplication& GuardedApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static TGuardedApplication* app = [] {
    auto* made = new TGuardedApplication(argc, argv);
    InstallQtFramework();
    return made;
  }();
  return *app;
}

// An object whose own event handler raises for user events.
class TRaisingObject : public QObject {
public:
  bool event(QEvent* e) override {
    // The exception is raised during event delivery, so only the application object can catch it;
    // its text is one of the five the test expects.
    if (e->type() == QEvent::User) throw EWriteError("Cannot write file \"/w/pic1.png\". File too large");
    return QObject::event(e);
  }
};

TEST(GuardedApplication, EveryWayTheLoopEntersTheProgramIsGuarded) {
  GuardedApp();
  TScriptedMessages script;
  TRaisingObject raising;
  QCoreApplication::postEvent(&raising, new QEvent(QEvent::User));
  QMetaObject::invokeMethod(&raising, [] { throw std::runtime_error("posted call failed"); }, Qt::QueuedConnection);
  QTimer::singleShot(0, &raising, [] { throw std::runtime_error("single shot failed"); });
  std::unique_ptr<TTimer> timer = CreateTimer();
  timer->SetInterval(1);
  timer->OnTimer = [&timer] {
    // The timer is disabled before it raises, so the 1 ms timer fires once and adds only one box.
    timer->SetEnabled(false);
    throw std::runtime_error("timer failed");
  };
  timer->SetEnabled(true);
  int pipeFds[2];
  // One byte is already written, so the read end is readable at once and the notifier fires on an
  // early pass of the loop.
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
  QSocketNotifier notifier(pipeFds[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [&notifier] {
    // The notifier is disabled first because the pipe stays readable and would otherwise fire
    // again and show a sixth box.
    notifier.setEnabled(false);
    throw std::runtime_error("socket failed");
  });
  bool after = false;
  QTimer::singleShot(50, &raising, [&] { after = true; });
  // Waits for all five boxes and for a later 50 ms timer, which proves the loop kept running after
  // the failures; the boxes come in no fixed order, so their texts are sorted before comparing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return after && script.Requests().size() == 5; }, 5000));
  std::vector<std::string> texts;
  for (const TMessageRequest& r : script.Requests()) {
    texts.push_back(r.text);
    EXPECT_EQ(r.caption, "Error");
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Cannot write file \"/w/pic1.png\". File too large", "posted call failed",
                                             "single shot failed", "socket failed", "timer failed"}));
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace quorel
