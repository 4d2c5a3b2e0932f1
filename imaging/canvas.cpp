#include "imaging/canvas.h"

#include "imaging/dibgraphic.h"
#include "imaging/resampler.h"

namespace quorel {

void TDibCanvas::StretchDraw(const TRect& dstRect, const TDibGraphic& src, const TRect& srcRect, TStretchMode mode,
                             const TDibGraphic* mask) {
  StretchPixels(target_, dstRect, src, srcRect, mode, mask);
}

void TDibCanvas::FillRect(const TRect& rect, TColor color) {
  const TRect r = IntersectRect(rect, ClipRect());
  if (r.IsEmpty()) return;
  const bool trueColor = target_.ImageFormat() == ifTrueColor;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      if (trueColor) {
        uint8_t* p = target_.ScanLine(y) + 3 * x;
        p[0] = GetBValue(color);
        p[1] = GetGValue(color);
        p[2] = GetRValue(color);
      } else {
        target_.SetPixelColor(x, y, color);
      }
    }
}

TRect TDibCanvas::ClipRect() const { return Rect(0, 0, target_.GetWidth(), target_.GetHeight()); }

}  // namespace quorel
