/*
 * Implements every desktop service interface over one State held in memory, so tests can script
 * the desktop and inspect what the program asked of it. Each service class either holds a
 * reference to that State or keeps its own fields, and State owns all of them as members.
 * Services() hands out pointers into State. The scripting methods (MovePointer, PressHotkey,
 * SetActiveWindow, ChangeClipboard) change the state and then call whatever callbacks the program
 * has set, so the program reacts as it would to real desktop events.
 */
#include "platform/fakedesktop.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/keys.h"

namespace quorel::platform {

class FakeDesktop::Screen : public ScreenGrabber {
public:
  explicit Screen(State& s) : s_(s) {}
  Rect ScreenRect() override;
  bool Grab(const Rect& rect, bool withCursor, const PixelTarget& pixels) override;

private:
  State& s_;
};

class FakeDesktop::Keys : public Hotkeys {
public:
  explicit Keys(State& s) : s_(s) {}
  HotkeyResult Register(int id, unsigned modifiers, int key) override;
  void Unregister(int id) override;

private:
  State& s_;
};

class FakeDesktop::Input : public InputInjector {
public:
  explicit Input(State& s) : s_(s) {}
  bool Available() override;
  void Key(int key, bool down) override;
  void Wheel(int notches) override;
  std::optional<KeyStroke> KeyScan(char32_t character) override;

private:
  State& s_;
};

class FakeDesktop::Windows : public DesktopWindows {
public:
  explicit Windows(State& s) : s_(s) {}
  WindowId ActiveWindow() override;
  std::string ClassName(WindowId window) override;
  std::string Title(WindowId window) override;
  std::optional<Rect> FrameRect(WindowId window) override;
  std::optional<Rect> ClientRect(WindowId window) override;
  Point Pointer() override;
  WindowId WindowAt(Point point) override;
  bool Activate(WindowId window) override;
  void WaitOwnWindowsGone() override;
  std::vector<WindowId> OwnStackingOrder() override;

private:
  State& s_;
};

class FakeDesktop::Clipboard : public ClipboardWatch {
public:
  void Start() override { running_ = true; }
  void Stop() override { running_ = false; }
  bool Running() const override { return running_; }
  ClipboardOwner Owner() override { return owner; }
  bool SameProgram(WindowId a, WindowId b) override { return a == b; }
  bool OwnChange(const std::function<void()>& change, bool clear,
                 const std::function<bool(const ClipboardOwner&)>& may) override {
    // A refusing callback stops the call before Change runs, and the owner is left as it was.
    if (may && !may(owner)) return false;
    change();
    // After a change, the owner window is always kNoWindow and the flag is the opposite of Clear.
    owner = {kNoWindow, !clear};
    return true;
  }

  ClipboardOwner owner;

private:
  bool running_ = false;
};

class FakeDesktop::PointerMoves : public PointerWatch {
public:
  bool Start(std::function<void(Point)> onMove) override {
    // With fails set, Start returns false and keeps any callback set earlier.
    if (fails) return false;
    callback = std::move(onMove);
    return true;
  }
  bool Stop() override {
    // Returns whether a callback was set, so a second Stop in a row returns false.
    const bool was = bool(callback);
    callback = nullptr;
    return was;
  }
  std::function<void(Point)> callback;
  bool fails = false;
};

class FakeDesktop::Browser : public BrowserAddress {
public:
  std::string CurrentAddress(const std::string& service) override {
    // Every request is logged, including services with no address; those get "".
    requests.push_back(service);
    auto it = addresses.find(service);
    return it == addresses.end() ? std::string() : it->second;
  }
  std::map<std::string, std::string> addresses;
  std::vector<std::string> requests;
};

struct FakeDesktop::State {
  // Screen: top row first, blue, green, red.
  int width = 0, height = 0;
  // Three bytes per pixel, width x height pixels, with no padding between rows.
  std::vector<uint8_t> pixels;
  // Each fake screen starts with its own copy of the built-in arrow.
  CursorImage cursor = MousePointerArrow();
  bool grabFails = false;
  std::vector<GrabCall> grabs;

  // Ordered bottom to top, so WindowAt scans from the back and OwnStackingOrder reads from the
  // front.
  std::vector<std::pair<WindowId, FakeWindow>> windows;  // bottom to top
  // Ids start at 1 and only ever grow, so none equals kNoWindow and none is reused after
  // RemoveWindow.
  WindowId nextWindow = 1;
  WindowId active = kNoWindow;
  std::vector<WindowId> activations;
  int ownWindowWaits = 0;
  Point pointer;

