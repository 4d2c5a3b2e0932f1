// The event loop's thread and posting to it.
#include "framework/eventloop.h"

#include <chrono>
#include <thread>

namespace quorel {

namespace {

// One mutex guards both the installed post function and the thread that installed it, so a reader
// always sees a matching pair.
std::mutex g_lock;
TLoopPost g_post;                // guarded by g_lock
std::thread::id g_loopThread;    // guarded by g_lock; meaningful while g_post is set

}  // namespace

TLoopPost InstallEventLoop(TLoopPost post) {
  std::lock_guard guard(g_lock);
  // The swap leaves the function installed before in post, which is what is returned; installing
  // an empty function uninstalls the loop, and OnEventLoopThread then answers true on every
  // thread.
  std::swap(g_post, post);
  g_loopThread = std::this_thread::get_id();
  return post;
}

bool OnEventLoopThread() {
  std::lock_guard guard(g_lock);
  return !g_post || g_loopThread == std::this_thread::get_id();
}

bool PostToEventLoop(TLoopCall call) {
  TLoopPost post;
  {
    std::lock_guard guard(g_lock);
    // The function is copied out under the lock and called outside it, so a post that blocks or
    // posts again never waits on g_lock, and a concurrent InstallEventLoop cannot destroy the
    // function mid-call.
    post = g_post;
  }
  if (!post) return false;
  post(std::move(call));
  return true;
}

TLoopPoster::TLoopPoster() : alive_(std::make_shared<bool>(true)) {}

TLoopPoster::~TLoopPoster() { *alive_ = false; }

void TLoopPoster::Post(TLoopCall call) const {
  // The wrapper captures a copy of the shared flag rather than this, so a call that runs after the
  // poster is destroyed reads false instead of touching the poster.
  PostToEventLoop([alive = alive_, call = std::move(call)] {
    if (*alive) call();
  });
}

// From here on, every PostToEventLoop lands in this queue's Post, from whichever thread posts.
TCallQueue::TCallQueue() { previous_ = InstallEventLoop([this](TLoopCall call) { Post(std::move(call)); }); }

TCallQueue::~TCallQueue() {
  // Whoever posts from now on reaches the loop put back, never this one.
  InstallEventLoop(std::move(previous_));
}

void TCallQueue::Post(TLoopCall call) {
  {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }
  // Notified after the lock is released; RunUntil's wait is the one woken.
  posted_.notify_one();
}

int TCallQueue::RunPending() {
  std::deque<TLoopCall> calls;
  {
    std::lock_guard guard(lock_);
    // The whole queue is taken in one swap, so calls posted by the calls being run go into calls_
    // and wait for the next RunPending.
    calls.swap(calls_);
  }
  for (TLoopCall& call : calls) call();
  return static_cast<int>(calls.size());
}

bool TCallQueue::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    TLoopCall call;
    {
      std::unique_lock guard(lock_);
      // The wait answers false only when the deadline passes with the queue still empty; Done is
      // then asked once more. Each call is popped singly and run outside the lock, so it may post
      // freely.
      if (!posted_.wait_until(guard, end, [this] { return !calls_.empty(); })) return done();
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

}  // namespace quorel
