#include "platform/x11/x11session.h"

#include <xcb/shm.h>
#include <xcb/xfixes.h>
// The XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quorel::platform {
namespace {

constexpr xcb_keysym_t kNumLock = 0xff7f, kAltL = 0xffe9, kLevelThreeShift = 0xfe03, kModeSwitch = 0xff7e;

bool ExtensionPresent(xcb_connection_t* c, xcb_extension_t* ext) {
  const xcb_query_extension_reply_t* r = xcb_get_extension_data(c, ext);
  return r && r->present;
}

}  // namespace

xcb_keysym_t X11Session::Keymap::At(xcb_keycode_t keycode, int column) const {
  if (keycode < minKeycode || column < 0 || column >= perKeycode) return 0;
  const size_t i = size_t(keycode - minKeycode) * perKeycode + column;
  return i < keysyms.size() ? keysyms[i] : 0;
}

std::unique_ptr<X11Session> X11Session::Open(const std::string& displayName) {
  std::unique_ptr<X11Session> s(new X11Session);
  int screenNumber = 0;
  s->conn_ = xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber);
  if (!s->conn_ || xcb_connection_has_error(s->conn_)) {
    std::string name = displayName;
    if (name.empty()) {
      const char* env = std::getenv("DISPLAY");
      name = env ? env : "";
    }
    throw std::runtime_error("Cannot open the X display " + name + ".");
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s->conn_));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  s->screen_ = it.data;
  s->Init();
  return s;
}

X11Session::~X11Session() {
  notifier_.reset();
  if (conn_) xcb_disconnect(conn_);
}

void X11Session::Init() {
  // Ask for every extension and atom at once, then collect the answers.
  xcb_prefetch_extension_data(conn_, &xcb_test_id);
  xcb_prefetch_extension_data(conn_, &xcb_xfixes_id);
  xcb_prefetch_extension_data(conn_, &xcb_shm_id);
  xcb_prefetch_extension_data(conn_, &xcb_xkb_id);
  static const char* const kNames[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "_NET_FRAME_EXTENTS",
                                       "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_WM_PID",
                                       "WM_STATE", "WM_CLASS", "WM_NAME", "UTF8_STRING"};
  constexpr size_t kCount = sizeof(kNames) / sizeof(kNames[0]);
  xcb_intern_atom_cookie_t cookies[kCount];
  for (size_t i = 0; i < kCount; ++i) cookies[i] = xcb_intern_atom(conn_, 0, uint16_t(std::strlen(kNames[i])), kNames[i]);
  xcb_atom_t values[kCount] = {};
  for (size_t i = 0; i < kCount; ++i) {
    XcbReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(conn_, cookies[i], nullptr));
    if (r) values[i] = r->atom;
  }
  atoms_ = {values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8], values[9]};

  if (ExtensionPresent(conn_, &xcb_test_id)) {
    XcbReply<xcb_test_get_version_reply_t> r(xcb_test_get_version_reply(conn_, xcb_test_get_version(conn_, 2, 2), nullptr));
    hasXTest_ = bool(r);
  }
  if (ExtensionPresent(conn_, &xcb_xfixes_id)) {
    // XFixes answers only clients that said which version they speak.
    XcbReply<xcb_xfixes_query_version_reply_t> r(
        xcb_xfixes_query_version_reply(conn_, xcb_xfixes_query_version(conn_, 4, 0), nullptr));
    hasXFixes_ = r && r->major_version >= 2;
  }
  if (ExtensionPresent(conn_, &xcb_shm_id)) {
    XcbReply<xcb_shm_query_version_reply_t> r(xcb_shm_query_version_reply(conn_, xcb_shm_query_version(conn_), nullptr));
    hasShm_ = bool(r);
  }
  if (ExtensionPresent(conn_, &xcb_xkb_id)) {
    XcbReply<xcb_xkb_use_extension_reply_t> r(xcb_xkb_use_extension_reply(conn_, xcb_xkb_use_extension(conn_, 1, 0), nullptr));
    hasXkb_ = r && r->supported;
    if (hasXkb_) {
      xkbEventBase_ = xcb_get_extension_data(conn_, &xcb_xkb_id)->first_event;
      // A held key repeats as presses alone, without releases between them, so a held hotkey is seen
      // as one press.
      const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
      std::free(xcb_xkb_per_client_flags_reply(
          conn_, xcb_xkb_per_client_flags(conn_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
      // Keyboard changes (another layout, a new keyboard) are told as XKB events once a client uses XKB.
      const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
      xcb_xkb_select_events(conn_, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xFFFF, 0xFFFF, nullptr);
    }
  }
  ReadKeymap();

  notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Dispatch(); });
  xcb_flush(conn_);
}

