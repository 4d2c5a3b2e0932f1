#include "editor/core/jpegconfigfile.h"

#include <algorithm>
#include <charconv>

namespace quorel {

namespace {

// A decimal integer with optional sign, blanks and line end around it; nothing for anything else.
std::optional<int> ParseInt(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = line.find_last_not_of(" \t\r\n");
  const char* begin = line.data() + first;
  const char* end = line.data() + last + 1;
  if (*begin == '+') ++begin;
  int value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TJpegConfig> ParseJpegConfig(std::string_view text) {
  const size_t end1 = text.find('\n');
  // The second line must be there: something follows the first line's end.
  if (end1 == std::string_view::npos || end1 + 1 >= text.size()) return std::nullopt;
  const std::string_view line1 = text.substr(0, end1);
  const std::string_view rest = text.substr(end1 + 1);
  const std::string_view line2 = rest.substr(0, rest.find('\n'));
  const std::optional<int> quality = ParseInt(line1), progressive = ParseInt(line2);
  if (!quality || !progressive) return std::nullopt;
  return TJpegConfig{std::clamp(*quality, 0, 100), *progressive == 1};
}

std::string FormatJpegConfig(const TJpegConfig& config) {
  return std::to_string(std::clamp(config.Quality, 0, 100)) + "\r\n" + (config.Progressive ? "1" : "0") + "\r\n";
}

}  // namespace quorel
