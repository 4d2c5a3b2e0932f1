#include "imaging/resampler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <numbers>
#include <thread>
#include <vector>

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

// Runs Work(begin, end, thread) over rows 0 .. Count - 1 in chunks shared out among up to Threads threads
// (0: one per processor). The calling thread takes part and alone reports progress, from the count of rows
// all threads have done: after each of its chunks when the count has grown, and once more when every
// thread has finished, so a pass always reports its end, however the rows were shared out.
template <class Work>
void ForRows(int count, int threads, const Work& work, const std::function<void(int64_t)>& progress) {
  std::atomic<int> next{0}, done{0};
  int reported = 0;
  auto report = [&] {
    const int now = done.load();
    if (now > reported && progress) progress(now);
    reported = now;
  };
  const int chunk = std::max(1, std::min(16, count / std::max(1, threads * 4)));
  auto run = [&](int thread, bool caller) {
    for (;;) {
      const int begin = next.fetch_add(chunk);
      if (begin >= count) break;
      const int end = std::min(count, begin + chunk);
      work(begin, end, thread);
      done.fetch_add(end - begin);
      if (caller) report();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) {
    try {
      pool.emplace_back(run, t, false);
    } catch (const std::system_error&) {
      break;  // fewer threads: the others share the rows
    }
  }
  run(0, true);
  for (std::thread& t : pool) t.join();
  report();
}

int ThreadCount(int wanted, int rows) {
  int n = wanted > 0 ? wanted : static_cast<int>(std::thread::hardware_concurrency());
  // Threads are worth starting only for a few dozen rows each.
  return std::clamp(std::min(n, rows / 32), 1, 64);
}

using v4f = float __attribute__((vector_size(16)));

// One row of the horizontal pass: Values holds the source row's bytes as floats, and one more. Each pixel is
// taken as four floats, blue, green, red and the next pixel's blue, which is summed along and left unused.
void HorizontalRow(const float* values, const TContributions& c, int dstW, uint8_t* out) {
  for (int i = 0; i < dstW; ++i) {
    v4f sum = {0, 0, 0, 0};
    for (int64_t k = c.first[size_t(i)]; k < c.first[size_t(i) + 1]; ++k) {
      v4f pixel;
      std::memcpy(&pixel, values + 3 * size_t(c.pixel[size_t(k)]), sizeof pixel);
      sum += c.weight[size_t(k)] * pixel;
    }
    out[3 * i] = SumToByte(sum[0]);
    out[3 * i + 1] = SumToByte(sum[1]);
    out[3 * i + 2] = SumToByte(sum[2]);
  }
}

QUOREL_TARGET_CLONES void BytesToFloats(const uint8_t* __restrict bytes,
                                                                       float* __restrict values, size_t n) {
  for (size_t x = 0; x < n; ++x) values[x] = static_cast<float>(bytes[x]);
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

  // Horizontal pass: source rows into the work picture.
  const int hThreads = ThreadCount(threads, srcH);
  const bool trueColor = source.ImageFormat() == ifTrueColor;
  const size_t rowBytes = size_t(3) * size_t(srcW);
  std::vector<std::vector<float>> values(static_cast<size_t>(hThreads), std::vector<float>(rowBytes + 1));
  std::vector<std::vector<uint8_t>> bgr(static_cast<size_t>(hThreads), std::vector<uint8_t>(trueColor ? 0 : rowBytes));
  ForRows(
      srcH, hThreads,
      [&](int begin, int end, int thread) {
        float* v = values[size_t(thread)].data();
        for (int y = begin; y < end; ++y) {
          const uint8_t* row = source.ScanLine(y);
          if (!trueColor) {
            ReadRowBgr(source, y, bgr[size_t(thread)].data());
            row = bgr[size_t(thread)].data();
          }
          BytesToFloats(row, v, rowBytes);
          HorizontalRow(v, columns, dstW, &work[size_t(y) * workStride]);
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
  TSpan lastRows{-1, -1};

  for (int y = clip.Top; y < clip.Bottom; ++y) {
    TSpan rows = SourceSpan(y - dstRect.Top, dstH, srcH, mode);
    rows.first = std::clamp(rows.first + srcRect.Top, s.Top, s.Bottom - 1);
    rows.last = std::clamp(rows.last + srcRect.Top, rows.first + 1, s.Bottom);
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
