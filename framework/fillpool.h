#pragma once
// TFillPool: a fixed set of worker threads that works through one batch of numbered jobs at a time, the
// way a window fills its cells in the background. Starting a batch begins a new generation and drops
// whatever the previous batch had not started; jobs already running finish, and their results carry the
// old generation so the owner can tell them apart and drop them.
//
// The pool never touches its owner's data: a job is a function that owns copies of what it works on and
// hands its result back by posting it to the owner's thread (the owner's poster decides how). All state
// is guarded by one mutex. The owner joins the threads: the destructor (or Stop) cancels the batch and
// waits for every running job. Plain C++: no Qt.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorel {

class TFillPool {
public:
  // Runs job Index (0-based) of the batch of Generation on a worker thread; a job catches its own
  // failures and reports them through its result.
  using TJob = std::function<void(uint64_t generation, int index)>;

  // Threads workers (0: one per processor, at least one). The threads start at once and wait.
  explicit TFillPool(int threads = 0);
  // Stops and joins the workers.
  ~TFillPool();
  TFillPool(const TFillPool&) = delete;
  TFillPool& operator=(const TFillPool&) = delete;

  // Begins a new generation of Count jobs run in ascending order of Index (several at a time); the
  // previous batch's jobs not yet started are dropped. Returns the new generation (never 0).
  uint64_t Start(int count, TJob job);
  // Drops the jobs not yet started and begins a new, empty generation.
  void Cancel();
  // The generation of the last Start or Cancel (0 before either).
  uint64_t Generation() const;
  // True when Generation is no longer the pool's: a long job may ask and stop early.
  bool Stale(uint64_t generation) const;
  // Blocks until no job of any generation is queued or running (tests and benchmarks).
  void WaitIdle();
  // Cancels, then joins every worker; the pool takes no jobs afterwards. Safe to call twice.
  void Stop();
  int ThreadCount() const { return threadCount_; }

private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a batch started or the pool stops
  std::condition_variable idle_;  // a job ended
  std::shared_ptr<const TJob> job_;
  uint64_t generation_ = 0;
  int next_ = 0;
  int count_ = 0;
  int running_ = 0;
  bool stopping_ = false;
  int threadCount_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace quorel
