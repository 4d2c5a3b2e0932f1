#include "editor/core/fastfx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "framework/exceptions.h"

namespace quorel {

namespace {

// Floor and ceiling of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The x in [0, Count) for which 0 <= A + B·x < Limit, as [*first, *last); empty when *first >= *last.
void InsideRange(int64_t a, int64_t b, int64_t limit, int64_t count, int64_t* first, int64_t* last) {
  int64_t lo = 0, hi = count;  // [lo, hi)
  if (b == 0) {
    if (a < 0 || a >= limit) hi = 0;
  } else if (b > 0) {
    lo = std::max(lo, CeilDiv(-a, b));
    hi = std::min(hi, FloorDiv(limit - 1 - a, b) + 1);
  } else {
    lo = std::max(lo, CeilDiv(a - (limit - 1), -b));
    hi = std::min(hi, FloorDiv(a, -b) + 1);
  }
  *first = std::max(*first, lo);
  *last = std::min(*last, hi);
}

// A source position folded into 0 .. N − 1 the way the wrapping effects do: a negative value v becomes
// N − 1 − ((−v) mod N), a value at or beyond N becomes v mod N.
inline int Fold(int64_t v, int n) {
  if (v < 0) return n - 1 - int((-v) % n);
  return v >= n ? int(v % n) : int(v);
}
// The same for a 16.16 position: its negative side is measured on the fixed-point value.
inline int FoldFixed(int64_t v, int n) {
  if (v < 0) return n - 1 - int(((-v) >> 16) % n);
  const int64_t s = v >> 16;
  return s >= n ? int(s % n) : int(s);
}

inline int64_t RoundFixed(long double v) { return std::llrint(v * 65536.0L); }

// Both pictures' pixel size, or 0 when there is nothing to do.
int PixelBytes(const TFastDIB& src, const TFastDIB& dst) {
  if (src.Empty() || dst.Empty()) return 0;
  CheckSameDepth(src, dst);
  const int bpp = dst.Bpp();
  return (bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32) ? bpp / 8 : 0;
}

template <int N>
void RotateRows(const TFastDIB& src, TFastDIB& dst, int centerX, long double angle, int centerY, bool wrap) {
  const long double theta = -angle * 3.14159265358979323846264338327950288L / 180.0L;
  const long double s = std::sin(theta), c = std::cos(theta);
  const int64_t sF = RoundFixed(s), cF = RoundFixed(c);
  const int sw = src.Width(), sh = src.AbsHeight(), dw = dst.Width(), dh = dst.AbsHeight();
  const long double offX = (dw - sw) / 2.0L, offY = (dh - sh) / 2.0L;
  const long double cx = centerX, cy = centerY;
  for (int y = 0; y < dh; ++y) {
    int64_t xs = RoundFixed(-cx * c + cx - (y - cy) * s - offX);
    int64_t ys = RoundFixed(-cx * s + cy + (y - cy) * c - offY);
    uint8_t* d = dst.Scanlines(y);
    if (wrap) {
      for (int x = 0; x < dw; ++x, xs += cF, ys += sF)
        std::memcpy(d + x * N, src.Scanlines(FoldFixed(ys, sh)) + FoldFixed(xs, sw) * N, N);
      continue;
    }
    // The columns whose source lies inside the picture form one run: find it, then copy without tests.
    int64_t first = 0, last = dw;
    InsideRange(xs, cF, int64_t(sw) << 16, dw, &first, &last);
    InsideRange(ys, sF, int64_t(sh) << 16, dw, &first, &last);
    xs += first * cF;
    ys += first * sF;
    for (int64_t x = first; x < last; ++x, xs += cF, ys += sF)
      std::memcpy(d + x * N, src.Scanlines(int(ys >> 16)) + (xs >> 16) * N, N);
  }
}

void Rotate(const TFastDIB& source, TFastDIB& dst, int centerX, long double angle, int centerY, bool wrap) {
  if (!std::isfinite(angle)) throw Exception("Invalid rotation angle");
  const int n = PixelBytes(source, dst);
  if (!n) return;
  std::optional<TFastDIB> copy;
  if (&source == &dst) copy.emplace(source);
  const TFastDIB& src = copy ? *copy : source;
  switch (n) {
    case 1: RotateRows<1>(src, dst, centerX, angle, centerY, wrap); break;
    case 2: RotateRows<2>(src, dst, centerX, angle, centerY, wrap); break;
    case 3: RotateRows<3>(src, dst, centerX, angle, centerY, wrap); break;
    case 4: RotateRows<4>(src, dst, centerX, angle, centerY, wrap); break;
  }
}

// Round(sin(i / Period) × Amount) for i in 0 .. Count − 1.
std::vector<int64_t> SineTable(int count, long double period, long double amount) {
  std::vector<int64_t> table(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const long double v = std::sin(i / period) * amount;
    if (!std::isfinite(v) || std::fabs(v) > 1e15L) throw Exception("Invalid wave amount");
    table[size_t(i)] = std::llrint(v);
  }
  return table;
}

template <int N>
void WaveRows(const TFastDIB& src, TFastDIB& dst, const std::vector<int64_t>& xt, const std::vector<int64_t>& yt,
              bool wrap) {
  const int sw = src.Width(), sh = src.AbsHeight(), dw = dst.Width(), dh = dst.AbsHeight();
  if (wrap) {
    std::vector<int> startRow(static_cast<size_t>(dw));  // each column's first source row, folded into the picture
    for (int x = 0; x < dw; ++x) startRow[size_t(x)] = Fold(xt[size_t(x)], sh);
    for (int y = 0; y < dh; ++y) {
      uint8_t* d = dst.Scanlines(y);
      const int64_t shift = yt[size_t(y)];
      const int rowStep = y % sh;
      for (int x = 0; x < dw; ++x) {
        int row = startRow[size_t(x)] + rowStep;
        if (row >= sh) row -= sh;
        std::memcpy(d + x * N, src.Scanlines(row) + Fold(x + shift, sw) * N, N);
      }
    }
    return;
  }
  for (int y = 0; y < dh; ++y) {
    uint8_t* d = dst.Scanlines(y);
    const int64_t shift = yt[size_t(y)];
    // Columns whose source column x + shift lies inside the picture.
    const int64_t first = std::max<int64_t>(0, -shift), last = std::min<int64_t>(dw, sw - shift);
    for (int64_t x = first; x < last; ++x) {
      const int64_t row = xt[size_t(x)] + y;
      if (row >= 0 && row < sh) std::memcpy(d + x * N, src.Scanlines(int(row)) + (x + shift) * N, N);
    }
  }
}

void Wave(const TFastDIB& source, TFastDIB& dst, long double x, long double y, long double z, bool wrap) {
  const int n = PixelBytes(source, dst);
  if (!n) return;
  const std::vector<int64_t> xt = SineTable(dst.Width(), x, z), yt = SineTable(dst.AbsHeight(), y, z);
  std::optional<TFastDIB> copy;
  if (&source == &dst) copy.emplace(source);
  const TFastDIB& src = copy ? *copy : source;
  switch (n) {
    case 1: WaveRows<1>(src, dst, xt, yt, wrap); break;
    case 2: WaveRows<2>(src, dst, xt, yt, wrap); break;
    case 3: WaveRows<3>(src, dst, xt, yt, wrap); break;
    case 4: WaveRows<4>(src, dst, xt, yt, wrap); break;
  }
}

// Blur of one pixel from its four corners: the first C of N bytes averaged byte by byte.
template <int N, int C>
struct ByteCorners {
  static constexpr int kBytes = N;
  void operator()(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* e, const uint8_t* f) const {
    for (int i = 0; i < C; ++i) d[i] = uint8_t((a[i] + b[i] + e[i] + f[i]) >> 2);
  }
};

// 16-bit pixels, averaged channel by channel.
struct Corners16 {
  static constexpr int kBytes = 2;
  uint32_t masks[3];
  void operator()(uint8_t* d, const uint8_t* a, const uint8_t* b, const uint8_t* e, const uint8_t* f) const {
    uint16_t p[4];
    std::memcpy(&p[0], a, 2);
    std::memcpy(&p[1], b, 2);
    std::memcpy(&p[2], e, 2);
    std::memcpy(&p[3], f, 2);
    uint32_t out = 0;
    for (uint32_t mask : masks) {
      const int shift = __builtin_ctz(mask);
      const uint32_t sum = ((p[0] & mask) >> shift) + ((p[1] & mask) >> shift) + ((p[2] & mask) >> shift) +
                           ((p[3] & mask) >> shift);
      out |= ((sum >> 2) << shift) & mask;
    }
    const uint16_t v = uint16_t(out);
    std::memcpy(d, &v, 2);
  }
};

// The interior of a row whose corner rows are other rows: every byte is the same sum, so the span is
// one byte loop the compiler can vectorise. For 1- and 3-byte pixels only.
void BlurSpan(uint8_t* __restrict d, const uint8_t* __restrict above, const uint8_t* __restrict below,
              size_t from, size_t to, size_t reach) {
  for (size_t i = from; i < to; ++i)
    d[i] = uint8_t((above[i - reach] + above[i + reach] + below[i - reach] + below[i + reach]) >> 2);
}

template <class Corners>
void BlurRows(TFastDIB& dib, int r, const Corners& corners) {
  constexpr int N = Corners::kBytes;
  constexpr bool kByteWise = std::is_same_v<Corners, ByteCorners<1, 1>> || std::is_same_v<Corners, ByteCorners<3, 3>>;
  const int w = dib.Width(), h = dib.AbsHeight();
  for (int y = 0; y < h; ++y) {
    const int y0 = std::max(y - r, 0), y1 = std::min(y + r, h - 1);
    uint8_t* d = dib.Scanlines(y);
    const uint8_t* above = dib.Scanlines(y0);
    const uint8_t* below = dib.Scanlines(y1);
    auto pixel = [&](int x) {
      const int x0 = std::max(x - r, 0), x1 = std::min(x + r, w - 1);
      corners(d + x * N, above + x0 * N, above + x1 * N, below + x0 * N, below + x1 * N);
    };
    // A row that reads only other rows may be written in any order; one that reads itself must be
    // written left to right, as each pixel reads the blurred pixels before it.
    if (kByteWise && y0 != y && y1 != y && w > 2 * r) {
      for (int x = 0; x < r; ++x) pixel(x);
      BlurSpan(d, above, below, size_t(r) * N, size_t(w - r) * N, size_t(r) * N);
      for (int x = w - r; x < w; ++x) pixel(x);
    } else {
      for (int x = 0; x < w; ++x) pixel(x);
    }
  }
}

}  // namespace

void RotateClip(const TFastDIB& src, TFastDIB& dst, int centerX, long double angle, int centerY) {
  Rotate(src, dst, centerX, angle, centerY, false);
}

void RotateWrap(const TFastDIB& src, TFastDIB& dst, int centerX, long double angle, int centerY) {
  Rotate(src, dst, centerX, angle, centerY, true);
}

void WaveClip(const TFastDIB& src, TFastDIB& dst, long double x, long double y, long double z) {
  Wave(src, dst, x, y, z, false);
}

void WaveWrap(const TFastDIB& src, TFastDIB& dst, long double x, long double y, long double z) {
  Wave(src, dst, x, y, z, true);
}

void BlurFastDIB(TFastDIB& dib, int radius) {
  if (dib.Empty()) return;
  // Radii beyond the picture reach its edges, as any larger one would.
  const int r = int(std::min<int64_t>(std::llabs(int64_t(radius)), std::max(dib.Width(), dib.AbsHeight())));
  switch (dib.Bpp()) {
    case 8: BlurRows(dib, r, ByteCorners<1, 1>{}); break;
    case 16: BlurRows(dib, r, Corners16{{dib.RMask(), dib.GMask(), dib.BMask()}}); break;
    case 24: BlurRows(dib, r, ByteCorners<3, 3>{}); break;
    case 32: BlurRows(dib, r, ByteCorners<4, 3>{}); break;
    default: break;
  }
}

}  // namespace quorel
