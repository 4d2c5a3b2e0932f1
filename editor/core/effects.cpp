#include "editor/core/effects.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorel {

namespace {

inline int ClampByte(int v) { return v > 255 ? 255 : (v < 0 ? 0 : v); }

constexpr double kPi = 3.14159265358979323846;

// Rounds to nearest, halves to even (the current rounding mode of the floating-point unit).
inline int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

bool IsTrueColor(const TDibGraphic& image) { return !image.IsEmpty() && image.ImageFormat() == ifTrueColor; }

// S and D are both true colour and of one size.
bool SamePictures(const TDibGraphic& s, const TDibGraphic& d) {
  return IsTrueColor(s) && IsTrueColor(d) && s.Width() == d.Width() && s.Height() == d.Height();
}

using TByteTable = std::array<uint8_t, 256>;

// Every byte of every row through one table, in place.
void MapBytes(TDibGraphic& b, const TByteTable& table) {
  const size_t n = size_t(3) * size_t(b.Width());
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* row = b.ScanLine(y);
    for (size_t i = 0; i < n; ++i) row[i] = table[row[i]];
  }
}

// The source column (or row) that nearest stretching of SrcLen pixels into DstLen takes for destination
// position I: the source pixel under the destination pixel's centre.
inline int NearestSource(int i, int dstLen, int srcLen) {
  return static_cast<int>((int64_t(2 * i + 1) * srcLen) / (2 * int64_t(dstLen)));
}

// Stretches SrcLen pixels of Src (nearest) into the span [Left, Right) of the row Dst of Width pixels;
// the parts of the span outside the row are cut off.
void StretchRow(const uint8_t* src, int srcLen, uint8_t* dst, int width, int left, int right) {
  const int len = right - left;
  if (len <= 0 || srcLen <= 0) return;
  int i = std::max(0, -left);
  const int end = std::min(len, width - left);
  if (i >= end) return;
  // NearestSource(i) = (2i + 1) * srcLen div 2len, stepped by adding 2 * srcLen to the dividend and
  // carrying the remainder, without a division per pixel.
  const int64_t divisor = 2 * int64_t(len), step = 2 * int64_t(srcLen);
  const int64_t dividend = int64_t(2 * i + 1) * srcLen;
  int64_t q = dividend / divisor, r = dividend % divisor;
  const int64_t stepQ = step / divisor, stepR = step % divisor;
  for (uint8_t* out = dst + 3 * size_t(left + i); i < end; ++i, out += 3) {
    std::memcpy(out, src + 3 * size_t(q), 3);
    q += stepQ;
    r += stepR;
    if (r >= divisor) r -= divisor, ++q;
  }
}

// The picture shrunk (nearest) to a T x T tile, as T*T*3 bytes, top row first.
std::vector<uint8_t> MakeTile(const TDibGraphic& b, int t) {
  std::vector<uint8_t> tile(size_t(3) * size_t(t) * size_t(t));
  for (int ty = 0; ty < t; ++ty) {
    const uint8_t* src = b.ScanLine(NearestSource(ty, t, b.Height()));
    StretchRow(src, b.Width(), &tile[3 * size_t(ty) * size_t(t)], t, 0, t);
  }
  return tile;
}

// Covers B with the T x T tile repeated every Step pixels from the top-left corner. With Step at most T
// the last tile drawn over a pixel is the one at the pixel's position rounded down to a multiple of
// Step, so each pixel takes the tile's pixel at (x mod Step, y mod Step).
void RepeatTile(TDibGraphic& b, const std::vector<uint8_t>& tile, int t, int step) {
  const int w = b.Width();
  std::vector<uint8_t> line(size_t(3) * size_t(w));
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* src = &tile[3 * size_t(y % step) * size_t(t)];
    for (int x = 0; x < w; x += step) std::memcpy(&line[3 * size_t(x)], src, 3 * size_t(std::min(step, w - x)));
    std::memcpy(b.ScanLine(y), line.data(), line.size());
  }
}

