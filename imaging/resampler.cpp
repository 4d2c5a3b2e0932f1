#include "imaging/resampler.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <thread>
#include <vector>

#include "imaging/forrows.h"
#include "imaging/pixelrow.h"
#include "framework/targetclones.h"

namespace quorel {

// ---- filters ----

float BoxFilter(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
  const float t = std::fabs(x);
  return t < 1.0f ? 1.0f - t : 0.0f;
}

float HermiteFilter(float x) {
  const float t = std::fabs(x);
  return t < 1.0f ? (2.0f * t - 3.0f) * x * x + 1.0f : 0.0f;
}

float BellFilter(float x) {
  const float t = std::fabs(x);
  if (t < 0.5f) return 0.75f - x * x;
  if (t < 1.5f) return 0.5f * (t - 1.5f) * (t - 1.5f);
  return 0.0f;
}

float SplineFilter(float x) {
  const float t = std::fabs(x);
  if (t < 1.0f) return 0.5f * t * t * t - x * x + 2.0f / 3.0f;
  if (t < 2.0f) return (2.0f - t) * (2.0f - t) * (2.0f - t) / 6.0f;
  return 0.0f;
}

float SinC(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = std::numbers::pi_v<float> * x;
  return std::sin(px) / px;
}

float Lanczos3Filter(float x) { return std::fabs(x) < 3.0f ? SinC(x) * SinC(x / 3.0f) : 0.0f; }

float MitchellFilter(float x) {
  const float t = std::fabs(x);
  if (t < 1.0f) return (7.0f * t * t * t - 12.0f * x * x + 16.0f / 3.0f) / 6.0f;
  if (t < 2.0f) return (-7.0f / 3.0f * t * t * t + 12.0f * x * x - 20.0f * t + 32.0f / 3.0f) / 6.0f;
  return 0.0f;
}

namespace {

// A weighted sum as a byte: rounded to the nearest integer (halves to even), 255 above 255, 0 below 0.
// Adding and taking away 1.5 * 2^23 leaves no fraction bits, so the addition rounds in the current
// (nearest-even) mode; unlike nearbyint this vectorises. It holds for sums below 2^22, which the weights
// guarantee (see Contributions).
inline uint8_t SumToByte(float sum) {
  constexpr float kShift = 12582912.0f;
  const int v = static_cast<int>((sum + kShift) - kShift);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// For every destination position, the source positions that contribute and their weights (one list after
// another; the lists of position i are entries First[i] to First[i + 1] - 1).
struct TContributions {
  std::vector<int64_t> first;
  std::vector<int32_t> pixel;
  std::vector<float> weight;
};

// The mapping puts the first and last pixels of source and destination on each other: destination position
// i samples source position i / scale with scale = (DstLen - 1) / (SrcLen - 1). A one-pixel source uses
// scale DstLen; a one-pixel destination samples the middle of the source. When reducing, the filter is
// stretched by 1 / scale. Positions beyond an edge are mirrored back into the source, and each position's
// weights are divided by their sum, so a flat picture stays flat.
TContributions Contributions(int srcLen, int dstLen, TFilterProc filter, float support) {
  double scale;
  if (srcLen == 1) scale = dstLen;
  else if (dstLen == 1) scale = 1.0 / srcLen;
  else scale = double(dstLen - 1) / double(srcLen - 1);
  const double fscale = scale < 1.0 ? 1.0 / scale : 1.0;
  const double reach = support * fscale;

  TContributions c;
  c.first.reserve(size_t(dstLen) + 1);
  c.first.push_back(0);
  for (int i = 0; i < dstLen; ++i) {
    const double center = dstLen == 1 ? (srcLen - 1) / 2.0 : i / scale;
    // Mirroring brings back positions from -(SrcLen - 1) to 2 SrcLen - 1; those further out do not count.
    const int64_t left = std::max<int64_t>(int64_t(std::floor(center - reach)), -(int64_t(srcLen) - 1));
    const int64_t right = std::min<int64_t>(int64_t(std::ceil(center + reach)), 2 * int64_t(srcLen) - 1);
    const size_t start = c.pixel.size();
    float sum = 0.0f;
    for (int64_t j = left; j <= right; ++j) {
      const float w = filter(static_cast<float>((center - double(j)) / fscale)) / static_cast<float>(fscale);
      if (w == 0.0f) continue;
      const int64_t n = j < 0 ? -j : (j >= srcLen ? 2 * int64_t(srcLen) - j - 1 : j);
      c.pixel.push_back(static_cast<int32_t>(n));
      c.weight.push_back(w);
      sum += w;
    }
    // The filters' weights add up to about 1 before the division, so that afterwards a weighted sum of bytes
    // stays far below 2^22; a sum this far off would mean nothing useful is within reach.
    if (sum >= 0.25f && std::isfinite(sum)) {
      for (size_t k = start; k < c.weight.size(); ++k) c.weight[k] /= sum;
    } else {
      // The nearest source pixel.
      c.pixel.resize(start);
      c.weight.resize(start);
      c.pixel.push_back(static_cast<int32_t>(std::clamp<double>(std::nearbyint(center), 0, srcLen - 1)));
      c.weight.push_back(1.0f);
    }
    c.first.push_back(static_cast<int64_t>(c.pixel.size()));
  }
  return c;
}

int ThreadCount(int wanted, int rows) {
  int n = wanted > 0 ? wanted : static_cast<int>(std::thread::hardware_concurrency());
  // Threads are worth starting only for a few dozen rows each.
  return std::clamp(std::min(n, rows / 32), 1, 64);
}

// Rows of the horizontal pass are taken this many at a time: every destination pixel's taps (positions and
// weights) are the same on all of them, so the rows' sums are independent chains of additions, which the
// processor overlaps, where one row alone would wait for each addition before the next.
constexpr int kBatchRows = 8;

// The horizontal pass over kBatchRows source rows of 3-byte pixels: row r at Rows + r * Stride, each
// readable one byte past its last pixel; destination row r at Out + r * OutStride. Every channel's sum is
// formed alone, in single precision: from zero, adding weight times byte (a multiplication, then an
// addition), tap after tap in the order of the contributions. The faster versions below keep exactly that
// arithmetic in each vector lane, so all give the same bytes.
struct TBatchArgs {
  const uint8_t* rows;
  ptrdiff_t stride;
  const TContributions* c;
  int dstW;
  uint8_t* out;
  ptrdiff_t outStride;
};

void HorizontalRowsPlain(const TBatchArgs& a) {
  const int64_t* first = a.c->first.data();
  const int32_t* pixel = a.c->pixel.data();
  const float* weight = a.c->weight.data();
  for (int i = 0; i < a.dstW; ++i) {
    float sum[kBatchRows][3] = {};
    for (int64_t k = first[i]; k < first[i + 1]; ++k) {
      const uint8_t* p = a.rows + 3 * ptrdiff_t(pixel[k]);
      const float w = weight[k];
      for (int r = 0; r < kBatchRows; ++r)
        for (int ch = 0; ch < 3; ++ch) {
          const float term = w * static_cast<float>(p[r * a.stride + ch]);
          sum[r][ch] = sum[r][ch] + term;
        }
    }
    for (int r = 0; r < kBatchRows; ++r)
      for (int ch = 0; ch < 3; ++ch) a.out[r * a.outStride + 3 * ptrdiff_t(i) + ch] = SumToByte(sum[r][ch]);
  }
}

#if defined(__x86_64__)
// Two rows to a vector: each pixel read as four bytes (blue, green, red and the byte after, which is summed
// along and left unused), widened to floats.
__attribute__((target("avx2"))) inline __m256 LoadPixelPair(const uint8_t* p, ptrdiff_t stride) {
  int32_t lo, hi;
  std::memcpy(&lo, p, 4);
  std::memcpy(&hi, p + stride, 4);
  return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(lo), hi, 1)));
}

