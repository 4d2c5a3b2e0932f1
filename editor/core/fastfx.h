#pragma once
// Effects that work straight on the rows of a TFastDIB: rotation by any angle about a chosen centre into
// an output of any size, a two-axis sine wave, and a quick four-corner blur. Pixels are copied whole (1,
// 2, 3 or 4 bytes) whatever their channel layout; 8-, 16-, 24- and 32-bit bitmaps are handled and other
// depths are left alone. An empty source or destination does nothing. Rotation and wave need source and
// destination of the same bit depth (else Exception "Bitmaps differ in bit depth"); a source that is the
// destination itself is read from a copy. No routine keeps state between calls.
#include "editor/core/fastdib.h"

namespace quorel {

// Fills Dst with Src turned by Angle degrees (clockwise on the screen, whose rows run downwards) about (CenterX, CenterY),
// both pictures centred on each other. The source point steps along each destination row in 16.16
// fixed point. RotateClip leaves destination pixels whose source lies outside Src as they were;
// RotateWrap folds the source point into Src and writes every pixel. A non-finite angle raises
// Exception "Invalid rotation angle".
void RotateClip(const TFastDIB& src, TFastDIB& dst, int centerX, long double angle, int centerY);
void RotateWrap(const TFastDIB& src, TFastDIB& dst, int centerX, long double angle, int centerY);

// Destination pixel (x, y) := source pixel (x + Round(sin(y / Y) × Z), y + Round(sin(x / X) × Z)).
// WaveClip leaves pixels whose source lies outside Src as they were; WaveWrap folds the source into
// Src and writes every pixel. Parameters whose sines are not finite numbers (X or Y of 0, infinite Z)
// raise Exception "Invalid wave amount".
void WaveClip(const TFastDIB& src, TFastDIB& dst, long double x, long double y, long double z);
void WaveWrap(const TFastDIB& src, TFastDIB& dst, long double x, long double y, long double z);

// Blurs in place, rows top to bottom and pixels left to right, each pixel's channels the average
// (sum >> 2) of the four corners of the square of radius |Radius| about it, clamped to the picture;
// corners above and to the left are read already blurred. The fourth byte of 32-bit pixels is kept;
// 16-bit pixels are averaged per channel, 8-bit pixels as values.
void BlurFastDIB(TFastDIB& dib, int radius);

}  // namespace quorel
