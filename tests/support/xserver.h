#pragma once
// A private X server for tests that need a real display: Xvfb on a free display number that it picks
// itself (-displayfd), so parallel test programs never meet. While the object lives, DISPLAY names it
// for this process and for the programs it starts. Helper programs (a window manager, windows to look
// at) started through it end with it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace quorel {

// An openbox configuration whose only key binding is Alt+F4 (close).
extern const char* const kOpenboxCloseKeyOnly;

class TXServer {
public:
  // Screen is Xvfb's "WIDTHxHEIGHTxDEPTH"; Extra are further Xvfb arguments (such as
  // {"-extension", "MIT-SHM"} to leave an extension out).
  explicit TXServer(const std::string& screen = "640x480x24", const std::vector<std::string>& extra = {});
  ~TXServer();
  TXServer(const TXServer&) = delete;
  TXServer& operator=(const TXServer&) = delete;

  bool Running() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }

  // Starts a program in the background; it is ended (by its process id) with the server. 0 on failure.
  pid_t Spawn(const std::vector<std::string>& argv);
  // Ends one program started by Spawn and waits for it.
  void Stop(pid_t pid);
  // Starts openbox (with the configuration file ConfigFile when given) and waits until it manages the
  // screen. A test that presses Print writes kOpenboxCloseKeyOnly into the configuration file: openbox's
  // default bindings give Print to a screenshot program, which would take the program's hotkey.
  bool StartOpenbox(const std::string& configFile = "");
  // Waits until a window with the exact title is mapped; its id, or 0 after ten seconds.
  unsigned long WaitForWindow(const std::string& title);

private:
  pid_t server_ = 0;
  std::string display_;
  std::string oldDisplay_;
  bool hadDisplay_ = false;
  std::vector<pid_t> helpers_;
};

// A window's inner area on the screen as xwininfo gives it; -1 where it cannot be read.
struct TWindowArea {
  int x = -1, y = -1, width = -1, height = -1;
};
TWindowArea WindowArea(const std::string& window);
// Waits (up to TimeoutMs) for a visible window whose title matches Pattern (a regular expression),
// other than Old; its id, or "" when none came.
std::string FindWindow(const std::string& pattern, const std::string& old = "", int timeoutMs = 10000);
// The ids of the visible top-level windows titled exactly Title, as they are now.
std::vector<std::string> VisibleWindows(const std::string& title);
// Walks the active window's menus with xdotool key presses: each key but the last opens a menu (the
// menu bar's accelerator, then a submenu), and the next key is pressed once that menu is on the screen,
// so a key never reaches a menu that a loaded machine has not shown yet. False when a menu did not come
// within TimeoutMs (the keys after it are not pressed).
bool PressMenuKeys(const std::vector<std::string>& keys, int timeoutMs = 10000);

// Waits (up to TimeoutMs, checking every 20 ms) until Condition is true; its last value.
template <typename F>
bool WaitUntil(F condition, int timeoutMs = 5000);

}  // namespace quorel

#include <chrono>
#include <thread>

template <typename F>
bool quorel::WaitUntil(F condition, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