// SumToByte on every lane: the same addition and subtraction of 1.5 * 2^23, then the whole number clamped to
// 0-255.
__attribute__((target("avx2"))) inline __m256i SumsToInts(__m256 sum) {
  const __m256 shift = _mm256_set1_ps(12582912.0f);
  const __m256i v = _mm256_cvttps_epi32(_mm256_sub_ps(_mm256_add_ps(sum, shift), shift));
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// The batch's sums of one destination pixel as bytes: vector q holds rows 2q (lanes 0-2) and 2q + 1 (lanes 4-6).
__attribute__((target("avx2"))) inline void StoreSums(__m256 s0, __m256 s1, __m256 s2, __m256 s3, uint8_t* out,
                                                      ptrdiff_t outStride) {
  // Packing keeps the 128-bit halves apart: bytes 0-15 hold rows 0, 2, 4 and 6, bytes 16-31 rows 1, 3, 5, 7.
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(SumsToInts(s0), SumsToInts(s1)),
                                            _mm256_packus_epi32(SumsToInts(s2), SumsToInts(s3)));
  alignas(32) uint8_t b[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(b), bytes);
  for (int q = 0; q < 4; ++q) {
    std::memcpy(out + 2 * q * outStride, b + 4 * q, 3);
    std::memcpy(out + (2 * q + 1) * outStride, b + 16 + 4 * q, 3);
  }
}

