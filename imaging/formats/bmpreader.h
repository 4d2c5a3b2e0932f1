#pragma once
// A reader for the bitmap files the BMP codec leaves alone: 16- and 32-bit pixels, bit-field masks,
// the larger (V4, V5) info headers and top-down rows. 16- and 32-bit files become true-colour images,
// palette files keep their palette.
#include "imaging/dibgraphic.h"

namespace quorel {

// Reads the bitmap file at the stream's position 0 into Image. Raises EInvalidGraphic
// "Bitmap image is not valid" for anything it cannot read.
void ReadBitmapFile(TStream& stream, TDibGraphic& image);

}  // namespace quorel
