#include "imaging/transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "imaging/osmisc.h"
#include "imaging/pixelrow.h"
#include "framework/targetclones.h"

namespace quorel {
namespace {

// The anti-alias table: for an index whose bits 7..4 are four pixels of one row (bit 7 leftmost) and
// bits 3..0 the same four columns of the next row, four 4-bit grey levels, the leftmost in bits 15-12.
// Levels 0-2 count the 2x2 box at their column; level 3 has no right neighbour inside the nibble and
// counts its own column twice.
struct TAntiAliasTable {
  uint16_t entry[256];
  TAntiAliasTable() {
    for (int b = 0; b < 256; ++b) {
      auto bit = [b](int n) { return (b >> n) & 1; };
      const int level[4] = {
          static_cast<int>(std::nearbyint(3.75 * (bit(7) + bit(6) + bit(3) + bit(2)))),
          static_cast<int>(std::nearbyint(3.75 * (bit(6) + bit(5) + bit(2) + bit(1)))),
          static_cast<int>(std::nearbyint(3.75 * (bit(5) + bit(4) + bit(1) + bit(0)))),
          static_cast<int>(std::nearbyint(7.5 * (bit(4) + bit(0)))),
      };
      entry[b] = static_cast<uint16_t>((level[0] << 12) | (level[1] << 8) | (level[2] << 4) | level[3]);
    }
  }
};
const TAntiAliasTable kAntiAlias;

// Rounds to the nearest integer (halves to even); a value that is not a number or does not fit an int
// raises "Invalid <what>".
int RoundToInt(double value, const char* what) {
  const double r = std::nearbyint(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw EOstrivoError(Format("Invalid %s", what));
  return static_cast<int>(r);
}

// Rounds to the nearest integer, halves to even, for |Value| below 2^51: adding and taking away 1.5 * 2^52
// leaves no fraction bits, so the addition rounds in the current (nearest-even) mode. Unlike nearbyint it
// needs no library call and vectorises.
inline double RoundHalfEven(double value) {
  constexpr double kShift = 6755399441055744.0;
  return (value + kShift) - kShift;
}

// True-colour pixels copied with one 4-byte load and store: the fourth byte read is the next pixel's
// (or row padding), the fourth byte written is overwritten by the next pixel written. Callers keep the
// read inside the picture and write the last pixel of a row with CopyPixel.
inline void CopyPixelWide(uint8_t* d, const uint8_t* s) {
  uint32_t v;
  std::memcpy(&v, s, 4);
  std::memcpy(d, &v, 4);
}
inline void CopyPixel(uint8_t* d, const uint8_t* s) { std::memcpy(d, s, 3); }

// CopyPixelWide for pixels written from right to left: the 4-byte store begins one byte before D, in
// the pixel written next. The 4 bytes read from S are S's pixel and the byte after it, as above.
inline void CopyPixelWideDown(uint8_t* d, const uint8_t* s) {
  uint32_t v;
  std::memcpy(&v, s, 4);
  v <<= 8;  // little-endian: the pixel's bytes move up one place, behind a byte that is overwritten later
  std::memcpy(d - 1, &v, 4);
}

// Row S of W true-colour pixels mirrored into D: D's pixel x is S's pixel W - 1 - x. S's last pixel,
// which may end the picture, is read with a 3-byte copy.
void MirrorRow24(const uint8_t* s, uint8_t* d, int w) {
  CopyPixel(d, s + 3 * size_t(w - 1));
  for (int x = 1; x < w - 1; ++x) CopyPixelWide(d + 3 * size_t(x), s + 3 * size_t(w - 1 - x));
  if (w > 1) CopyPixel(d + 3 * size_t(w - 1), s);
}

}  // namespace

uint8_t UpdateProgress(TImageTransform* sender, int64_t current, int64_t min, uint8_t lastPercent, int64_t max,
                       const TTransformProgressEvent& handler) {
  if (!handler) return 0;
  // A range of one value (a one-row image) is complete as soon as it is reached.
  const int64_t percent = max == min ? 100 : EnsureRange<int64_t>((current - min) * 100 / (max - min), 0, 100);
  if (percent != lastPercent) handler(sender, static_cast<uint8_t>(percent));
  return static_cast<uint8_t>(percent);
}

void MakeLike(const TDibGraphic& source, TDibGraphic& dest, int width, int height) {
  dest.NewImage(width, height, source.ImageFormat(), source.GetLogPalette(), source.XDpi(), source.YDpi());
}

namespace {

// MakeLike for transforms that write every byte of Dest's rows themselves, padding included: the new
// picture is not cleared first.
void MakeLikeToOverwrite(const TDibGraphic& source, TDibGraphic& dest, int width, int height) {
  dest.NewImageToOverwrite(width, height, source.ImageFormat(), source.GetLogPalette(), source.XDpi(), source.YDpi());
}

// MakeLike for transforms that write every pixel of Dest: a true-colour picture is not cleared first,
// only the bytes after each row's pixels (the padding to the row stride); pixels of fewer bits are set
// within bytes that hold others, and those pictures are cleared.
void MakeLikeForEveryPixel(const TDibGraphic& source, TDibGraphic& dest, int width, int height) {
  if (source.ImageFormat() != ifTrueColor) return MakeLike(source, dest, width, height);
  MakeLikeToOverwrite(source, dest, width, height);
  dest.ClearRowPadding();
}

}  // namespace

// ---- TImageTransform ----

void TImageTransform::BeginProgress() {
  LastPercent = 255;
  LastPercent = UpdateProgress(this, 0, 0, LastPercent, 100, OnProgress);
}

void TImageTransform::RowProgress(int row, int lastRow) {
  LastPercent = UpdateProgress(this, row, 0, LastPercent, lastRow, OnProgress);
}

void TImageTransform::EndProgress() { LastPercent = UpdateProgress(this, 100, 0, LastPercent, 100, OnProgress); }

void TImageTransform::Apply(TDibGraphic& graphic) {
  TDibGraphic temporary;
  ApplyOnDest(graphic, temporary);
  graphic.Assign(&temporary);
}

void TImageTransform::ApplyOnDest(const TDibGraphic& source, TDibGraphic& dest) {
  if (source.IsEmpty()) {
    BeginProgress();
    dest.FreeImage();
    EndProgress();
  } else if (&source == &dest) {
    TDibGraphic temporary;
    Transform(source, temporary);
    dest.Assign(&temporary);
  } else {
    Transform(source, dest);
  }
}

void TImageTransform::CopyUnchanged(const TDibGraphic& source, TDibGraphic& dest) {
  dest.Assign(&source);
  EndProgress();
}

void TImageTransform::Transform(const TDibGraphic&, TDibGraphic&) {
  throw EOstrivoError(Format("Method %s not implemented for %s class", "\"ApplyOnDest\"", ClassName()));
}

// ---- TAntiAliasTransform ----

void TAntiAliasTransform::Apply(TDibGraphic& graphic) {
  if (graphic.ImageFormat() == ifBlackWhite) TImageTransform::Apply(graphic);
}

void TAntiAliasTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  BeginProgress();
  if (source.ImageFormat() != ifBlackWhite) return CopyUnchanged(source, dest);
  const int w = source.GetWidth(), h = source.GetHeight();
  if (HasDefaultGreyPalette(source)) {
    dest.NewImage(w, h, ifGray16, nullptr, source.XDpi(), source.YDpi());
  } else {
    // A picture of other colours (red on white, white on black) keeps them: the levels run from its
    // colour 0 to its colour 1.
    const TRGBQuad& from = source.GetLogPalette()->palPalEntry[0];
    const TRGBQuad& to = source.GetLogPalette()->palPalEntry[1];
    const auto blend = [](int a, int b, int k) { return static_cast<uint8_t>((a * (15 - k) + b * k + 7) / 15); };
    TRGBQuad levels[16];
    for (int k = 0; k < 16; ++k)
      levels[k] = TRGBQuad{blend(from.rgbBlue, to.rgbBlue, k), blend(from.rgbGreen, to.rgbGreen, k),
                           blend(from.rgbRed, to.rgbRed, k), 0};
    const TLogPalette palette = MakeLogPalette(levels, 16);
    dest.NewImage(w, h, ifColor16, &palette, source.XDpi(), source.YDpi());
  }
  const int bytes = (w + 7) / 8;
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = source.ScanLine(y);
    const uint8_t* b = source.ScanLine(y + 1 < h ? y + 1 : y);
    uint8_t* out = dest.ScanLine(y);
    // Eight 4-bit output pixels per source byte: four bytes, which the 16-colour row always has room for.
    for (int i = 0; i < bytes; ++i) {
      const uint16_t hi = kAntiAlias.entry[(a[i] & 0xF0) | (b[i] >> 4)];
      const uint16_t lo = kAntiAlias.entry[((a[i] & 0x0F) << 4) | (b[i] & 0x0F)];
      out[4 * i] = uint8_t(hi >> 8);
      out[4 * i + 1] = uint8_t(hi);
      out[4 * i + 2] = uint8_t(lo >> 8);
      out[4 * i + 3] = uint8_t(lo);
    }
    RowProgress(y, h - 1);
  }
  EndProgress();
}