// The tile size of the tile fills: min(W div 2, H div 2, A).
int TileSize(const TDibGraphic& b, int a) { return std::min({b.Width() / 2, b.Height() / 2, a}); }

// Fisheye source coordinates are truncated into 64 bits: the lens sends points near its rim arbitrarily
// far out, beyond any 32-bit index. Not-a-number (0 times infinity, on the centre's row or column where
// the distance ratio rounds to 1) counts as 0.
constexpr float kFarSource = 4.611686018427387904e18f;  // 2^62
inline float TameSource(float s) {
  if (std::isnan(s)) return 0.0f;
  return std::clamp(s, -kFarSource, kFarSource);
}

// Folds a truncated source index into 0 .. Len - 1 as the lens rule does: indices below 0 count back
// from the far edge, indices beyond it wrap around.
inline int FoldIndex(int64_t i, int len) {
  if (i < 0) return static_cast<int>(len - 1 - ((-i) % len));
  if (i > len - 1) return static_cast<int>(i % len);
  return static_cast<int>(i);
}

// The two weights of a source coordinate S truncated to I.
inline void LensWeights(float s, int64_t i, float& w0, float& w1) {
  if (s >= 0) {
    w1 = s - static_cast<float>(i);
    w0 = 1.0f - w1;
  } else {
    w0 = static_cast<float>(i) - s;
    w1 = 1.0f - w0;
  }
}

struct TLens {
  float xmid, ymid, radius;
};

// The lens's source point for one destination pixel at (dx, dy) from the centre.
inline void LensPoint(const TLens& lens, float dx, float dy, float& sx, float& sy) {
  float r = std::sqrt(dx * dx + dy * dy);
  sx = lens.xmid, sy = lens.ymid;
  if (r == 0.0f) return;
  if (r == lens.radius) r = r - 0.01f;
  const float rn = (1.0f / (1.0f - r / lens.radius) - 1.0f) * (lens.radius / 2.0f);
  sx = TameSource(dx * rn / r + lens.xmid);
  sy = TameSource(dy * rn / r + lens.ymid);
}

// The source points of one destination row, Dy from the centre, into Sxs and Sys. With SSE2 four at a
// time: the same single-precision operations in the same order, so the same results.
void LensRow(const TLens& lens, float dy, int w, float* sxs, float* sys) {
  int x = 0;
#if defined(__SSE2__)
  const __m128 vdy = _mm_set1_ps(dy), vdy2 = _mm_mul_ps(vdy, vdy);
  const __m128 xmid = _mm_set1_ps(lens.xmid), ymid = _mm_set1_ps(lens.ymid);
  const __m128 radius = _mm_set1_ps(lens.radius), halfRadius = _mm_set1_ps(lens.radius / 2.0f);
  const __m128 one = _mm_set1_ps(1.0f), rim = _mm_set1_ps(0.01f), zero = _mm_setzero_ps();
  const __m128 far = _mm_set1_ps(kFarSource), farBelow = _mm_set1_ps(-kFarSource);
  auto tame = [&](__m128 v) {
    v = _mm_and_ps(_mm_cmpord_ps(v, v), v);  // not-a-number becomes 0
    return _mm_min_ps(_mm_max_ps(v, farBelow), far);
  };
  for (; x + 4 <= w; x += 4) {
    const __m128 fx = _mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3));
    const __m128 dx = _mm_sub_ps(fx, xmid);
    __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vdy2));
    const __m128 centre = _mm_cmpeq_ps(r, zero);
    const __m128 onRim = _mm_cmpeq_ps(r, radius);
    r = _mm_or_ps(_mm_and_ps(onRim, _mm_sub_ps(r, rim)), _mm_andnot_ps(onRim, r));
    const __m128 rn =
        _mm_mul_ps(_mm_sub_ps(_mm_div_ps(one, _mm_sub_ps(one, _mm_div_ps(r, radius))), one), halfRadius);
    const __m128 sx = tame(_mm_add_ps(_mm_div_ps(_mm_mul_ps(dx, rn), r), xmid));
    const __m128 sy = tame(_mm_add_ps(_mm_div_ps(_mm_mul_ps(vdy, rn), r), ymid));
    _mm_storeu_ps(sxs + x, _mm_or_ps(_mm_and_ps(centre, xmid), _mm_andnot_ps(centre, sx)));
    _mm_storeu_ps(sys + x, _mm_or_ps(_mm_and_ps(centre, ymid), _mm_andnot_ps(centre, sy)));
  }
