#pragma once
// Scaling pictures. Two families share this unit:
// - the stretch modes that canvases draw with (nearest: the source pixel under each destination pixel's
//   centre; halftone: the average of the source box when shrinking, pixel replication when enlarging);
// - the two-pass filtered resampler behind the resize transform and the editor's Stretch: a horizontal
//   pass into a work picture of the destination's width and the source's height, then a vertical pass,
//   each destination pixel a weighted sum of the source pixels within the filter's reach.
#include <cstdint>
#include <functional>

#include "imaging/canvas.h"
#include "imaging/dibgraphic.h"

namespace quorel {

// ---- reconstruction filters: weight for a distance in source pixels ----
using TFilterProc = float (*)(float x);

float BoxFilter(float x);       // 1 for -0.5 < x <= 0.5
float TriangleFilter(float x);  // 1 - |x| within 1
float HermiteFilter(float x);   // (2|x| - 3) x^2 + 1 within 1
float BellFilter(float x);      // quadratic B-spline, within 1.5
float SplineFilter(float x);    // cubic B-spline, within 2
float SinC(float x);            // sin(pi x) / (pi x), 1 at 0
float Lanczos3Filter(float x);  // SinC(x) SinC(x / 3) within 3
float MitchellFilter(float x);  // Mitchell-Netravali with B = C = 1/3, within 2

// Called on the calling thread while the resampler works: Done of Total units.
using TResampleProgress = std::function<void(int64_t done, int64_t total)>;

// Resamples the whole of Source (any format, read in its real colours) into the whole of Dest, a true-colour
// image of the wanted size. Support is the filter's reach in source pixels at scale 1. Rows are shared out
// among Threads threads (0: one per processor). The work picture is limited like an image (raises
// "CreateDibSection failed").
void ResampleFiltered(const TDibGraphic& source, TDibGraphic& dest, TFilterProc filter, float support,
                      const TResampleProgress& progress = nullptr, int threads = 0);

// Draws SrcRect of Source into DstRect of Target (the parts inside Target), scaled with Mode; palette
// targets receive the nearest palette entry of each averaged colour. With a mask (a 1-bit image the size of
// Source), source pixels whose mask bit is 1 leave the target as it was.
void StretchPixels(TDibGraphic& target, const TRect& dstRect, const TDibGraphic& source, const TRect& srcRect,
                   TStretchMode mode, const TDibGraphic* mask = nullptr);

}  // namespace quorel
