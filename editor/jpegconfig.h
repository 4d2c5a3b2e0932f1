#pragma once
// "jpeg.cfg" in the work folder: the JPEG quality and progressive choice that the JPEG save options
// dialog writes and every JPEG writer of the program reads before saving. Its two lines are described
// in editor/core/jpegconfigfile.h.
#include <optional>
#include <string>

#include "editor/core/jpegconfigfile.h"

namespace quorel {

class TJpegGraphic;

inline constexpr const char* kJpegConfigFile = "jpeg.cfg";

// The file's choice; nothing when the file is missing, unreadable, not a regular file (it is opened
// without blocking), larger than kMaxJpegConfigBytes, shorter than two lines or not numeric.
std::optional<TJpegConfig> ReadJpegConfig();
// Rewrites the file (through a temporary file renamed over it, as a state file of the program).
void WriteJpegConfig(const TJpegConfig& config);
// Sets a JPEG writer's Quality and Progressive from the file (100 and not progressive when it is
// missing) and turns OptimizeCoding off.
void ApplyJpegConfig(TJpegGraphic& jpeg);

}  // namespace quorel
