// The folder watcher against the real file system, changed by mkdir, touch, mv, rm and friends run as
// child processes. Messages go through a locked queue the test drains, as the program's queued calls do.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "shell/core/threadfilenotifier.h"
#include "tests/support/testdirs.h"

using namespace quorel;
using namespace std::chrono_literals;
using TMessage = TGXThreadFileNotifier::TMessage;

namespace {

// What the workers post, in order; waits with a generous deadline.
class TPostQueue {
public:
  TGXThreadFileNotifier::TPoster Poster() {
    return [this](const TMessage& m) {
      std::lock_guard lock(mutex_);
      messages_.push_back(m);
      ++posted_;
      cv_.notify_all();
    };
  }
  bool WaitFor(size_t count, std::chrono::milliseconds deadline = 10s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, deadline, [&] { return posted_ >= count; });
  }
  size_t Posted() {
    std::lock_guard lock(mutex_);
    return posted_;
  }
  std::deque<TMessage> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
  }
  void DrainInto(TGXThreadFileNotifier& notifier) {
    for (const TMessage& m : Take()) notifier.Dispatch(m);
  }

private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<TMessage> messages_;
  size_t posted_ = 0;
};

void RunChild(const std::vector<std::string>& argv) {
  std::string err;
  ASSERT_EQ(RunProgram(argv, nullptr, &err), 0) << argv[0] << ": " << err;
}

void MakeFile(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(ThreadFileNotifier, EachKindOfChangeSetsItsFilters) {
  struct Case {
    const char* what;
    std::vector<std::string> argv;  // "@" stands for the watched folder
    TGXNotifyFilters filters;
  };
  const Case cases[] = {
      {"new folder", {"mkdir", "@/sub"}, nfDirName},
      {"folder removed", {"rmdir", "@/dir"}, nfDirName},
      {"folder renamed", {"mv", "@/dir", "@/dir2"}, nfDirName},
      {"file renamed", {"mv", "@/file", "@/file2"}, nfFileName},
      {"file removed", {"rm", "@/file"}, nfFileName},
      {"mode changed", {"chmod", "600", "@/file"}, nfAttributes},
      {"file grown", {"truncate", "-s", "100", "@/file"}, nfSize | nfLastWrite},
      {"file moved in", {"mv", "@/../outside", "@/inside"}, nfFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir temp;
    const std::string dir = temp.File("watched");
    std::filesystem::create_directories(dir + "/dir");
    MakeFile(dir + "/file");
    MakeFile(temp.File("outside"));
    TPostQueue queue;
    TGXThreadFileNotifier notifier(queue.Poster());
    notifier.SetDelay(100);
    std::string error;
    ASSERT_TRUE(notifier.AddDirectory(dir, &error)) << error;
    std::vector<std::string> argv = c.argv;
    for (std::string& a : argv)
      if (a[0] == '@') a = dir + a.substr(1);
    RunChild(argv);
    ASSERT_TRUE(queue.WaitFor(1));
    std::vector<TGXNotifyFilters> seen;
    notifier.OnChange = [&](TGXThreadFileNotifier& sender, TGXNotifyFilters f, const std::string& d) {
      EXPECT_EQ(&sender, &notifier);
      EXPECT_EQ(d, dir);
      seen.push_back(f);
    };
    queue.DrainInto(notifier);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.filters);
  }
}

TEST(ThreadFileNotifier, BurstIsOneReportAfterTheDelayHasPassedQuietly) {
  TTempDir temp;
  TPostQueue queue;
  TGXThreadFileNotifier notifier(queue.Poster());
  // Long enough that the child processes of the burst (slow under the sanitizers) follow each other
  // within it.
  notifier.SetDelay(1500);
  ASSERT_TRUE(notifier.AddDirectory(temp.path));
  RunChild({"mkdir", temp.File("a")});
  for (int i = 0; i < 10; ++i) RunChild({"touch", temp.File("f" + std::to_string(i))});
  RunChild({"mv", temp.File("f0"), temp.File("g0")});
  RunChild({"rm", temp.File("f1")});
  const auto lastChange = std::chrono::steady_clock::now();
  ASSERT_TRUE(queue.WaitFor(1));
  // The report goes out only once the burst has been quiet for a Delay.
  EXPECT_GE(std::chrono::steady_clock::now() - lastChange, 1000ms);
  const std::deque<TMessage> messages = queue.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].gone);
  EXPECT_EQ(messages[0].filters & (nfDirName | nfFileName), nfDirName | nfFileName);
  // Nothing more follows the burst.
  EXPECT_FALSE(queue.WaitFor(2, 2000ms));
}