void X11Session::ReadKeymap() {
  const xcb_setup_t* setup = Setup();
  Keymap k;
  k.minKeycode = setup->min_keycode;
  const uint8_t count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_cookie_t kc = xcb_get_keyboard_mapping(conn_, setup->min_keycode, count);
  xcb_get_modifier_mapping_cookie_t mc = xcb_get_modifier_mapping(conn_);
  XcbReply<xcb_get_keyboard_mapping_reply_t> kr(xcb_get_keyboard_mapping_reply(conn_, kc, nullptr));
  XcbReply<xcb_get_modifier_mapping_reply_t> mr(xcb_get_modifier_mapping_reply(conn_, mc, nullptr));
  if (kr) {
    k.perKeycode = kr->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(kr.get());
    k.keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(kr.get()));
  }
  if (mr) {
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mr.get());
    const int per = mr->keycodes_per_modifier;
    for (int mod = 0; mod < 8; ++mod) {
      for (int i = 0; i < per; ++i) {
        const xcb_keycode_t code = codes[mod * per + i];
        if (!code) continue;
        for (int col = 0; col < k.perKeycode; ++col) {
          const xcb_keysym_t sym = k.At(code, col);
          if (sym == kNumLock) k.numLockMask |= uint16_t(1 << mod);
          if (sym == kAltL) k.altMask |= uint16_t(1 << mod);
          if (sym == kLevelThreeShift || sym == kModeSwitch) k.levelThreeMask |= uint16_t(1 << mod);
        }
      }
    }
  }
  keymap_ = std::move(k);
}

std::string X11Session::Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t* type, int* format) {
  if (type) *type = XCB_NONE;
  if (format) *format = 0;
  if (!window || !property) return {};
  XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      conn_, xcb_get_property(conn_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr));
  if (!r || r->type == XCB_NONE) return {};
  if (type) *type = r->type;
  if (format) *format = r->format;
  const char* data = static_cast<const char*>(xcb_get_property_value(r.get()));
  return std::string(data, size_t(xcb_get_property_value_length(r.get())));
}

uint32_t X11Session::CardinalProperty(xcb_window_t window, xcb_atom_t property, uint32_t fallback) {
  int format = 0;
  const std::string v = Property(window, property, nullptr, &format);
  if (format != 32 || v.size() < 4) return fallback;
  uint32_t x;
  std::memcpy(&x, v.data(), 4);
  return x;
}

int X11Session::AddListener(std::function<void(const xcb_generic_event_t&)> listener) {
  listeners_.emplace_back(nextToken_, std::move(listener));
  return nextToken_++;
}

void X11Session::RemoveListener(int token) {
  std::erase_if(listeners_, [&](const auto& l) { return l.first == token; });
}

void X11Session::AfterReplies() {
  while (xcb_generic_event_t* e = xcb_poll_for_queued_event(conn_)) pending_.emplace_back(e);
  if (pending_.empty() || dispatchPosted_ || !notifier_) return;
  dispatchPosted_ = true;
  // Handing the events out now would run a hotkey handler in the middle of whatever service asked;
  // the event loop calls back once the caller is done.
  QMetaObject::invokeMethod(notifier_.get(), [this] {
    dispatchPosted_ = false;
    Dispatch();
  }, Qt::QueuedConnection);
}

void X11Session::Dispatch() {
  // Events set aside after replies first, then what xcb has queued or the socket holds. A listener may
  // run the event loop again, which may come back here: each event is taken out before it is handed on.
  while (!pending_.empty()) {
    XcbReply<xcb_generic_event_t> e = std::move(pending_.front());
    pending_.pop_front();
    Deliver(*e);
  }
  while (XcbReply<xcb_generic_event_t> e{xcb_poll_for_event(conn_)}) Deliver(*e);
  // A broken connection stays readable for ever; stop watching it.
  if (!Usable() && notifier_) notifier_->setEnabled(false);
}

bool X11Session::IsKeyboardChange(const xcb_generic_event_t& event) const {
  const uint8_t type = event.response_type & 0x7F;
  if (type == XCB_MAPPING_NOTIFY)
    return reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request != XCB_MAPPING_POINTER;
  return hasXkb_ && type == xkbEventBase_;  // every XKB event shares one type; we select only map changes
}

void X11Session::Deliver(const xcb_generic_event_t& event) {
  if (IsKeyboardChange(event)) ReadKeymap();
  // A copy, so that a listener may add or remove listeners.
  const auto listeners = listeners_;
  for (const auto& [token, listener] : listeners) listener(event);
}

xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t QtAtom(const char* name) {
  xcb_connection_t* c = QtConnection();
  if (!c) return XCB_NONE;
  const XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
  return atom ? atom->atom : XCB_NONE;
}

}  // namespace quorel::platform
