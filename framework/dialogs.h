#pragma once
// The seam through which the program asks the user: message boxes, the input box, the open, save and
// folder dialogs, the print and page-setup dialogs and every other modal window go through handlers
// installed here. The program installs the Qt handlers at start-up (framework/qt); tests install
// TScriptedMessages, which records every request and answers from queues, so no test ever waits for a
// person. Requests are plain values: nothing here needs a display.
#include <deque>
#include <functional>
#include <optional>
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
// standard error and the first of OK, Yes, Cancel among the buttons is the answer. Asked on a worker
// thread while an event loop is installed (framework/eventloop.h), the message is posted to the loop's
// thread, where the handler shows it, and the answer is at once OK, else Yes, else Cancel.
int MessageDlg(const std::string& text, const std::string& caption, TMsgDlgType type, unsigned buttons);
// A plain information box with an OK button, captioned with the application title.
void ShowMessage(const std::string& text);

// Installs a handler; returns the previous one so a test can restore it.
TMessageHandler SetMessageHandler(TMessageHandler handler);

// The input box: a caption, a prompt and the value shown (in) and typed (out).
struct TInputRequest {
  std::string caption;
  std::string prompt;
  std::string value;
};

// The open and save file dialogs. Filter is "Description|*.a;*.b|Description|*.c"; FilterIndex is
// 1-based (in: the type shown first; out: the type the user chose). FileName is the file shown (in) and
// chosen (out); Files holds every chosen file when MultiSelect is on (else the one file).
enum class TFileDialogKind { Open, Save };
struct TFileDialogRequest {
  TFileDialogKind kind = TFileDialogKind::Open;
  std::string title;
  std::string filter;
  int filterIndex = 1;
  std::string initialDir;
  std::string fileName;
  std::string defaultExt;  // without the dot; added to a typed name without an extension
  bool multiSelect = false;
  bool overwritePrompt = false;  // a save dialog asks before replacing an existing file
  std::vector<std::string> files;
  // Called when the user picks another type (FilterIndex 1-based) with the name in the file-name box;
  // a non-empty answer replaces that name (a save dialog puts the new type's extension on it).
  std::function<std::string(const std::string& fileName, int filterIndex)> onTypeChange;
};

// The folder dialog: Folder is the folder shown (in) and chosen (out).
struct TFolderDialogRequest {
  std::string title;
  std::string folder;
};

// The print dialog over the program's one printer object: the page range the user may choose from and
// the choice made. Range: all pages, the selection, or FromPage .. ToPage.
enum class TPrintRange { All, Selection, Pages };
struct TPrintDialogRequest {
  int minPage = 1;
  int maxPage = 1;
  int fromPage = 1;
  int toPage = 1;
  int copies = 1;
  bool allowSelection = false;
  bool allowPages = false;
  TPrintRange range = TPrintRange::All;
};

// Any other modal window: its name (for the record) and the function that runs it modally and returns
// its modal result. Window is the window object itself (a QWidget* in the program), for a test that
// wants to look at it or fill it in before answering.
struct TModalRequest {
  std::string name;
  std::function<int()> run;
  void* window = nullptr;
};

// The handlers of every dialog but the message box (which has its own above). An unset handler gives
// the "cancelled" answer, and for a modal window runs it.
struct TDialogHandlers {
  std::function<bool(TInputRequest&)> input;
  std::function<bool(TFileDialogRequest&)> file;
  std::function<bool(TFolderDialogRequest&)> folder;
  std::function<bool(TPrintDialogRequest&)> print;
  std::function<bool()> pageSetup;
  std::function<int(const TModalRequest&)> modal;
};
TDialogHandlers SetDialogHandlers(TDialogHandlers handlers);

// The input box: true and Value set when the user accepted, false (Value unchanged) when cancelled.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
// The input box returning the typed text, or Default when cancelled.
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue);
// The file dialogs: true when the user chose (the request then holds the choice).
bool ExecuteFileDialog(TFileDialogRequest& request);
bool ExecuteFolderDialog(TFolderDialogRequest& request);
// The print dialog and the page-setup dialog over the program's printer; true when accepted (the
// printer then holds the user's choices).
bool ExecutePrintDialog(TPrintDialogRequest& request);
bool ExecutePageSetupDialog();
// Runs a modal window through the seam and returns its modal result.
int ShowModal(const std::string& name, const std::function<int()>& run, void* window = nullptr);

