#include "imaging/canvas.h"

#include <vector>

#include "imaging/dibgraphic.h"

namespace quorel {
namespace {

// The source span [first, last) that destination position I (of DstLen) takes from a source of SrcLen:
// a box when shrinking, the pixel under the centre when enlarging or copying.
struct Span {
  int first, last;
};
Span SourceSpan(int i, int dstLen, int srcLen, TStretchMode mode) {
  if (mode == TStretchMode::smHalftone && srcLen > dstLen) {
    int first = static_cast<int>(int64_t(i) * srcLen / dstLen);
    int last = static_cast<int>(int64_t(i + 1) * srcLen / dstLen);
    return {first, std::max(last, first + 1)};
  }
  int s = static_cast<int>((int64_t(2 * i + 1) * srcLen) / (2 * int64_t(dstLen)));
  return {s, s + 1};
}

}  // namespace

void TDibCanvas::StretchDraw(const TRect& dstRect, const TDibGraphic& src, const TRect& srcRect, TStretchMode mode,
                             const TDibGraphic* mask) {
  if (target_.IsEmpty() || src.IsEmpty() || dstRect.IsEmpty()) return;
  const TRect s = IntersectRect(srcRect, Rect(0, 0, src.GetWidth(), src.GetHeight()));
  if (s.IsEmpty() || s != srcRect) {
    if (s.IsEmpty()) return;
  }
  const int dstW = dstRect.Width(), dstH = dstRect.Height();
  const int srcW = srcRect.Width(), srcH = srcRect.Height();
  const TRect clip = IntersectRect(dstRect, ClipRect());
  if (clip.IsEmpty()) return;

  std::vector<Span> cols(static_cast<size_t>(clip.Width()));
  for (int x = clip.Left; x < clip.Right; ++x) {
    Span sp = SourceSpan(x - dstRect.Left, dstW, srcW, mode);
    sp.first = std::clamp(sp.first + srcRect.Left, s.Left, s.Right - 1);
    sp.last = std::clamp(sp.last + srcRect.Left, sp.first + 1, s.Right);
    cols[static_cast<size_t>(x - clip.Left)] = sp;
  }
  std::vector<uint8_t> rowBgr(static_cast<size_t>(src.GetWidth()) * 3);
  std::vector<uint32_t> sums(static_cast<size_t>(src.GetWidth()) * 3);
  const bool trueColor = target_.ImageFormat() == ifTrueColor;
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    Span rows = SourceSpan(y - dstRect.Top, dstH, srcH, mode);
    rows.first = std::clamp(rows.first + srcRect.Top, s.Top, s.Bottom - 1);
    rows.last = std::clamp(rows.last + srcRect.Top, rows.first + 1, s.Bottom);
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = rows.first; sy < rows.last; ++sy) {
      ReadRowBgr(src, sy, rowBgr.data());
      for (size_t i = 0; i < rowBgr.size(); ++i) sums[i] += rowBgr[i];
    }
    const uint32_t nRows = static_cast<uint32_t>(rows.last - rows.first);
    const int maskRow = (rows.first + rows.last - 1) / 2;
    uint8_t* out = target_.ScanLine(y);
    for (int x = clip.Left; x < clip.Right; ++x) {
      const Span& c = cols[static_cast<size_t>(x - clip.Left)];
      if (mask && mask->GetPixelIndex((c.first + c.last - 1) / 2, maskRow) != 0) continue;
      uint32_t b = 0, g = 0, r = 0;
      for (int sx = c.first; sx < c.last; ++sx) {
        b += sums[3 * sx];
        g += sums[3 * sx + 1];
        r += sums[3 * sx + 2];
      }
      const uint32_t n = nRows * static_cast<uint32_t>(c.last - c.first);
      const uint8_t B = uint8_t((b + n / 2) / n), G = uint8_t((g + n / 2) / n), R = uint8_t((r + n / 2) / n);
      if (trueColor) {
        out[3 * x] = B;
        out[3 * x + 1] = G;
        out[3 * x + 2] = R;
      } else {
        target_.SetPixelColor(x, y, RGB(R, G, B));
      }
    }
  }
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
