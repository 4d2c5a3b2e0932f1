#pragma once
// Colour reduction for GIF frames: any image to a palette of at most 256 colours, with a choice of
// palettes (fixed, octree of the image, a caller's) and of error-diffusion ditherers.
//
// TGIFSubImage::Assign calls ReduceColors for every image that is not already a palette image; the frame
// renderer uses the Web-safe palette when frames are dithered for palette screens.
#include <memory>

#include "imaging/dibgraphic.h"
#include "imaging/formats/gifimage.h"

namespace quorel {

// Answers a new image: for grNone a 24-bit copy of Bitmap; otherwise an 8-bit image whose palette is the
// reduction's palette (CustomPalette for grPalette) and whose pixels index it, dithered by DitherMode.
// A reduction or dither mode outside the enumerations, or a palette of no colours, gives an empty image.
std::unique_ptr<TDibGraphic> ReduceColors(const TDibGraphic& bitmap, TGIFColorReduction colorReduction,
                                          TGIFDitherMode ditherMode, int reductionBits,
                                          const TLogPalette* customPalette);

// The Web-safe palette: 216 entries, index 36 r + 6 g + b for r, g, b in 0..5, each level times 51.
const TLogPalette& WebPalette();

}  // namespace quorel