TEST(ThreadFileNotifier, OneSecondBurstAtTheDefaultDelayIsOneReportADelayAfterItsEnd) {
  TTempDir temp;
  TPostQueue queue;
  TGXThreadFileNotifier notifier(queue.Poster());
  ASSERT_EQ(notifier.Delay(), 200u);
  ASSERT_TRUE(notifier.AddDirectory(temp.path));
  // One child process changes the folder every 20 ms or so for a second.
  const auto start = std::chrono::steady_clock::now();
  RunChild({"sh", "-c",
            "cd \"$1\" && i=0; while [ $i -lt 40 ]; do touch f$i; chmod 600 f$i; i=$((i+1)); sleep 0.02; done; "
            "mkdir d",
            "sh", temp.path});
  const auto end = std::chrono::steady_clock::now();
  ASSERT_GE(end - start, 900ms);
  EXPECT_EQ(queue.Posted(), 0u) << "reported while the burst went on";
  ASSERT_TRUE(queue.WaitFor(1));
  const auto report = std::chrono::steady_clock::now();
  const auto reportOnTheClock = std::chrono::system_clock::now();
  // A Delay after the last change, the folder made at the end, taken at the folder's own time: the
  // child's exit and reaping that follow it can take tens of milliseconds under the sanitizers.
  struct stat made {};
  ASSERT_EQ(::stat(temp.File("d").c_str(), &made), 0);
  const std::chrono::system_clock::time_point lastChange{std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(made.st_mtim.tv_sec) + std::chrono::nanoseconds(made.st_mtim.tv_nsec))};
  EXPECT_GE(reportOnTheClock - lastChange, 150ms);
  EXPECT_LT(report - end, 1000ms);
  const std::deque<TMessage> messages = queue.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].gone);
  EXPECT_EQ(messages[0].filters, nfFileName | nfDirName | nfAttributes);
  EXPECT_FALSE(queue.WaitFor(2, 600ms));
}

TEST(ThreadFileNotifier, DeletedFolderIsReportedOnceAfterItsWatchesAreDropped) {
  TTempDir temp;
  const std::string dir = temp.File("watched");
  std::filesystem::create_directories(dir + "/sub");
  MakeFile(dir + "/file");
  TPostQueue queue;
  TGXThreadFileNotifier notifier(queue.Poster());
  notifier.SetDelay(100);
  ASSERT_TRUE(notifier.AddDirectory(dir));
  ASSERT_TRUE(notifier.AddDirectory(dir));  // each call is its own watch
  ASSERT_TRUE(notifier.AddDirectory(temp.path));
  ASSERT_EQ(notifier.DirectoryCount(), 3);
  int gone = 0;
  notifier.OnDirectoryGone = [&](TGXThreadFileNotifier& sender, TGXNotifyFilters f, const std::string& d) {
    ++gone;
    EXPECT_EQ(d, dir);
    EXPECT_EQ(f, nfDirName);
    EXPECT_EQ(sender.DirectoryCount(), 1);  // both watches of the folder already dropped
  };
  std::vector<std::string> changed;
  notifier.OnChange = [&](TGXThreadFileNotifier&, TGXNotifyFilters, const std::string& d) { changed.push_back(d); };
  RunChild({"rm", "-r", dir});
  // Both watches of the folder report it gone, the parent reports a change.
  ASSERT_TRUE(queue.WaitFor(3));
  queue.DrainInto(notifier);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(notifier.DirectoryCount(), 1);
  EXPECT_EQ(changed, std::vector<std::string>{temp.path});
}

TEST(ThreadFileNotifier, FolderMovedAwayIsGone) {
  TTempDir temp;
  const std::string dir = temp.File("watched");
  std::filesystem::create_directories(dir);
  TPostQueue queue;
  TGXThreadFileNotifier notifier(queue.Poster());
  ASSERT_TRUE(notifier.AddDirectory(dir));
  RunChild({"mv", dir, temp.File("elsewhere")});
  ASSERT_TRUE(queue.WaitFor(1));
  const std::deque<TMessage> messages = queue.Take();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].gone);
}

TEST(ThreadFileNotifier, FoldersThatCannotBeWatchedAreRefusedWithTheReason) {
  TTempDir temp;
  MakeFile(temp.File("plain"));
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {"", "no folder"},
      {"relative/folder", "not an absolute path"},
      {temp.File("missing"), "No such file or directory"},
      {temp.File("plain"), "Not a directory"},
  };
  TPostQueue queue;
  TGXThreadFileNotifier notifier(queue.Poster());
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(notifier.AddDirectory(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
  }
  EXPECT_EQ(notifier.DirectoryCount(), 0);
}