// ---- convolution ----

TConvolutionTransform::TConvolutionTransform() {
  std::memset(Kernel, 0, sizeof Kernel);
  Kernel[1][1] = 1;
}

namespace {

void SetKernel(int8_t kernel[3][3], std::initializer_list<int> values) {
  int i = 0;
  for (int v : values) {
    kernel[i / 3][i % 3] = static_cast<int8_t>(v);
    ++i;
  }
}

// The centre weight for a strength: Round((100 - Strength) / 4) + 15. The centre must fit the kernel's
// signed byte and the divisor (centre + DivisorOffset) a byte.
int8_t StrengthCentre(int strength, int divisorOffset) {
  const int c = RoundToInt((100.0 - strength) / 4.0, "strength") + 15;
  if (c < -128 || c > 127 || c + divisorOffset < 0 || c + divisorOffset > 255) throw EOstrivoError("Invalid strength");
  return static_cast<int8_t>(c);
}

// One row of the convolution: Out[i] for every byte i from 3 to RowBytes - 4 of three rows of blue, green,
// red bytes. Byte i of a pixel meets byte i of its neighbours three bytes to either side, so one loop over
// the row's bytes covers all three channels. The result is sum div divisor, 0 for a negative sum and at
// most 255; the quotient is taken in single precision, which is exact here: the clamped sum is below 2^16,
// and the small bias cannot carry a true fraction (at least 1/255 below the next integer) over it.
QUOREL_TARGET_CLONES void ConvolveRow(const uint8_t* __restrict a,
                                                                     const uint8_t* __restrict b,
                                                                     const uint8_t* __restrict c,
                                                                     uint8_t* __restrict out, size_t rowBytes,
                                                                     const int (&kernel)[9], int divisor) {
  const int k0 = kernel[0], k1 = kernel[1], k2 = kernel[2], k3 = kernel[3], k4 = kernel[4], k5 = kernel[5],
            k6 = kernel[6], k7 = kernel[7], k8 = kernel[8];
  const int limit = 256 * divisor - 1;
  const float inverse = 1.0f / static_cast<float>(divisor);
  for (size_t i = 3; i < rowBytes - 3; ++i) {
    const int sum = k0 * a[i - 3] + k1 * a[i] + k2 * a[i + 3] + k3 * b[i - 3] + k4 * b[i] + k5 * b[i + 3] +
                    k6 * c[i - 3] + k7 * c[i] + k8 * c[i + 3];
    int clamped = sum < 0 ? 0 : sum;
    clamped = clamped > limit ? limit : clamped;
    out[i] = static_cast<uint8_t>(static_cast<int>(static_cast<float>(clamped) * inverse + 1e-4f));
  }
}

}  // namespace