  struct Combination {
    unsigned modifiers;
    int key;
    // The defaulted comparison gives std::set the ordering it needs.
    auto operator<=>(const Combination&) const = default;
  };
  std::map<int, Combination> hotkeys;
  std::set<Combination> takenByOthers;
  bool hotkeysUnavailable = false;

  bool inputUnavailable = false;
  std::set<int> held;
  std::map<char32_t, std::optional<KeyStroke>> keyScans;
  std::vector<KeyEvent> keyEvents;
  std::vector<int> wheelTurns;

  Screen screen{*this};
  Keys keys{*this};
  Input input{*this};
  Windows windowService{*this};
  Clipboard clipboard;
  PointerMoves pointerWatch;
  Browser browser;

  FakeWindow* Find(WindowId id) {
    for (auto& [wid, w] : windows)
      if (wid == id) return &w;
    return nullptr;
  }
  // Only the first matching id in ascending id order fires, even when several ids were registered
  // with the same combination.
  void Fire(unsigned modifiers, int key) {
    for (const auto& [id, c] : hotkeys) {
      if (c.modifiers == modifiers && c.key == key) {
        if (keys.OnHotkey) keys.OnHotkey(id);
        return;
      }
    }
  }
};

// --- screen ---

Rect FakeDesktop::Screen::ScreenRect() { return {0, 0, s_.width, s_.height}; }

bool FakeDesktop::Screen::Grab(const Rect& rect, bool withCursor, const PixelTarget& pixels) {
  // An empty rectangle returns success without being logged.
  CheckGrabTarget(rect, pixels);
  if (rect.IsEmpty()) return true;
  // The call is logged before the failure check, so failed grabs appear in Grabs() too.
  s_.grabs.push_back({rect, withCursor});
  // The target is blackened first. A failed grab therefore leaves black pixels, and the parts of
  // the rectangle off the screen stay black.
  FillBlack(pixels);
  if (s_.grabFails) return false;
  const Rect inside = rect.Intersect(ScreenRect());
  if (!inside.IsEmpty()) {
    for (int y = inside.top; y < inside.bottom; ++y) {
      const uint8_t* src = s_.pixels.data() + (size_t(y) * s_.width + inside.left) * 3;
      // For a rectangle starting at left = -10, inside.left is 0 and copying begins at target
      // column 10.
      std::copy(src, src + size_t(inside.Width()) * 3, pixels.Row(y - rect.top) + size_t(inside.left - rect.left) * 3);
    }
  }
  if (withCursor) BlendCursor(pixels, {rect.left, rect.top}, s_.cursor, s_.pointer);
  return true;
}

// --- hotkeys ---

HotkeyResult FakeDesktop::Keys::Register(int id, unsigned modifiers, int key) {
  // When hotkeys are unavailable, an earlier registration under this id survives. In every other
  // case the old combination is dropped first, so a re-registration that fails leaves the id
  // unregistered.
  if (s_.hotkeysUnavailable) return HotkeyResult::Unavailable;
  s_.hotkeys.erase(id);
  if (KeySymbolOf(key) == 0 || IsModifierKey(key)) return HotkeyResult::NoSuchKey;
  // Only the Alt, Control and Shift bits are kept, and the Taken check uses the masked value.
  const State::Combination c{modifiers & (kModAlt | kModControl | kModShift), key};
  if (s_.takenByOthers.count(c)) return HotkeyResult::Taken;
  s_.hotkeys[id] = c;
  return HotkeyResult::Ok;
}

void FakeDesktop::Keys::Unregister(int id) { s_.hotkeys.erase(id); }

// --- input ---

bool FakeDesktop::Input::Available() { return !s_.inputUnavailable; }

void FakeDesktop::Input::Key(int key, bool down) {
  // Events made while input is unavailable are not recorded and fire nothing.
  if (s_.inputUnavailable) return;
  s_.keyEvents.push_back({key, down});
  if (!down) {
    s_.held.erase(key);
    return;
  }
  // Modifier presses are only remembered as held; they never fire a hotkey themselves.
  if (IsModifierKey(key)) {
    s_.held.insert(key);
    return;
  }
  // Auto-repeat never happens here: each made press is one press.
  unsigned modifiers = 0;
  if (s_.held.count(kKeyShift)) modifiers |= kModShift;
  if (s_.held.count(kKeyControl)) modifiers |= kModControl;
  if (s_.held.count(kKeyAlt)) modifiers |= kModAlt;
  // The combination is built from the modifier keys held right now. For example, Control down,
  // then 'A' down, fires whatever is registered for kModControl with 'A'.
  s_.Fire(modifiers, key);
}

void FakeDesktop::Input::Wheel(int notches) {
  // Zero notches are not recorded.
  if (s_.inputUnavailable || notches == 0) return;
  s_.wheelTurns.push_back(notches);
}

std::optional<KeyStroke> FakeDesktop::Input::KeyScan(char32_t character) {
  auto it = s_.keyScans.find(character);
  // Entries made by SetKeyScan win, including those set to no stroke, which hide the built-in
  // layout for that character.
  if (it != s_.keyScans.end()) return it->second;
  // A plain US layout for letters, digits, blank, tab and return.
  if (character >= U'a' && character <= U'z') return KeyStroke{int(character - U'a' + 'A'), 0};
  if (character >= U'A' && character <= U'Z') return KeyStroke{int(character), 1};
  if (character >= U'0' && character <= U'9') return KeyStroke{int(character), 0};
  if (character == U' ') return KeyStroke{kKeySpace, 0};
  if (character == U'\t') return KeyStroke{kKeyTab, 0};
  if (character == U'\r') return KeyStroke{kKeyEnter, 0};
  return std::nullopt;
}

// --- windows ---

WindowId FakeDesktop::Windows::ActiveWindow() { return s_.Find(s_.active) ? s_.active : kNoWindow; }

std::string FakeDesktop::Windows::ClassName(WindowId window) {
  const FakeWindow* w = s_.Find(window);
  return w ? w->className : std::string();
}

std::string FakeDesktop::Windows::Title(WindowId window) {
  const FakeWindow* w = s_.Find(window);
  return w ? w->title : std::string();
}

std::optional<Rect> FakeDesktop::Windows::FrameRect(WindowId window) {
  const FakeWindow* w = s_.Find(window);
  if (!w) return std::nullopt;
  return w->frame;
}

std::optional<Rect> FakeDesktop::Windows::ClientRect(WindowId window) {
  const FakeWindow* w = s_.Find(window);
  if (!w) return std::nullopt;
  return w->client;
}

Point FakeDesktop::Windows::Pointer() { return s_.pointer; }

WindowId FakeDesktop::Windows::WindowAt(Point point) {
  for (auto it = s_.windows.rbegin(); it != s_.windows.rend(); ++it) {
    const FakeWindow& w = it->second;
    // Hidden windows and our own windows are passed over, and the test uses the frame, not the
    // client area.
    if (w.visible && !w.own && w.frame.Contains(point)) return it->first;
  }
  return kNoWindow;
}

bool FakeDesktop::Windows::Activate(WindowId window) {
  // Only windows that exist are logged and made active.
  if (!s_.Find(window)) return false;
  s_.activations.push_back(window);
  s_.active = window;
  return true;
}

// Only counts the calls; it never waits.
void FakeDesktop::Windows::WaitOwnWindowsGone() { ++s_.ownWindowWaits; }

std::vector<WindowId> FakeDesktop::Windows::OwnStackingOrder() {
  std::vector<WindowId> order;
  for (const auto& [id, window] : s_.windows)
    if (window.own && window.visible) order.push_back(id);
  return order;
}

// --- the scripting side ---

FakeDesktop::FakeDesktop(int width, int height) : state_(std::make_unique<State>()) { SetScreenSize(width, height); }

// Defined here, where State is complete, because std::unique_ptr must see the full type to destroy
// it.
FakeDesktop::~FakeDesktop() = default;

DesktopServices FakeDesktop::Services() {
  State& s = *state_;
  // The pointers live inside State, so they stay usable only while this FakeDesktop exists.
  return {&s.screen, &s.keys, &s.input, &s.windowService, &s.clipboard, &s.pointerWatch, &s.browser};
}

void FakeDesktop::SetScreenSize(int width, int height) {
  // Negative sizes become 0. A new size blackens the whole screen but leaves the windows, the
  // pointer and the cursor untouched.
  state_->width = std::max(0, width);
  state_->height = std::max(0, height);
  state_->pixels.assign(size_t(state_->width) * state_->height * 3, 0);
}

// The rectangle is clipped to the screen. Colour 0x112233 is stored as the bytes 0x33, 0x22, 0x11
// (blue, green, red).
void FakeDesktop::FillScreen(const Rect& rect, uint32_t rgb) {
  const Rect r = rect.Intersect({0, 0, state_->width, state_->height});
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      uint8_t* p = state_->pixels.data() + (size_t(y) * state_->width + x) * 3;
      p[0] = uint8_t(rgb);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb >> 16);
    }
}