TEST(ThreadFileNotifier, RemovedWatchesPostNothingAndTheirLateMessagesAreDropped) {
  TTempDir temp;
  const std::string a = temp.File("a"), b = temp.File("b");
  std::filesystem::create_directories(a);
  std::filesystem::create_directories(b);
  TPostQueue queue;
  TGXThreadFileNotifier notifier(queue.Poster());
  notifier.SetDelay(50);
  ASSERT_TRUE(notifier.AddDirectory(a));
  ASSERT_TRUE(notifier.AddDirectory(b));
  std::vector<std::string> changed;
  notifier.OnChange = [&](TGXThreadFileNotifier&, TGXNotifyFilters, const std::string& d) { changed.push_back(d); };

  // A message posted before the removal but handled after it finds no watch.
  RunChild({"touch", a + "/x"});
  ASSERT_TRUE(queue.WaitFor(1));
  notifier.RemoveDirectory(a);
  EXPECT_EQ(notifier.DirectoryCount(), 1);
  // The same folder watched again is a new watch: the old message does not reach it.
  ASSERT_TRUE(notifier.AddDirectory(a));
  queue.DrainInto(notifier);
  EXPECT_TRUE(changed.empty());
  notifier.RemoveDirectory(a);

  // After the join nothing is posted for the removed folder; the other watch still works.
  RunChild({"touch", a + "/y"});
  RunChild({"touch", b + "/y"});
  ASSERT_TRUE(queue.WaitFor(2));
  queue.DrainInto(notifier);
  EXPECT_EQ(changed, std::vector<std::string>{b});

  // Active false stops every watch; true starts none again.
  notifier.SetActive(false);
  notifier.SetActive(true);
  EXPECT_EQ(notifier.DirectoryCount(), 0);
  const size_t posted = queue.Posted();
  RunChild({"touch", b + "/z"});
  EXPECT_FALSE(queue.WaitFor(posted + 1, 500ms));
}

TEST(ThreadFileNotifier, ManyAddAndRemoveCyclesOnChurningFoldersPostNothingAfterTheJoin) {
  TTempDir temp;
  std::vector<std::string> dirs;
  for (int i = 0; i < 4; ++i) {
    dirs.push_back(temp.File("d" + std::to_string(i)));
    std::filesystem::create_directories(dirs.back());
  }
  // Another thread keeps creating and removing files in every folder, except while held.
  std::atomic<bool> hold{false};
  std::jthread churn([&](std::stop_token stop) {
    for (int n = 0; !stop.stop_requested(); ++n) {
      if (hold) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      const std::string file = dirs[n % dirs.size()] + "/f" + std::to_string(n % 7);
      MakeFile(file);
      std::filesystem::remove(file);
    }
  });
  TPostQueue queue;
  size_t postedAtDestruction = 0;
  {
    TGXThreadFileNotifier notifier(queue.Poster());
    notifier.SetDelay(1);
    int changes = 0;
    notifier.OnChange = [&](TGXThreadFileNotifier&, TGXNotifyFilters, const std::string&) { ++changes; };
    // At most two watches live at once: each odd cycle removes both.
    for (int cycle = 0; cycle < 1000; ++cycle) {
      ASSERT_TRUE(notifier.AddDirectory(dirs[cycle % dirs.size()]));
      if (cycle % 2 == 1) {
        notifier.RemoveDirectory(dirs[cycle % dirs.size()]);
        notifier.RemoveDirectory(dirs[(cycle - 1) % dirs.size()]);
        ASSERT_EQ(notifier.DirectoryCount(), 0);
        // What is still queued belongs to removed watches: all of it is dropped.
        queue.DrainInto(notifier);
        ASSERT_EQ(changes, 0);
      }
    }
    // The watches report once the churn is held (a report waits for a quiet delay, which a churn at
    // full speed may never leave on a loaded machine) and a change of its own is made (the churn may
    // not have run since the watches began), then the notifier goes while they are busy again.
    for (const std::string& dir : dirs) ASSERT_TRUE(notifier.AddDirectory(dir));
    hold = true;
    const size_t posted = queue.Posted();
    MakeFile(dirs[0] + "/held");
    ASSERT_TRUE(queue.WaitFor(posted + 1));
    hold = false;
    std::this_thread::sleep_for(20ms);
  }
  postedAtDestruction = queue.Posted();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(queue.Posted(), postedAtDestruction);
}
