/*
 * Builds the note and print-error dialogs in code and runs each one modally from a small free
 * function. That function creates the dialog on the stack, fills it, and reads its result after
 * the modal run. Each dialog records how it ended in a private member, set by its button or menu
 * lambdas before accept or reject, so the outcome is only meaningful once the run returns. The two
 * note editors share the memo factory and an event filter that maps Enter to the default button.
 * Memo text goes to and from vectors of lines split at line feeds, and the print-error dialog ends
 * itself when its timer fires.
 */
#include "app/notedialogs.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextCursor>
#include <cmath>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/core/choicefiles.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/qt/qtframework.h"
#include "framework/timer.h"

namespace quorel {
namespace {

// The print-error memo's height for a message of up to two lines.
constexpr int kPrintErrorMemoHeight = 33;

// Enter presses the dialog's default button; Ctrl+Enter breaks the line.
class TEnterFilter : public QObject {
public:
  // The filter is parented to the memo, so the memo owns and deletes it; the default button is
  // only borrowed.
  TEnterFilter(QPlainTextEdit* memo, QPushButton* defaultButton) : QObject(memo), button_(defaultButton) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Non-key events go to the base filter, which lets them through; key presses other than Return
    // and Enter return false, so the memo handles them as usual.
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Ctrl+Enter inserts the line feed by hand because the press is consumed below; a plain Enter
    // clicks the default button, which ends the dialog, as Save does in TfrmComments.
    if (key->modifiers() & Qt::ControlModifier)
      static_cast<QPlainTextEdit*>(parent())->insertPlainText(QStringLiteral("\n"));
    else
      button_->click();
    // Returning true keeps the memo from also breaking the line for a press already handled.
    return true;
  }

private:
  QPushButton* button_;
};

// Both note editors get the same memo: 89 pixels high, a permanent vertical scroll bar, and Tab
// moving focus instead of inserting a tab.
QPlainTextEdit* MakeMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromLatin1(name));
  memo->setFixedHeight(89);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setTabChangesFocus(true);
  return memo;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

// The memo's text exactly as typed or loaded: the raw text keeps non-breaking spaces and line separators
// (the plain-text form turns them into blanks and line breaks); only the breaks between lines are made
// line feeds.
std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  // The raw text separates blocks with the paragraph separator, which is turned into the line feed
  // the split below works on.
  const QString text = memo->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  // An empty memo gives no lines rather than one empty line; Finish relies on this to keep the
  // caller's lines.
  if (text.isEmpty()) return lines;
  // Every line feed splits, so "a", line feed, "b", line feed gives three lines, the last one
  // empty.
  for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return lines;
}

// Lines are joined with line feeds, so an empty vector clears the memo.
void SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  memo->setPlainText(list.join(QLatin1Char('\n')));
}

}  // namespace

std::string NoteQuestionText(const std::string& path) {
  // Word wrap is on for the label, so the line feed between the two sentences always starts the
  // question on a line of its own.
  return path + " is linked to a URL and is being recorded in ZivOduz." + "\n" + "Would you like to add a note?";
}

TfrmCommentMessage::TfrmCommentMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCommentMessage"));
  setWindowTitle(QStringLiteral("Comment"));
  setMinimumSize(464, 90);
  lblComment = new QLabel(this);
  lblComment->setObjectName(QStringLiteral("lblComment"));
  lblComment->setAlignment(Qt::AlignCenter);
  lblComment->setWordWrap(true);
  // A fixed 361-pixel label inside the 464-pixel minimum width makes long paths wrap instead of
  // widening the window.
  lblComment->setFixedWidth(361);
  btnYes = MakeButton(this, "btnYes", QStringLiteral("Yes"));
  btnNo = MakeButton(this, "btnNo", QStringLiteral("No"));
  btnNoAll = MakeButton(this, "btnNoAll", QStringLiteral("No To All"));
  // As the default button, Yes is the answer Enter gives.
  btnYes->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblComment, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* b : {btnYes, btnNo, btnNoAll}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addLayout(buttons);
  // Each button stores its answer constant and accepts; a close by the title bar leaves answer_ at
  // 0, which AskForNote treats as no answer.
  const std::pair<QPushButton*, int> answers[] = {{btnYes, naYes}, {btnNo, naNo}, {btnNoAll, naNoToAll}};
  for (const auto& [button, answer] : answers) {
    // The answer is copied into each lambda as a, so every button keeps its own constant after the
    // loop ends.
    connect(button, &QPushButton::clicked, this, [this, a = answer] {
      answer_ = a;
      accept();
    });
  }
}

