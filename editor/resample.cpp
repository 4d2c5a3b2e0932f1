/*
 * Pairs each named filter with its support radius. Stretch brings the source and destination to
 * true colour and then hands both to ResampleFiltered, which fills the destination at its own
 * size.
 */
#include "editor/resample.h"

#include "imaging/formattransform.h"

namespace quorel {

const TResampleFilter ResampleFilters[7] = {
    {"Box", BoxFilter, 0.5f},          {"Triangle", TriangleFilter, 1.0f}, {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},        {"B-Spline", SplineFilter, 2.0f},   {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
};

void Stretch(TDibGraphic& src, TDibGraphic& dst, TFilterProc filter, float fwidth) {
  if (src.IsEmpty() || src.GetWidth() < 1 || src.GetHeight() < 1) throw Exception("Source bitmap too small");
  if (src.ImageFormat() != ifTrueColor) {
    TImageFormatTransform toTrueColor;
    // The caller's source picture itself changes format here, even when Dst turns out to be empty.
    toTrueColor.Apply(src);
  }
  if (dst.IsEmpty()) return;
  if (dst.ImageFormat() != ifTrueColor)
    dst.NewImage(dst.GetWidth(), dst.GetHeight(), ifTrueColor, nullptr, dst.XDpi(), dst.YDpi());
  ResampleFiltered(src, dst, filter, fwidth);
}

}  // namespace quorel
