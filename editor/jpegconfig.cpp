#include "editor/jpegconfig.h"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "framework/streams.h"
#include "framework/workfolder.h"
#include "imaging/formats/jpeggraphic.h"

namespace quorel {

namespace {

// A decimal integer with optional sign, spaces and line end around it; nothing for anything else.
std::optional<int> ParseInt(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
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

std::optional<TJpegConfig> ReadJpegConfig() {
  std::ifstream in(WorkFolderPath(kJpegConfigFile), std::ios::binary);
  std::string line1, line2;
  if (!in || !std::getline(in, line1) || !std::getline(in, line2)) return std::nullopt;
  const std::optional<int> quality = ParseInt(line1), progressive = ParseInt(line2);
  if (!quality || !progressive) return std::nullopt;
  return TJpegConfig{std::clamp(*quality, 0, 100), *progressive == 1};
}

void WriteJpegConfig(const TJpegConfig& config) {
  const std::string text = std::to_string(std::clamp(config.Quality, 0, 100)) + "\r\n" +
                           (config.Progressive ? "1" : "0") + "\r\n";
  WriteFileAtomic(WorkFolderPath(kJpegConfigFile),
                  [&](TStream& s) { s.WriteBuffer(text.data(), static_cast<int64_t>(text.size())); });
}

void ApplyJpegConfig(TJpegGraphic& jpeg) {
  const TJpegConfig config = ReadJpegConfig().value_or(TJpegConfig{});
  jpeg.Quality = static_cast<uint8_t>(config.Quality);
  jpeg.Progressive = config.Progressive;
  jpeg.OptimizeCoding = false;
}

}  // namespace quorel
