#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/singleinstance.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

// One instance per folder: the first holds the lock and answers a later start's request to come to
// the front; a folder where no lock can be made lets the program start unguarded.
TEST(SingleInstance, FirstHoldsTheLockAndAnswersLaterStarts) {
  TestApp();
  TTempDir dir;
  TSingleInstance first;
  ASSERT_EQ(first.Acquire(dir.path), TSingleInstance::TState::First);
  QSignalSpy shown(&first, &TSingleInstance::showRequested);

  TSingleInstance second;
  EXPECT_EQ(second.Acquire(dir.path), TSingleInstance::TState::AlreadyRunning);
  // The later start waits for its answer on another thread while this one serves, as two processes would.
  auto answered = std::async(std::launch::async, [&] { return second.AskFirstToShow(2000); });
  while (answered.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_TRUE(answered.get());
  EXPECT_EQ(shown.size(), 1);

  // No folder, or a folder under a plain file: no lock can be made.
  std::ofstream(dir.File("file")) << "x";
  TSingleInstance third;
  EXPECT_EQ(third.Acquire(dir.File("file") + "/sub"), TSingleInstance::TState::Unguarded);
  EXPECT_EQ(third.Acquire(""), TSingleInstance::TState::Unguarded);
}

// A later start whose request nobody answers (the socket is gone) gives up instead of waiting.
TEST(SingleInstance, AnUnansweredRequestGivesUp) {
  TestApp();
  TTempDir dir;
  TSingleInstance lone;
  EXPECT_EQ(lone.Acquire(dir.path), TSingleInstance::TState::First);
  std::filesystem::remove(dir.File("quorel.socket"));
  TSingleInstance late;
  EXPECT_EQ(late.Acquire(dir.path), TSingleInstance::TState::AlreadyRunning);
  EXPECT_FALSE(late.AskFirstToShow(200));
}