TSharpenTransform::TSharpenTransform() { PrepareKernel(); }

void TSharpenTransform::PrepareKernel() {
  const int8_t c = StrengthCentre(Strength, -12);
  SetKernel(Kernel, {-1, -2, -1, -2, c, -2, -1, -2, -1});
  Divisor = static_cast<uint8_t>(c - 12);
}

TSmoothTransform::TSmoothTransform() { PrepareKernel(); }

void TSmoothTransform::PrepareKernel() {
  const int8_t c = StrengthCentre(Strength, 12);
  SetKernel(Kernel, {1, 2, 1, 2, c, 2, 1, 2, 1});
  Divisor = static_cast<uint8_t>(c + 12);
}

TEmbossTransform::TEmbossTransform() {
  SetKernel(Kernel, {-1, -1, 0, -1, 1, 1, 0, 1, 1});
  Divisor = 1;
}

void TConvolutionTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  // The kernel follows the settings at every run, also one that leaves a small picture unchanged.
  PrepareKernel();
  BeginProgress();
  const int w = source.GetWidth(), h = source.GetHeight();
  if (w < 3 || h < 3) return CopyUnchanged(source, dest);
  dest.NewImage(w, h, ifTrueColor, nullptr, source.XDpi(), source.YDpi());
  const int divisor = Divisor == 0 ? 1 : Divisor;
  int k[9];
  for (int i = 0; i < 9; ++i) k[i] = Kernel[i / 3][i % 3];

  // The source is read as real colours (blue, green, red bytes) three rows at a time, whatever its format.
  const size_t rowBytes = size_t(3) * size_t(w);
  std::vector<uint8_t> buffer(3 * rowBytes);
  uint8_t* rows[3] = {buffer.data(), buffer.data() + rowBytes, buffer.data() + 2 * rowBytes};
  ReadRowBgr(source, 0, rows[1]);
  ReadRowBgr(source, 1, rows[2]);
  std::memcpy(dest.ScanLine(0), rows[1], rowBytes);

  for (int y = 1; y < h - 1; ++y) {
    std::rotate(rows, rows + 1, rows + 3);
    ReadRowBgr(source, y + 1, rows[2]);
    uint8_t* out = dest.ScanLine(y);
    std::memcpy(out, rows[1], 3);
    std::memcpy(out + rowBytes - 3, rows[1] + rowBytes - 3, 3);
    ConvolveRow(rows[0], rows[1], rows[2], out, rowBytes, k, divisor);
    RowProgress(y, h - 1);
  }
  std::memcpy(dest.ScanLine(h - 1), rows[2], rowBytes);
  EndProgress();
}