TfrmComments::TfrmComments(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmComments"));
  setWindowTitle(QStringLiteral("Note"));
  setMinimumSize(536, 126);
  moComments = MakeMemo(this, "moComments");
  btnSave = MakeButton(this, "btnSave", QStringLiteral("Save"));
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  btnSave->setDefault(true);
  auto* menu = new QMenuBar(this);
  QMenu* file = menu->addMenu(QStringLiteral("&File"));
  QAction* exit1 = file->addAction(QStringLiteral("&Save and Exit"));
  exit1->setObjectName(QStringLiteral("Exit1"));
  QAction* exitWithoutSave1 = file->addAction(QStringLiteral("E&xit Without Save"));
  exitWithoutSave1->setObjectName(QStringLiteral("ExitWithoutSave1"));
  menu->addAction(QStringLiteral("&Help"))->setObjectName(QStringLiteral("Help1"));
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(menu);
  layout->addWidget(moComments);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  // The filter sends Enter to btnSave, so Enter saves and closes exactly as the Save button does.
  moComments->installEventFilter(new TEnterFilter(moComments, btnSave));
  // The Save and Exit menu item shares this lambda and Exit Without Save shares the cancel one, so
  // the menu and the buttons end the dialog the same way; end_ stays None only after a close by
  // the title bar.
  auto save = [this] {
    end_ = TEnd::Save;
    accept();
  };
  auto cancel = [this] {
    end_ = TEnd::Cancel;
    reject();
  };
  connect(btnSave, &QPushButton::clicked, this, save);
  connect(exit1, &QAction::triggered, this, save);
  connect(btnCancel, &QPushButton::clicked, this, cancel);
  connect(exitWithoutSave1, &QAction::triggered, this, cancel);
}

void TfrmComments::Finish(std::vector<std::string>& lines) const {
  if (end_ == TEnd::Cancel) {
    lines.clear();
  } else if (end_ == TEnd::Save) {
    std::vector<std::string> typed = MemoLines(moComments);
    // Save with an empty memo keeps the old lines, because MemoLines then returns an empty vector.
    if (!typed.empty()) lines = std::move(typed);
  }
}

TfrmComment::TfrmComment(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmComment"));
  setWindowTitle(QStringLiteral("Note"));
  setMinimumSize(536, 128);
  moComment = MakeMemo(this, "moComment");
  btnOk = MakeButton(this, "btnOk", QStringLiteral("OK"));
  btnOk->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(moComment);
  layout->addWidget(btnOk, 0, Qt::AlignHCenter);
  moComment->installEventFilter(new TEnterFilter(moComment, btnOk));
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // A note that cannot be written keeps the window open with the text, so nothing typed is lost.
    try {
      // Only the framework's Exception is caught here; its message goes into the box, and the
      // return skips accept.
      WriteLines(FCommentFile, MemoLines(moComment));
    } catch (const Exception& e) {
      MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
      return;
    }
    accept();
  });
}