__attribute__((target("avx2"))) void HorizontalRowsAvx2(const TBatchArgs& a) {
  static_assert(kBatchRows == 8);
  const int64_t* first = a.c->first.data();
  const int32_t* pixel = a.c->pixel.data();
  const float* weight = a.c->weight.data();
  const ptrdiff_t s = a.stride;
  for (int i = 0; i < a.dstW; ++i) {
    __m256 s0 = _mm256_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    for (int64_t k = first[i]; k < first[i + 1]; ++k) {
      const uint8_t* p = a.rows + 3 * ptrdiff_t(pixel[k]);
      const __m256 w = _mm256_set1_ps(weight[k]);
      // Multiplication and addition stay two roundings: no fused multiply-add, as in the plain version.
      s0 = _mm256_add_ps(s0, _mm256_mul_ps(w, LoadPixelPair(p, s)));
      s1 = _mm256_add_ps(s1, _mm256_mul_ps(w, LoadPixelPair(p + 2 * s, s)));
      s2 = _mm256_add_ps(s2, _mm256_mul_ps(w, LoadPixelPair(p + 4 * s, s)));
      s3 = _mm256_add_ps(s3, _mm256_mul_ps(w, LoadPixelPair(p + 6 * s, s)));
    }
    uint8_t* o = a.out + 3 * ptrdiff_t(i);
    StoreSums(s0, s1, s2, s3, o, a.outStride);
  }
}
#endif

void HorizontalRows(const TBatchArgs& a) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return HorizontalRowsAvx2(a);
#endif
  HorizontalRowsPlain(a);
}

// Sum += Weight * Row, over N bytes.
QUOREL_TARGET_CLONES void AddWeightedRow(float* __restrict sum,
                                                                        const uint8_t* __restrict row, float weight,
                                                                        size_t n) {
  for (size_t x = 0; x < n; ++x) sum[x] += weight * static_cast<float>(row[x]);
}

QUOREL_TARGET_CLONES void SumsToBytes(const float* __restrict sum,
                                                                     uint8_t* __restrict out, size_t n) {
  for (size_t x = 0; x < n; ++x) out[x] = SumToByte(sum[x]);
}

