/*
 * Scales an image to Width by Height, either with the canvas stretch or, when Interpolate is on,
 * with the two-pass filtered resampler using the chosen filter and its reach. A palette target is
 * filled through a true-colour work picture. Progress is reported from BeginProgress through
 * UpdateProgress to EndProgress.
 */
#include "imaging/resizetransform.h"

#include "imaging/pixelrow.h"

namespace quorel {

const TResizeFilterInfo ResizeFilters[6] = {
    {TriangleFilter, 1.0f}, {HermiteFilter, 1.0f},  {BellFilter, 1.5f},
    {SplineFilter, 2.0f},   {Lanczos3Filter, 3.0f}, {MitchellFilter, 2.0f},
};

void TResizeTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  BeginProgress();
  const TImageFormat format = ChangeFormat ? ImageFormat : source.ImageFormat();
  // The source palette is kept only when the format stays the same; a new format gets no palette
  // here.
  dest.NewImage(Width, Height, format, format == source.ImageFormat() ? source.GetLogPalette() : nullptr,
                source.XDpi(), source.YDpi());
  const TRect whole = Rect(0, 0, source.GetWidth(), source.GetHeight());
  if (!Interpolate) {
    LastPercent = UpdateProgress(this, 50, 0, LastPercent, 100, OnProgress);
    // Small pictures are sampled, larger ones averaged when shrinking.
    const bool large = int64_t(source.GetWidth()) * source.GetHeight() > 1024;
    StretchPixels(dest, Rect(0, 0, Width, Height), source, whole,
                  large ? TStretchMode::smHalftone : TStretchMode::smNearest);
    EndProgress();
    return;
  }
  if (Width < 2 || Height < 2) throw EOstrivoError("Destination graphic too small");
  // Filter indexes the six-entry ResizeFilters, so any value past rfMitchell would read outside
  // the table.
  if (Filter > rfMitchell) throw EOstrivoError("Invalid filter");
  // A palette target is resampled in true colour and then takes the nearest palette entries.
  TDibGraphic trueColor;
  TDibGraphic& target = format == ifTrueColor ? dest : trueColor;
  if (&target != &dest) target.NewImage(Width, Height, ifTrueColor, nullptr, source.XDpi(), source.YDpi());
  ResampleFiltered(source, target, ResizeFilters[Filter].Filter, ResizeFilters[Filter].Support,
                   [this](int64_t done, int64_t total) {
                     LastPercent = UpdateProgress(this, done, 0, LastPercent, total, OnProgress);
                   });
  if (&target != &dest)
    for (int y = 0; y < Height; ++y) WriteRowBgr(dest, y, target.ScanLine(y));
  EndProgress();
}

}  // namespace quorel
