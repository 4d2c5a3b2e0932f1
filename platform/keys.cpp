/*
 * Maps the program's virtual-key codes to X key symbols: letters, digits and F1 to F12 by
 * arithmetic, the other named keys through a fixed table, and 0 for a code found in neither.
 */
#include "platform/keys.h"

namespace quorel::platform {
namespace {

struct KeyEntry {
  int key;
  uint32_t symbol;
};

// Named keys; letters and digits are worked out below.
constexpr KeyEntry kNamedKeys[] = {
    {kKeyBackspace, 0xff08}, {kKeyTab, 0xff09},     {kKeyEnter, 0xff0d},    {kKeyShift, 0xffe1},
    {kKeyControl, 0xffe3},   {kKeyAlt, 0xffe9},     {kKeyEscape, 0xff1b},   {kKeySpace, 0x0020},
    {kKeyPageUp, 0xff55},    {kKeyPageDown, 0xff56}, {kKeyEnd, 0xff57},     {kKeyHome, 0xff50},
    {kKeyLeft, 0xff51},      {kKeyUp, 0xff52},      {kKeyRight, 0xff53},    {kKeyDown, 0xff54},
    {kKeyPrint, 0xff61},     {kKeyInsert, 0xff63},  {kKeyDelete, 0xffff},   {kKeyAltGr, 0xfe03},
};

}  // namespace

uint32_t KeySymbolOf(int key) {
  // 'A' (65) gives 'a' (97).
  if (key >= 'A' && key <= 'Z') return uint32_t(key - 'A' + 'a');
  if (key >= '0' && key <= '9') return uint32_t(key);
  // F1 to F12 run consecutively in both numberings, so F5 (116) gives 0xffbe + 4.
  if (key >= kKeyF1 && key <= kKeyF12) return 0xffbe + uint32_t(key - kKeyF1);
  for (const KeyEntry& e : kNamedKeys)
    if (e.key == key) return e.symbol;
  return 0;
}

bool IsModifierKey(int key) {
  return key == kKeyShift || key == kKeyControl || key == kKeyAlt || key == kKeyAltGr;
}

}  // namespace quorel::platform
