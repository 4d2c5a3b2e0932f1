/*
 * Tests for the note dialogs. Each test first scripts the answer to the next modal window with
 * Act, then calls the public function (AskForNote, EditNote, EditNoteFile, ShowPrintError) that
 * opens that window. The scripted act runs while the window is shown, and the test checks what the
 * function returns or writes.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/notedialogs.h"
#include "app_core/filefixtures.h"
#include "framework/dialogs.h"
#include "framework/timer.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;

namespace {

// Window must be the dialog type actually opened, because request.window is cast to it unchecked.
// Whatever window->result() is after the act becomes the modal's answer.
template <typename Window>
void Act(TScriptedMessages& script, std::function<void(Window&)> act) {
  script.AnswerModal([act](const TModalRequest& request) {
    auto* window = static_cast<Window*>(request.window);
    act(*window);
    return window->result();
  });
}

void PressEnter(QWidget* w, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w, Qt::Key_Return, mods); }

}  // namespace

TEST(NoteDialogs, QuestionAnswersEachButtonAndKeepsTheAnswerWhenClosed) {
  TestApp();
  struct Case {
    const char* button;
    int expected;
  };
  // The last case clicks no button, so the window closes unanswered and the previous answer passed
  // in (7) comes back unchanged.
  const Case cases[] = {{"btnYes", naYes}, {"btnNo", naNo}, {"btnNoAll", naNoToAll}, {nullptr, 7}};
  for (const Case& c : cases) {
    TScriptedMessages script;
    std::string label;
    // The label is copied out inside the act, since the window exists only while the modal is
    // running.
    Act<TfrmCommentMessage>(script, [&](TfrmCommentMessage& w) {
      label = w.lblComment->text().toStdString();
      EXPECT_EQ(w.windowTitle(), "Comment");
      if (c.button) w.findChild<QPushButton*>(c.button)->click();
    });
    EXPECT_EQ(AskForNote(nullptr, "/s/pic1.gif", 7), c.expected);  // 7: the run's answer before
    EXPECT_EQ(label, "/s/pic1.gif is linked to a URL and is being recorded in ZivOduz.\nWould you like to add a note?");
  }
}

TEST(NoteDialogs, NoteEditorSavesCancelsOrKeepsTheLines) {
  TestApp();
  struct Case {
    const char* name;
    std::function<void(TfrmComments&)> act;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> before{"earlier"};
  // Saving with an empty editor keeps the earlier lines. Cancel clears them, and closing without a
  // button keeps them.
  const Case cases[] = {
      {"save", [](TfrmComments& w) { w.moComments->setPlainText("one\ntwo"); w.btnSave->click(); }, {"one", "two"}},
      {"menu save", [](TfrmComments& w) { w.moComments->setPlainText("x"); w.findChild<QAction*>("Exit1")->trigger(); }, {"x"}},
      {"save empty keeps", [](TfrmComments& w) { w.btnSave->click(); }, {"earlier"}},
      {"cancel clears", [](TfrmComments& w) { w.moComments->setPlainText("x"); w.btnCancel->click(); }, {}},
      {"menu cancel", [](TfrmComments& w) { w.findChild<QAction*>("ExitWithoutSave1")->trigger(); }, {}},
      {"closed keeps", [](TfrmComments& w) { w.moComments->setPlainText("x"); }, {"earlier"}},
      {"Ctrl+Enter breaks, Enter saves",
       [](TfrmComments& w) {
         // Ctrl+Enter inserts a line break into the editor, while a plain Enter saves and closes,
         // which gives the two lines "ab" and "cd".
         QTest::keyClicks(w.moComments, "ab");
         PressEnter(w.moComments, Qt::ControlModifier);
         QTest::keyClicks(w.moComments, "cd");
         PressEnter(w.moComments);
       },
       {"ab", "cd"}},
  };
  for (const Case& c : cases) {
    TScriptedMessages script;
    Act<TfrmComments>(script, c.act);
    // Each case starts again from the single line "earlier".
    std::vector<std::string> lines = before;
    EditNote(nullptr, lines);
    EXPECT_EQ(lines, c.expected) << c.name;
  }
}

TEST(NoteDialogs, LinkViewerNoteIsWrittenOrStaysOpenWithItsText) {
  TestApp();
  TTempDir dir;
  {
    TScriptedMessages script;
    Act<TfrmComment>(script, [](TfrmComment& w) {
      // The dialog opens with the given lines joined by newlines.
      EXPECT_EQ(w.moComment->toPlainText(), "old\nnote");
      w.moComment->setPlainText("new\nnote");
      PressEnter(w.moComment);
      EXPECT_EQ(w.result(), QDialog::Accepted);
    });
    EditNoteFile(nullptr, dir.File("pic1gif.txt"), {"old", "note"});
    // The note is written with CRLF line ends, including one after the last line.
    EXPECT_EQ(ReadBytes(dir.File("pic1gif.txt")), "new\r\nnote\r\n");
  }
  // The target folder does not exist, so the write fails: OK leaves the dialog open with its text,
  // and a single request captioned "Error" is recorded.
  TScriptedMessages script;
  Act<TfrmComment>(script, [](TfrmComment& w) {
    w.moComment->setPlainText("kept");
    w.btnOk->click();
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.moComment->toPlainText(), "kept");
  });
  EditNoteFile(nullptr, dir.File("no such folder/note.txt"), {});
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].caption, "Error");
}

TEST(NoteDialogs, PrintErrorStaysOnTopAndClosesByItsTimer) {
  TestApp();
  TScriptedMessages script;
  Act<TfrmPrintError>(script, [](TfrmPrintError& w) {
    EXPECT_EQ(w.windowTitle(), "Error");
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w.moMessage->toPlainText(),
              "pic1.png is larger than your printer page. It can only be printed using regular print or thumbnail printing.");
    // The 15000 ms timer closes the dialog on its own. Firing it disables the timer and leaves the
    // result Rejected.
    EXPECT_EQ(w.StopTimer->Interval(), 15000);
    EXPECT_TRUE(w.StopTimer->Enabled());
    w.StopTimer->Fire();
    EXPECT_FALSE(w.StopTimer->Enabled());
    EXPECT_EQ(w.result(), QDialog::Rejected);
  });
  ShowPrintError(nullptr, "pic1.png");
  EXPECT_EQ(script.Records().size(), 1u);
}
