#pragma once
// Fast resizing of one TFastDIB into another that the caller has already sized: nearest neighbour with
// 16.16 fixed-point steps and bilinear with 15-bit fractions, walking the rows with 64-bit accumulators
// (so sides beyond 32768 pixels step correctly). Both resizers copy the pixel memory when the sizes are
// equal and do nothing when either bitmap is empty; bitmaps of different bit depths raise Exception
// "Bitmaps differ in bit depth". Neither keeps state between calls.
#include "editor/core/fastdib.h"

namespace quorel {

// Nearest neighbour: destination pixel (x, y) is source pixel (x × xStep >> 16, y × yStep >> 16), with
// xStep = (Src.Width << 16) div Dst.Width and yStep likewise; the top-left of each step is sampled.
// For 8, 16, 24 and 32 bits; other depths are left alone (unless the sizes are equal).
void FastResize(const TFastDIB& src, TFastDIB& dst);

// Bilinear: steps of ((Src.Width − 1) << 15) div Dst.Width (likewise for rows), each byte the weighted
// sum of four neighbours >> 15. For 8 bits (values interpolated as numbers), 24 bits and 32 bits (the
// fourth byte left as it was); a source one pixel wide goes to FastResize; other depths do nothing.
void FastBilinear(const TFastDIB& src, TFastDIB& dst);

}  // namespace quorel