#endif
  for (; x < w; ++x) LensPoint(lens, static_cast<float>(x) - lens.xmid, dy, sxs[x], sys[x]);
}

// The two sample indices (folded into 0 .. Len - 1) and their weights of N source coordinates S. With
// SSE2 four at a time where all four truncate inside the picture; the rest, and the points the lens
// throws far out, one at a time. Both give the same results.
void LensTaps(const float* s, int n, int len, int32_t* i0, int32_t* i1, float* w0, float* w1) {
  int k = 0;
#if defined(__SSE2__)
  const __m128i last = _mm_set1_epi32(len - 1), oneI = _mm_set1_epi32(1), minusOne = _mm_set1_epi32(-1);
  const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  for (; k + 4 <= n; k += 4) {
    const __m128 v = _mm_loadu_ps(s + k);
    const __m128i t = _mm_cvttps_epi32(v);  // 0x80000000 (below 0) when out of range
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(t, last), _mm_cmpgt_epi32(_mm_setzero_si128(), t));
    if (_mm_movemask_epi8(outside) != 0) {
      for (int j = k; j < k + 4; ++j) {
        const int64_t ti = static_cast<int64_t>(s[j]);
        LensWeights(s[j], ti, w0[j], w1[j]);
        i0[j] = FoldIndex(ti, len);
        i1[j] = i0[j] + 1 >= len ? len - i0[j] - 1 : i0[j] + 1;
      }
      continue;
    }
    const __m128 tf = _mm_cvtepi32_ps(t);
    const __m128 up = _mm_sub_ps(v, tf), down = _mm_sub_ps(tf, v);
    const __m128 below = _mm_cmplt_ps(v, zero);
    const __m128 a1 = _mm_sub_ps(one, down), a0 = _mm_sub_ps(one, up);
    _mm_storeu_ps(w1 + k, _mm_or_ps(_mm_and_ps(below, a1), _mm_andnot_ps(below, up)));
    _mm_storeu_ps(w0 + k, _mm_or_ps(_mm_and_ps(below, down), _mm_andnot_ps(below, a0)));
    // The next index, or len - t - 1 (that is 0) past the last one.
    const __m128i next = _mm_add_epi32(t, oneI);
    const __m128i atEnd = _mm_cmpgt_epi32(next, last);
    const __m128i wrapped = _mm_add_epi32(_mm_sub_epi32(last, t), minusOne);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(i0 + k), t);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(i1 + k),
                     _mm_or_si128(_mm_and_si128(atEnd, _mm_add_epi32(wrapped, oneI)), _mm_andnot_si128(atEnd, next)));
  }
#endif
  for (; k < n; ++k) {
    const int64_t ti = static_cast<int64_t>(s[k]);
    LensWeights(s[k], ti, w0[k], w1[k]);
    i0[k] = FoldIndex(ti, len);
    i1[k] = i0[k] + 1 >= len ? len - i0[k] - 1 : i0[k] + 1;
  }
}