// A scripted handler for tests: records every request and answers from queues. A message with no
// answer queued gets the first of OK, Yes, Cancel; an input box, file, folder, print or page-setup
// dialog with no answer queued is cancelled; a modal window with no answer queued is not run and
// answers mrCancel. Installs itself while it lives and restores the handlers before it.
class TScriptedMessages {
public:
  enum class TKind { Message, Input, File, Folder, Print, PageSetup, Modal };
  // One request of any kind, in the order they came: the message text, input prompt, dialog title or
  // modal window name, and the caption (messages and input boxes).
  struct TRecord {
    TKind kind;
    std::string text;
    std::string caption;
  };

  TScriptedMessages();
  ~TScriptedMessages();
  TScriptedMessages(const TScriptedMessages&) = delete;
  TScriptedMessages& operator=(const TScriptedMessages&) = delete;

  void Answer(int result) { answers_.push_back(result); }
  // The next input box returns Value; CancelInput makes the next one cancelled.
  void AnswerInput(const std::string& value) { inputs_.push_back(value); }
  void CancelInput() { inputs_.push_back(std::nullopt); }
  // The next open or save dialog chooses Files (the first is FileName) with the filter type FilterIndex
  // (0 keeps the one the request showed).
  void AnswerFile(const std::vector<std::string>& files, int filterIndex = 0);
  void CancelFile() { files_.push_back(std::nullopt); }
  void AnswerFolder(const std::string& folder) { folders_.push_back(folder); }
  void CancelFolder() { folders_.push_back(std::nullopt); }
  // The next print dialog is accepted (after Edit, when given, changed the request) or cancelled.
  void AnswerPrint(bool accept, std::function<void(TPrintDialogRequest&)> edit = {});
  void AnswerPageSetup(bool accept) { pageSetups_.push_back(accept); }
  // The next modal window answers Result without running; or Act is called with the request (it may
  // fill the window in, or call request.run()) and its value is the answer.
  void AnswerModal(int result);
  void AnswerModal(std::function<int(const TModalRequest&)> act) { modals_.push_back(std::move(act)); }

  // The message boxes shown, in order.
  const std::vector<TMessageRequest>& Requests() const { return requests_; }
  // Every request of any kind, in order.
  const std::vector<TRecord>& Records() const { return records_; }
  // The last file, folder and print requests as the program made them (before the answer).
  const std::vector<TFileDialogRequest>& FileRequests() const { return fileRequests_; }
  const std::vector<TFolderDialogRequest>& FolderRequests() const { return folderRequests_; }
  const std::vector<TPrintDialogRequest>& PrintRequests() const { return printRequests_; }

private:
  struct TFileAnswer {
    std::vector<std::string> files;
    int filterIndex = 0;
  };
  struct TPrintAnswer {
    bool accept;
    std::function<void(TPrintDialogRequest&)> edit;
  };

  TMessageHandler previous_;
  TDialogHandlers previousDialogs_;
  std::vector<TMessageRequest> requests_;
  std::vector<TRecord> records_;
  std::vector<TFileDialogRequest> fileRequests_;
  std::vector<TFolderDialogRequest> folderRequests_;
  std::vector<TPrintDialogRequest> printRequests_;
  std::deque<int> answers_;
  std::deque<std::optional<std::string>> inputs_;
  std::deque<std::optional<TFileAnswer>> files_;
  std::deque<std::optional<std::string>> folders_;
  std::deque<TPrintAnswer> prints_;
  std::deque<bool> pageSetups_;
  std::deque<std::function<int(const TModalRequest&)>> modals_;
};

// The application-wide hooks that the program wires to Qt: processing pending events (busy waits and
// frame steps do it) and the busy cursor.
void ProcessMessages();
void SetProcessMessagesHandler(std::function<void()> handler);
void SetBusyCursorHandler(std::function<void(bool busy)> handler);
void ShowBusyCursor(bool busy);

}  // namespace quorel
