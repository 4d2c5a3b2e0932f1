#include "framework/dialogs.h"

#include <cstdio>
#include <mutex>

namespace quorel {
namespace {

std::mutex g_mutex;
TMessageHandler g_handler;
std::function<void()> g_processMessages;
std::function<void(bool)> g_busyCursor;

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
  if (handler) return handler(req);
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultAnswer(buttons);
}

void ShowMessage(const std::string& text) { MessageDlg(text, "Quorel", TMsgDlgType::mtCustom, mbOK); }

TMessageHandler SetMessageHandler(TMessageHandler handler) {
  std::lock_guard lock(g_mutex);
  std::swap(g_handler, handler);
  return handler;
}

TScriptedMessages::TScriptedMessages() {
  previous_ = SetMessageHandler([this](const TMessageRequest& r) {
    requests_.push_back(r);
    if (answers_.empty()) return DefaultAnswer(r.buttons);
    int a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  });
}

TScriptedMessages::~TScriptedMessages() { SetMessageHandler(previous_); }

void ProcessMessages() {
  if (g_processMessages) g_processMessages();
}
void SetProcessMessagesHandler(std::function<void()> handler) { g_processMessages = std::move(handler); }
void SetBusyCursorHandler(std::function<void(bool)> handler) { g_busyCursor = std::move(handler); }
void ShowBusyCursor(bool busy) {
  if (g_busyCursor) g_busyCursor(busy);
}

}  // namespace quorel
