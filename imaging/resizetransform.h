#pragma once
// The resize transform: scales an image to a given size, quickly with the canvas stretch (the viewer's
// zoom) or by the two-pass filtered resampler with one of six filters (the editor's resize), optionally
// changing the pixel format at the same time.
#include "imaging/resampler.h"
#include "imaging/transforms.h"

namespace quorel {

enum TResizeFilter : uint8_t { rfTriangle = 0, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell };

struct TResizeFilterInfo {
  TFilterProc Filter;
  float Support;  // reach in source pixels at scale 1
};

// Indexed by TResizeFilter.
extern const TResizeFilterInfo ResizeFilters[6];

class TResizeTransform : public TImageTransform {
public:
  const char* ClassName() const override { return "TResizeTransform"; }

  int Width = 300;
  int Height = 200;
  bool Interpolate = false;  // filtered resampling instead of the canvas stretch
  bool ChangeFormat = false;
  TImageFormat ImageFormat = ifTrueColor;  // the target format when ChangeFormat is on
  TResizeFilter Filter = rfTriangle;

protected:
  void Transform(const TDibGraphic& source, TDibGraphic& dest) override;
};

}  // namespace quorel
