/*
 * Tests how dialogs behave while a TScriptedMessages object lives. Each dialog kind shown takes
 * the next queued answer of its own kind. When none is queued, the dialog reports a cancel and
 * leaves the caller's values as they were. The script records every request as the program asked
 * it, before any answer changed it. A nested script hides the outer one while it lives, and the
 * outer one answers again once the inner one is gone.
 */
#include <gtest/gtest.h>

#include "framework/dialogs.h"

using namespace quorel;

TEST(DialogSeam, UnansweredDialogsAreCancelledAndAnsweredOnesChange) {
  TScriptedMessages script;
  // Nothing queued: every dialog is cancelled and leaves the caller's values alone.
  std::string value = "0.5";
  EXPECT_FALSE(InputQuery("ZadIzeredud", "Delay:", value));
  EXPECT_EQ(value, "0.5");
  // When cancelled, InputBox returns the default text it was given.
  EXPECT_EQ(InputBox("Name", "Name:", "keep"), "keep");
  TFileDialogRequest open;
  open.title = "Open";
  open.filter = "Bitmap|*.bmp|GIF|*.gif";
  open.filterIndex = 2;
  open.fileName = "a.bmp";
  EXPECT_FALSE(ExecuteFileDialog(open));
  EXPECT_EQ(open.fileName, "a.bmp");
  TFolderDialogRequest folder{"Folder", "/home"};
  EXPECT_FALSE(ExecuteFolderDialog(folder));
  TPrintDialogRequest print;
  EXPECT_FALSE(ExecutePrintDialog(print));
  EXPECT_FALSE(ExecutePageSetupDialog());
  bool ran = false;
  // With no modal answer queued, the window's own function is not run and the result is mrCancel.
  EXPECT_EQ(ShowModal("frmAbout", [&] { ran = true; return int(mrOk); }), mrCancel);
  EXPECT_FALSE(ran);

  // Answers, taken in order per kind.
  script.AnswerInput("1.5");
  script.CancelInput();
  // This file answer carries filter index 3; the next file answer gives two files and no index.
  script.AnswerFile({"/tmp/x.gif"}, 3);
  script.AnswerFile({"/tmp/a.bmp", "/tmp/b.bmp"});
  script.AnswerFolder("/home/u/Pictures");
  // The callback edits the very request the program passed, filling in the range and the pages.
  script.AnswerPrint(true, [](TPrintDialogRequest& r) { r.range = TPrintRange::Pages; r.fromPage = 2; r.toPage = 3; });
  script.AnswerPageSetup(true);
  script.AnswerModal(mrYes);
  // This modal answer runs the window's own function and returns its result, so frmThumb below
  // gives mrOk.
  script.AnswerModal([](const TModalRequest& r) { return r.run(); });
  script.Answer(mrNo);

  EXPECT_TRUE(InputQuery("ZadIzeredud", "Delay:", value));
  EXPECT_EQ(value, "1.5");
  EXPECT_EQ(InputBox("Name", "Name:", "keep"), "keep");
  TFileDialogRequest save;
  save.kind = TFileDialogKind::Save;
  save.title = "Save As";
  save.filter = "BMP|*.bmp|GIF|*.gif|JPEG|*.jpg";
  EXPECT_TRUE(ExecuteFileDialog(save));
  // File answers are taken in order: the first goes to the save dialog, the second to the open
  // dialog.
  EXPECT_EQ(save.fileName, "/tmp/x.gif");
  EXPECT_EQ(save.filterIndex, 3);
  open.multiSelect = true;
  EXPECT_TRUE(ExecuteFileDialog(open));
  EXPECT_EQ(open.files, std::vector<std::string>({"/tmp/a.bmp", "/tmp/b.bmp"}));
  EXPECT_EQ(open.filterIndex, 2);  // no filter answered: the one shown stays
  EXPECT_TRUE(ExecuteFolderDialog(folder));
  EXPECT_EQ(folder.folder, "/home/u/Pictures");
  print.maxPage = 5;
  EXPECT_TRUE(ExecutePrintDialog(print));
  EXPECT_EQ(print.range, TPrintRange::Pages);
  EXPECT_EQ(print.toPage, 3);
  EXPECT_TRUE(ExecutePageSetupDialog());
  // A plain modal answer is returned without running the window's function.
  EXPECT_EQ(ShowModal("frmConfigure", [&] { ran = true; return int(mrOk); }), mrYes);
  EXPECT_FALSE(ran);
  EXPECT_EQ(ShowModal("frmThumb", [&] { ran = true; return int(mrOk); }), mrOk);
  EXPECT_TRUE(ran);
  EXPECT_EQ(MessageDlg("Do you want to DELETE unsaved images?", "Quorel", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);

  // The record keeps every request in order, and what the program asked (before the answer).
  ASSERT_EQ(script.Records().size(), 17u);
  EXPECT_EQ(script.Records()[0].kind, TScriptedMessages::TKind::Input);
  EXPECT_EQ(script.Records()[0].text, "Delay:");
  EXPECT_EQ(script.Records()[0].caption, "ZadIzeredud");
  EXPECT_EQ(script.Records()[15].kind, TScriptedMessages::TKind::Modal);
  EXPECT_EQ(script.Records()[15].text, "frmThumb");
  EXPECT_EQ(script.Records()[16].kind, TScriptedMessages::TKind::Message);
  ASSERT_EQ(script.FileRequests().size(), 3u);
  EXPECT_EQ(script.FileRequests()[1].title, "Save As");
  // The record keeps filterIndex as it was before the answer set it to 3.
  EXPECT_EQ(script.FileRequests()[1].filterIndex, 1);
  EXPECT_EQ(script.PrintRequests()[1].maxPage, 5);
  // Requests holds only the one message box request asked in this test.
  EXPECT_EQ(script.Requests().size(), 1u);
}

TEST(DialogSeam, WithoutHandlersModalWindowsRunAndTheScriptIsRestored) {
  {
    TScriptedMessages outer;
    outer.AnswerInput("outer");
    {
      // While it lives, an inner script hides the outer one's queue.
      TScriptedMessages inner;
      std::string v;
      EXPECT_FALSE(InputQuery("c", "p", v));  // the inner script has nothing queued
    }
    // Once the inner script is gone, the outer script's queued answer is used again.
    std::string v;
    EXPECT_TRUE(InputQuery("c", "p", v));
    EXPECT_EQ(v, "outer");
  }
  // With no script at all, ShowModal runs the window and returns its result, while InputQuery
  // reports no answer.
  bool ran = false;
  EXPECT_EQ(ShowModal("w", [&] { ran = true; return int(mrOk); }), mrOk);
  EXPECT_TRUE(ran);
  std::string v = "x";
  EXPECT_FALSE(InputQuery("c", "p", v));
}
