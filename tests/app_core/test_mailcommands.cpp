// Mailing captures through "Mail Recipient" and Send To entries, and the toolbar button that repeats the
// last one, over the recording launcher and scripted message boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/core/capturelist.h"
#include "app/core/choicefiles.h"
#include "app/core/mailcommands.h"
#include "framework/dialogs.h"
#include "framework/workfolder.h"
#include "platform/launcher.h"
#include "support/testdirs.h"

namespace quorel {
namespace {

using Programs = std::vector<std::vector<std::string>>;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class MailCommands : public ::testing::Test {
protected:
  void SetUp() override {
    WorkFolder();
    // The captures are in the work folder, and one of them has a blank in its name.
    for (const char* name : {"pic1.png", "my pic2.png", "pic3.png"}) list.Add(work.WorkFile(name));
    // The selection is given as {2, 0}, but the captures are mailed in list order, first then
    // third.
    list.SetSelection({2, 0});
    // Item 0 is the mail recipient entry; item 1 is a desktop entry file that each test writes
    // before using it.
    sendTo = {"Mail Recipient.MAPIFILE", work.File("mailer.desktop")};
  }
  std::string First() const { return work.WorkFile("pic1.png"); }
  std::string Third() const { return work.WorkFile("pic3.png"); }

  TTempWorkFolder work;
  TScriptedMessages messages;
  platform::FakeDesktopLauncher launcher;
  TCaptureList list;
  std::vector<std::string> sendTo;
};

TEST_F(MailCommands, MailRecipientWritesTheListAndHandsEachCaptureToTheMailProgram) {
  // Item 0 starts the mail program with one --attach per selected capture, writes them to
  // attach.dat, and stores 0 in defmail.dat.
  MailCaptures(list, sendTo, 0);
  EXPECT_EQ(launcher.Programs(), (Programs{{"xdg-email", "--attach", First(), "--attach", Third()}}));
  EXPECT_EQ(FileBytes(work.WorkFile("attach.dat")), First() + "\r\n" + Third() + "\r\n");
  EXPECT_EQ(FileBytes(work.WorkFile("defmail.dat")), "0\r\n");
  EXPECT_TRUE(messages.Requests().empty());

  // The toolbar button repeats the item without a menu.
  list.SelectOnly(1);
  // The button reads defmail.dat and repeats item 0 for the new selection, so attach.dat is
  // rewritten with just that capture.
  tbEmailClick(list, sendTo);
  ASSERT_EQ(launcher.Programs().size(), 2u);
  EXPECT_EQ(launcher.Programs()[1], (std::vector<std::string>{"xdg-email", "--attach", work.WorkFile("my pic2.png")}));
  EXPECT_EQ(FileBytes(work.WorkFile("attach.dat")), work.WorkFile("my pic2.png") + "\r\n");
}

TEST_F(MailCommands, AMissingOrFailingMailProgramIsReported) {
  // When the program is missing, an error box is shown, but the attachment list has already been
  // written.
  launcher.missing.insert("xdg-email");
  MailCaptures(list, sendTo, 0);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].text, "Corvex.exe is missing.");
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_EQ(messages.Requests()[0].type, TMsgDlgType::mtError);
  EXPECT_EQ(FileBytes(work.WorkFile("attach.dat")), First() + "\r\n" + Third() + "\r\n");

  launcher.missing.clear();
  MailCaptures(list, sendTo, 0);
  // A failure reported after the launch shows the program's own message in the error box.
  launcher.FailLastProgram("xdg-email: no method available for opening 'mailto:'");
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_EQ(messages.Requests()[1].text, "xdg-email: no method available for opening 'mailto:'");
  EXPECT_EQ(messages.Requests()[1].caption, "Error");
}

TEST_F(MailCommands, SendToEntriesGetTheCapturesAsSeparateArguments) {
  // %F in Exec becomes one argument per capture, after the entry's other words.
  std::ofstream(sendTo[1]) << "[Desktop Entry]\nType=Application\nName=Mailer\nExec=mailer -compose %F\n";
  MailCaptures(list, sendTo, 1);
  EXPECT_EQ(launcher.Programs(), (Programs{{"mailer", "-compose", First(), Third()}}));
  EXPECT_EQ(FileBytes(work.WorkFile("defmail.dat")), "1\r\n");
  struct stat st{};
  EXPECT_NE(::stat(work.WorkFile("attach.dat").c_str(), &st), 0);  // only Mail Recipient writes the list

  // Without an Exec line the entry cannot be run, and the error names the desktop file.
  std::ofstream(sendTo[1]) << "[Desktop Entry]\nType=Application\nName=Mailer\n";
  MailCaptures(list, sendTo, 1);
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_NE(messages.Requests()[0].text.find("mailer.desktop"), std::string::npos);
}

TEST_F(MailCommands, NothingHappensWithoutASelectionOrAKnownItem) {
  // Index 2 is past the two items here and -1 is negative, so neither launches nor shows anything.
  MailCaptures(list, sendTo, 2);   // beyond the items the menus hold
  MailCaptures(list, sendTo, -1);
  std::vector<std::string> many(30, sendTo[1]);
  many[0] = sendTo[0];
  MailCaptures(list, many, 21);    // the menus hold at most 20 Send To items
  EXPECT_TRUE(launcher.requests.empty());
  EXPECT_TRUE(messages.Requests().empty());

  list.ClearSelection();
  MailCaptures(list, sendTo, 0);
  tbEmailClick(list, sendTo);
  // With captures but no selection, both entry points ask for an image.
  ASSERT_EQ(messages.Requests().size(), 2u);
  for (const TMessageRequest& r : messages.Requests()) {
    EXPECT_EQ(r.text, "Please select an image.");
    EXPECT_EQ(r.caption, "Error");
  }
  TCaptureList empty;
  MailCaptures(empty, sendTo, 0);
  tbEmailClick(empty, sendTo);
  // An empty list shows no message at all, so the count stays at two.
  EXPECT_EQ(messages.Requests().size(), 2u);
  EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(MailCommands, TheButtonExplainsItselfUntilDefmailNamesAnItem) {
  // A missing file, empty text, a word, a negative index, an index past the items, forms that are
  // not plain decimal, and a number too large all count as no item.
  const char* notAnItem[] = {nullptr, "", "mail", "-1", "2", "21", "1e0", "0x1", "99999999999999999999"};
  for (const char* content : notAnItem) {
    if (content) WriteLine(work.WorkFile("defmail.dat"), content);
    tbEmailClick(list, sendTo);
    ASSERT_FALSE(messages.Requests().empty());
    EXPECT_EQ(messages.Requests().back().caption, "Setup") << (content ? content : "(missing)");
    EXPECT_EQ(messages.Requests().back().text,
              "To configure this button to use your default\nmail program, click \"E-mail\" on the menu bar\n"
              "and then select your mail program.");
  }
  EXPECT_TRUE(launcher.requests.empty());
  // Blanks around a valid index are accepted, and the button launches the mail program.
  WriteLine(work.WorkFile("defmail.dat"), " 0 ");
  tbEmailClick(list, sendTo);
  EXPECT_EQ(launcher.Programs().size(), 1u);
}

}  // namespace
}  // namespace quorel
