#pragma once
// Keys as the program names them: virtual-key codes (the numbers the settings record, the hotkey ids and
// the key sender use) and hotkey modifier flags. Each desktop backend turns a code into its own key
// through KeySymbolOf; a code missing from the table is no key at all.
#include <cstdint>

namespace quorel::platform {

// Hotkey modifiers, combined with |.
constexpr unsigned kModAlt = 1;
constexpr unsigned kModControl = 2;
constexpr unsigned kModShift = 4;

// Virtual-key codes the program uses by name. Letters and digits are their upper-case character codes
// ('A' is 65, '0' is 48).
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyShift = 16;
constexpr int kKeyControl = 17;
constexpr int kKeyAlt = 18;
constexpr int kKeyEscape = 27;
constexpr int kKeySpace = 32;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyPrint = 44;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;
constexpr int kKeyF1 = 112;  // F1 .. F12 are 112 .. 123
constexpr int kKeyF12 = 123;
constexpr int kKeyAltGr = 165;  // the key that selects a layout's third level

// Keys of the keyboard layout that no virtual-key code names (an "é" key, say) are numbered from here
// by the backend that found them (InputInjector::KeyScan); such numbers are only valid on that backend.
constexpr int kLayoutKeyBase = 0x10000;

// The desktop's key symbol for a virtual-key code (an X keysym: letters give their lower-case symbol),
// 0 for a code the program does not know.
uint32_t KeySymbolOf(int key);

// True for Shift, Control, Alt and AltGr.
bool IsModifierKey(int key);

}  // namespace quorel::platform
