#include "framework/guard.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "framework/dialogs.h"

namespace quorel {
namespace {

std::mutex g_mutex;
std::set<std::string> g_open;  // the texts of the guard's boxes on the screen now

std::string TextOf(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const std::bad_alloc&) {
    return "Out of memory.";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unexpected error occurred.";
  }
}

// Marks a text as shown for the life of its box; false when its box is open already.
class TOpenBox {
public:
  explicit TOpenBox(const std::string& text) : text_(text) {
    std::lock_guard lock(g_mutex);
    first_ = g_open.insert(text_).second;
  }
  ~TOpenBox() {
    if (!first_) return;
    std::lock_guard lock(g_mutex);
    g_open.erase(text_);
  }
  TOpenBox(const TOpenBox&) = delete;
  TOpenBox& operator=(const TOpenBox&) = delete;
  bool First() const { return first_; }

private:
  std::string text_;
  bool first_ = false;
};

}  // namespace

void ShowHandledException() noexcept {
  try {
    const std::string text = TextOf(std::current_exception());
    const TOpenBox box(text);
    if (!box.First()) {
      std::fprintf(stderr, "Error: %s\n", text.c_str());
      return;
    }
    MessageDlg(text, "Error", TMsgDlgType::mtError, mbOK);
  } catch (...) {
    // Not even the box could be shown (no memory left): standard error is all there is.
    std::fputs("Error: a failure could not be shown\n", stderr);
  }
}

void RunGuarded(const std::function<void()>& code) noexcept {
  try {
    code();
  } catch (...) {
    ShowHandledException();
  }
}

}  // namespace quorel
