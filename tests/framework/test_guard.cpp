// The event-loop guard: whatever the guarded code raises becomes one "Error" box, and the guard returns.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/guard.h"

using namespace quorel;

TEST(EventGuard, WhatTheCodeRaisesIsShownAsAnErrorAndGoesNoFurther) {
  struct Case {
    const char* name;
    std::function<void()> code;
    const char* shown;  // nullptr: no box
  };
  const Case cases[] = {
      {"nothing raised", [] {}, nullptr},
      {"the program's exception",
       [] { throw EWriteError("Cannot write file \"/w/pic1.png\". No space left on device"); },
       "Cannot write file \"/w/pic1.png\". No space left on device"},
      {"a standard exception", [] { throw std::runtime_error("Invalid bitmap"); }, "Invalid bitmap"},
      {"no memory", [] { throw std::bad_alloc(); }, "Out of memory."},
      {"not an exception class", [] { throw 42; }, "An unexpected error occurred."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedMessages script;
    RunGuarded(c.code);  // returns, whatever the code raised
    if (!c.shown) {
      EXPECT_TRUE(script.Requests().empty());
      continue;
    }
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].text, c.shown);
    EXPECT_EQ(script.Requests()[0].caption, "Error");
    EXPECT_EQ(script.Requests()[0].type, TMsgDlgType::mtError);
    EXPECT_EQ(script.Requests()[0].buttons, unsigned(mbOK));
  }
}

// A failure that comes again while its box is still open (a timer firing inside the box's own event
// loop) stacks no second box; another failure does get its own, and once the box is closed the same
// failure is shown again.
TEST(EventGuard, ARepeatWhileItsBoxIsOpenIsNotStacked) {
  std::vector<std::string> shown;
  int depth = 0;
  const TMessageHandler previous = SetMessageHandler([&](const TMessageRequest& r) {
    shown.push_back(r.text);
    if (depth++ == 0) {
      RunGuarded([] { throw std::runtime_error("tick failed"); });
      RunGuarded([] { throw std::runtime_error("other failure"); });
    }
    --depth;
    return static_cast<int>(mrOk);
  });
  RunGuarded([] { throw std::runtime_error("tick failed"); });
  RunGuarded([] { throw std::runtime_error("tick failed"); });
  SetMessageHandler(previous);
  EXPECT_EQ(shown, (std::vector<std::string>{"tick failed", "other failure", "tick failed", "other failure"}));
}
