/*
 * Registers global hotkeys as passive key grabs on the root window, with one grab for each keycode
 * whose first symbol matches and each lock-modifier combination. Key events reach OnEvent through
 * the session listener. A press that matches a registration fires OnHotkey once; its keycode then
 * stays in held_ until PollHeld, run by a timer, sees the key up. A keyboard-map change ungrabs
 * and regrabs every registration. grabs_ maps each registration id to its Grab.
 */
#include "platform/x11/x11hotkeys.h"

#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "platform/keys.h"

namespace quorel::platform {
namespace {

// How often a key that fired is checked for its release.
constexpr int kHeldPollMs = 30;

// Only A-Z are folded, so an upper-case symbol in the map's first column still matches.
xcb_keysym_t LowerLatin(xcb_keysym_t sym) { return sym >= 'A' && sym <= 'Z' ? sym + ('a' - 'A') : sym; }

}  // namespace

X11Hotkeys::X11Hotkeys(X11Session& session) : session_(session), heldPoll_(std::make_unique<QTimer>()) {
  listener_ = session_.AddListener([this](const xcb_generic_event_t& e) { OnEvent(e); });
  heldPoll_->setInterval(kHeldPollMs);
  QObject::connect(heldPoll_.get(), &QTimer::timeout, heldPoll_.get(), [this] { PollHeld(); });
}

X11Hotkeys::~X11Hotkeys() {
  session_.RemoveListener(listener_);
  while (!grabs_.empty()) Unregister(grabs_.begin()->first);
}

uint16_t X11Hotkeys::AltMask() const {
  const uint16_t alt = session_.Keys().altMask;
  return alt ? alt : uint16_t(XCB_MOD_MASK_1);  // Mod1 by custom when no key holds Alt_L
}

std::vector<uint16_t> X11Hotkeys::LockVariants() const {
  const uint16_t num = session_.Keys().numLockMask;
  if (!num) return {0, XCB_MOD_MASK_LOCK};
  // With Num Lock on Mod2 this gives four variants (none, Lock, Mod2, Mod2|Lock), so one keycode
  // needs four grabs and the hotkey fires whatever the lock states are.
  return {0, XCB_MOD_MASK_LOCK, num, uint16_t(num | XCB_MOD_MASK_LOCK)};
}

HotkeyResult X11Hotkeys::GrabKeys(Grab& grab) {
  const X11Session::Keymap& map = session_.Keys();
  const xcb_keysym_t symbol = KeySymbolOf(grab.key);
  grab.keycodes.clear();
  for (int i = 0; i < map.KeycodeCount(); ++i) {
    const xcb_keycode_t code = xcb_keycode_t(map.minKeycode + i);
    // Only the first symbol column of each keycode is compared.
    if (LowerLatin(map.At(code, 0)) == symbol) grab.keycodes.push_back(code);
  }
  if (grab.keycodes.empty()) return HotkeyResult::NoSuchKey;
  grab.xModifiers = 0;
  if (grab.modifiers & kModShift) grab.xModifiers |= XCB_MOD_MASK_SHIFT;
  if (grab.modifiers & kModControl) grab.xModifiers |= XCB_MOD_MASK_CONTROL;
  if (grab.modifiers & kModAlt) grab.xModifiers |= AltMask();

  xcb_connection_t* c = session_.Connection();
  struct Made {
    xcb_keycode_t code;
    uint16_t mods;
    xcb_void_cookie_t cookie;
  };
  std::vector<Made> made;
  // All grab requests are sent before any is checked, so their replies are awaited together rather
  // than one round trip each.
  for (xcb_keycode_t code : grab.keycodes)
    for (uint16_t lock : LockVariants()) {
      const uint16_t mods = uint16_t(grab.xModifiers | lock);
      made.push_back({code, mods,
                      xcb_grab_key_checked(c, 1, session_.Root(), mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
    }
  HotkeyResult result = HotkeyResult::Ok;
  std::vector<const Made*> held;
  for (const Made& m : made) {
    if (xcb_generic_error_t* error = xcb_request_check(c, m.cookie)) {
      // Only the first error decides the result: XCB_ACCESS means another client holds the
      // combination, so the result is Taken; any other error gives Unavailable.
      if (result == HotkeyResult::Ok)
        result = error->error_code == XCB_ACCESS ? HotkeyResult::Taken : HotkeyResult::Unavailable;
      std::free(error);
    } else {
      held.push_back(&m);
    }
  }
  if (result != HotkeyResult::Ok) {
    // Half a hotkey is no hotkey: give back the variants that did succeed, unless another of our own
    // registrations holds the same key.
    for (const Made* m : held)
      if (!HeldByAnother(m->code, grab)) xcb_ungrab_key(c, m->code, session_.Root(), m->mods);
    grab.keycodes.clear();
    xcb_flush(c);
  }
  return result;
}

// Counts only registrations with identical X modifiers that list this keycode.
bool X11Hotkeys::HeldByAnother(xcb_keycode_t code, const Grab& grab) const {
  for (const auto& [id, other] : grabs_)
    if (&other != &grab && other.xModifiers == grab.xModifiers &&
        std::find(other.keycodes.begin(), other.keycodes.end(), code) != other.keycodes.end())
      return true;
  return false;
}

void X11Hotkeys::ReleaseKeys(const Grab& grab) {
  xcb_connection_t* c = session_.Connection();
  for (xcb_keycode_t code : grab.keycodes) {
    if (HeldByAnother(code, grab)) continue;
    for (uint16_t lock : LockVariants()) xcb_ungrab_key(c, code, session_.Root(), uint16_t(grab.xModifiers | lock));
  }
  xcb_flush(c);
}

HotkeyResult X11Hotkeys::Register(int id, unsigned modifiers, int key) {
  // Registering an id that is already in use first releases its old grab.
  Unregister(id);
  if (!session_.Usable()) return HotkeyResult::Unavailable;
  if (KeySymbolOf(key) == 0 || IsModifierKey(key)) return HotkeyResult::NoSuchKey;
  // Only the Alt, Control and Shift bits are kept; any other modifier bits are dropped.
  Grab grab{modifiers & (kModAlt | kModControl | kModShift), key, 0, {}};
  const HotkeyResult result = GrabKeys(grab);
  session_.AfterReplies();
  // A failed grab is not stored, so a later Unregister of this id does nothing.
  if (result == HotkeyResult::Ok) grabs_[id] = std::move(grab);
  return result;
}

void X11Hotkeys::Unregister(int id) {
  auto it = grabs_.find(id);
  if (it == grabs_.end()) return;
  if (session_.Usable()) ReleaseKeys(it->second);
  grabs_.erase(it);
}

void X11Hotkeys::OnEvent(const xcb_generic_event_t& event) {
  // The top bit only marks an event that another client sent, so it is cleared before the type is
  // compared.
  const uint8_t type = event.response_type & 0x7F;
  if (type == XCB_KEY_PRESS) {
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
    // The grab made the keyboard ours until the key goes up; give it back at once so the program's
    // own windows can take it.
    xcb_ungrab_keyboard(session_.Connection(), press.time);
    xcb_flush(session_.Connection());
    // Lock bits are masked out here, so a press with Caps Lock or Num Lock on matches the grab's
    // plain modifiers.
    const uint16_t relevant = press.state & uint16_t(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | AltMask());
    for (const auto& [id, grab] : grabs_) {
      if (grab.xModifiers != relevant ||
          std::find(grab.keycodes.begin(), grab.keycodes.end(), press.detail) == grab.keycodes.end())
        continue;
      // A keycode still in held_ means auto-repeat, so a repeated press does not fire again.
      if (std::find(held_.begin(), held_.end(), press.detail) != held_.end()) return;  // auto-repeat
      held_.push_back(press.detail);
      heldPoll_->start();
      // The id is copied so the value handed to the callback does not depend on the map entry
      // surviving the call.
      const int fired = id;
      if (OnHotkey) OnHotkey(fired);
      return;
    }
  } else if (type == XCB_KEY_RELEASE) {
    const auto& release = reinterpret_cast<const xcb_key_release_event_t&>(event);
    std::erase(held_, release.detail);
  } else if (session_.IsKeyboardChange(event)) {
    // The keyboard changed: the session has read the new map; grab every hotkey again on it.
    xcb_connection_t* c = session_.Connection();
    // Keycodes may have moved, so every old code is ungrabbed under any modifiers. GrabKeys then
    // finds the codes again on the new map; a grab that fails here is left with no keycodes.
    for (auto& [id, grab] : grabs_)
      for (xcb_keycode_t code : grab.keycodes) xcb_ungrab_key(c, code, session_.Root(), XCB_MOD_MASK_ANY);
    for (auto& [id, grab] : grabs_) GrabKeys(grab);
    session_.AfterReplies();
  }
}

void X11Hotkeys::PollHeld() {
  xcb_connection_t* c = session_.Connection();
  // The reply is a bitmap of pressed keys: keycode 38 is bit 6 of byte 4.
  XcbReply<xcb_query_keymap_reply_t> r(xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr));
  if (!r) {
    // With no reply, every key is treated as released, so the timer stops.
    held_.clear();
  } else {
    std::erase_if(held_, [&](xcb_keycode_t code) { return !(r->keys[code / 8] & (1 << (code % 8))); });
  }
  if (held_.empty()) heldPoll_->stop();
  session_.AfterReplies();
}

}  // namespace quorel::platform
