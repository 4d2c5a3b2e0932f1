/*
 * Keeps the message and dialog handlers in globals under one mutex. Each public call copies its
 * handler out under the lock and calls it after releasing the lock, so a handler may itself show a
 * box or install handlers. With no handler, messages go to standard error, dialogs answer
 * "cancelled" and modal windows run directly. TScriptedMessages swaps its recording handlers in
 * when it is constructed and swaps the earlier ones back when it is destroyed.
 */
#include "framework/dialogs.h"

#include <cstdio>
#include <mutex>

#include "framework/eventloop.h"

namespace quorel {
namespace {

// Guards g_handler and g_dialogs only.
std::mutex g_mutex;
TMessageHandler g_handler;
TDialogHandlers g_dialogs;
std::function<void()> g_processMessages;
std::function<void(bool)> g_busyCursor;

// The answer a box gets without a person: mbYes|mbNo gives mrYes, and mbAbort|mbRetry, which holds
// none of the three, gives mrOk.
int DefaultAnswer(unsigned buttons) {
  if (buttons & mbOK) return mrOk;
  if (buttons & mbYes) return mrYes;
  if (buttons & mbCancel) return mrCancel;
  return mrOk;
}

}  // namespace

int MessageDlg(const std::string& text, const std::string& caption, TMsgDlgType type, unsigned buttons) {
  TMessageHandler handler;
  {
    std::lock_guard lock(g_mutex);
    handler = g_handler;
  }
  TMessageRequest req{text, caption, type, buttons};
  // Posting happens only when a handler is installed; without one, a worker's message goes
  // straight to standard error.
  if (handler && !OnEventLoopThread()) {
    // A message from a worker thread (a codec's warning while a view fills its pictures in the
    // background) is shown by the event loop's thread; the worker goes on at once with the answer a
    // box without a person gives: OK, else Yes, else Cancel.
    if (PostToEventLoop([req] { MessageDlg(req.text, req.caption, req.type, req.buttons); }))
      return (buttons & mbOK) ? mrOk : (buttons & mbYes) ? mrYes : mrCancel;
  }
  // This is also reached when posting to the loop failed, so the handler then runs on the calling
  // thread.
  if (handler) return handler(req);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultAnswer(buttons);
}

void ShowMessage(const std::string& text) { MessageDlg(text, "Quorel", TMsgDlgType::mtCustom, mbOK); }

// Swapping hands back the old handler for restoring; an empty handler removes message boxes.
TMessageHandler SetMessageHandler(TMessageHandler handler) {
  std::lock_guard lock(g_mutex);
  std::swap(g_handler, handler);
  return handler;
}

TDialogHandlers SetDialogHandlers(TDialogHandlers handlers) {
  std::lock_guard lock(g_mutex);
  std::swap(g_dialogs, handlers);
  return handlers;
}

namespace {
// Returns a copy, so the handlers are called outside the lock.
TDialogHandlers CurrentDialogs() {
  std::lock_guard lock(g_mutex);
  return g_dialogs;
}
}  // namespace

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  const auto handler = CurrentDialogs().input;
  if (!handler) return false;
  TInputRequest request{caption, prompt, value};
  // The caller's value is written only on acceptance; a cancelled box leaves it untouched.
  if (!handler(request)) return false;
  value = request.value;
  return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue) {
  std::string value = defaultValue;
  // Also returns the default when no input handler is installed.
  return InputQuery(caption, prompt, value) ? value : defaultValue;
}

bool ExecuteFileDialog(TFileDialogRequest& request) {
  const auto handler = CurrentDialogs().file;
  return handler && handler(request);
}

bool ExecuteFolderDialog(TFolderDialogRequest& request) {
  const auto handler = CurrentDialogs().folder;
  return handler && handler(request);
}

bool ExecutePrintDialog(TPrintDialogRequest& request) {
  const auto handler = CurrentDialogs().print;
  return handler && handler(request);
}

bool ExecutePageSetupDialog() {
  const auto handler = CurrentDialogs().pageSetup;
  return handler && handler();
}

int ShowModal(const std::string& name, const std::function<int()>& run, void* window) {
  const auto handler = CurrentDialogs().modal;
  const TModalRequest request{name, run, window};
  if (handler) return handler(request);
  // Without a modal handler the window's own run decides; an empty run gives mrCancel.
  return run ? run() : mrCancel;
}

