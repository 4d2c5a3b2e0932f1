#pragma once
// UTF-8 decoding for names that are bytes: file names on Linux need not be valid UTF-8, so callers
// decide what an invalid byte becomes (one character of its own, or U+FFFD for display).
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorel {

// The length (1-4) of the valid UTF-8 sequence starting at Text[Index], with its code point in *CodePoint;
// 0 when the byte there does not start one (stray continuation, overlong form, surrogate, cut short).
size_t Utf8SequenceAt(std::string_view text, size_t index, uint32_t* codePoint);

}  // namespace quorel
