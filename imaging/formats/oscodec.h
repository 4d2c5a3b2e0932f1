#pragma once
// The glue between the raster codec core and the image model: reads a BMP, PCX or Targa image from a
// stream into a TDibGraphic and writes one out, the format chosen by a dummy file name ("File.bmp",
// "File.pcx", "File.tga"). Failures raise ECodecError.
#include <string>

#include "imaging/dibgraphic.h"
#include "imaging/formats/formaterrors.h"

namespace quorel {

// Reads the image that starts at the stream's position 0 into Graphic. Options are the codec's read
// option words ("inv", "trunc", ...).
void CodecReadImage(TStream& stream, TDibGraphic& graphic, const std::string& typeName, const std::string& options);
// Writes Graphic at the stream's position.
void CodecWriteImage(TStream& stream, const TDibGraphic& graphic, const std::string& typeName);

}  // namespace quorel