namespace {
// The next queued answer, or Unanswered when none is queued.
template <class T>
T Next(std::deque<T>& queue, T unanswered) {
  if (queue.empty()) return unanswered;
  T answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}
}  // namespace

// Each handler captures this, so the object must outlive every request it answers.
TScriptedMessages::TScriptedMessages() {
  previous_ = SetMessageHandler([this](const TMessageRequest& r) {
    requests_.push_back(r);
    records_.push_back(TRecord{TKind::Message, r.text, r.caption});
    return Next(answers_, DefaultAnswer(r.buttons));
  });
  TDialogHandlers handlers;
  handlers.input = [this](TInputRequest& r) {
    records_.push_back(TRecord{TKind::Input, r.prompt, r.caption});
    // Both CancelInput and an empty queue give nullopt, which cancels the box without changing the
    // value.
    const auto answer = Next(inputs_, std::optional<std::string>());
    if (answer) r.value = *answer;
    return answer.has_value();
  };
  handlers.file = [this](TFileDialogRequest& r) {
    records_.push_back(TRecord{TKind::File, r.title, {}});
    // The request is stored before the answer changes it, so FileRequests holds what the program
    // asked for.
    fileRequests_.push_back(r);
    if (files_.empty()) return false;
    const auto answer = files_.front();
    files_.pop_front();
    if (!answer) return false;
    r.files = answer->files;
    // FileName is the first chosen file, or empty when the answer listed no files.
    r.fileName = answer->files.empty() ? std::string() : answer->files.front();
    if (answer->filterIndex > 0) r.filterIndex = answer->filterIndex;
    return true;
  };
  handlers.folder = [this](TFolderDialogRequest& r) {
    records_.push_back(TRecord{TKind::Folder, r.title, {}});
    folderRequests_.push_back(r);
    const auto answer = Next(folders_, std::optional<std::string>());
    if (answer) r.folder = *answer;
    return answer.has_value();
  };
  handlers.print = [this](TPrintDialogRequest& r) {
    records_.push_back(TRecord{TKind::Print, {}, {}});
    printRequests_.push_back(r);
    const TPrintAnswer answer = Next(prints_, TPrintAnswer{false, {}});
    // Edit runs only for an accepted dialog.
    if (answer.accept && answer.edit) answer.edit(r);
    return answer.accept;
  };
  handlers.pageSetup = [this] {
    records_.push_back(TRecord{TKind::PageSetup, {}, {}});
    return Next(pageSetups_, false);
  };
  handlers.modal = [this](const TModalRequest& r) {
    records_.push_back(TRecord{TKind::Modal, r.name, {}});
    const auto act = Next(modals_, std::function<int(const TModalRequest&)>());
    // With no queued act the window is never run.
    return act ? act(r) : static_cast<int>(mrCancel);
  };
  previousDialogs_ = SetDialogHandlers(std::move(handlers));
}

// Each instance restores what was installed before it, so instances must end in reverse order of
// creation, as stack objects do.
TScriptedMessages::~TScriptedMessages() {
  SetMessageHandler(previous_);
  SetDialogHandlers(previousDialogs_);
}

void TScriptedMessages::AnswerFile(const std::vector<std::string>& files, int filterIndex) {
  files_.push_back(TFileAnswer{files, filterIndex});
}

void TScriptedMessages::AnswerPrint(bool accept, std::function<void(TPrintDialogRequest&)> edit) {
  prints_.push_back(TPrintAnswer{accept, std::move(edit)});
}

void TScriptedMessages::AnswerModal(int result) {
  modals_.push_back([result](const TModalRequest&) { return result; });
}

void ProcessMessages() {
  // With no hook set, nothing is processed.
  if (g_processMessages) g_processMessages();
}
void SetProcessMessagesHandler(std::function<void()> handler) { g_processMessages = std::move(handler); }
void SetBusyCursorHandler(std::function<void(bool)> handler) { g_busyCursor = std::move(handler); }
void ShowBusyCursor(bool busy) {
  if (g_busyCursor) g_busyCursor(busy);
}

}  // namespace quorel