// One destination pixel: each byte := Round(sum of sample * wx[i] * wy[j]) over the four samples
// (columns i, rows j), clamped to a byte.
inline void BlendPixel(const uint8_t* const samples[2][2], const float wx[2], const float wy[2], uint8_t* dst) {
#if defined(__SSE2__)
  __m128 acc = _mm_setzero_ps();
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) {
      // Built in a register: three byte stores read back as one word would stall the load.
      const uint8_t* sample = samples[i][j];
      const uint32_t bytes = uint32_t(sample[0]) | (uint32_t(sample[1]) << 8) | (uint32_t(sample[2]) << 16);
      const __m128i zero = _mm_setzero_si128();
      const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), zero), zero);
      const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(wx[i])), _mm_set1_ps(wy[j]));
      acc = _mm_add_ps(acc, v);
    }
  // Clamped first, then converted with the unit's rounding (to nearest, halves to even).
  acc = _mm_min_ps(_mm_max_ps(acc, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i q = _mm_cvtps_epi32(acc);
  const __m128i words = _mm_packs_epi32(q, q);
  const __m128i packed = _mm_packus_epi16(words, words);
  const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
  dst[0] = static_cast<uint8_t>(out);
  dst[1] = static_cast<uint8_t>(out >> 8);
  dst[2] = static_cast<uint8_t>(out >> 16);
#else
  // Rounds to nearest, halves to even: adding and taking away 1.5 * 2^23 leaves no fraction bits, so the
  // addition rounds as the unit does. Inline, where nearbyintf is a library call.
  auto roundHalfEven = [](float v) {
    constexpr float kShift = 12582912.0f;
    return (v + kShift) - kShift;
  };
  for (int c = 0; c < 3; ++c) {
    float sum = 0.0f;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) sum += static_cast<float>(samples[i][j][c]) * wx[i] * wy[j];
    dst[c] = static_cast<uint8_t>(ClampByte(static_cast<int>(roundHalfEven(sum))));
  }
#endif
}

}  // namespace

uint32_t TEffectRandom::ClockSeed() {
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint32_t>(ticks ^ (ticks >> 32));
}

void CopyAsTrueColor(const TDibGraphic& picture, TDibGraphic& b) {
  if (picture.IsEmpty()) {
    b.FreeImage();
    return;
  }
  const int w = picture.Width(), h = picture.Height();
  if (b.IsEmpty() || b.ImageFormat() != ifTrueColor || b.Width() != w || b.Height() != h)
    b.NewImage(w, h, ifTrueColor, nullptr, picture.XDpi(), picture.YDpi());
  b.SetXDpi(picture.XDpi());
  b.SetYDpi(picture.YDpi());
  if (picture.ImageFormat() == ifTrueColor) {
    std::memcpy(b.Bits(), picture.Bits(), size_t(picture.RowStride()) * size_t(h));
    return;
  }
  for (int y = 0; y < h; ++y) ReadRowBgr(picture, y, b.ScanLine(y));
}

// ---- per-byte colour rules ----

void DarkenRows(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  TByteTable t;
  for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<uint8_t>(ClampByte(c - c * a / 255));
  MapBytes(b, t);
}

void LightenRows(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  TByteTable t;
  for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<uint8_t>(ClampByte(c + (255 - c) * a / 255));
  MapBytes(b, t);
}

void ContrastRows(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  TByteTable t;
  for (int c = 0; c < 256; ++c) {
    const int d = std::abs(c - 127) * a / 255;
    t[size_t(c)] = static_cast<uint8_t>(c < 128 ? ClampByte(c - d) : ClampByte(c + d));
  }
  MapBytes(b, t);
}

void SaturationRows(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  // The result for every grey level g and byte c, g + (c - g) * a div 255 clamped, so a byte costs one
  // look-up (64 KiB, at home in the second-level cache).
  std::vector<uint8_t> table(size_t(256) * 256);
  for (int g = 0; g < 256; ++g)
    for (int c = 0; c < 256; ++c)
      table[size_t(g) * 256 + size_t(c)] = static_cast<uint8_t>(ClampByte(g + (c - g) * a / 255));
  const int w = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const uint8_t* row = &table[size_t((p[0] + p[1] + p[2]) / 3) * 256];
      p[0] = row[p[0]];
      p[1] = row[p[1]];
      p[2] = row[p[2]];
    }
  }
}