void Resample(const TDibGraphic& source, TDibGraphic& dest, TFilterProc filter, float support,
              const TResampleProgress& progress, int threads) {
  const int srcW = source.GetWidth(), srcH = source.GetHeight();
  const int dstW = dest.GetWidth(), dstH = dest.GetHeight();
  if (srcW < 1 || srcH < 1 || dstW < 1 || dstH < 1 || dest.ImageFormat() != ifTrueColor) return;
  const size_t workStride = size_t(3) * size_t(dstW);
  if (int64_t(workStride) * srcH > kMaxImageBytes) throw EOstrivoError("CreateDibSection failed");

  std::vector<uint8_t> work(workStride * size_t(srcH));
  const TContributions columns = Contributions(srcW, dstW, filter, support);
  const TContributions rows = Contributions(srcH, dstH, filter, support);
  const int64_t total = int64_t(srcH) + dstH;

  // Horizontal pass: source rows into the work picture, kBatchRows at a time. True-colour rows are read in
  // place where they are evenly spaced and the byte after each is inside the picture; the others (palette
  // rows in their real colours, the last row in memory, the end of a chunk) are copied into a batch of
  // padded rows first, and a short batch's results go through a batch of destination rows.
  const int hThreads = ThreadCount(threads, srcH);
  const bool trueColor = source.ImageFormat() == ifTrueColor;
  const size_t rowBytes = size_t(3) * size_t(srcW);
  const size_t batchStride = rowBytes + 4;
  const uint8_t* const bitsEnd = source.Bits() + size_t(source.RowStride()) * size_t(srcH);
  struct TBatch {
    std::vector<uint8_t> rows, out;
  };
  std::vector<TBatch> batches(static_cast<size_t>(hThreads));
  for (TBatch& b : batches) {
    b.rows.assign(batchStride * kBatchRows, 0);
    b.out.resize(workStride * kBatchRows);
  }
  ForRows(
      srcH, hThreads,
      [&](int begin, int end, int thread) {
        TBatch& batch = batches[size_t(thread)];
        for (int y = begin; y < end; y += kBatchRows) {
          const int n = std::min(kBatchRows, end - y);
          const uint8_t* rows = nullptr;
          ptrdiff_t stride = 0;
          if (trueColor && n == kBatchRows) {
            rows = source.ScanLine(y);
            stride = source.ScanLine(y + 1) - rows;
            for (int r = 0; r < n && rows; ++r)
              if (source.ScanLine(y + r) + rowBytes >= bitsEnd || source.ScanLine(y + r) != rows + r * stride)
                rows = nullptr;
          }
          if (!rows) {
            for (int r = 0; r < n; ++r) {
              uint8_t* to = &batch.rows[size_t(r) * batchStride];
              if (trueColor) std::memcpy(to, source.ScanLine(y + r), rowBytes);
              else ReadRowBgr(source, y + r, to);
            }
            rows = batch.rows.data();
            stride = ptrdiff_t(batchStride);
          }
          uint8_t* out = n == kBatchRows ? &work[size_t(y) * workStride] : batch.out.data();
          HorizontalRows({rows, stride, &columns, dstW, out, ptrdiff_t(workStride)});
          if (n < kBatchRows) std::memcpy(&work[size_t(y) * workStride], batch.out.data(), size_t(n) * workStride);
        }
      },
      [&](int64_t done) {
        if (progress) progress(done, total);
      });

  // Vertical pass: each destination row is the weighted sum of whole work rows.
  const int vThreads = ThreadCount(threads, dstH);
  std::vector<std::vector<float>> sums(static_cast<size_t>(vThreads), std::vector<float>(workStride));
  ForRows(
      dstH, vThreads,
      [&](int begin, int end, int thread) {
        float* sum = sums[size_t(thread)].data();
        for (int j = begin; j < end; ++j) {
          std::fill(sum, sum + workStride, 0.0f);
          for (int64_t k = rows.first[size_t(j)]; k < rows.first[size_t(j) + 1]; ++k)
            AddWeightedRow(sum, &work[size_t(rows.pixel[size_t(k)]) * workStride], rows.weight[size_t(k)], workStride);
          SumsToBytes(sum, dest.ScanLine(j), workStride);
        }
      },
      [&](int64_t done) {
        if (progress) progress(srcH + done, total);
      });
}

}  // namespace

