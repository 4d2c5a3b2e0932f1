// The notifiers in a running Qt event loop: the hub's descriptors, the queued deliveries of a view's
// notifier, the move-pairing timer, and the folder watcher's queued messages, with the real file system
// changed by child processes.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <thread>

#include "shell/qtfilenotifier.h"
#include "shell/qtshellprovider.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Runs the event loop until Done answers true (at most 10 s).
bool SpinUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

void RunIn(std::vector<std::string> argv, const std::string& folder) {
  argv.insert(argv.begin(), {"env", "-C", folder});
  std::string err;
  ASSERT_EQ(RunProgram(argv, nullptr, &err), 0) << err;
}

}  // namespace

TEST(QtChangeHub, EventsReachTheViewThroughTheEventLoop) {
  TestApp();
  TTempDir tmp;
  const std::string dir = std::filesystem::canonical(tmp.path).string();
  std::filesystem::create_directories(dir + "/../" + std::filesystem::path(dir).filename().string() + "-out");
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  TQtChangeHub hub(ns);
  EXPECT_EQ(ProcessChangeHub(), &hub.Hub());
  auto view = std::make_unique<TQtFileNotifier>(&hub.Hub(), ns);
  std::vector<std::string> seen;
  view->Notifier().OnChange = [&](TGXNotifyEvents events, const TItemIdList& a, const TItemIdList& b) {
    std::string text = std::to_string(events) + " " + ns.PathOf(a).value_or("?");
    if (!b.IsDesktop()) text += " > " + ns.PathOf(b).value_or("?");
    seen.push_back(text);
  };
  view->Notifier().WatchFolder(dir);

  RunIn({"mkdir", "d"}, dir);
  ASSERT_TRUE(SpinUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{std::to_string(EventSet(neMkDir)) + " " + dir + "/d"});

  // A move out is reported by the pairing timer, with no further event to read.
  seen.clear();
  const std::string out = std::filesystem::canonical(dir + "/..").string() + "/" +
                          std::filesystem::path(dir).filename().string() + "-out";
  RunIn({"mv", "d", out + "/d"}, dir);
  ASSERT_TRUE(SpinUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{std::to_string(EventSet(neRmDir)) + " " + dir + "/d"});
  std::filesystem::remove_all(out);

}

TEST(QtThreadFileNotifier, WorkerMessagesArriveOnTheGuiThread) {
  TestApp();
  TTempDir tmp;
  auto watcher = std::make_unique<TQtThreadFileNotifier>();
  watcher->Notifier().SetDelay(50);
  std::vector<std::pair<TGXNotifyFilters, std::string>> changes;
  const Qt::HANDLE gui = QThread::currentThreadId();
  bool onGui = true;
  watcher->Notifier().OnChange = [&](TGXThreadFileNotifier&, TGXNotifyFilters filters, const std::string& dir) {
    onGui = onGui && QThread::currentThreadId() == gui;
    changes.emplace_back(filters, dir);
  };
  ASSERT_TRUE(watcher->Notifier().AddDirectory(tmp.path));
  RunIn({"mkdir", "sub"}, tmp.path);
  ASSERT_TRUE(SpinUntil([&] { return !changes.empty(); }));
  EXPECT_TRUE(onGui);
  EXPECT_EQ(changes[0].first, nfDirName);
  EXPECT_EQ(changes[0].second, tmp.path);

  // A message posted just before the watcher goes is dropped with it.
  RunIn({"touch", "f"}, tmp.path);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  changes.clear();
  watcher.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(changes.empty());
}
