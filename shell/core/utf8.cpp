/*
 * Decodes one UTF-8 sequence: the lead byte gives its length and top bits, each continuation byte
 * adds six more bits, and overlong, surrogate, out-of-range or cut-off forms yield 0.
 */
#include "shell/core/utf8.h"

namespace quorel {

size_t Utf8SequenceAt(std::string_view text, size_t index, uint32_t* codePoint) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char b = s[index];
  size_t len = 0;
  uint32_t cp = 0, min = 0;
  if (b < 0x80) len = 1, cp = b;
  else if ((b & 0xE0) == 0xC0) len = 2, cp = b & 0x1Fu, min = 0x80;
  else if ((b & 0xF0) == 0xE0) len = 3, cp = b & 0x0Fu, min = 0x800;
  else if ((b & 0xF8) == 0xF0) len = 4, cp = b & 0x07u, min = 0x10000;
  else return 0;
  if (index + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[index + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[index + k] & 0x3Fu);
  }
  // Example: C0 AF folds to 0x2F, which is below min 0x80, so this overlong form yields 0.
  if (len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  *codePoint = cp;
  return len;
}

}  // namespace quorel
