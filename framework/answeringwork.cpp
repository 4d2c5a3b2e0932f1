#include "framework/answeringwork.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "framework/keepanswering.h"

namespace quorel {

void RunWhileAnswering(const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;            // guarded by mutex
  std::exception_ptr failure;   // written by the worker before done, read after the join
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_one();
  });
  // What the windows' own handling raises is passed on too, but only after the worker has ended.
  std::exception_ptr answering;
  for (;;) {
    {
      std::unique_lock lock(mutex);
      if (ended.wait_for(lock, std::chrono::milliseconds(kAnsweringIntervalMs), [&] { return done; })) break;
    }
    if (answering) continue;
    try {
      KeepAnswering();
    } catch (...) {
      answering = std::current_exception();
    }
  }
  worker.join();
  if (failure) std::rethrow_exception(failure);
  if (answering) std::rethrow_exception(answering);
}

}  // namespace quorel
