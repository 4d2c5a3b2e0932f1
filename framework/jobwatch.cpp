/*
 * Follows watched print jobs from one worker thread. Watch appends an entry with its deadline
 * under mutex_ and wakes the worker; the worker waits for a job, waits one interval (cut short by
 * stop_), copies the list, asks after each job without the lock, reports failures, then removes
 * under the lock the ids that ended or passed their deadline. The destructor sets stop_, wakes the
 * worker and joins it.
 */
#include "framework/jobwatch.h"

#include <algorithm>

namespace quorel {

TJobWatch::TJobWatch(TAsk ask, TReport report, int intervalMs, int spanMs)
    : ask_(std::move(ask)), report_(std::move(report)), interval_(intervalMs), span_(spanMs) {
  worker_ = std::thread([this] { Run(); });
}

TJobWatch::~TJobWatch() {
  {
    std::lock_guard lock(mutex_);
    // stop_ is set while holding mutex_, so the worker cannot check its predicate, miss the notify
    // and then block.
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void TJobWatch::Watch(TWatchedJob job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(job), std::chrono::steady_clock::now() + span_});
  }
  wake_.notify_all();
}

int TJobWatch::Watching() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(jobs_.size());
}

void TJobWatch::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    // The interval wait answers true only when stop_ was set.
    if (wake_.wait_for(lock, interval_, [this] { return stop_.load(); })) return;
    // The questions are asked without the lock, so Watch never waits for the print system.
    const std::vector<TEntry> asked = jobs_;
    lock.unlock();
    std::vector<int> over;
    for (const TEntry& entry : asked) {
      if (stop_) break;
      const TJobVerdict verdict = ask_(entry.job, stop_);
      if (stop_) break;
      if (verdict.kind == TJobVerdict::TKind::Failed) report_(entry.job, verdict.cause);
      // A Failed job is reported and dropped in the same pass, so it is reported once; a Going job
      // past its deadline is dropped without a report.
      if (verdict.kind != TJobVerdict::TKind::Going || std::chrono::steady_clock::now() >= entry.until)
        over.push_back(entry.job.id);
    }
    lock.lock();
    // Matching is by id, so entries sharing an id are all removed together.
    std::erase_if(jobs_, [&](const TEntry& e) { return std::find(over.begin(), over.end(), e.job.id) != over.end(); });
  }
}

}  // namespace quorel
