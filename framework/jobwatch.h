#pragma once
// The print jobs the program handed to the print system, followed until each has ended. One worker
// thread asks after every watched job each interval, through the Ask function its owner gives (which
// ends within limits of its own, and early once Stop is set); a job the print system cancelled, aborted
// or stopped is reported once through Report, called on the worker (the owner posts it on to its own
// thread). A job is watched until it has ended or for a span after it was handed over, whichever comes
// first. The owner's destructor stops the worker and joins it. Plain C++: no Qt, no print system.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorel {

// How often each job is asked after, and how long it is watched at most.
inline constexpr int kJobWatchIntervalMs = 1000;
inline constexpr int kJobWatchSpanMs = 10 * 60 * 1000;

struct TWatchedJob {
  int id = 0;
  std::string queue;              // the destination it was sent to, as the user knows it
  bool stoppedQueueTold = false;  // the user already knows its queue is stopped
};

// What the print system says of a job when asked.
struct TJobVerdict {
  enum class TKind {
    Going,   // waiting or printing, or the print system did not answer this time
    Done,    // completed, or gone from the print system's list
    Failed,  // cancelled, aborted or stopped: Cause says so
  };
  TKind kind = TKind::Going;
  std::string cause;
};

class TJobWatch {
public:
  using TAsk = std::function<TJobVerdict(const TWatchedJob& job, const std::atomic<bool>& stop)>;
  using TReport = std::function<void(const TWatchedJob& job, const std::string& cause)>;

  // Starts the worker, which waits until a job is watched.
  TJobWatch(TAsk ask, TReport report, int intervalMs = kJobWatchIntervalMs, int spanMs = kJobWatchSpanMs);
  // Stops asking (a question under way is told to stop) and joins the worker; jobs still watched are
  // left to the print system.
  ~TJobWatch();
  TJobWatch(const TJobWatch&) = delete;
  TJobWatch& operator=(const TJobWatch&) = delete;

  // Any thread: Job is watched from now on; first asked after one interval.
  void Watch(TWatchedJob job);
  // Any thread: how many jobs are watched now.
  int Watching() const;

private:
  struct TEntry {
    TWatchedJob job;
    std::chrono::steady_clock::time_point until;
  };
  void Run();

  const TAsk ask_;
  const TReport report_;
  const std::chrono::milliseconds interval_;
  const std::chrono::milliseconds span_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<TEntry> jobs_;  // guarded by mutex_
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

}  // namespace quorel