void ResampleFiltered(const TDibGraphic& source, TDibGraphic& dest, TFilterProc filter, float support,
                      const TResampleProgress& progress, int threads) {
  try {
    Resample(source, dest, filter, support, progress, threads);
  } catch (const std::bad_alloc&) {
    throw EOstrivoError("CreateDibSection failed");
  }
}

// ---- stretch modes ----

namespace {

// The source span [First, Last) that destination position I (of DstLen) takes from a source of SrcLen:
// a box when shrinking in halftone mode, otherwise the pixel under the destination pixel's centre.
struct TSpan {
  int first, last;
};

TSpan SourceSpan(int i, int dstLen, int srcLen, TStretchMode mode) {
  if (mode == TStretchMode::smHalftone && srcLen > dstLen) {
    const int first = static_cast<int>(int64_t(i) * srcLen / dstLen);
    const int last = static_cast<int>(int64_t(i + 1) * srcLen / dstLen);
    return {first, std::max(last, first + 1)};
  }
  const int s = static_cast<int>((int64_t(2 * i + 1) * srcLen) / (2 * int64_t(dstLen)));
  return {s, s + 1};
}

// Sum / N rounded to the nearest integer, halves to even.
inline uint8_t Average(uint64_t sum, uint64_t n) {
  uint64_t q = sum / n;
  const uint64_t r2 = 2 * (sum % n);
  if (r2 > n || (r2 == n && (q & 1))) ++q;
  return static_cast<uint8_t>(q);
}

}  // namespace