void ColorBandRows(TDibGraphic& b, int band, int low, int high) {
  if (!IsTrueColor(b) || band < 0 || band > 2) return;
  const int w = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.ScanLine(y) + band;
    for (int x = 0; x < w; ++x, p += 3) *p = (low < *p && *p < high) ? 255 : 0;
  }
}

void PosterizeRows(const TDibGraphic& s, TDibGraphic& d, int level) {
  if (!SamePictures(s, d) || level < 1) return;
  TByteTable t;
  for (int c = 0; c < 256; ++c) {
    // Round(c / level) with halves to even, in integers.
    int q = c / level;
    const int r2 = 2 * (c % level);
    if (r2 > level || (r2 == level && (q & 1))) ++q;
    t[size_t(c)] = static_cast<uint8_t>(std::min(255, q * level));
  }
  // A copy and a pass in place: quicker than a table pass from one picture into another, which the
  // compiler turns into slow combined stores.
  if (&s != &d) std::memcpy(d.Bits(), s.Bits(), size_t(s.RowStride()) * size_t(s.Height()));
  MapBytes(d, t);
}

void SolarizeRows(const TDibGraphic& s, TDibGraphic& d, int threshold) {
  if (!SamePictures(s, d)) return;
  const int w = s.Width();
  for (int y = 0; y < s.Height(); ++y) {
    const uint8_t* src = s.ScanLine(y);
    uint8_t* dst = d.ScanLine(y);
    for (int x = 0; x < 3 * w; x += 3) {
      const uint8_t flip = (src[x] + src[x + 1] + src[x + 2]) / 3 > threshold ? 0xFF : 0x00;
      for (int i = 0; i < 3; ++i) dst[x + i] = src[x + i] ^ flip;  // 255 - c is c with every bit flipped
    }
  }
}

void ColorNoiseRows(TDibGraphic& b, int a, TEffectRandom& random) {
  if (!IsTrueColor(b)) return;
  // One generator per byte of the pixel, seeded from the caller's: three independent sequences run side
  // by side where one would wait for each step of the last.
  TEffectRandom blue(random.Fork()), green(random.Fork()), red(random.Fork());
  const int half = a / 2;
  const int w = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = static_cast<uint8_t>(ClampByte(p[0] + blue.Random(a) - half));
      p[1] = static_cast<uint8_t>(ClampByte(p[1] + green.Random(a) - half));
      p[2] = static_cast<uint8_t>(ClampByte(p[2] + red.Random(a) - half));
    }
  }
}

void MonoNoiseRows(TDibGraphic& b, int a, TEffectRandom& random) {
  if (!IsTrueColor(b)) return;
  const int half = a / 2;
  const int w = b.Width();
  for (int y = 0; y < b.Height(); ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const int n = random.Random(a) - half;
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(ClampByte(p[i] + n));
    }
  }
}

// ---- geometry ----

void MosaicRows(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  const int size = std::max(a, 1);
  if (size == 1) return;
  const int w = b.Width(), h = b.Height();
  std::vector<uint8_t> line(size_t(3) * size_t(w));
  for (int top = 0; top < h; top += size) {
    // The square row's first pixel row, each square's top-left pixel repeated across the square.
    const uint8_t* first = b.ScanLine(top);
    for (int left = 0; left < w; left += size)
      for (int x = left; x < std::min(w, left + size); ++x)
        std::memcpy(&line[3 * size_t(x)], first + 3 * size_t(left), 3);
    for (int y = top; y < std::min(h, top + size); ++y) std::memcpy(b.ScanLine(y), line.data(), line.size());
  }
}

