#pragma once
// One scripted desktop standing in for the real one in tests: a screen of pixels, a stack of windows,
// the pointer, the clipboard, hotkey grabs and a browser, all in one state, so the services meet as on
// X: a Print key made with the input injector reaches a registered Print hotkey, a grab with the cursor
// shows the pointer where the test moved it, WindowAt sees the windows the test stacked.
//
// The test scripts the state through FakeDesktop's own methods and hands Services() to the code under
// test; every call the code makes is recorded for the test to read back. Callbacks (hotkeys, clipboard,
// pointer) run at once inside the scripting call that causes them. Single-threaded, like the GUI thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursorimage.h"
#include "platform/desktop.h"

namespace quorel::platform {

struct FakeWindow {
  std::string className;
  std::string title;
  Rect frame;   // with the window manager's frame
  Rect client;  // the client area
  bool own = false;      // a window of this program: WindowAt skips it
  bool visible = true;   // shown (own windows: WaitOwnWindowsGone counts those still shown)
};

class FakeDesktop {
public:
  struct KeyEvent {
    int key;
    bool down;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
  };
  struct GrabCall {
    Rect rect;
    bool withCursor;
    friend bool operator==(const GrabCall&, const GrabCall&) = default;
  };

  // A black screen of Width x Height.
  explicit FakeDesktop(int width = 1024, int height = 768);
  ~FakeDesktop();
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  DesktopServices Services();

  // Screen. Colours are 0xRRGGBB.
  void SetScreenSize(int width, int height);  // a new black screen
  void FillScreen(const Rect& rect, uint32_t rgb);
  uint32_t ScreenPixel(int x, int y) const;
  void SetCursorImage(const CursorImage& cursor);  // the default is the MOUSEPOINTER arrow
  void SetGrabFails(bool fails);
  const std::vector<GrabCall>& Grabs() const;

  // Windows, stacked in the order added (the last on top). Ids start at 1.
  WindowId AddWindow(const FakeWindow& window);
  void RemoveWindow(WindowId window);
  FakeWindow* Window(WindowId window);  // nullptr when gone
  void SetActiveWindow(WindowId window);
  const std::vector<WindowId>& Activations() const;
  int OwnWindowWaits() const;

  // Pointer: moving calls a running pointer watch.
  void MovePointer(Point point);

  // Hotkeys. Another program holding a combination makes Register answer Taken; pressing a combination
  // fires the registration that holds it. Unavailable makes every Register answer Unavailable.
  void TakeByOtherProgram(unsigned modifiers, int key);
  void SetHotkeysUnavailable(bool unavailable);
  void PressHotkey(unsigned modifiers, int key);
  bool IsRegistered(int id) const;

  // Input: made keys and wheel turns, in order. Key presses with the modifiers held reach hotkeys.
  void SetInputUnavailable(bool unavailable);
  void SetKeyScan(char32_t character, std::optional<KeyStroke> stroke);  // overrides the plain layout
  const std::vector<KeyEvent>& KeyEvents() const;
  const std::vector<int>& WheelTurns() const;

  // Clipboard: a change calls a running watch with Own. Its owner is Owner, else the active window (a
  // copy made there) or, for the program's own change, none. A change of the active window calls a
  // running watch's OnActivation.
  void ChangeClipboard(bool own, std::optional<WindowId> owner = std::nullopt);

  // Browser: the address a service answers ("" unless set); the services asked, in order.
  void SetBrowserAddress(const std::string& service, const std::string& address);
  const std::vector<std::string>& BrowserRequests() const;

  // Pointer watch: whether it runs; SetPointerWatchFails makes Start answer false.
  bool PointerWatchRunning() const;
  void SetPointerWatchFails(bool fails);

private:
  struct State;
  class Screen;
  class Keys;
  class Input;
  class Windows;
  class Clipboard;
  class PointerMoves;
  class Browser;
  std::unique_ptr<State> state_;
};

}  // namespace quorel::platform
