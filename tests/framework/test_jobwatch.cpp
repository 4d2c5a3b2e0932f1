// The print jobs watched after they were handed over, and the worker that waits on the print system
// while the windows keep answering: each job is asked after until it has ended or its span is over, a
// failed one is reported once, the owner's destructor ends a question under way and joins the worker,
// and the waiting thread lets the windows answer throughout and passes on what the work raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/answeringwork.h"
#include "framework/jobwatch.h"
#include "framework/keepanswering.h"

namespace quorel {
namespace {

using namespace std::chrono_literals;
using TKind = TJobVerdict::TKind;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// What the print system says of each job in turn (the last answer repeats), and what was asked and
// reported, as the watch's worker leaves it.
struct TScriptedPrintSystem {
  std::mutex mutex;
  std::map<int, std::vector<TJobVerdict>> answers;
  std::map<int, int> asked;
  std::vector<std::pair<int, std::string>> reported;

  TJobVerdict Ask(const TWatchedJob& job) {
    std::lock_guard lock(mutex);
    const std::vector<TJobVerdict>& said = answers[job.id];
    const int n = asked[job.id]++;
    return said[std::min<size_t>(static_cast<size_t>(n), said.size() - 1)];
  }
  void Report(const TWatchedJob& job, const std::string& cause) {
    std::lock_guard lock(mutex);
    reported.emplace_back(job.id, cause);
  }
  int Asked(int id) {
    std::lock_guard lock(mutex);
    return asked[id];
  }
};

TEST(JobWatch, EachJobIsAskedAfterUntilItEndsAndAFailedOneIsReportedOnce) {
  TScriptedPrintSystem system;
  system.answers[1] = {{TKind::Going, ""}, {TKind::Going, ""}, {TKind::Failed, "stopped"}};
  system.answers[2] = {{TKind::Going, ""}, {TKind::Done, ""}};
  system.answers[3] = {{TKind::Going, ""}};  // never ends: watched for its span only
  system.answers[4] = {{TKind::Failed, "cancelled"}};
  {
    TJobWatch watch([&](const TWatchedJob& job, const std::atomic<bool>&) { return system.Ask(job); },
                    [&](const TWatchedJob& job, const std::string& cause) { system.Report(job, cause); }, 5, 300);
    for (int id = 1; id <= 4; ++id) watch.Watch({id, "q" + std::to_string(id)});
    ASSERT_TRUE(WaitFor([&] { return watch.Watching() == 0; }));
    const int asked3 = system.Asked(3);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(system.Asked(3), asked3) << "a job past its span is asked after no more";
    EXPECT_EQ(system.Asked(1), 3);
    EXPECT_EQ(system.Asked(2), 2);
    EXPECT_EQ(system.Asked(4), 1);
    EXPECT_GT(asked3, 3);
    // A job watched after the others had ended wakes the worker again.
    {
      std::lock_guard lock(system.mutex);
      system.answers[5] = {{TKind::Failed, "aborted"}};
    }
    watch.Watch({5, "q5"});
    ASSERT_TRUE(WaitFor([&] { return watch.Watching() == 0; }));
  }
  std::sort(system.reported.begin(), system.reported.end());
  EXPECT_EQ(system.reported, (std::vector<std::pair<int, std::string>>{{1, "stopped"}, {4, "cancelled"}, {5, "aborted"}}));
}

TEST(JobWatch, TheOwnerEndsAQuestionUnderWayAndJoinsTheWorker) {
  std::atomic<bool> asking{false}, sawStop{false};
  const auto start = std::chrono::steady_clock::now();
  {
    TJobWatch watch(
        [&](const TWatchedJob&, const std::atomic<bool>& stop) {
          asking = true;
          // A print system that never answers: the question ends only when told to stop.
          while (!stop) std::this_thread::sleep_for(1ms);
          sawStop = true;
          return TJobVerdict{};
        },
        [](const TWatchedJob&, const std::string&) { ADD_FAILURE() << "nothing is reported on the way out"; }, 1,
        60000);
    watch.Watch({1, "q"});
    ASSERT_TRUE(WaitFor([&] { return asking.load(); }));
  }
  EXPECT_TRUE(sawStop);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(RunWhileAnswering, TheWindowsAnswerUntilTheWorkHasEndedAndItsFailurePassesOn) {
  std::atomic<int> answered{0};
  std::atomic<bool> workDone{false};
  std::thread::id workThread;
  SetKeepAnsweringHandler([&] { ++answered; });
  RunWhileAnswering([&] {
    workThread = std::this_thread::get_id();
    // Works until the calling thread has let the windows answer several times.
    WaitFor([&] { return answered >= 3; });
    workDone = true;
  });
  EXPECT_TRUE(workDone);
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_GE(answered, 3);

  EXPECT_THROW(RunWhileAnswering([] { throw std::runtime_error("refused"); }), std::runtime_error);

  // What the windows' own handling raises waits until the work is over, then passes on.
  std::atomic<bool> ended{false};
  SetKeepAnsweringHandler([] { throw std::logic_error("from a window"); });
  EXPECT_THROW(RunWhileAnswering([&] {
                 std::this_thread::sleep_for(60ms);
                 ended = true;
               }),
               std::logic_error);
  EXPECT_TRUE(ended);
  SetKeepAnsweringHandler(nullptr);
}

}  // namespace
}  // namespace quorel
