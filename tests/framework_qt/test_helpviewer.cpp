/*
 * Tests the help viewer. The fake viewer records requests only while it exists. QtHelpViewer opens
 * index.html for the contents and "<number>.html" for a context page, taken from its folder. It
 * passes only existing pages to an injected opener and shows an "Error" box for a missing page, a
 * refused open, or a failure the opener reports later.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/dialogs.h"
#include "framework/qt/helpviewer.h"
#include "platform/help.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
using platform::HelpCommand;

TEST(HelpViewer, TheFakeRecordsRequestsWhileItIsInstalled) {
  {
    platform::FakeHelpViewer fake;
    platform::GetHelpViewer().ShowContents();
    platform::GetHelpViewer().ShowContext(103);
    EXPECT_EQ(fake.requests, (std::vector<platform::FakeHelpViewer::Request>{{HelpCommand::Contents, 0},
                                                                               {HelpCommand::Context, 103}}));
  }
  platform::GetHelpViewer().ShowContext(101);  // the viewer that does nothing is back
}

TEST(HelpViewer, OpensTheContentsOrTheContextPageAndReportsAPageItCannotOpen) {
  TestApp();
  TTempDir dir;
  std::ofstream(dir.File("index.html")) << "<html></html>";
  std::ofstream(dir.File("101.html")) << "<html></html>";
  std::vector<std::string> opened;
  bool openWorks = true;
  platform::ExitReport lastReport;
  // The opener records each path, keeps the failure callback it receives and returns openWorks, so
  // the test can switch between a working and a refusing desktop.
  QtHelpViewer viewer(dir.path, [&](const std::string& path, platform::ExitReport onFailure) {
    opened.push_back(path);
    lastReport = std::move(onFailure);
    return openWorks;
  });
  TScriptedMessages messages;

  viewer.ShowContents();
  viewer.ShowContext(101);
  EXPECT_EQ(opened, (std::vector<std::string>{dir.File("index.html"), dir.File("101.html")}));
  EXPECT_TRUE(messages.Requests().empty());

  viewer.ShowContext(203);  // no such page
  openWorks = false;
  viewer.ShowContents();    // the desktop cannot open it
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_NE(messages.Requests()[0].text.find(dir.File("203.html")), std::string::npos) << messages.Requests()[0].text;
  EXPECT_NE(messages.Requests()[1].text.find(dir.File("index.html")), std::string::npos);
  // The count is three, not four: the missing page 203 was reported without calling the opener,
  // while the refused index.html call was counted.
  EXPECT_EQ(opened.size(), 3u) << "a missing page is not handed to the desktop";

  // The opener started, and ended with a failure later (no browser): the page is reported then.
  openWorks = true;
  viewer.ShowContext(101);
  EXPECT_EQ(messages.Requests().size(), 2u);
  ASSERT_TRUE(lastReport);
  // Calling the kept callback imitates the opener failing after it had started; only then does the
  // third box appear.
  lastReport("xdg-open: no method available for opening");
  ASSERT_EQ(messages.Requests().size(), 3u);
  EXPECT_EQ(messages.Requests()[2].text, "Cannot open the help page \"" + dir.File("101.html") + "\".");
}
