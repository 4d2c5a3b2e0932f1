/*
 * Stores the JPEG save settings as text in the work folder and applies them to a TJpegGraphic.
 */
#include "editor/jpegconfig.h"

#include "framework/streams.h"
#include "framework/workfolder.h"
#include "imaging/formats/jpeggraphic.h"

namespace quorel {

std::optional<TJpegConfig> ReadJpegConfig() {
  // Reads one byte past the limit, so a longer file is recognised and refused rather than cut
  // short and parsed.
  const std::optional<std::string> text = ReadPlainFileHead(WorkFolderPath(kJpegConfigFile), kMaxJpegConfigBytes + 1);
  if (!text || text->size() > kMaxJpegConfigBytes) return std::nullopt;
  return ParseJpegConfig(*text);
}

void WriteJpegConfig(const TJpegConfig& config) {
  const std::string text = FormatJpegConfig(config);
  WriteStateFileAtomic(WorkFolderPath(kJpegConfigFile),
                       [&](TStream& s) { s.WriteBuffer(text.data(), static_cast<int64_t>(text.size())); });
}

void ApplyJpegConfig(TJpegGraphic& jpeg) {
  // A missing or oversized file gives the default settings.
  const TJpegConfig config = ReadJpegConfig().value_or(TJpegConfig{});
  jpeg.Quality = static_cast<uint8_t>(config.Quality);
  jpeg.Progressive = config.Progressive;
  jpeg.OptimizeCoding = false;
}

}  // namespace quorel
