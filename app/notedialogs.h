#pragma once
// The small modal windows around the link database: the question whether a linked capture gets a note,
// the note editor of a saver, the note editor of the link viewer, and the window that tells the user a
// capture is too tall for the print layout (it closes itself after 15 seconds).
//
// The savers get the answers back as values; the windows keep no state between uses. In the two note
// editors Enter presses the default button and Ctrl+Enter breaks the line.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorel {

class TTimer;

// The answers of the note question, as a saving run keeps them.
enum TNoteAnswer : int { naYes = 1, naNo = 2, naNoToAll = 3 };

class TfrmCommentMessage : public QDialog {
public:
  explicit TfrmCommentMessage(QWidget* parent = nullptr);
  QLabel* lblComment;
  QPushButton* btnYes;
  QPushButton* btnNo;
  QPushButton* btnNoAll;
  // The button pressed; 0 while none was (the window closed by its title bar).
  int Answer() const { return answer_; }

private:
  int answer_ = 0;
};

class TfrmComments : public QDialog {
public:
  explicit TfrmComments(QWidget* parent = nullptr);
  QPlainTextEdit* moComments;
  QPushButton* btnSave;
  QPushButton* btnCancel;
  // Save with text: the memo's lines; Cancel: no line; closed by its title bar: Lines as they were.
  void Finish(std::vector<std::string>& lines) const;

private:
  enum class TEnd { None, Save, Cancel } end_ = TEnd::None;
};

class TfrmComment : public QDialog {
public:
  explicit TfrmComment(QWidget* parent = nullptr);
  QPlainTextEdit* moComment;
  QPushButton* btnOk;
  std::string FCommentFile;  // the note file OK writes
};

class TfrmPrintError : public QDialog {
public:
  explicit TfrmPrintError(QWidget* parent = nullptr);
  ~TfrmPrintError() override;
  // Adds a line to the message; the memo grows to show the whole message from its start.
  void AddLine(const std::string& line);
  QPlainTextEdit* moMessage;
  QPushButton* btnOK;
  std::unique_ptr<TTimer> StopTimer;  // 15000 ms, enabled at creation; closes the window
};

// Asks whether the capture at Path, recorded with its address, gets a note; returns the answer, or
// Current when the window was closed without one.
int AskForNote(QWidget* owner, const std::string& path, int current);
// Lets the user type a note; Lines holds the result as TfrmComments::Finish leaves it.
void EditNote(QWidget* owner, std::vector<std::string>& lines);
// Shows and edits the note file of a link record (the link viewer's note); Lines is the note shown.
void EditNoteFile(QWidget* owner, const std::string& noteFile, const std::vector<std::string>& lines);
// Tells the user that a picture is too tall for the print layout; returns when closed or timed out.
void ShowPrintError(QWidget* owner, const std::string& fileName);

// The question text of AskForNote and the Save As note question ("\n" is the line break).
std::string NoteQuestionText(const std::string& path);

}  // namespace quorel
