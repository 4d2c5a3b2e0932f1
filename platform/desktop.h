#pragma once
// The desktop services the program works through, handed around as one bundle: the real X11 ones
// (platform/x11/) in the program, a FakeDesktop in tests. The bundle does not own them.
#include "platform/desktopwindows.h"
#include "platform/hotkeys.h"
#include "platform/inputinjector.h"
#include "platform/screengrabber.h"
#include "platform/watches.h"

namespace quorel::platform {

struct DesktopServices {
  ScreenGrabber* screen = nullptr;
  Hotkeys* hotkeys = nullptr;
  InputInjector* input = nullptr;
  DesktopWindows* windows = nullptr;
  ClipboardWatch* clipboard = nullptr;
  PointerWatch* pointer = nullptr;
  BrowserAddress* browser = nullptr;
};

}  // namespace quorel::platform