// ---- flips ----

namespace {

// Row y of Source, mirrored left to right, into row y of Dest (upside down: into row Height - 1 - y);
// OnRow(y, last row) after each row.
template <class OnRow>
void MirrorRows(const TDibGraphic& source, TDibGraphic& dest, bool upsideDown, OnRow onRow) {
  const int w = source.GetWidth(), h = source.GetHeight();
  WithPixelAccess(source, [&](auto pixels) {
    using P = decltype(pixels);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = source.ScanLine(y);
      uint8_t* d = dest.ScanLine(upsideDown ? h - 1 - y : y);
      if constexpr (P::kBits == 24) {
        MirrorRow24(s, d, w);
      } else {
        for (int x = 0; x < w; ++x) P::Set(d, w - 1 - x, P::Get(s, x));
      }
      onRow(y, h - 1);
    }
  });
}

}  // namespace

void TFlipHorizontalTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  BeginProgress();
  const int w = source.GetWidth(), h = source.GetHeight();
  if (w < 2) return CopyUnchanged(source, dest);
  MakeLikeForEveryPixel(source, dest, w, h);
  MirrorRows(source, dest, false, [this](int y, int last) { RowProgress(y, last); });
  EndProgress();
}

void TFlipVerticalTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  BeginProgress();
  const int w = source.GetWidth(), h = source.GetHeight();
  if (h < 2) return CopyUnchanged(source, dest);
  // Every row is copied whole, padding included.
  MakeLikeToOverwrite(source, dest, w, h);
  for (int y = 0; y < h; ++y) {
    std::memcpy(dest.ScanLine(h - 1 - y), source.ScanLine(y), static_cast<size_t>(source.RowStride()));
    RowProgress(y, h - 1);
  }
  EndProgress();
}

// ---- rotation ----

namespace {

// The geometry of a rotation by any angle: destination pixel (x, y) samples source pixel
// (Round(dx cos - dy sin + ncx + (cx - ncx)), Round(dx sin + dy cos + ncy + (cy - ncy))) with
// dx = x - ncx, dy = y - ncy, rounded halves to even; a coordinate equal to the width or height means
// the last column or row, and a sample outside the source is white.
struct TRotationSampler {
  double cosT, sinT;
  int ncx, ncy, cx, cy, w, h;

  // The rounded source coordinates of destination pixel (X, Y), with DySin = dy * sin, DyCos = dy * cos.
  double SourceX(int x, double dySin) const { return RoundHalfEven((x - ncx) * cosT - dySin + ncx + (cx - ncx)); }
  double SourceY(int x, double dyCos) const { return RoundHalfEven((x - ncx) * sinT + dyCos + ncy + (cy - ncy)); }