void FishEyeMap(const TDibGraphic& s, TDibGraphic& d, float amount) {
  if (!SamePictures(s, d)) return;
  const int w = s.Width(), h = s.Height();
  const TLens lens{static_cast<float>(w) / 2.0f, static_cast<float>(h) / 2.0f, static_cast<float>(w) * amount};
  // One row's source points, then their sample columns, rows and weights.
  const size_t n = static_cast<size_t>(w);
  std::vector<float> sxs(n), sys(n), wx0(n), wx1(n), wy0(n), wy1(n);
  std::vector<int32_t> cx0(n), cx1(n), ry0(n), ry1(n);
  for (int y = 0; y < h; ++y) {
    LensRow(lens, static_cast<float>(y) - lens.ymid, w, sxs.data(), sys.data());
    LensTaps(sxs.data(), w, w, cx0.data(), cx1.data(), wx0.data(), wx1.data());
    LensTaps(sys.data(), w, h, ry0.data(), ry1.data(), wy0.data(), wy1.data());
    uint8_t* dst = d.ScanLine(y);
    for (size_t x = 0; x < n; ++x, dst += 3) {
      const uint8_t* r0 = s.ScanLine(ry0[x]);
      const uint8_t* r1 = s.ScanLine(ry1[x]);
      const uint8_t* samples[2][2] = {{r0 + 3 * cx0[x], r1 + 3 * cx0[x]}, {r0 + 3 * cx1[x], r1 + 3 * cx1[x]}};
      const float wx[2] = {wx0[x], wx1[x]}, wy[2] = {wy0[x], wy1[x]};
      BlendPixel(samples, wx, wy, dst);
    }
  }
}

void SplitBlurRows(TDibGraphic& b, int a) {
  if (!IsTrueColor(b) || a <= 0) return;
  const int w = b.Width(), h = b.Height();
  // The left and right columns of x: a columns away, or x itself (left) / W - x (right) beyond the edge;
  // W - x is W for x = 0 when A reaches W, kept to the last column.
  auto leftOf = [&](int x) { return x - a < 0 ? x : x - a; };
  auto rightOf = [&](int x) { return x + a >= w ? std::min(w - x, w - 1) : x + a; };
  for (int y = 0; y < h; ++y) {
    const int upper = y - a < 0 ? y : y - a;
    const int lower = y + a >= h ? std::min(h - y, h - 1) : y + a;
    uint8_t* row = b.ScanLine(y);
    const uint8_t* up = b.ScanLine(upper);
    const uint8_t* lo = b.ScanLine(lower);
    auto blurPixel = [&](int x) {
      const size_t l = 3 * size_t(leftOf(x)), r = 3 * size_t(rightOf(x));
      for (int c = 0; c < 3; ++c)
        row[3 * x + c] = static_cast<uint8_t>((up[l + c] + lo[l + c] + up[r + c] + lo[r + c]) >> 2);
    };
    if (upper == y || lower == y) {
      // The row reads itself: pixel by pixel, left to right, each seeing the blurred pixels before it.
      for (int x = 0; x < w; ++x) blurPixel(x);
      continue;
    }
    // The row reads only other rows, so its pixels are independent: the inner span, whose columns are
    // both A away, runs as one loop over bytes.
    const int innerBegin = std::min(a, w), innerEnd = std::max(innerBegin, w - a);
    for (int x = 0; x < innerBegin; ++x) blurPixel(x);
    const size_t off = 3 * size_t(a);
    for (size_t i = 3 * size_t(innerBegin); i < 3 * size_t(innerEnd); ++i)
      row[i] = static_cast<uint8_t>((up[i - off] + lo[i - off] + up[i + off] + lo[i + off]) >> 2);
    for (int x = innerEnd; x < w; ++x) blurPixel(x);
  }
}

void GaussianBlurPasses(TDibGraphic& b, int n) {
  for (int i = 0; i <= n; ++i) SplitBlurRows(b, 2);
}

