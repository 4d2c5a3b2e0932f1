/*
 * Formats printf-style arguments into a std::string in at most two passes: first into a 256-byte
 * stack buffer, then, only when the text does not fit, into a heap buffer sized from the first
 * pass's length.
 */
#include "framework/exceptions.h"

#include <cstdio>
#include <vector>

namespace quorel {

std::string FormatV(const char* pattern, va_list args) {
  va_list copy;
  // vsnprintf consumes a va_list, so the first pass works on a copy and args stays usable for the
  // second.
  va_copy(copy, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, pattern, copy);
  va_end(copy);
  // An encoding failure returns the pattern itself, unformatted.
  if (n < 0) return pattern;
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // Example: n = 300 does not fit 256, so big gets 301 bytes, the text plus its terminator.
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), pattern, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string Format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  std::string s = FormatV(pattern, args);
  va_end(args);
  return s;
}

}  // namespace quorel