uint32_t FakeDesktop::ScreenPixel(int x, int y) const {
  // Points off the screen read as black (0).
  if (x < 0 || y < 0 || x >= state_->width || y >= state_->height) return 0;
  const uint8_t* p = state_->pixels.data() + (size_t(y) * state_->width + x) * 3;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

void FakeDesktop::SetCursorImage(const CursorImage& cursor) { state_->cursor = cursor; }
void FakeDesktop::SetGrabFails(bool fails) { state_->grabFails = fails; }
const std::vector<FakeDesktop::GrabCall>& FakeDesktop::Grabs() const { return state_->grabs; }

WindowId FakeDesktop::AddWindow(const FakeWindow& window) {
  const WindowId id = state_->nextWindow++;
  state_->windows.emplace_back(id, window);
  return id;
}

void FakeDesktop::RemoveWindow(WindowId window) {
  std::erase_if(state_->windows, [&](const auto& w) { return w.first == window; });
  // Only the active mark is cleared; Activations() keeps its history.
  if (state_->active == window) state_->active = kNoWindow;
}

FakeWindow* FakeDesktop::Window(WindowId window) { return state_->Find(window); }
void FakeDesktop::SetActiveWindow(WindowId window) {
  // The id is not checked: ActiveWindow reports kNoWindow for a window that does not exist. Unlike
  // Activate, this is not logged, and the clipboard's OnActivation runs only while the watch is
  // running.
  state_->active = window;
  if (state_->clipboard.Running() && state_->clipboard.OnActivation) state_->clipboard.OnActivation();
}
const std::vector<WindowId>& FakeDesktop::Activations() const { return state_->activations; }
int FakeDesktop::OwnWindowWaits() const { return state_->ownWindowWaits; }

void FakeDesktop::MovePointer(Point point) {
  // The callback runs only when the point actually changes.
  const bool moved = !(point == state_->pointer);
  state_->pointer = point;
  if (moved && state_->pointerWatch.callback) state_->pointerWatch.callback(point);
}

// Stored exactly as given, without the masking that Register applies.
void FakeDesktop::TakeByOtherProgram(unsigned modifiers, int key) { state_->takenByOthers.insert({modifiers, key}); }
void FakeDesktop::SetHotkeysUnavailable(bool unavailable) { state_->hotkeysUnavailable = unavailable; }
// Fires directly, with no regard for the keys held through Input.
void FakeDesktop::PressHotkey(unsigned modifiers, int key) { state_->Fire(modifiers, key); }
bool FakeDesktop::IsRegistered(int id) const { return state_->hotkeys.count(id) != 0; }

void FakeDesktop::SetInputUnavailable(bool unavailable) { state_->inputUnavailable = unavailable; }
void FakeDesktop::SetKeyScan(char32_t character, std::optional<KeyStroke> stroke) {
  state_->keyScans[character] = stroke;
}
const std::vector<FakeDesktop::KeyEvent>& FakeDesktop::KeyEvents() const { return state_->keyEvents; }
const std::vector<int>& FakeDesktop::WheelTurns() const { return state_->wheelTurns; }

void FakeDesktop::ChangeClipboard(bool own, std::optional<WindowId> owner) {
  // An explicit owner wins. Otherwise the owner is kNoWindow for our own change and the active
  // window for another program's.
  state_->clipboard.owner = {owner.value_or(own ? kNoWindow : state_->active), own};
  // The program hears of the change only while the clipboard watch is running.
  if (state_->clipboard.Running() && state_->clipboard.OnChange) state_->clipboard.OnChange(own);
}

void FakeDesktop::SetBrowserAddress(const std::string& service, const std::string& address) {
  state_->browser.addresses[service] = address;
}
const std::vector<std::string>& FakeDesktop::BrowserRequests() const { return state_->browser.requests; }

// The watch counts as running exactly while a callback is set.
bool FakeDesktop::PointerWatchRunning() const { return bool(state_->pointerWatch.callback); }
void FakeDesktop::SetPointerWatchFails(bool fails) { state_->pointerWatch.fails = fails; }

}  // namespace quorel::platform
