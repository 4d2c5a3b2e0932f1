// The background fill pool: every job of a batch runs once on the workers, a new batch drops what the
// old one had not started and marks the old results stale, and the owner's Stop joins running jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "framework/fillpool.h"

namespace quorel {
namespace {

// The owner's side: results posted by the jobs, read after the pool is idle.
struct TPosted {
  std::mutex mutex;
  std::vector<std::pair<uint64_t, int>> results;
  std::set<std::thread::id> threads;
  void Post(uint64_t generation, int index) {
    std::lock_guard lock(mutex);
    results.emplace_back(generation, index);
    threads.insert(std::this_thread::get_id());
  }
};

TEST(FillPool, RunsEveryJobOfABatchOnceOnTheWorkers) {
  for (int threads : {1, 3}) {
    TPosted posted;
    TFillPool pool(threads);
    const uint64_t generation = pool.Start(200, [&](uint64_t g, int i) { posted.Post(g, i); });
    pool.WaitIdle();
    ASSERT_EQ(posted.results.size(), 200u) << threads;
    std::set<int> seen;
    for (auto [g, i] : posted.results) {
      EXPECT_EQ(g, generation);
      seen.insert(i);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 199);
    EXPECT_EQ(posted.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_FALSE(pool.Stale(generation));
  }
}

// A job held at a gate shows a new batch dropping the old batch's unstarted jobs while the held one
// finishes under the old, now stale, generation.
TEST(FillPool, ANewBatchDropsTheOldOnesUnstartedJobs) {
  std::mutex gateMutex;
  std::condition_variable gate;
  bool open = false;
  std::atomic<int> started{0};
  TPosted posted;
  TFillPool pool(1);
  const uint64_t first = pool.Start(50, [&](uint64_t g, int i) {
    ++started;
    std::unique_lock lock(gateMutex);
    gate.wait(lock, [&] { return open; });
    posted.Post(g, i);
  });
  while (started == 0) std::this_thread::yield();
  const uint64_t second = pool.Start(3, [&](uint64_t g, int i) { posted.Post(g, i); });
  EXPECT_NE(first, second);
  EXPECT_TRUE(pool.Stale(first));
  {
    std::lock_guard lock(gateMutex);
    open = true;
  }
  gate.notify_all();
  pool.WaitIdle();
  const std::vector<std::pair<uint64_t, int>> expected{{first, 0}, {second, 0}, {second, 1}, {second, 2}};
  EXPECT_EQ(posted.results, expected);
}

TEST(FillPool, CancelAndStopLeaveNoJobRunning) {
  std::atomic<int> done{0};
  {
    TFillPool pool(2);
    pool.Start(100000, [&](uint64_t, int) { ++done; });
    pool.Cancel();
    const int afterCancel = done;
    pool.WaitIdle();
    EXPECT_LE(done - afterCancel, 2);  // at most the jobs running when it was cancelled
    pool.Start(1000000, [&](uint64_t, int) { ++done; });
    pool.Stop();
    const int afterStop = done;
    EXPECT_EQ(done, afterStop);
    // A stopped pool takes no jobs.
    pool.Start(5, [&](uint64_t, int) { ++done; });
    pool.WaitIdle();
    EXPECT_EQ(done, afterStop);
    pool.Stop();
  }
}

}  // namespace
}  // namespace quorel
