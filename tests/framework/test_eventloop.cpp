// Reaching the event loop's thread from workers: calls posted from many threads all run, on the loop's
// thread, each thread's in its order; a poster's calls still waiting when it goes are dropped; a message
// box asked for on a worker is shown by the loop's thread while the worker goes on with the box's plain
// answer. ThreadSanitizer runs these as well.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "framework/dialogs.h"
#include "framework/eventloop.h"

using namespace quorel;

namespace {

TEST(EventLoop, CallsPostedFromWorkersRunOnTheLoopsThreadInEachThreadsOrder) {
  EXPECT_TRUE(OnEventLoopThread());  // no loop installed: every thread counts
  EXPECT_FALSE(PostToEventLoop([] {}));
  TCallQueue loop;
  const std::thread::id loopThread = std::this_thread::get_id();
  EXPECT_TRUE(OnEventLoopThread());
  constexpr int kThreads = 6, kCalls = 200;
  std::map<int, std::vector<int>> seen;  // loop thread only
  bool elsewhere = false;
  int ran = 0;
  {
    const TLoopPoster poster;
    std::vector<std::thread> workers;
    std::atomic<int> offLoop{0};
    for (int t = 0; t < kThreads; ++t)
      workers.emplace_back([&, t] {
        offLoop += OnEventLoopThread() ? 0 : 1;
        for (int i = 0; i < kCalls; ++i)
          poster.Post([&, t, i] {
            elsewhere = elsewhere || std::this_thread::get_id() != loopThread;
            seen[t].push_back(i);
            ++ran;
          });
      });
    EXPECT_TRUE(loop.RunUntil([&] { return ran == kThreads * kCalls; }, 20000));
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(offLoop, kThreads);
  }
  EXPECT_FALSE(elsewhere);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t(kCalls)) << t;
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[t][size_t(i)], i);
  }
}

TEST(EventLoop, CallsOfAPosterThatIsGoneAreDropped) {
  TCallQueue loop;
  int ran = 0;
  auto poster = std::make_unique<TLoopPoster>();
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) poster->Post([&] { ++ran; });
  });
  worker.join();
  poster->Post([&] { ++ran; });
  EXPECT_EQ(loop.RunPending(), 51);
  EXPECT_EQ(ran, 51);
  std::thread late([&] { poster->Post([&] { ++ran; }); });
  late.join();
  poster.reset();  // its call is still waiting
  EXPECT_EQ(loop.RunPending(), 1);
  EXPECT_EQ(ran, 51);
}

TEST(EventLoop, AMessageAskedForOnAWorkerIsShownByTheLoopsThread) {
  TCallQueue loop;
  const std::thread::id loopThread = std::this_thread::get_id();
  std::vector<std::string> shown;  // loop thread only
  bool elsewhere = false;
  const TMessageHandler previous = SetMessageHandler([&](const TMessageRequest& request) {
    elsewhere = elsewhere || std::this_thread::get_id() != loopThread;
    shown.push_back(request.text);
    return int(mrNo);
  });
  std::vector<int> answers(4);
  std::vector<std::thread> workers;
  const unsigned buttons[4] = {mbOK, mbYes | mbNo, mbNo | mbCancel, mbAbort | mbRetry};
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&, t] { answers[size_t(t)] = MessageDlg("warning " + std::to_string(t), "Warning",
                                                                  TMsgDlgType::mtWarning, buttons[t]); });
  for (std::thread& w : workers) w.join();
  // The workers went on at once with the answer a box nobody answers gives.
  EXPECT_EQ(answers, (std::vector<int>{mrOk, mrYes, mrCancel, mrCancel}));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(loop.RunPending(), 4);
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_FALSE(elsewhere);
  // On the loop's own thread the handler answers.
  EXPECT_EQ(MessageDlg("here", "Warning", TMsgDlgType::mtWarning, mbOK), mrNo);
  SetMessageHandler(previous);
}

}  // namespace
