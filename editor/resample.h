#pragma once
// The editor's filtered stretch: a picture scaled to the size of another in two separable passes with a
// chosen reconstruction filter ("Lanczos3" for the editor's resize, "Hermite" for thumbnails and the link
// viewer's cells).
#include <string>

#include "imaging/resampler.h"

namespace quorel {

struct TResampleFilter {
  std::string Name;
  TFilterProc Filter;
  float Width;  // support radius in source pixels
};

// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell".
extern const TResampleFilter ResampleFilters[7];

// Stretches Src to the size of Dst, which the caller has made beforehand; both become true-colour images.
// Raises Exception "Source bitmap too small" for an empty source; an empty Dst is left as it is.
void Stretch(TDibGraphic& src, TDibGraphic& dst, TFilterProc filter, float fwidth);

}  // namespace quorel