// StopTimer is built in the initializer list, so it exists before the body wires OnTimer to it.
TfrmPrintError::TfrmPrintError(QWidget* parent) : QDialog(parent), StopTimer(CreateTimer()) {
  setObjectName(QStringLiteral("frmPrintError"));
  setWindowTitle(QStringLiteral("Error"));
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setMinimumSize(472, 86);
  moMessage = new QPlainTextEdit(this);
  moMessage->setObjectName(QStringLiteral("moMessage"));
  moMessage->setReadOnly(true);
  moMessage->setFrameShape(QFrame::NoFrame);
  moMessage->setFixedSize(457, kPrintErrorMemoHeight);
  // With no scroll bar and no viewport fill, the read-only memo reads like a label; AddLine sets
  // its height to fit the text.
  moMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  moMessage->viewport()->setAutoFillBackground(false);
  btnOK = MakeButton(this, "btnOK", QStringLiteral("OK"));
  btnOK->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(moMessage);
  layout->addWidget(btnOK, 0, Qt::AlignHCenter);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  // After 15000 ms, that is 15 seconds, the handler disables the timer and rejects, so the dialog
  // ends as if it had been closed.
  StopTimer->SetInterval(15000);
  StopTimer->OnTimer = [this] {
    StopTimer->SetEnabled(false);
    reject();
  };
  // The timer starts in the constructor, so the 15 seconds count from creation, not from when the
  // window appears.
  StopTimer->SetEnabled(true);
}

// The destructor is defined here, where TTimer is complete, because the unique_ptr's deleter needs
// the full type.
TfrmPrintError::~TfrmPrintError() = default;

void TfrmPrintError::AddLine(const std::string& line) {
  // Each call appends a new paragraph, and the height below is worked out again from the whole
  // text.
  moMessage->appendPlainText(QString::fromStdString(line));
  // The memo keeps its width and grows to as many lines as the message wraps into, shown from its
  // first line, so the file and the reason are read without scrolling.
  const QString text = moMessage->toPlainText();
  // The document margin is fractional, so it is rounded up and counted on both sides, horizontally
  // and vertically.
  const int margin = static_cast<int>(std::ceil(moMessage->document()->documentMargin()));
  // The text is word-wrapped in the memo's width less both margins, with unlimited height; a
  // 457-pixel memo with a margin of 4 wraps at 449 pixels.
  const QRect wrapped = moMessage->fontMetrics().boundingRect(
      QRect(0, 0, moMessage->width() - 2 * margin, QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
  // The memo counts a line as shown only with a pixel to spare below the margins.
  moMessage->setFixedHeight(std::max(kPrintErrorMemoHeight, wrapped.height() + 2 * margin + 1));
  moMessage->moveCursor(QTextCursor::Start);
}

// The dialog lives only for this one question; an answer of 0 returns Current unchanged, so a
// Current of 3 stays 3 after a title-bar close.
int AskForNote(QWidget* owner, const std::string& path, int current) {
  TfrmCommentMessage window(owner);
  window.lblComment->setText(QString::fromStdString(NoteQuestionText(path)));
  ExecModal(window);
  return window.Answer() != 0 ? window.Answer() : current;
}

// The memo starts empty because the caller's lines are never shown; Finish only replaces or clears
// them.
void EditNote(QWidget* owner, std::vector<std::string>& lines) {
  TfrmComments window(owner);
  ExecModal(window);
  window.Finish(lines);
}

// Only OK writes the memo to noteFile, so closing by the title bar writes nothing, and nothing is
// returned to the caller.
void EditNoteFile(QWidget* owner, const std::string& noteFile, const std::vector<std::string>& lines) {
  TfrmComment window(owner);
  window.FCommentFile = noteFile;
  SetMemoLines(window.moComment, lines);
  ExecModal(window);
}

void ShowPrintError(QWidget* owner, const std::string& fileName) {
  TfrmPrintError window(owner);
  // The message is a single line; AddLine grows the memo when a long file name makes it wrap past
  // two lines.
  window.AddLine(fileName + " is larger than your printer page. It can only be printed" +
                 " using regular print or thumbnail printing.");
  ExecModal(window);
}

}  // namespace quorel
