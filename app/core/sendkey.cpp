#include "app/core/sendkey.h"

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "platform/keys.h"

namespace quorel {

namespace {

namespace pk = platform;

struct TKeyToken {
  const char* name;
  int key;
};

// The named keys in lookup order. "SHIFT" stands twice; the first entry wins, so the second is never
// found.
constexpr std::array<TKeyToken, 38> kKeyTokens = {{
    {"CTRL", pk::kKeyControl},   {"ALT", pk::kKeyAlt},        {"MENU", pk::kKeyAlt},
    {"SHIFT", pk::kKeyShift},    {"SPACE", pk::kKeySpace},    {"F1", 112},
    {"F2", 113},                 {"F3", 114},                 {"F4", 115},
    {"F5", 116},                 {"F6", 117},                 {"F7", 118},
    {"F8", 119},                 {"F9", 120},                 {"F10", 121},
    {"F11", 122},                {"F12", 123},                {"INSERT", pk::kKeyInsert},
    {"DELETE", pk::kKeyDelete},  {"DEL", pk::kKeyDelete},     {"HOME", pk::kKeyHome},
    {"END", pk::kKeyEnd},        {"PGUP", pk::kKeyPageUp},    {"PGDN", pk::kKeyPageDown},
    {"TAB", pk::kKeyTab},        {"ENTER", pk::kKeyEnter},    {"BKSP", pk::kKeyBackspace},
    {"PRTSC", pk::kKeyPrint},    {"SHIFT", pk::kKeyShift},    {"ESCAPE", pk::kKeyEscape},
    {"ESC", pk::kKeyEscape},     {"UP", pk::kKeyUp},          {"DOWN", pk::kKeyDown},
    {"LEFT", pk::kKeyLeft},      {"RIGHT", pk::kKeyRight},    {"DN", pk::kKeyDown},
    {"L", pk::kKeyLeft},         {"R", pk::kKeyRight},
}};

// A token name holds at most this many characters.
constexpr size_t kMaxTokenLength = 7;
// How long SendKeysTo waits for its window to become the active one.
constexpr auto kActivateWait = std::chrono::milliseconds(500);

// Shared by every sender of the process.
bool tokensOnly = false;
bool altPending = false;
bool ctrlPending = false;
bool shiftPending = false;
bool altGrPending = false;

void ClearPending() { altPending = ctrlPending = shiftPending = altGrPending = false; }

[[noreturn]] void RaiseParseError(const char* text) {
  ClearPending();
  throw Exception(text);
}

// The characters of a UTF-8 string. A byte that starts no valid sequence becomes U+FFFD, which no
// keyboard types, so it is skipped like any other character the layout lacks.
std::vector<char32_t> DecodeUtf8(const std::string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0 && i + extra < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

}  // namespace

TSendKey::TSendKey(platform::InputInjector* injector, platform::DesktopWindows* windows)
    : injector_(injector), windows_(windows) {}

bool TSendKey::TokensOnly() { return tokensOnly; }
void TSendKey::SetTokensOnly(bool on) { tokensOnly = on; }

int TSendKey::LookupToken(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const TKeyToken& token : kKeyTokens)
    if (upper == token.name) return token.key;
  return 0;
}

int TSendKey::SendKeys(const std::string& keys) {
  // UseDll changes nothing: the library is never there, and a missing library means typing.
  if (keys.empty()) return -1;
  PlayKeys(keys);
  return 0;
}

void TSendKey::SendKeysTo(const std::string& keys, platform::WindowId window) {
  if (window != platform::kNoWindow && windows_ && windows_->Activate(window)) {
    const auto deadline = std::chrono::steady_clock::now() + kActivateWait;
    while (windows_->ActiveWindow() != window && std::chrono::steady_clock::now() < deadline) {
      ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  SendKeys(keys);
}

void TSendKey::PlayKeys(const std::string& keys) {
  const std::vector<char32_t> text = DecodeUtf8(keys);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    if ((c == U'{' || c == U'}') && n == 1) {
      TypeCharacter(c);
    } else if (c == U'{') {
      std::string token;
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= n) RaiseParseError("No Closing brackets");
        if (text[j] == U'}') break;
        if (token.size() == kMaxTokenLength) RaiseParseError("No Closing brackets");
        // A character outside ASCII matches no name; keep the token unmatched rather than cut it.
        token += text[j] < 0x80 ? static_cast<char>(text[j]) : '\x7f';
      }
      const int key = LookupToken(token);
      if (key == 0) RaiseParseError("Invalid token");
      // The modifier names set a modifier only as written in capitals; "{alt}" presses Alt alone.
      if (token.find("ALT") != std::string::npos)
        altPending = true;
      else if (token.find("CTRL") != std::string::npos)
        ctrlPending = true;
      else if (token.find("SHIFT") != std::string::npos)
        shiftPending = true;
      else
        PressKeyCode(key, 0);
      i = j;
    } else if (c == U'}') {
      RaiseParseError("Invalid token");
    } else if (!tokensOnly && c == U'@') {
      altPending = true;
    } else if (!tokensOnly && c == U'^') {
      ctrlPending = true;
    } else if (!tokensOnly && c == U'~') {
      shiftPending = true;
    } else {
      TypeCharacter(c);
    }
  }
  ProcessMessages();
}

void TSendKey::TypeCharacter(char32_t character) {
  const std::optional<platform::KeyStroke> stroke =
      injector_ ? injector_->KeyScan(character) : std::nullopt;
  if (!stroke) {
    // No key of the layout types it: skipped, and the modifiers meant for it go with it.
    ClearPending();
    return;
  }
  PressKeyCode(stroke->key, stroke->shiftState);
}

void TSendKey::PressKeyCode(int key, int shiftState) {
  switch (shiftState) {
    case 2: ctrlPending = true; break;
    case 3: ctrlPending = shiftPending = true; break;
    case 6: altGrPending = true; break;
    case 7: altGrPending = shiftPending = true; break;
    default: break;
  }
  if (altPending) KeyboardEvent(pk::kKeyAlt, false);
  if (ctrlPending) KeyboardEvent(pk::kKeyControl, false);
  if (shiftPending) KeyboardEvent(pk::kKeyShift, false);
  // X has no "Ctrl+Alt means AltGr" rule: the layout's third-level key stands for the pair.
  if (altGrPending) KeyboardEvent(pk::kKeyAltGr, false);

  const bool shifted = ((shiftState & 1) != 0 && !ctrlPending) || shiftPending;
  if (shifted) KeyboardEvent(pk::kKeyShift, false);
  KeyboardEvent(key, false);
  KeyboardEvent(key, true);
  if (shifted) KeyboardEvent(pk::kKeyShift, true);

  if (shiftPending) KeyboardEvent(pk::kKeyShift, true);
  if (ctrlPending) KeyboardEvent(pk::kKeyControl, true);
  if (altPending) KeyboardEvent(pk::kKeyAlt, true);
  if (altGrPending) KeyboardEvent(pk::kKeyAltGr, true);
  ClearPending();
}

void TSendKey::KeyboardEvent(int key, bool up) {
  if (injector_) injector_->Key(key, !up);
}

}  // namespace quorel
