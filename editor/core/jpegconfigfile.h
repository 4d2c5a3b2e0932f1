#pragma once
// The text of "jpeg.cfg", the JPEG quality and progressive choice of the JPEG save options dialog: two
// lines, each ended by CR LF when written (LF alone, blanks around a number and a missing last line end
// are read too): the quality in decimal (0..100) and "1" for progressive encoding or "0". Reading and
// writing the file itself is editor/jpegconfig.h's; this is the format alone, plain C++ that never
// raises and keeps no state.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorel {

struct TJpegConfig {
  int Quality = 100;
  bool Progressive = false;
};

// The longest "jpeg.cfg" read: two numbers need a few bytes; a larger file is not one the dialog wrote.
inline constexpr size_t kMaxJpegConfigBytes = 4096;

// The choice in Text; nothing when it has fewer than two lines or either is not a whole number.
// Quality is clamped to 0..100; only a second line of 1 means progressive.
std::optional<TJpegConfig> ParseJpegConfig(std::string_view text);
// The two lines of Config as the file holds them (Quality clamped to 0..100).
std::string FormatJpegConfig(const TJpegConfig& config);

}  // namespace quorel
