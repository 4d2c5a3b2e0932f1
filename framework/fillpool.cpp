/*
 * Runs one batch of numbered jobs at a time on a fixed set of worker threads. Start, Cancel and
 * Stop each advance generation_ under mutex_ and reset next_ and count_; a worker claims the next
 * index under the same mutex, runs the job unlocked with the generation it saw, then lowers
 * running_ and signals idle_. Workers hold their own shared_ptr to the job, so replacing job_
 * never destroys a function still running. Workers leave only through stopping_.
 */
#include "framework/fillpool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace quorel {
namespace {
constexpr int kBackgroundNice = 10;
}  // namespace

TFillPool::TFillPool(int threads) {
  // hardware_concurrency may answer 0; the max keeps at least one thread.
  threadCount_ = threads > 0 ? threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  threads_.reserve(static_cast<size_t>(threadCount_));
  for (int i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { Run(); });
}

TFillPool::~TFillPool() { Stop(); }

uint64_t TFillPool::Start(int count, TJob job) {
  std::lock_guard lock(mutex_);
  ++generation_;
  // After Stop the generation still advances, so results of the old batch turn stale, but no job
  // is installed and no worker wakes.
  if (stopping_) return generation_;
  job_ = std::make_shared<const TJob>(std::move(job));
  next_ = 0;
  // A negative count becomes an empty batch.
  count_ = std::max(0, count);
  wake_.notify_all();
  return generation_;
}

void TFillPool::Cancel() {
  std::lock_guard lock(mutex_);
  ++generation_;
  job_.reset();
  // Jobs already running keep going and stay counted in running_, so WaitIdle still waits for
  // them.
  next_ = count_ = 0;
}

uint64_t TFillPool::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

bool TFillPool::Stale(uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return generation != generation_;
}

void TFillPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0 && next_ >= count_; });
}

void TFillPool::Stop() {
  {
    std::lock_guard lock(mutex_);
    // A second Stop, after the threads were joined, returns at once.
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    ++generation_;
    job_.reset();
    next_ = count_ = 0;
    wake_.notify_all();
  }
  // Joined outside the lock: the workers need mutex_ to see stopping_ and return.
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void TFillPool::Run() {
  // Background work: a thread of the pool gives way to the owner's thread whenever that one has work,
  // so a window filled by the pool keeps answering. (Only this thread's niceness changes.)
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kBackgroundNice);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || next_ < count_; });
    // stopping_ is checked first, so jobs of the batch not yet claimed are dropped on Stop.
    if (stopping_) return;
    const int index = next_++;
    // The generation is read under the same lock as the index, so a job's result carries the batch
    // that gave it that index.
    const uint64_t generation = generation_;
    const std::shared_ptr<const TJob> job = job_;
    ++running_;
    lock.unlock();
    (*job)(generation, index);
    lock.lock();
    --running_;
    // Every job end notifies; WaitIdle re-checks its predicate itself.
    idle_.notify_all();
  }
}

}  // namespace quorel
