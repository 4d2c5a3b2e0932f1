// One print at a time: work kept while a print runs waits for the print's end and then runs in the order
// it was kept, each on the event loop; a print one of them starts holds the rest back; a failure of one
// is shown and the rest still run; with no print running work runs at once.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/dialogs.h"
#include "framework/eventloop.h"
#include "framework/printgate.h"

using namespace quorel;

namespace {

TEST(PrintGate, WorkKeptDuringAPrintRunsAfterItInOrder) {
  TCallQueue loop;
  TScriptedMessages script;
  std::vector<std::string> ran;
  EXPECT_FALSE(PrintRunning());
  EXPECT_TRUE(AfterPrint([&] { ran.push_back("at once"); }));
  EXPECT_EQ(ran, std::vector<std::string>{"at once"});
  ran.clear();

  std::optional<TPrintRunning> print(std::in_place);
  EXPECT_TRUE(PrintRunning());
  EXPECT_TRUE(AfterPrintWaits());
  EXPECT_FALSE(AfterPrint([&] { ran.push_back("hotkey print"); }));
  // A work that starts a print of its own: what was kept after it waits for that print as well, and
  // what that print keeps comes after everything kept before.
  EXPECT_FALSE(AfterPrint([&] {
    ran.push_back("second print starts");
    const TPrintRunning second;
    EXPECT_TRUE(PrintRunning());
    EXPECT_FALSE(AfterPrint([&] { ran.push_back("kept during the second print"); }));
    loop.RunPending();  // the second print lets events run: nothing kept runs inside it
    ran.push_back("second print ends");
  }));
  EXPECT_FALSE(AfterPrint([] { throw std::runtime_error("The capture cannot be saved."); }));
  EXPECT_FALSE(AfterPrint([&] {
    ran.push_back("close");
    // What a kept work asks for while it runs (the close's own confirmation) is part of it.
    EXPECT_FALSE(AfterPrintWaits());
    EXPECT_TRUE(AfterPrint([&] { ran.push_back("close confirmed"); }));
  }));
  EXPECT_EQ(WaitingAfterPrint(), 4);

  // Events while the print runs (a box of its own, KeepAnswering) run nothing kept.
  loop.RunPending();
  EXPECT_TRUE(ran.empty());
  {
    // A nested mark (the page printer's job inside a command's) ends before the print does.
    const TPrintRunning job;
  }
  loop.RunPending();
  EXPECT_TRUE(ran.empty());

  print.reset();
  EXPECT_FALSE(PrintRunning());
  // Nothing runs inside the end of the print itself: the kept work comes on the event loop.
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(AfterPrintWaits());
  // Work asked for after the print ended but before the kept work ran keeps its place behind it.
  EXPECT_FALSE(AfterPrint([&] { ran.push_back("after the end"); }));
  loop.RunPending();
  loop.RunPending();
  EXPECT_EQ(ran, (std::vector<std::string>{"hotkey print", "second print starts", "second print ends", "close",
                                           "close confirmed", "after the end", "kept during the second print"}));
  EXPECT_EQ(WaitingAfterPrint(), 0);
  EXPECT_FALSE(AfterPrintWaits());
  // The failure was shown as any failure from the event loop is, and did not stop the others.
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].text, "The capture cannot be saved.");
}

TEST(PrintGate, WithoutAnEventLoopKeptWorkRunsAtThePrintsEnd) {
  std::vector<int> ran;
  {
    const TPrintRunning print;
    AfterPrint([&] { ran.push_back(1); });
    AfterPrint([&] { ran.push_back(2); });
    EXPECT_TRUE(ran.empty());
  }
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
