// The main window's mail items, E-mail button, Word and PowerPoint paste and Go To URL, installed as the
// program installs them and driven through the window's own actions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "app/commands.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "framework/userfolders.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "platform/launcher.h"
#include "support/mainwindowtest.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// Each test starts with two captures in the work folder, pic1 at 40 x 30 and pic2 at 20 x 10, and
// one Send To entry named Mailer whose Exec takes a single file at %f.
class MailCommandsWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ReadyMainWindowTest(work);
    // The pictures are written before any window is built, so each TfrmMain below restores them as
    // rows 0 and 1 of its capture list.
    WritePicture(work.WorkFile("pic1.bmp"), 40, 30);
    WritePicture(work.WorkFile("pic2.bmp"), 20, 10);
    fs::create_directories(GetSendToFolder());
    // Because %f stands for one file, the mail test expects mailer to run once for each selected
    // capture.
    std::ofstream(GetSendToFolder() + "/Mailer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Mailer\nExec=mailer --attach %f\n";
  }

  // Writes a blank true-colour picture in the format CreateGraphicForFile picks from the path's
  // extension.
  static void WritePicture(const std::string& path, int w, int h) {
    TDibGraphic picture;
    picture.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    auto g = CreateGraphicForFile(path);
    g->Assign(&picture);
    g->SaveToFile(path);
  }

  TTempWorkFolder work;
};

TEST_F(MailCommandsWindow, OfficePasteLeavesThePictureOnTheClipboardAndSaysTheProgramIsMissing) {
  TfrmMain w;
  InstallCommands(w);
  TScriptedMessages messages;
  ASSERT_EQ(w.CaptureList().Count(), 2);
  w.CaptureList().SelectOnly(0);
  // The click shows the selected pic1, which gives both Office commands a picture; the clipboard
  // checks below look for its 40 x 30 size.
  w.lvPicNamesClick();
  ASSERT_TRUE(w.CopytoMSWord97or20001->isEnabled());
  ASSERT_TRUE(w.PowerPoint1->isEnabled());

  struct Case {
    QAction* action;
    std::string text;
  } cases[] = {
      {w.CopytoMSWord97or20001,
       "You cannot use this function because MS Word 97 or MS Word 2000\nis not installed on your PC."},
      {w.PowerPoint1,
       "You must have PowerPoint installed on your PC and a slide open in a\nPowerPoint presentation in order to "
       "paste this image into a slide."},
  };
  for (const Case& c : cases) {
    // The clipboard is cleared before each trigger, so a 40 x 30 image afterwards was put there by
    // this command, even though it then reports the missing program.
    QGuiApplication::clipboard()->clear();
    c.action->trigger();
    ASSERT_FALSE(messages.Requests().empty());
    EXPECT_EQ(messages.Requests().back().text, c.text);
    EXPECT_EQ(messages.Requests().back().caption, "Error");
    EXPECT_EQ(messages.Requests().back().type, TMsgDlgType::mtError);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(40, 30));
  }
  // Two requests in all, one per command, means neither command asked anything before its error.
  EXPECT_EQ(messages.Requests().size(), 2u);  // no question was asked before either message

  // Two selected: neither command copies.
  w.CaptureList().SelectAll();
  // With both rows selected, an empty clipboard afterwards shows that neither command copied
  // anything.
  QGuiApplication::clipboard()->clear();
  w.CopytoMSWord97or20001->trigger();
  w.PowerPoint1->trigger();
  EXPECT_EQ(messages.Requests()[2].text, "Only one image can be copied to MS Word at a time.");
  EXPECT_EQ(messages.Requests()[3].text, "Select only one image.");
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

TEST_F(MailCommandsWindow, GoToUrlTakesTheBrowserObjectOnceForALongAddress) {
  TfrmMain w;
  InstallCommands(w);
  platform::FakeDesktopLauncher launcher;
  TScriptedMessages messages;
  const std::string url = "https://example.com/" + std::string(300, 'p');
  w.CaptureList().Add(work.WorkFile("pic1.bmp"), url);
  // The added capture is row 2, after the two restored in SetUp.
  w.CaptureList().SelectOnly(2);
  // GoToURL2 takes the browser route while FLongUrl is set and clears it, so the later GotoURL1
  // takes the address route, giving one Browser request followed by one Address request.
  w.FLongUrl = true;
  w.GoToURL2->trigger();
  EXPECT_FALSE(w.FLongUrl);
  w.GotoURL1->trigger();
  using Kind = platform::FakeDesktopLauncher::Kind;
  EXPECT_EQ(launcher.requests, (std::vector<platform::FakeDesktopLauncher::Request>{{Kind::Browser, {url}, ""},
                                                                                    {Kind::Address, {url}, ""}}));
  EXPECT_TRUE(messages.Requests().empty());
}

// An address the desktop cannot open is said, whether its opener fails at once or ends with a failure
// later (an ftp address with no handler).
TEST_F(MailCommandsWindow, GoToUrlSaysWhenTheDesktopCannotOpenTheAddress) {
  TfrmMain w;
  InstallCommands(w);
  platform::FakeDesktopLauncher launcher;
  TScriptedMessages messages;
  const std::string url = "ftp://files.example/shot";
  w.CaptureList().Add(work.WorkFile("pic1.bmp"), url);
  w.CaptureList().SelectOnly(2);
  // The single false answer makes the first open fail at once; the second trigger starts an
  // opener, and FailLastProgram then ends that opener with a failure. Both paths must give the
  // same message.
  launcher.openAnswers.push_back(false);
  w.GoToURL2->trigger();
  w.GoToURL2->trigger();
  launcher.FailLastProgram("xdg-open: no method available for opening 'ftp://files.example/shot'");
  const std::string said = "The desktop could not open \"" + url + "\".";
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_EQ(messages.Requests()[0].text, said);
  EXPECT_EQ(messages.Requests()[1].text, said);
  EXPECT_EQ(messages.Requests()[1].caption, "Error");
}

TEST_F(MailCommandsWindow, MailItemsAndTheButtonHandTheSelectedCapturesOn) {
  TfrmMain w;
  InstallCommands(w);
  platform::FakeDesktopLauncher launcher;
  TScriptedMessages messages;
  ASSERT_EQ(w.FMailMenuItems.size(), 2u);
  ASSERT_TRUE(w.tbEmail->isEnabled());
  w.CaptureList().SelectAll();
  const std::string pic1 = work.WorkFile("pic1.bmp"), pic2 = work.WorkFile("pic2.bmp");

  // Item 0 (Mail Recipient) hands both captures to a single xdg-email run. Popup item 1 is the
  // Mailer entry, which runs once for each file. The toolbar button then repeats that entry, which
  // makes five runs in all.
  w.FMailMenuItems[0]->trigger();
  w.FMailPopupItems[1]->trigger();
  w.tbEmail->trigger();  // repeats the Send To entry
  using Args = std::vector<std::vector<std::string>>;
  EXPECT_EQ(launcher.Programs(), (Args{{"xdg-email", "--attach", pic1, "--attach", pic2},
                                       {"mailer", "--attach", pic1},
                                       {"mailer", "--attach", pic2},
                                       {"mailer", "--attach", pic1},
                                       {"mailer", "--attach", pic2}}));
  EXPECT_TRUE(messages.Requests().empty());
}

}  // namespace