  // The destination pixels [Lo, Hi) of row Y (of Width) that sample inside the source. Every step of
  // SourceX and SourceY is monotonic in x (IEEE rounding is), so each of the four bounds holds on one side
  // of a threshold, found by bisection, and the pixels inside form one run.
  void InsideRun(int y, int width, int& lo, int& hi) const {
    const double dy = y - ncy, dySin = dy * sinT, dyCos = dy * cosT;
    lo = 0;
    hi = width;
    auto bound = [&](auto holds) {
      // Holds(x) is true on [0, t) or on [t, width): narrow [lo, hi) to that side.
      const bool atStart = holds(0), atEnd = holds(width - 1);
      if (atStart && atEnd) return;
      if (!atStart && !atEnd) {
        hi = lo;  // nowhere: a monotonic bound cannot hold only in the middle
        return;
      }
      int a = 0, b = width - 1;  // holds(a) == atStart, holds(b) == atEnd
      while (b - a > 1) {
        const int m = a + (b - a) / 2;
        (holds(m) == atStart ? a : b) = m;
      }
      if (atStart) hi = std::min(hi, b);
      else lo = std::max(lo, b);
    };
    bound([&](int x) { return SourceX(x, dySin) >= 0; });
    bound([&](int x) { return SourceX(x, dySin) <= w; });
    bound([&](int x) { return SourceY(x, dyCos) >= 0; });
    bound([&](int x) { return SourceY(x, dyCos) <= h; });
    if (hi < lo) hi = lo;
  }
};

// For destination pixels X0 .. X0 + N - 1 of row Y, all sampling inside the source: the sampled pixel's
// byte offset in the source's bits (its row's offset plus PixelBytes times its column: true colour 3,
// the pixel itself; else 0, the row) and its column. The coordinates are whole numbers inside int range
// (the picture's size bounds them) and the picture is below 2^30 bytes, so everything after the rounding
// is 32-bit integer work. The sampler's fields are held in locals, which the stores through Offsets and
// Columns cannot change: the loop then has no branches and no reloads, and vectorises (four pixels at a
// time with AVX2), with the same operations in the same order as SourceX and SourceY.
QUOREL_TARGET_CLONES void SampleInsideRun(const TRotationSampler& g, int x0, int n, int y, int stride, int pixelBytes,
                                          int32_t* __restrict offsets, int32_t* __restrict columns) {
  const double cosT = g.cosT, sinT = g.sinT;
  const double ncx = g.ncx, ncy = g.ncy, shiftX = g.cx - g.ncx, shiftY = g.cy - g.ncy;
  const double dy = y - g.ncy, dySin = dy * sinT, dyCos = dy * cosT;
  const int lastX = g.w - 1, lastY = g.h - 1, firstDx = x0 - g.ncx;
  for (int i = 0; i < n; ++i) {
    const double dx = firstDx + i;
    const int sx = std::min(static_cast<int>(RoundHalfEven(dx * cosT - dySin + ncx + shiftX)), lastX);
    const int sy = std::min(static_cast<int>(RoundHalfEven(dx * sinT + dyCos + ncy + shiftY)), lastY);
    offsets[i] = (lastY - sy) * stride + sx * pixelBytes;
    columns[i] = sx;
  }
}

}  // namespace

namespace {

constexpr int kRotateBand = 16;

// One band of a right-angle rotation of true colour: N source columns, starting at S in the bottom row
// (rows Stride apart going up), H rows of them, into N destination rows: the first at D, each next one
// DStep further. Source row m (from the bottom) goes to destination column m, or with Down to column
// H - 1 - m, which fills the destination rows from right to left. Wide copies move every pixel but each
// row's far end in the direction of writing (column H - 1, or 0 with Down), unless Wide is false.
template <bool Down>
void RotateBand24(const uint8_t* s, ptrdiff_t stride, int h, uint8_t* d, ptrdiff_t dStep, int n, bool wide) {
  auto column = [&](int m) { return d + 3 * ptrdiff_t(Down ? h - 1 - m : m); };
  if (wide) {
    for (int m = 0; m < h - 1; ++m, s += stride) {
      uint8_t* q = column(m);
      const uint8_t* p = s;
      for (int j = 0; j < n; ++j, p += 3, q += dStep) {
        if constexpr (Down) CopyPixelWideDown(q, p);
        else CopyPixelWide(q, p);
      }
    }
  } else {
    for (int m = 0; m < h - 1; ++m, s += stride) {
      uint8_t* q = column(m);
      const uint8_t* p = s;
      for (int j = 0; j < n; ++j, p += 3, q += dStep) CopyPixel(q, p);
    }
  }
  uint8_t* q = column(h - 1);
  for (int j = 0; j < n; ++j, s += 3, q += dStep) CopyPixel(q, s);
}

}  // namespace

void TRotateTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  if (!std::isfinite(Angle)) throw EOstrivoError("Invalid rotation angle");
  BeginProgress();
  // An angle within 0.005 of a whole number of degrees counts as that number.
  const double whole = std::nearbyint(Angle);
  if (std::fabs(whole - RoundToDigits(Angle, 3)) <= 0.005) {
    double a = std::fmod(whole, 360.0);
    if (a < 0) a += 360.0;
    const int angle = static_cast<int>(a);
    if (angle == 0) return CopyUnchanged(source, dest);
    if (angle % 90 == 0) {
      RotateRightAngle(source, dest, angle);
      EndProgress();
      return;
    }
  }
  RotateAnyAngle(source, dest);
  EndProgress();
}

