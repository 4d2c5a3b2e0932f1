#pragma once
// "jpeg.cfg" in the work folder: the JPEG quality and progressive choice that the JPEG save options
// dialog writes and every JPEG writer of the program reads before saving. Two lines, each ended by
// CR LF: the quality in decimal (0..100) and "1" for progressive encoding or "0".
#include <optional>
#include <string>

namespace quorel {

class TJpegGraphic;

inline constexpr const char* kJpegConfigFile = "jpeg.cfg";

struct TJpegConfig {
  int Quality = 100;
  bool Progressive = false;
};

// The file's choice; nothing when the file is missing, unreadable, shorter than two lines or not
// numeric. Quality is clamped to 0..100; only a second line of 1 means progressive.
std::optional<TJpegConfig> ReadJpegConfig();
// Rewrites the file (through a temporary file renamed over it).
void WriteJpegConfig(const TJpegConfig& config);
// Sets a JPEG writer's Quality and Progressive from the file (100 and not progressive when it is
// missing) and turns OptimizeCoding off.
void ApplyJpegConfig(TJpegGraphic& jpeg);

}  // namespace quorel
