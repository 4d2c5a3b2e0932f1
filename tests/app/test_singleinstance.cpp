#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <future>
#include <thread>

#include "app/singleinstance.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Later asks the first instance to come to the front and waits for its answer on another thread while
// this one serves, as two processes would. True when it was answered.
bool AskedAndAnswered(TSingleInstance& later) {
  auto answered = std::async(std::launch::async, [&] { return later.AskFirstToShow(2000); });
  while (answered.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  return answered.get();
}

}  // namespace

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
  EXPECT_TRUE(AskedAndAnswered(second));
  EXPECT_EQ(shown.size(), 1);

  // No folder, or a folder under a plain file: no lock can be made.
  std::ofstream(dir.File("file")) << "x";
  TSingleInstance third;
  EXPECT_EQ(third.Acquire(dir.File("file") + "/sub"), TSingleInstance::TState::Unguarded);
  EXPECT_EQ(third.Failure(), "Cannot open folder \"" + dir.File("file") + "/sub\". Not a directory");
  EXPECT_EQ(third.Acquire(""), TSingleInstance::TState::Unguarded);
  EXPECT_FALSE(third.Failure().empty());
}

// The guard is on the work folder the instances share, whatever runtime folder their environments name
// (another one, none, a relative path): a start from the desktop and one from a shell where it is set
// otherwise meet at the same lock, and the later one reaches the first.
TEST(SingleInstance, OneWorkFolderIsOneInstanceWhateverTheRuntimeFolder) {
  TestApp();
  TTempWorkFolder work;
  const std::string folder = work.path + "/quorel";
  const char* const runtimes[] = {"r1", "r2", nullptr, "relative"};
  for (const char* firstRuntime : runtimes) {
    for (const char* laterRuntime : runtimes) {
      if (firstRuntime == laterRuntime) continue;
      SCOPED_TRACE(std::string(firstRuntime ? firstRuntime : "(unset)") + " then " + (laterRuntime ? laterRuntime : "(unset)"));
      const auto runtime = [&](const char* name) {
        if (!name || std::string(name) == "relative") return std::string(name ? name : "");
        std::filesystem::create_directories(work.File(name));
        return work.File(name);
      };
      auto first = std::make_unique<TSingleInstance>();
      {
        const TScopedEnv env("XDG_RUNTIME_DIR", firstRuntime ? runtime(firstRuntime).c_str() : nullptr);
        EXPECT_EQ(TSingleInstance::DefaultFolder(), folder);
        ASSERT_EQ(first->Acquire(TSingleInstance::DefaultFolder()), TSingleInstance::TState::First);
      }
      QSignalSpy shown(first.get(), &TSingleInstance::showRequested);
      {
        const TScopedEnv env("XDG_RUNTIME_DIR", laterRuntime ? runtime(laterRuntime).c_str() : nullptr);
        TSingleInstance later;
        EXPECT_EQ(later.Acquire(TSingleInstance::DefaultFolder()), TSingleInstance::TState::AlreadyRunning);
        EXPECT_TRUE(AskedAndAnswered(later));
      }
      EXPECT_EQ(shown.size(), 1);
      first.reset();
    }
  }
}

// The guard works in every folder the program can use: the lock and the socket are reached through
// the folder's bytes as they stand, so a name that is no valid text (a byte that is not UTF-8) and a
// path too long for a socket's address are guarded like a plain name.
TEST(SingleInstance, EveryFolderIsGuarded) {
  TestApp();
  TTempDir dir;
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      {"plain", dir.File("plain")},
      {"a byte that is not UTF-8", dir.File("t \xff")},
      {"longer than a socket's address", dir.File(std::string(200, 'l'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(std::filesystem::create_directory(c.folder));
    auto first = std::make_unique<TSingleInstance>();
    ASSERT_EQ(first->Acquire(c.folder), TSingleInstance::TState::First);
    {
      QSignalSpy shown(first.get(), &TSingleInstance::showRequested);
      TSingleInstance second;
      EXPECT_EQ(second.Acquire(c.folder), TSingleInstance::TState::AlreadyRunning);
      EXPECT_TRUE(AskedAndAnswered(second));
      EXPECT_EQ(shown.size(), 1);
    }
    // The lock goes with the instance that held it.
    first.reset();
    TSingleInstance next;
    EXPECT_EQ(next.Acquire(c.folder), TSingleInstance::TState::First);
  }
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

// A lock that no running instance holds never stops a start: a damaged one (empty, garbage, too large,
// naming a process that is gone) is replaced, and whatever is not a regular file at the lock's path (a
// folder, a pipe, a link to nowhere or to a device) is removed without being read, so nothing hangs or
// grows. A folder that cannot be removed is worked around: the program starts unguarded.
TEST(SingleInstance, ALockNoInstanceHoldsIsReplaced) {
  namespace fs = std::filesystem;
  TestApp();
  struct Case {
    const char* name;
    std::function<void(const std::string& lock)> make;
    TSingleInstance::TState expected;
  };
  const Case cases[] = {
      {"empty", [](const std::string& lock) { std::ofstream{lock}; }, TSingleInstance::TState::First},
      {"garbage", [](const std::string& lock) { std::ofstream(lock) << "\x01\xfegarbage\n\n"; },
       TSingleInstance::TState::First},
      {"a process that is gone", [](const std::string& lock) { std::ofstream(lock) << "2147483647\nquorel\nhost\n"; },
       TSingleInstance::TState::First},
      {"a megabyte of digits", [](const std::string& lock) { std::ofstream(lock) << std::string(1 << 20, '7'); },
       TSingleInstance::TState::First},
      {"an empty folder", [](const std::string& lock) { fs::create_directory(lock); }, TSingleInstance::TState::First},
      {"a pipe", [](const std::string& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); },
       TSingleInstance::TState::First},
      {"a link to nowhere", [](const std::string& lock) { fs::create_symlink("nowhere", lock); },
       TSingleInstance::TState::First},
      {"a link to a device", [](const std::string& lock) { fs::create_symlink("/dev/zero", lock); },
       TSingleInstance::TState::First},
      {"a folder with a file in it",
       [](const std::string& lock) {
         fs::create_directory(lock);
         std::ofstream(lock + "/kept") << "x";
       },
       TSingleInstance::TState::Unguarded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempDir dir;
    const std::string lock = dir.File("quorel.lock");
    c.make(lock);
    const auto started = std::chrono::steady_clock::now();
    {
      TSingleInstance instance;
      EXPECT_EQ(instance.Acquire(dir.path), c.expected);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
      if (c.expected == TSingleInstance::TState::First) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
        TSingleInstance later;
        EXPECT_EQ(later.Acquire(dir.path), TSingleInstance::TState::AlreadyRunning);
      } else {
        EXPECT_TRUE(fs::exists(lock + "/kept"));
      }
    }
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  }
}