void TRotateTransform::RotateRightAngle(const TDibGraphic& source, TDibGraphic& dest, int angle) {
  const int w = source.GetWidth(), h = source.GetHeight();
  if (angle == 180) {
    MakeLikeForEveryPixel(source, dest, w, h);
    MirrorRows(source, dest, true, [this](int y, int last) { RowProgress(y, last); });
    return;
  }
  // 90: source (x, y) goes to (h - 1 - y, x); 270: to (y, w - 1 - x). Destination row r is source column
  // r (90) or w - 1 - r (270); a band of destination rows is filled together so that each source row is
  // read in short runs rather than one pixel per row. Both angles walk the bands left to right and read
  // each band's source rows in address order (bottom row first): walking a band's short runs against it
  // defeats the processor's prefetching and made the rotation up to three times slower.
  MakeLikeForEveryPixel(source, dest, h, w);
  const uint8_t* bits = source.Bits();
  const ptrdiff_t stride = source.RowStride(), destStride = dest.RowStride();
  int done = 0;
  WithPixelAccess(source, [&](auto pixels) {
    using P = decltype(pixels);
    for (int x0 = 0; x0 < w; x0 += kRotateBand) {
      const int n = std::min(kRotateBand, w - x0);
      // Source column x0 + j is destination row x0 + j (90: rows going down in memory) or w - 1 - x0 - j
      // (270: going up).
      if constexpr (P::kBits == 24) {
        const uint8_t* s = bits + 3 * size_t(x0);
        // The band holding the source's last column copies pixel by pixel: its pixels may end the picture.
        const bool wide = x0 + n < w;
        if (angle == 90)
          RotateBand24<false>(s, stride, h, dest.ScanLine(x0), -destStride, n, wide);
        else
          RotateBand24<true>(s, stride, h, dest.ScanLine(w - 1 - x0), destStride, n, wide);
      } else {
        uint8_t* d[kRotateBand];
        for (int j = 0; j < n; ++j) d[j] = dest.ScanLine(angle == 90 ? x0 + j : w - 1 - (x0 + j));
        for (int m = 0; m < h; ++m) {
          // Source row h - 1 - m is destination column m (90) or h - 1 - m (270).
          const int c = angle == 90 ? m : h - 1 - m;
          const uint8_t* s = bits + m * stride;
          for (int j = 0; j < n; ++j) P::Set(d[j], c, P::Get(s, x0 + j));
        }
      }
      for (const int last = done + n; done < last; ++done) RowProgress(done, w - 1);
    }
  });
}

void TRotateTransform::RotateAnyAngle(const TDibGraphic& source, TDibGraphic& dest) {
  const int w = source.GetWidth(), h = source.GetHeight();
  const double theta = std::numbers::pi * Angle / 180.0;
  const int cx = w / 2, cy = h / 2;
  // The rotated corners give the new size.
  const int corners[4][2] = {{0, 0}, {0, h - 1}, {w - 1, h - 1}, {w - 1, 0}};
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i][0] - cx, dy = corners[i][1] - cy;
    const int x = RoundToInt(dx * std::cos(theta) - dy * std::sin(theta) + cx, "rotation angle");
    const int y = RoundToInt(dx * std::sin(theta) + dy * std::cos(theta) + cy, "rotation angle");
    if (i == 0 || x < minX) minX = x;
    if (i == 0 || x > maxX) maxX = x;
    if (i == 0 || y < minY) minY = y;
    if (i == 0 || y > maxY) maxY = y;
  }
  const int newW = maxX - minX + 1, newH = maxY - minY + 1;
  MakeLike(source, dest, newW, newH);

  // Each destination pixel samples the source pixel it came from (rotation by -theta about the new centre,
  // shifted back to the old one); the uncovered corners are white.
  const TRotationSampler sampler{std::cos(-theta), std::sin(-theta), newW / 2, newH / 2, cx, cy, w, h};
  const uint32_t white = RawPixelForColor(dest, RGB(255, 255, 255));
  const uint8_t* bits = source.Bits();
  const int stride = source.RowStride();
  const int64_t lastWideRead = int64_t(stride) * h - 4;
  const int pixelBytes = source.BitCount() == 24 ? 3 : 0;
  // Each row's run of pixels inside the source; the rest is white.
  std::vector<int> runs(2 * size_t(newH));
  for (int y = 0; y < newH; ++y) sampler.InsideRun(y, newW, runs[2 * size_t(y)], runs[2 * size_t(y) + 1]);
  // The destination is walked in tiles: a destination row crosses many source rows, a tile keeps the rows
  // it reads in the cache. Wide, flat tiles did best: their runs are long enough for the vectorised
  // sampling and their few rows read each source row in long pieces.
  constexpr int kTileW = 512, kTileH = 8;
  int32_t offsets[kTileW], columns[kTileW];
  WithPixelAccess(source, [&](auto pixels) {
    using P = decltype(pixels);
    for (int y0 = 0; y0 < newH; y0 += kTileH) {
      const int y1 = std::min(newH, y0 + kTileH);
      for (int x0 = 0; x0 < newW; x0 += kTileW) {
        const int x1 = std::min(newW, x0 + kTileW);
        for (int y = y0; y < y1; ++y) {
          uint8_t* d = dest.ScanLine(y);
          const int lo = std::clamp(runs[2 * size_t(y)], x0, x1);
          const int hi = std::clamp(runs[2 * size_t(y) + 1], lo, x1);
          const int n = hi - lo;
          SampleInsideRun(sampler, lo, n, y, stride, pixelBytes, offsets, columns);
          if constexpr (P::kBits == 24) {
            // Wide copies but for the row's last pixel and reads that could pass the picture's end; the
            // white after the run comes after them.
            std::memset(d + 3 * size_t(x0), 0xFF, 3 * size_t(lo - x0));
            uint8_t* out = d + 3 * size_t(lo);
            const int wideCount = hi == newW ? n - 1 : n;
            for (int i = 0; i < n; ++i, out += 3) {
              if (i < wideCount && offsets[i] <= lastWideRead) CopyPixelWide(out, bits + offsets[i]);
              else CopyPixel(out, bits + offsets[i]);
            }
            std::memset(d + 3 * size_t(hi), 0xFF, 3 * size_t(x1 - hi));
          } else {
            for (int x = x0; x < lo; ++x) P::Set(d, x, white);
            for (int i = 0; i < n; ++i) P::Set(d, lo + i, P::Get(bits + offsets[i], columns[i]));
            for (int x = hi; x < x1; ++x) P::Set(d, x, white);
          }
        }
      }
      for (int y = y0; y < y1; ++y) RowProgress(y, newH - 1);
    }
  });
}

