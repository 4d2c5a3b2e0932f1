#pragma once
// The thread that runs the program's event loop (the GUI thread), and the one way a worker thread
// reaches it: a call posted to the loop runs there later, calls from one thread in the order posted.
//
// The loop is installed once, on its own thread: the program installs Qt's (a queued call to the
// application object, framework/qt); plain tests and tools install a TCallQueue and run it themselves.
// A TLoopPoster ties the calls posted through it to the life of the object that owns it: calls still
// waiting when the poster goes are dropped with it, so a late result never reaches an object that is
// gone. Plain C++: no Qt, so the threaded code that posts is built and tested under ThreadSanitizer.
//
// InstallEventLoop and a TLoopPoster's construction and destruction run on the loop's thread; posting
// and OnEventLoopThread are safe from any thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quorel {

using TLoopCall = std::function<void()>;
using TLoopPost = std::function<void(TLoopCall call)>;

// Installs Post (which must run each call later on the calling thread's event loop) as the process's
// event loop; the calling thread becomes the loop's thread. Returns the loop installed before (null
// for none), so a test can put it back.
TLoopPost InstallEventLoop(TLoopPost post);
// True on the event loop's thread, and on every thread while no loop is installed (then no thread is
// special: tools and plain tests run everything where they call it).
bool OnEventLoopThread();
// Posts Call to the event loop; false, and nothing posted, when no loop is installed.
bool PostToEventLoop(TLoopCall call);

class TLoopPoster {
public:
  TLoopPoster();
  // Calls still waiting in the loop are dropped.
  ~TLoopPoster();
  TLoopPoster(const TLoopPoster&) = delete;
  TLoopPoster& operator=(const TLoopPoster&) = delete;

  // Any thread, while the poster exists: Call runs later on the loop's thread unless the poster is gone
  // by then. Without an installed loop nothing runs.
  void Post(TLoopCall call) const;

private:
  std::shared_ptr<bool> alive_;  // cleared, and read by the posted calls, on the loop's thread only
};

// A plain event loop: calls posted from any thread wait in a locked queue until the owner's thread runs
// them. Installed as the process's loop while it lives (on the thread that makes it).
class TCallQueue {
public:
  TCallQueue();
  ~TCallQueue();  // puts the loop installed before back; calls still waiting are dropped
  TCallQueue(const TCallQueue&) = delete;
  TCallQueue& operator=(const TCallQueue&) = delete;

  void Post(TLoopCall call);
  // Runs the calls waiting now, in order (calls they post wait for the next run); how many ran.
  int RunPending();
  // Runs calls as they come until Done is true (asked after each call and before waiting) or
  // TimeoutMs has passed; Done's last answer.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs);

private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<TLoopCall> calls_;  // guarded by lock_
  TLoopPost previous_;
};

}  // namespace quorel
