/*
 * Draws on an image's own pixels for TDibCanvas. Every call is clipped to the image. Palette
 * images take the nearest palette entry through the image's converter. Reads go through
 * ReadRowBgr, so any format comes back as blue, green, red bytes.
 */
#include "imaging/canvas.h"

#include <cstring>
#include <vector>

#include "imaging/dibgraphic.h"
#include "imaging/resampler.h"

namespace quorel {

void TDibCanvas::StretchDraw(const TRect& dstRect, const TDibGraphic& src, const TRect& srcRect, TStretchMode mode,
                             const TDibGraphic* mask) {
  // Hands the target image to StretchPixels, which does the scaling and masking for this canvas.
  StretchPixels(target_, dstRect, src, srcRect, mode, mask);
}

void TDibCanvas::FillRect(const TRect& rect, TColor color) {
  const TRect r = IntersectRect(rect, ClipRect());
  if (r.IsEmpty()) return;
  if (target_.ImageFormat() != ifTrueColor) {
    // One palette lookup for the whole rectangle.
    const auto index = static_cast<uint8_t>(target_.PaletteConverter()->Lookup(color));
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) target_.SetPixelIndex(x, y, index);
    return;
  }
  // True-colour pixels are stored blue, green, red: RGB(10, 20, 30) is written as the bytes 30,
  // 20, 10.
  const uint8_t bgr[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint8_t* p = target_.ScanLine(y) + 3 * r.Left;
    for (int x = r.Left; x < r.Right; ++x, p += 3) std::memcpy(p, bgr, 3);
  }
}

TRect TDibCanvas::ClipRect() const { return Rect(0, 0, target_.GetWidth(), target_.GetHeight()); }

bool TDibCanvas::CopyRect(const TRect& rect, TDibGraphic& dest) const {
  if (target_.IsEmpty() || rect.IsEmpty()) return false;
  // Parts of Rect outside the image come out black.
  dest.NewImage(rect.Width(), rect.Height(), ifTrueColor, nullptr, target_.XDpi(), target_.YDpi());
  const TRect inside = IntersectRect(rect, ClipRect());
  if (inside.IsEmpty()) return true;
  // ReadRowBgr always converts a whole row, so the buffer holds the full width even when only part
  // of it is copied.
  std::vector<uint8_t> bgr(static_cast<size_t>(target_.GetWidth()) * 3);
  for (int y = inside.Top; y < inside.Bottom; ++y) {
    ReadRowBgr(target_, y, bgr.data());
    // For a rect of (-2, 0, 3, 1) on a 2-pixel-wide image, inside is (0, 0, 2, 1): 6 bytes go to
    // offset 6 in the destination row, and its first two pixels stay black.
    std::memcpy(dest.ScanLine(y - rect.Top) + 3 * (inside.Left - rect.Left), bgr.data() + 3 * inside.Left,
                static_cast<size_t>(3 * inside.Width()));
  }
  return true;
}

}  // namespace quorel