// ---- negative ----

namespace {

// Inverting a pixel's bits turns index i into index n - 1 - i; that is the negative only when the palette
// holds all n entries and each is the negative of its mirror entry, as the default black-and-white and grey
// palettes are. A picture from elsewhere (a 1-bit PNG of one colour and white) has any two colours.
bool BitInversionNegates(const TDibGraphic& graphic) {
  const TLogPalette* pal = graphic.GetLogPalette();
  const int n = 1 << graphic.BitCount();
  if (pal->palNumEntries != n) return false;
  for (int i = 0; i < n; ++i) {
    const TRGBQuad& a = pal->palPalEntry[i];
    const TRGBQuad& b = pal->palPalEntry[n - 1 - i];
    if (a.rgbRed + b.rgbRed != 255 || a.rgbGreen + b.rgbGreen != 255 || a.rgbBlue + b.rgbBlue != 255) return false;
  }
  return true;
}

}  // namespace

void TNegativeTransform::Apply(TDibGraphic& graphic) {
  BeginProgress();
  if (graphic.IsEmpty()) {
    EndProgress();
    return;
  }
  const int w = graphic.GetWidth(), h = graphic.GetHeight();
  const TImageFormat format = graphic.ImageFormat();
  if (format == ifColor16 || format == ifColor256 || (format != ifTrueColor && !BitInversionNegates(graphic))) {
    // The pixels keep their indices; the palette is inverted.
    const TLogPalette* old = graphic.GetLogPalette();
    TLogPalette inverted{};
    inverted.palVersion = 0x300;
    inverted.palNumEntries = old->palNumEntries;
    for (int i = 0; i < old->palNumEntries; ++i) {
      const TRGBQuad& e = old->palPalEntry[i];
      inverted.palPalEntry[i] =
          TRGBQuad{uint8_t(255 - e.rgbBlue), uint8_t(255 - e.rgbGreen), uint8_t(255 - e.rgbRed), 0};
    }
    const size_t size = size_t(graphic.RowStride()) * size_t(h);
    std::vector<uint8_t> bits(graphic.Bits(), graphic.Bits() + size);
    graphic.NewImage(w, h, format, &inverted, graphic.XDpi(), graphic.YDpi());
    std::memcpy(graphic.Bits(), bits.data(), size);
  } else {
    // Inverting every byte inverts 1-bit black-and-white pixels, turns a 4-bit grey level n into 15 - n, an
    // 8-bit level b into 255 - b and each colour byte c into 255 - c.
    const size_t bytes = static_cast<size_t>((int64_t(w) * graphic.BitCount() + 7) / 8);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = graphic.ScanLine(y);
      for (size_t i = 0; i < bytes; ++i) row[i] = uint8_t(~row[i]);
      RowProgress(y, h - 1);
    }
  }
  EndProgress();
}

void TNegativeTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  dest.Assign(&source);
  Apply(dest);
}

// ---- grey conversion ----

namespace {

// Grey levels of W true-colour pixels: (red * Wr + green * Wg + blue * Wb) / 1000, truncated, kept to
// 0-255. Written for the vectoriser: three strided byte loads and a division by a constant per pixel.
QUOREL_TARGET_CLONES void GreyRow(const uint8_t* __restrict bgr, uint8_t* __restrict out,
                                                                 int w, int wr, int wg, int wb) {
  for (int x = 0; x < w; ++x) {
    const int g = (bgr[3 * x + 2] * wr + bgr[3 * x + 1] * wg + bgr[3 * x] * wb) / 1000;
    out[x] = static_cast<uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
  }
}

}  // namespace

void TConvertToGrayTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  BeginProgress();
  // Weights in thousandths, small enough that a weighted sum of three bytes fits an int.
  auto weight = [](double value) {
    const int v = RoundToInt(value * 1000.0, "gray weight");
    if (v < -1000000 || v > 1000000) throw EOstrivoError("Invalid gray weight");
    return v;
  };
  const int wr = weight(RedWeight), wg = weight(GreenWeight), wb = weight(BlueWeight);
  const int w = source.GetWidth(), h = source.GetHeight();
  dest.NewImage(w, h, TargetFormat, nullptr, source.XDpi(), source.YDpi());
  // The pixel value each grey level is stored as in the target format.
  uint32_t raw[256];
  for (int g = 0; g < 256; ++g) raw[g] = RawPixelForColor(dest, RGB(uint8_t(g), uint8_t(g), uint8_t(g)));
  // True colour to 8 bits with the grey ramp: straight from the source rows, no palette lookup.
  bool identity = dest.BitCount() == 8;
  for (int g = 0; g < 256 && identity; ++g) identity = raw[g] == uint32_t(g);
  if (identity && source.BitCount() == 24) {
    for (int y = 0; y < h; ++y) {
      GreyRow(source.ScanLine(y), dest.ScanLine(y), w, wr, wg, wb);
      RowProgress(y, h - 1);
    }
    EndProgress();
    return;
  }
  std::vector<uint8_t> bgr(size_t(3) * size_t(w));
  WithPixelAccess(dest, [&](auto pixels) {
    using P = decltype(pixels);
    for (int y = 0; y < h; ++y) {
      ReadRowBgr(source, y, bgr.data());
      uint8_t* d = dest.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = &bgr[size_t(3) * size_t(x)];
        const int g = (p[2] * wr + p[1] * wg + p[0] * wb) / 1000;
        P::Set(d, x, raw[std::clamp(g, 0, 255)]);
      }
      RowProgress(y, h - 1);
    }
  });
  EndProgress();
}

// ---- crop ----

void TCropTransform::Transform(const TDibGraphic& source, TDibGraphic& dest) {
  BeginProgress();
  if (TopMargin == 0 && LeftMargin == 0 && BottomMargin == 0 && RightMargin == 0) return CopyUnchanged(source, dest);
  const int64_t w = source.GetWidth(), h = source.GetHeight();
  if (TopMargin < 0 || LeftMargin < 0 || BottomMargin < 0 || RightMargin < 0 || h - BottomMargin <= TopMargin ||
      LeftMargin >= w - RightMargin)
    throw EOstrivoError("Invalid crop parameters");
  const int newW = static_cast<int>(w - RightMargin - LeftMargin);
  const int newH = static_cast<int>(h - BottomMargin - TopMargin);
  MakeLike(source, dest, newW, newH);
  WithPixelAccess(source, [&](auto pixels) {
    using P = decltype(pixels);
    for (int y = 0; y < newH; ++y) {
      const uint8_t* s = source.ScanLine(TopMargin + y);
      uint8_t* d = dest.ScanLine(y);
      if constexpr (P::kBits >= 8) {
        constexpr int n = P::kBits / 8;
        std::memcpy(d, s + size_t(n) * size_t(LeftMargin), size_t(n) * size_t(newW));
      } else {
        for (int x = 0; x < newW; ++x) P::Set(d, x, P::Get(s, LeftMargin + x));
      }
      RowProgress(y, newH - 1);
    }
  });
  EndProgress();
}

}  // namespace quorel
