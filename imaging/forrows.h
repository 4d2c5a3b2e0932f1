#pragma once
// Work shared out among threads the caller starts for one call and joins before returning: the way the
// library's row loops (the resampler's passes, the PNG writer's bands) use every processor. The calling
// thread takes part; no thread outlives the call.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace quorel {

// The processors this process may run on (its affinity mask), at least 1.
inline int AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Runs Work(begin, end, thread) over items 0 .. Count - 1 in chunks shared out among up to Threads threads
// (0: one per processor). Work must not raise on the other threads. The calling thread takes part and alone
// reports progress, from the count of items all threads have done: after each of its chunks when the count
// has grown, and once more when every thread has finished, so a pass always reports its end, however the
// items were shared out. When a thread cannot be started, the threads there are share the items.
template <class Work>
void ForRows(int count, int threads, const Work& work, const std::function<void(int64_t)>& progress = nullptr) {
  if (threads <= 0) threads = static_cast<int>(std::thread::hardware_concurrency());
  std::atomic<int> next{0}, done{0};
  int reported = 0;
  auto report = [&] {
    const int now = done.load();
    if (now > reported && progress) progress(now);
    reported = now;
  };
  const int chunk = std::max(1, std::min(16, count / std::max(1, threads * 4)));
  auto run = [&](int thread, bool caller) {
    for (;;) {
      const int begin = next.fetch_add(chunk);
      if (begin >= count) break;
      const int end = std::min(count, begin + chunk);
      work(begin, end, thread);
      done.fetch_add(end - begin);
      if (caller) report();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(run, t, false);
    } catch (const std::system_error&) {
      break;
    }
  }
  run(0, true);
  for (std::thread& t : pool) t.join();
  report();
}

}  // namespace quorel