void StretchPixels(TDibGraphic& target, const TRect& dstRect, const TDibGraphic& source, const TRect& srcRect,
                   TStretchMode mode, const TDibGraphic* mask) {
  if (target.IsEmpty() || source.IsEmpty() || dstRect.IsEmpty()) return;
  const TRect s = IntersectRect(srcRect, Rect(0, 0, source.GetWidth(), source.GetHeight()));
  if (s.IsEmpty()) return;
  const TRect clip = IntersectRect(dstRect, Rect(0, 0, target.GetWidth(), target.GetHeight()));
  if (clip.IsEmpty()) return;
  const int dstW = dstRect.Width(), dstH = dstRect.Height();
  const int srcW = srcRect.Width(), srcH = srcRect.Height();

  const int outW = clip.Width();
  std::vector<TSpan> cols(static_cast<size_t>(outW));
  bool singleColumns = true;
  for (int x = 0; x < outW; ++x) {
    TSpan sp = SourceSpan(clip.Left + x - dstRect.Left, dstW, srcW, mode);
    sp.first = std::clamp(sp.first + srcRect.Left, s.Left, s.Right - 1);
    sp.last = std::clamp(sp.last + srcRect.Left, sp.first + 1, s.Right);
    singleColumns = singleColumns && sp.last == sp.first + 1;
    cols[size_t(x)] = sp;
  }
  // Unscaled columns (a picture drawn at its own size) copy a row's run of pixels whole.
  bool sameColumns = singleColumns;
  for (int x = 1; x < outW && sameColumns; ++x) sameColumns = cols[size_t(x)].first == cols[0].first + x;
  const size_t srcBytes = size_t(3) * size_t(source.GetWidth());
  std::vector<uint8_t> rowBgr(srcBytes), out(size_t(3) * size_t(outW));
  // 64-bit sums: a box of more than 2^32 / 255 pixels (a large picture shrunk to a few) overflows 32 bits.
  std::vector<uint64_t> sums(srcBytes);
  std::vector<uint8_t> keep(mask ? size_t(outW) : 0);  // 1 where the mask leaves the target as it was
  const bool trueColor = target.ImageFormat() == ifTrueColor;
  // A palette picture drawn unscaled and whole onto a true-colour one looks its rows' colours up straight
  // into the target's rows.
  const bool paletteRows = sameColumns && trueColor && !mask && source.BitCount() == 8;
  const TRGBQuad* const pal = source.GetLogPalette()->palPalEntry;
  TSpan lastRows{-1, -1};

  for (int y = clip.Top; y < clip.Bottom; ++y) {
    TSpan rows = SourceSpan(y - dstRect.Top, dstH, srcH, mode);
    rows.first = std::clamp(rows.first + srcRect.Top, s.Top, s.Bottom - 1);
    rows.last = std::clamp(rows.last + srcRect.Top, rows.first + 1, s.Bottom);
    if (paletteRows && rows.last == rows.first + 1) {
      const uint8_t* in = source.ScanLine(rows.first) + cols[0].first;
      uint8_t* to = target.ScanLine(y) + 3 * size_t(clip.Left);
      // Entries are blue, green, red and a spare byte: each is copied whole, its spare byte landing where
      // the next pixel's blue goes; the last pixel is copied without it.
      for (int x = 0; x < outW - 1; ++x) std::memcpy(to + 3 * size_t(x), &pal[in[x]], 4);
      std::memcpy(to + 3 * size_t(outW - 1), &pal[in[outW - 1]], 3);
      lastRows = TSpan{-1, -1};
      continue;
    }
    // Enlarging repeats the previous destination row.
    if (rows.first != lastRows.first || rows.last != lastRows.last) {
      lastRows = rows;
      const uint32_t nRows = static_cast<uint32_t>(rows.last - rows.first);
      if (nRows == 1 && singleColumns) {
        ReadRowBgr(source, rows.first, rowBgr.data());
        if (sameColumns) {
          std::memcpy(out.data(), &rowBgr[3 * size_t(cols[0].first)], out.size());
        } else {
          for (int x = 0; x < outW; ++x)
            std::memcpy(&out[3 * size_t(x)], &rowBgr[3 * size_t(cols[size_t(x)].first)], 3);
        }
      } else {
        std::fill(sums.begin(), sums.end(), uint64_t(0));
        for (int sy = rows.first; sy < rows.last; ++sy) {
          ReadRowBgr(source, sy, rowBgr.data());
          for (size_t i = 0; i < srcBytes; ++i) sums[i] += rowBgr[i];
        }
        for (int x = 0; x < outW; ++x) {
          const TSpan& c = cols[size_t(x)];
          uint64_t b = 0, g = 0, r = 0;
          for (int sx = c.first; sx < c.last; ++sx) {
            b += sums[3 * size_t(sx)];
            g += sums[3 * size_t(sx) + 1];
            r += sums[3 * size_t(sx) + 2];
          }
          const uint64_t n = uint64_t(nRows) * static_cast<uint64_t>(c.last - c.first);
          out[3 * size_t(x)] = Average(b, n);
          out[3 * size_t(x) + 1] = Average(g, n);
          out[3 * size_t(x) + 2] = Average(r, n);
        }
      }
      if (mask) {
        const int maskRow = (rows.first + rows.last - 1) / 2;
        for (int x = 0; x < outW; ++x) {
          const TSpan& c = cols[size_t(x)];
          keep[size_t(x)] = mask->GetPixelIndex((c.first + c.last - 1) / 2, maskRow) != 0;
        }
      }
    }
    uint8_t* row = target.ScanLine(y);
    if (trueColor && !mask) {
      std::memcpy(row + 3 * size_t(clip.Left), out.data(), out.size());
      continue;
    }
    if (trueColor) {
      for (int x = 0; x < outW; ++x)
        if (!keep[size_t(x)]) std::memcpy(row + 3 * size_t(clip.Left + x), &out[3 * size_t(x)], 3);
      continue;
    }
    TRgbToPaletteConverter& palette = *target.PaletteConverter();
    WithPixelAccess(target, [&](auto pixels) {
      using P = decltype(pixels);
      for (int x = 0; x < outW; ++x) {
        if (mask && keep[size_t(x)]) continue;
        const uint8_t* p = &out[3 * size_t(x)];
        P::Set(row, clip.Left + x, palette.Lookup(RGB(p[2], p[1], p[0])));
      }
    });
  }
}

}  // namespace quorel