void SqueezeRows(const TDibGraphic& s, TDibGraphic& d, int mode, int a) {
  if (!SamePictures(s, d) || mode < 7 || mode > 13) return;
  const int w = s.Width(), h = s.Height();
  a = std::min(a, w / 2);
  const int half = w / 2;
  for (int y = 0; y < h; ++y) {
    // A one-row picture has no rows to spread the curve over: t is 0.
    const double t = h > 1 ? double(y) / double(h - 1) : 0.0;
    int left = 0, right = w;
    switch (mode) {
      case 7: left = a, right = w - a; break;
      case 8: left = RoundEven(double(h - 1 - y) / double(h) * a), right = w - left; break;
      case 9: left = RoundEven(double(y) / double(h) * a), right = w - left; break;
      case 10: left = RoundEven(std::fabs(std::cos(t * kPi)) * a), right = w - left; break;
      case 11: left = RoundEven(std::fabs(std::sin(t * kPi)) * a), right = w - left; break;
      case 12: {
        const int dd = RoundEven(std::fabs(std::sin(t * kPi)) * a);
        left = half - dd, right = half + dd;
        break;
      }
      default: {
        const int dd = RoundEven(std::fabs(std::sin(2 * t * kPi)) * a);
        left = half - dd, right = half + dd;
        break;
      }
    }
    StretchRow(s.ScanLine(y), w, d.ScanLine(y), w, left, right);
  }
}

void SplitRows(const TDibGraphic& s, TDibGraphic& d, int mode, int a) {
  if (!SamePictures(s, d) || (mode != 14 && mode != 15)) return;
  const int w = s.Width(), h = s.Height();
  if (a == 0) {
    std::memcpy(d.Bits(), s.Bits(), size_t(s.RowStride()) * size_t(h));
    return;
  }
  const int half = w / 2;
  a = std::min(a, half);
  for (int y = 0; y < h; ++y) {
    const double angle = (h > 1 ? double(y) / double(h - 1) : 0.0) * kPi;
    const int dd = RoundEven(std::fabs(mode == 14 ? std::sin(angle) : std::cos(angle)) * a);
    const uint8_t* src = s.ScanLine(y);
    uint8_t* dst = d.ScanLine(y);
    StretchRow(src, half, dst, w, 0, dd);
    StretchRow(src + 3 * size_t(half), half, dst, w, w - 1 - dd, w - 1);
  }
}

void RippleToothRows(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  const int w = b.Width(), h = b.Height();
  const int m = std::min(h / 2, a);
  if (m <= 0) return;
  for (int y = h - 1 - m; y >= 0; --y) {
    const uint8_t* src = b.ScanLine(y);
    // Offset k takes the columns k, k + m + 1, k + 2(m + 1), ...; offset 0 is the row itself.
    for (int k = 1; k <= m; ++k) {
      uint8_t* dst = b.ScanLine(y + k);
      for (int x = k; x < w; x += m + 1) std::memcpy(dst + 3 * size_t(x), src + 3 * size_t(x), 3);
    }
  }
}

void RippleRandomRows(TDibGraphic& b, int a, TEffectRandom& random) {
  if (!IsTrueColor(b)) return;
  const int w = b.Width(), h = b.Height();
  const int m = std::min(h / 2, a);
  if (m <= 0) return;
  // Rows are stored bottom-up: row y + k starts k strides below row y.
  const ptrdiff_t stride = b.RowStride();
  for (int y = h - 1 - m; y >= 0; --y) {
    uint8_t* src = b.ScanLine(y);
    for (int x = 1; x < w; ++x) {
      const int k = random.Random(m);
      if (k != 0) std::memcpy(src + 3 * ptrdiff_t(x) - k * stride, src + 3 * ptrdiff_t(x), 3);
    }
  }
}

void TileNormalFill(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  const int t = TileSize(b, a);
  if (t < 1) return;
  RepeatTile(b, MakeTile(b, t), t, t);
}

void TileOverlapFill(TDibGraphic& b, int a) {
  if (!IsTrueColor(b)) return;
  const int t = TileSize(b, a);
  if (t < 1) return;
  RepeatTile(b, MakeTile(b, t), t, RoundEven(2.0 * t / 3.0));
}

}  // namespace quorel
