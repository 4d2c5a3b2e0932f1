// Pasting into the word processor and the presentation program over the scripted office, the real
// backend that has no office program to drive, and Go To URL over the recording launcher.
#include <gtest/gtest.h>

#include "app/core/capturelist.h"
#include "app/core/officepaste.h"
#include "app/core/weblinks.h"
#include "framework/dialogs.h"
#include "platform/launcher.h"
#include "platform/office.h"

namespace quorel {
namespace {

using Steps = std::vector<std::string>;
// The question is compared verbatim, line break included, so any change to its wording must be
// made here too.
const std::string kAskWord = "MS Word is not currently running. Do you want\nto insert this image in a new session of MS Word?";
const std::string kAskPowerPoint =
    "MS PowerPoint is not currently running. Do you want\nto insert this image in a new session of MS PowerPoint?";

// Each case gets its own fake office and scripted messages, and the recorded steps show the order
// of calls. Release ends every path, including failures and the answer No.
TEST(OfficePaste, WordFollowsTheRunningProgramOrAsksToStartOne) {
  struct Case {
    const char* name;
    bool running, documentOpen;
    int answer;  // to the question, 0 when none is expected
    // The name of the step at which the fake office is made to fail.
    const char* failAt;
    // The value InsertClipboardIntoDocument must return. Answering No still gives 1; only a failed
    // step gives 0.
    int result;
    Steps steps;
  };
  const Case cases[] = {
      {"running with a document", true, true, 0, "", 1, {"ConnectRunning", "UseActiveDocument", "Paste", "Release"}},
      {"running without a document", true, false, 0, "", 1,
       {"ConnectRunning", "UseActiveDocument", "AddDocument", "Paste", "Release"}},
      {"not running, Yes", false, false, mrYes, "", 1,
       {"ConnectRunning", "StartNew", "AddDocument", "Show", "Paste", "Release"}},
      {"not running, No", false, false, mrNo, "", 1, {"ConnectRunning", "Release"}},
      {"paste fails", true, true, 0, "Paste", 0, {"ConnectRunning", "UseActiveDocument", "Paste", "Release"}},
      {"start fails", false, false, mrYes, "StartNew", 0, {"ConnectRunning", "StartNew", "Release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeOffice office;
    office.running = c.running;
    office.documentOpen = c.documentOpen;
    office.failAt = c.failAt;
    TScriptedMessages messages;
    // An answer is scripted only where the question is expected; otherwise the else branch checks
    // that no message was shown at all.
    if (c.answer) messages.Answer(c.answer);
    EXPECT_EQ(InsertClipboardIntoDocument(), c.result);
    EXPECT_EQ(office.steps, c.steps);
    if (c.answer) {
      ASSERT_EQ(messages.Requests().size(), 1u);
      EXPECT_EQ(messages.Requests()[0].text, kAskWord);
      EXPECT_EQ(messages.Requests()[0].caption, "Warning");
      // The question must offer exactly Yes and No.
      EXPECT_EQ(messages.Requests()[0].buttons, unsigned(mbYes | mbNo));
    } else {
      EXPECT_TRUE(messages.Requests().empty());
    }
  }
}

// The three blocks each build a fresh fake office. The first expects the bracketed recordings
// verbatim, with Show after Paste and a single paste.
TEST(OfficePaste, PowerPointAddsAPresentationWhenNoneIsOpenAndPastesOnce) {
  {
    platform::FakeOffice office;
    office.documentOpen = false;
    TScriptedMessages messages;
    EXPECT_EQ(InsertClipboardIntoPresentation(), 1);
    EXPECT_EQ(office.steps, (Steps{"ConnectRunning [GetActiveObject]", "UseActiveDocument [11 ActiveWindow, 17 View, 9]",
                                   "AddDocument [7 Presentations, 13 Add]", "Paste [11 ActiveWindow, 17 View, 14 Paste]",
                                   "Show [44 Visible]", "Release"}));
    EXPECT_EQ(office.pastes, 1);
    EXPECT_TRUE(messages.Requests().empty());
  }
  {
    platform::FakeOffice office;
    office.running = false;
    TScriptedMessages messages;
    messages.Answer(mrNo);
    // Declining to start the program still returns 1, but nothing is pasted.
    EXPECT_EQ(InsertClipboardIntoPresentation(), 1);
    EXPECT_EQ(office.pastes, 0);
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].text, kAskPowerPoint);
  }
  {
    platform::FakeOffice office;
    office.running = false;
    TScriptedMessages messages;
    messages.Answer(mrYes);
    EXPECT_EQ(InsertClipboardIntoPresentation(), 1);
    EXPECT_EQ(office.pastes, 1);
    // After Yes, the fake office reports a document open, so a presentation was added before the
    // paste.
    EXPECT_TRUE(office.documentOpen);
  }
}

// With no FakeOffice in scope, both calls fail at connecting and return 0 before any question
// could be put.
TEST(OfficePaste, TheRealBackendFailsAtTheFirstStepWithoutAsking) {
  TScriptedMessages messages;
  EXPECT_EQ(InsertClipboardIntoDocument(), 0);
  EXPECT_EQ(InsertClipboardIntoPresentation(), 0);
  EXPECT_TRUE(messages.Requests().empty());
}

// The longUrl flag picks the branch: false opens by address, true opens a browser. The call with
// true resets the flag, so the third call takes the address branch again for the same long URL.
TEST(GoToUrl, OpensTheSelectedCapturesAddressByTheRightBranch) {
  platform::FakeDesktopLauncher launcher;
  TScriptedMessages messages;
  TCaptureList list;
  list.Add("/w/pic1.png", "http://example.com/page");
  // This URL is more than 300 characters long.
  list.Add("/w/pic2.png", "https://example.com/" + std::string(300, 'x'));
  bool longUrl = false;
  list.SelectOnly(0);
  GotoURL1Click(list, longUrl);
  list.SelectOnly(1);
  longUrl = true;
  GotoURL1Click(list, longUrl);
  EXPECT_FALSE(longUrl);
  GotoURL1Click(list, longUrl);
  using Kind = platform::FakeDesktopLauncher::Kind;
  const std::vector<platform::FakeDesktopLauncher::Request> expected = {
      {Kind::Address, {"http://example.com/page"}, ""},
      {Kind::Browser, {list.Entry(1).url}, ""},
      {Kind::Address, {list.Entry(1).url}, ""},
  };
  EXPECT_EQ(launcher.requests, expected);
  EXPECT_TRUE(messages.Requests().empty());
}

// None of the four URLs is a web address. Each yields one Error message and the launcher is never
// called.
TEST(GoToUrl, RefusesWhatIsNotAWebAddressAndAsksForOneSelection) {
  platform::FakeDesktopLauncher launcher;
  TScriptedMessages messages;
  TCaptureList list;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/home/user/page.html", ""})
    list.Add("/w/pic.png", url);
  bool longUrl = false;
  for (int i = 0; i < list.Count(); ++i) {
    list.SelectOnly(i);
    GotoURL1Click(list, longUrl);
    ASSERT_EQ(messages.Requests().size(), size_t(i + 1));
    EXPECT_EQ(messages.Requests().back().caption, "Error");
    // Only the first three URLs are searched for in the message text.
    if (i < 3) {
      EXPECT_NE(messages.Requests().back().text.find(list.Entry(i).url), std::string::npos);
    }
  }
  list.ClearSelection();
  GotoURL1Click(list, longUrl);
  list.SelectAll();
  GotoURL1Click(list, longUrl);
  // Messages 4 and 5 come from the empty selection and the full selection, in that order.
  EXPECT_EQ(messages.Requests()[4].text, "Please select an image name");
  EXPECT_EQ(messages.Requests()[5].text, "Please select one image name only");
  EXPECT_TRUE(launcher.requests.empty());
}

}  // namespace
}  // namespace quorel
