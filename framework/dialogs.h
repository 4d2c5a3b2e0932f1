#pragma once
// The seam through which the program asks the user: message boxes and modal windows go through one
// handler. The program installs the Qt handler at start-up; tests install a scripted one that answers.
#include <functional>
#include <string>
#include <vector>

namespace quorel {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons of a message box (bit set) and modal results.
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
  mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8, mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
};
enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

struct TMessageRequest {
  std::string text;
  std::string caption;
  TMsgDlgType type = TMsgDlgType::mtInformation;
  unsigned buttons = mbOK;
};

using TMessageHandler = std::function<int(const TMessageRequest&)>;

// Shows a message box through the installed handler and returns the modal result. With no handler
// installed (a command-line tool, a test that did not script an answer) the message is written to
// standard error and the first of OK, Yes, Cancel among the buttons is the answer.
int MessageDlg(const std::string& text, const std::string& caption, TMsgDlgType type, unsigned buttons);
// A plain information box with an OK button, captioned with the application title.
void ShowMessage(const std::string& text);

// Installs a handler; returns the previous one so a test can restore it.
TMessageHandler SetMessageHandler(TMessageHandler handler);

// A scripted handler for tests: records every request and answers from a queue (mrOk/first button when
// the queue is empty). Installs itself while it lives.
class TScriptedMessages {
public:
  TScriptedMessages();
  ~TScriptedMessages();
  TScriptedMessages(const TScriptedMessages&) = delete;
  TScriptedMessages& operator=(const TScriptedMessages&) = delete;
  void Answer(int result) { answers_.push_back(result); }
  const std::vector<TMessageRequest>& Requests() const { return requests_; }

private:
  TMessageHandler previous_;
  std::vector<TMessageRequest> requests_;
  std::vector<int> answers_;
};

// The application-wide hooks that the program wires to Qt: processing pending events (busy waits and
// frame steps do it) and the busy cursor.
void ProcessMessages();
void SetProcessMessagesHandler(std::function<void()> handler);
void SetBusyCursorHandler(std::function<void(bool busy)> handler);
void ShowBusyCursor(bool busy);

}  // namespace quorel
