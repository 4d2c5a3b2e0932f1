#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <fstream>
#include <numbers>
#include <utility>
#include <vector>

#include "imaging/resizetransform.h"
#include "imaging/testimages.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::test;

namespace {

// The Mitchell-Netravali family of cubics, as published.
double MitchellNetravali(double x, double b, double c) {
  const double t = std::fabs(x);
  if (t < 1) return ((12 - 9 * b - 6 * c) * t * t * t + (-18 + 12 * b + 6 * c) * t * t + (6 - 2 * b)) / 6;
  if (t < 2)
    return ((-b - 6 * c) * t * t * t + (6 * b + 30 * c) * t * t + (-12 * b - 48 * c) * t + (8 * b + 24 * c)) / 6;
  return 0;
}

double Lanczos(double x, double a) {
  if (x == 0) return 1;
  if (std::fabs(x) >= a) return 0;
  const double px = std::numbers::pi * x;
  return a * std::sin(px) * std::sin(px / a) / (px * px);
}

void Flat(TDibGraphic& image, int w, int h, TImageFormat format, uint8_t grey) {
  image.NewImage(w, h, format, nullptr, 96, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.SetPixelColor(x, y, RGB(grey, grey, grey));
}

std::unique_ptr<TDibGraphic> Resized(const TDibGraphic& source, int w, int h, TResizeFilter filter,
                                     bool interpolate = true) {
  TResizeTransform t;
  t.Width = w;
  t.Height = h;
  t.Filter = filter;
  t.Interpolate = interpolate;
  auto dest = std::make_unique<TDibGraphic>();
  t.ApplyOnDest(source, *dest);
  return dest;
}

// The resampler's arithmetic written out plainly, one colour channel at a time. The weights: destination
// position i samples source position i / scale (first and last pixels on each other), the filter stretched
// by 1 / scale when shrinking, positions past an edge mirrored back, each position's weights divided by
// their sum (the nearest source pixel alone when that sum is below 1/4). Each pass sums its taps in order
// in single precision, starting from zero, and rounds to a byte (halves to even, clamped); the horizontal
// pass runs first, over the source's real colours.
std::vector<std::vector<std::pair<int, float>>> ReferenceTaps(int srcLen, int dstLen, TFilterProc filter,
                                                              float support) {
  const double scale = srcLen == 1   ? dstLen
                       : dstLen == 1 ? 1.0 / srcLen
                                     : double(dstLen - 1) / double(srcLen - 1);
  const double stretch = scale < 1.0 ? 1.0 / scale : 1.0;
  std::vector<std::vector<std::pair<int, float>>> taps(static_cast<size_t>(dstLen));
  for (int i = 0; i < dstLen; ++i) {
    const double center = dstLen == 1 ? (srcLen - 1) / 2.0 : i / scale;
    const int64_t left = std::max<int64_t>(int64_t(std::floor(center - support * stretch)), 1 - int64_t(srcLen));
    const int64_t right = std::min<int64_t>(int64_t(std::ceil(center + support * stretch)), 2 * int64_t(srcLen) - 1);
    auto& list = taps[size_t(i)];
    float sum = 0;
    for (int64_t j = left; j <= right; ++j) {
      const float w = filter(float((center - double(j)) / stretch)) / float(stretch);
      if (w == 0) continue;
      const int64_t mirrored = j < 0 ? -j : j >= srcLen ? 2 * int64_t(srcLen) - 1 - j : j;
      list.emplace_back(int(mirrored), w);
      sum += w;
    }
    if (sum >= 0.25f && std::isfinite(sum)) {
      for (auto& tap : list) tap.second /= sum;
    } else {
      list = {{int(std::clamp<double>(std::nearbyint(center), 0, srcLen - 1)), 1.0f}};
    }
  }
  return taps;
}

uint8_t ReferenceByte(float sum) { return uint8_t(std::clamp(std::nearbyint(sum), 0.0f, 255.0f)); }

// One pass of OutW x OutH samples: each the rounded sum, in tap order, of its taps along the rows
// (Horizontal) or the columns.
TRgbPicture ReferencePass(const TRgbPicture& in, int outW, int outH,
                          const std::vector<std::vector<std::pair<int, float>>>& taps, bool horizontal) {
  TRgbPicture out{outW, outH, std::vector<uint8_t>(size_t(3) * size_t(outW) * size_t(outH))};
  for (int y = 0; y < outH; ++y)
    for (int x = 0; x < outW; ++x)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (auto [j, w] : taps[size_t(horizontal ? x : y)]) {
          const float term = w * float((horizontal ? in.At(j, y) : in.At(x, j))[c]);
          sum = sum + term;
        }
        out.rgb[3 * (size_t(y) * size_t(outW) + size_t(x)) + size_t(c)] = ReferenceByte(sum);
      }
  return out;
}

TRgbPicture ReferenceResample(const TDibGraphic& source, int dstW, int dstH, TFilterProc filter, float support) {
  const TRgbPicture in = ColorsOf(source);
  const TRgbPicture work = ReferencePass(in, dstW, in.height, ReferenceTaps(in.width, dstW, filter, support), true);
  return ReferencePass(work, dstW, dstH, ReferenceTaps(in.height, dstH, filter, support), false);
}

}  // namespace

TEST(Filters, FollowThePublishedFormulas) {
  struct Case {
    const char* name;
    TFilterProc filter;
    std::function<double(double)> published;
  };
  const Case cases[] = {
      {"box", BoxFilter, [](double x) { return x > -0.5 && x <= 0.5 ? 1.0 : 0.0; }},
      {"triangle", TriangleFilter, [](double x) { return std::max(0.0, 1 - std::fabs(x)); }},
      {"hermite", HermiteFilter,
       [](double x) {
         const double t = std::fabs(x);
         return t < 1 ? 2 * t * t * t - 3 * t * t + 1 : 0.0;
       }},
      {"bell (quadratic B-spline)", BellFilter,
       [](double x) {
         const double t = std::fabs(x);
         return t < 0.5 ? 0.75 - t * t : t < 1.5 ? 0.5 * (t - 1.5) * (t - 1.5) : 0.0;
       }},
      {"cubic B-spline (B=1, C=0)", SplineFilter, [](double x) { return MitchellNetravali(x, 1, 0); }},
      {"Mitchell (B=C=1/3)", MitchellFilter, [](double x) { return MitchellNetravali(x, 1.0 / 3, 1.0 / 3); }},
      {"Lanczos a=3", Lanczos3Filter, [](double x) { return Lanczos(x, 3); }},
  };
  for (const Case& c : cases)
    for (int i = -400; i <= 400; ++i) {
      const double x = i / 100.0 + (i % 7) * 1e-3;
      ASSERT_NEAR(c.filter(float(x)), c.published(double(float(x))), 2e-6) << c.name << " at " << x;
    }
  EXPECT_EQ(SinC(0), 1.0f);
  EXPECT_EQ(BoxFilter(-0.5f), 0.0f);
  EXPECT_EQ(BoxFilter(0.5f), 1.0f);
}

// Corner-aligned linear interpolation computed with numpy, rounded after each pass as the resampler does.
TEST(Resize, TriangleEnlargementAgreesWithLinearZoomInTheInterior) {
  const std::string python = PythonWith("numpy");
  if (python.empty()) GTEST_SKIP() << "numpy is missing";
  TTempDir dir;
  std::ofstream(dir.File("zoom.py")) << R"(import sys
import numpy as np
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
a = np.frombuffer(parts[4][:w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(np.float64)
dw, dh = int(sys.argv[3]), int(sys.argv[4])
def zoom(a, n, axis):
    src = a.shape[axis]
    pos = np.arange(n) * (src - 1) / (n - 1)
    lo = np.floor(pos).astype(int)
    hi = np.minimum(lo + 1, src - 1)
    f = pos - lo
    shape = [1, 1, 1]
    shape[axis] = n
    f = f.reshape(shape)
    r = np.take(a, lo, axis=axis) * (1 - f) + np.take(a, hi, axis=axis) * f
    return np.clip(np.rint(r), 0, 255)
out = zoom(zoom(a, dw, 1), dh, 0).astype(np.uint8)
open(sys.argv[2], "wb").write(b"P6\n%d %d\n255\n" % (dw, dh) + out.tobytes())
)";
  TDibGraphic source;
  FillRandom(source, 13, 9, ifTrueColor, 8);
  WritePpm(source, dir.File("in.ppm"));
  const auto dest = Resized(source, 37, 25, rfTriangle);
  std::string err;
  ASSERT_EQ(
      RunProgram({python, dir.File("zoom.py"), dir.File("in.ppm"), dir.File("out.ppm"), "37", "25"}, nullptr, &err), 0)
      << err;
  const TRgbPicture ours = ColorsOf(*dest), zoomed = ReadPpm(dir.File("out.ppm"));
  ASSERT_EQ(zoomed.width, 37);
  int exact = 0, total = 0;
  for (int y = 1; y < 24; ++y)
    for (int x = 1; x < 36; ++x)
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(ours.At(x, y)[c] - zoomed.At(x, y)[c]);
        ASSERT_LE(d, 1) << x << "," << y;  // single against double precision at a half
        exact += d == 0;
        ++total;
      }
  EXPECT_GE(exact, total * 995 / 1000);
}

TEST(Resize, TriangleReproducesSourcePixelsAtWholeCentres) {
  TDibGraphic source;
  FillRandom(source, 5, 4, ifTrueColor, 9);
  const auto dest = Resized(source, 9, 7, rfTriangle);  // scales exactly 2
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dest->GetPixelColor(2 * x, 2 * y), source.GetPixelColor(x, y));
}

// The weights of every destination pixel add up to one: flat pictures stay flat, whatever the filter, the
// scale and the size, also where the filter reaches past a small source's edges.
TEST(Resize, FlatPicturesStayFlat) {
  struct Size {
    int sw, sh, dw, dh;
  };
  const std::vector<std::pair<TFilterProc, float>> filters = {{BoxFilter, 0.5f},      {TriangleFilter, 1.0f},
                                                              {HermiteFilter, 1.0f},  {BellFilter, 1.5f},
                                                              {SplineFilter, 2.0f},   {Lanczos3Filter, 3.0f},
                                                              {MitchellFilter, 2.0f}};
  for (uint8_t grey : {uint8_t(255), uint8_t(77)})
    for (const Size& s : {Size{97, 61, 10, 7}, Size{97, 61, 200, 150}, Size{1, 1, 5, 5}, Size{2, 2, 9, 9},
                          Size{40, 3, 13, 1}, Size{300, 2, 7, 2}, Size{3, 40, 1, 1}})
      for (auto [filter, support] : filters) {
        SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + " to " + std::to_string(s.dw) + "x" +
                     std::to_string(s.dh) + " support " + std::to_string(support) + " grey " + std::to_string(grey));
        TDibGraphic source, dest;
        Flat(source, s.sw, s.sh, ifTrueColor, grey);
        dest.NewImage(s.dw, s.dh, ifTrueColor, nullptr, 96, 96);
        ResampleFiltered(source, dest, filter, support);
        for (int y = 0; y < s.dh; ++y)
          for (int x = 0; x < s.dw; ++x) ASSERT_EQ(dest.GetPixelColor(x, y), RGB(grey, grey, grey)) << x << "," << y;
      }
}

// Every output byte equals the plain reference's, so a change in the order or kind of any float operation
// (a different summing order, a fused multiply-add) shows: shrinks by large factors as the thumbnails do,
// enlargements, odd sizes, one-pixel sides, palette and 1-bit sources, filters with negative lobes, on one
// thread and on all.
TEST(Resize, MatchesThePlainArithmeticByteForByte) {
  struct Case {
    int sw, sh;
    TImageFormat format;
    int dw, dh;
    TFilterProc filter;
    float support;
  };
  const Case cases[] = {
      {1920, 1080, ifTrueColor, 120, 90, HermiteFilter, 1.0f},  // the thumbnail sheet's and list's shrinks
      {1920, 1080, ifTrueColor, 160, 90, HermiteFilter, 1.0f},
      {1024, 768, ifTrueColor, 160, 120, HermiteFilter, 1.0f},
      {1031, 67, ifTrueColor, 9, 5, HermiteFilter, 1.0f},       // factors beyond 100 across
      {97, 61, ifTrueColor, 13, 7, HermiteFilter, 1.0f},
      {61, 97, ifTrueColor, 200, 151, HermiteFilter, 1.0f},     // enlarging
      {33, 47, ifTrueColor, 35, 45, HermiteFilter, 1.0f},       // slightly up across, slightly down
      {97, 61, ifTrueColor, 31, 200, Lanczos3Filter, 3.0f},     // negative weights: sums below 0, above 255
      {203, 5, ifTrueColor, 17, 3, MitchellFilter, 2.0f},
      {64, 48, ifTrueColor, 23, 17, BoxFilter, 0.5f},
      {64, 48, ifTrueColor, 100, 75, TriangleFilter, 1.0f},
      {1, 1, ifTrueColor, 5, 3, HermiteFilter, 1.0f},
      {1, 7, ifTrueColor, 3, 2, Lanczos3Filter, 3.0f},
      {9, 1, ifTrueColor, 4, 1, HermiteFilter, 1.0f},
      {40, 3, ifTrueColor, 1, 1, HermiteFilter, 1.0f},
      {2, 2, ifTrueColor, 1, 9, SplineFilter, 2.0f},
      {301, 211, ifColor256, 41, 29, HermiteFilter, 1.0f},
      {77, 51, ifColor16, 20, 13, BellFilter, 1.5f},
      {130, 90, ifBlackWhite, 19, 11, HermiteFilter, 1.0f},
      {15, 9, ifBlackWhite, 44, 30, HermiteFilter, 1.0f},
  };
  unsigned seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " format " + std::to_string(int(c.format)) +
                 " to " + std::to_string(c.dw) + "x" + std::to_string(c.dh) + " support " +
                 std::to_string(c.support));
    TDibGraphic source;
    FillRandom(source, c.sw, c.sh, c.format, ++seed);
    const TRgbPicture expected = ReferenceResample(source, c.dw, c.dh, c.filter, c.support);
    for (int threads : {1, 0}) {
      TDibGraphic dest;
      dest.NewImage(c.dw, c.dh, ifTrueColor, nullptr, 96, 96);
      ResampleFiltered(source, dest, c.filter, c.support, nullptr, threads);
      EXPECT_EQ(FirstDifference(ColorsOf(dest), expected), "") << threads << " threads";
    }
  }
}

TEST(Resize, ThreadsDoNotChangeTheResult) {
  TDibGraphic source, one, many;
  FillRandom(source, 300, 400, ifTrueColor, 10);
  one.NewImage(123, 277, ifTrueColor, nullptr, 96, 96);
  many.NewImage(123, 277, ifTrueColor, nullptr, 96, 96);
  ResampleFiltered(source, one, Lanczos3Filter, 3.0f, nullptr, 1);
  std::vector<int64_t> reports;
  auto report = [&reports](int64_t done, int64_t) { reports.push_back(done); };
  ResampleFiltered(source, many, Lanczos3Filter, 3.0f, report, 6);
  EXPECT_EQ(ColorsOf(one), ColorsOf(many));
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  // Each pass reports its end (400 source rows, then 277 destination rows), however the rows were shared.
  EXPECT_NE(std::find(reports.begin(), reports.end(), 400), reports.end());
  EXPECT_EQ(reports.back(), 400 + 277);
}

TEST(Resize, OnePixelSourceAndGuards) {
  TDibGraphic pixel;
  pixel.NewImage(1, 1, ifTrueColor, nullptr, 96, 96);
  pixel.SetPixelColor(0, 0, 0x123456);
  const auto dest = Resized(pixel, 2, 2, rfLanczos3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(dest->GetPixelColor(x, y), 0x123456u);

  TDibGraphic source, out;
  FillRandom(source, 10, 10, ifTrueColor, 11);
  TResizeTransform t;
  t.Interpolate = true;
  t.Width = 1;
  t.Height = 5;
  try {
    t.ApplyOnDest(source, out);
    FAIL();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "Destination graphic too small");
  }
  t.Interpolate = false;  // the plain stretch takes any size
  t.ApplyOnDest(source, out);
  EXPECT_EQ(out.GetWidth(), 1);
}

TEST(Resize, FormatChangeAndPalettes) {
  const TRGBQuad entries[3] = {{10, 20, 200, 0}, {200, 20, 10, 0}, {0, 255, 0, 0}};
  const TLogPalette palette = MakeLogPalette(entries, 3);
  TDibGraphic source;
  source.NewImage(8, 6, ifColor256, &palette, 96, 96);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) source.SetPixelIndex(x, y, uint8_t((x + y) % 3));
  TResizeTransform t;
  t.Width = 16;
  t.Height = 12;
  t.Interpolate = true;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);  // the source's own format keeps its palette
  ASSERT_EQ(dest.ImageFormat(), ifColor256);
  EXPECT_EQ(dest.GetLogPalette()->palNumEntries, 3);
  EXPECT_EQ(dest.GetLogPalette()->palPalEntry[1], entries[1]);
  t.ChangeFormat = true;
  t.ImageFormat = ifColor16;  // another palette format takes its default palette
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.GetLogPalette()->palPalEntry[9], DefaultPalette(ifColor16)->palPalEntry[9]);

  // A palette source is resampled in its real colours: the same as resampling its true-colour copy.
  t.ImageFormat = ifTrueColor;
  t.ApplyOnDest(source, dest);
  TDibGraphic copy, fromCopy;
  copy.NewImage(8, 6, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < 6; ++y) {
    std::vector<uint8_t> bgr(24);
    ReadRowBgr(source, y, bgr.data());
    std::memcpy(copy.ScanLine(y), bgr.data(), 24);
  }
  t.ApplyOnDest(copy, fromCopy);
  EXPECT_EQ(ColorsOf(dest), ColorsOf(fromCopy));
}

TEST(Resize, ProgressRisesToHundred) {
  for (bool interpolate : {true, false}) {
    TDibGraphic source;
    FillRandom(source, 64, 48, ifTrueColor, 12);
    TResizeTransform t;
    t.Interpolate = interpolate;
    t.Width = 30;
    t.Height = 90;
    std::vector<int> seen;
    t.OnProgress = [&seen](TImageTransform*, uint8_t p) { seen.push_back(p); };
    TDibGraphic dest;
    t.ApplyOnDest(source, dest);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
}

// Nearest: the source pixel under each destination pixel's centre, as ImageMagick's -sample takes it.
TEST(Stretch, NearestAgreesWithImageMagickSample) {
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
  TTempDir dir;
  TDibGraphic source;
  FillRandom(source, 20, 15, ifTrueColor, 13);  // at most 1024 pixels: the resize samples
  WritePpm(source, dir.File("in.ppm"));
  for (auto [w, h] : {std::pair{47, 33}, std::pair{7, 5}, std::pair{20, 41}, std::pair{13, 15}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::string err;
    ASSERT_EQ(RunProgram({"convert", dir.File("in.ppm"), "-sample", std::to_string(w) + "x" + std::to_string(h) + "!",
                          "-depth", "8", "ppm:" + dir.File("out.ppm")},
                         nullptr, &err),
              0)
        << err;
    const auto dest = Resized(source, w, h, rfTriangle, false);
    const TRgbPicture ours = ColorsOf(*dest), sampled = ReadPpm(dir.File("out.ppm"));
    ASSERT_EQ(sampled.width, w);
    // Where a destination centre falls exactly between two source pixels ImageMagick's floating-point scale
    // picks either; everywhere else the two agree.
    auto onEdge = [](int i, int srcLen, int dstLen) { return (2 * i + 1) * srcLen % (2 * dstLen) == 0; };
    int compared = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (onEdge(x, 20, w) || onEdge(y, 15, h)) continue;
        ++compared;
        for (int c = 0; c < 3; ++c) ASSERT_EQ(ours.At(x, y)[c], sampled.At(x, y)[c]) << x << "," << y;
      }
    EXPECT_GT(compared, w * h / 2);
  }
}

TEST(Stretch, HalftoneAveragesWhenShrinkingAndRepeatsWhenEnlarging) {
  TDibGraphic source, dest;
  source.NewImage(4, 2, ifTrueColor, nullptr, 96, 96);
  const uint32_t values[2][4] = {{0x000000, 0x000003, 0x0A0A0A, 0x141414}, {0x000001, 0x000000, 0x0F0F0F, 0x191919}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) source.SetPixelColor(x, y, values[y][x]);
  dest.NewImage(2, 1, ifTrueColor, nullptr, 96, 96);
  StretchPixels(dest, Rect(0, 0, 2, 1), source, Rect(0, 0, 4, 2), TStretchMode::smHalftone);
  EXPECT_EQ(dest.GetPixelColor(0, 0), 0x000001u);  // 4 / 4 = 1
  EXPECT_EQ(dest.GetPixelColor(1, 0), 0x121212u);  // 70 / 4 = 17.5, to even 18

  dest.NewImage(8, 4, ifTrueColor, nullptr, 96, 96);
  StretchPixels(dest, Rect(0, 0, 8, 4), source, Rect(0, 0, 4, 2), TStretchMode::smHalftone);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dest.GetPixelColor(x, y), values[y / 2][x / 2]);

  // A palette target takes the entry nearest to the averaged colour.
  const TRGBQuad entries[2] = {{0, 0, 0, 0}, {20, 20, 20, 0}};
  const TLogPalette palette = MakeLogPalette(entries, 2);
  dest.NewImage(2, 1, ifColor16, &palette, 96, 96);
  StretchPixels(dest, Rect(0, 0, 2, 1), source, Rect(0, 0, 4, 2), TStretchMode::smHalftone);
  EXPECT_EQ(dest.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(dest.GetPixelIndex(1, 0), 1);

  // A large white picture shrunk to one pixel: the box sum (255 times 17 million) needs more than 32 bits.
  TDibGraphic large;
  large.NewImage(4200, 4100, ifBlackWhite, nullptr, 96, 96);
  std::memset(large.Bits(), 0xFF, size_t(large.RowStride()) * 4100);
  dest.NewImage(1, 1, ifTrueColor, nullptr, 96, 96);
  StretchPixels(dest, Rect(0, 0, 1, 1), large, Rect(0, 0, 4200, 4100), TStretchMode::smHalftone);
  EXPECT_EQ(dest.GetPixelColor(0, 0), 0xFFFFFFu);
}

TEST(Stretch, UnscaledPalettePictureOntoTrueColourTakesItsEntriesAtItsPlace) {
  TDibGraphic source;
  FillRandom(source, 9, 6, ifColor256, 21);
  // Target rectangle, source rectangle (the same size): inside, at an offset, from inside the source, and
  // cut by each edge of the target.
  const std::vector<std::pair<TRect, TRect>> cases = {
      {Rect(0, 0, 9, 6), Rect(0, 0, 9, 6)},   {Rect(3, 2, 12, 8), Rect(0, 0, 9, 6)},
      {Rect(1, 1, 6, 4), Rect(2, 3, 7, 6)},   {Rect(-4, 0, 5, 6), Rect(0, 0, 9, 6)},
      {Rect(8, 5, 17, 11), Rect(0, 0, 9, 6)}, {Rect(2, -3, 11, 3), Rect(0, 0, 9, 6)},
  };
  for (const auto& [dst, src] : cases) {
    SCOPED_TRACE(::testing::Message() << "to " << dst.Left << "," << dst.Top << " from " << src.Left << "," << src.Top);
    TDibGraphic target;
    target.NewImage(13, 9, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < 9; ++y) std::memset(target.ScanLine(y), 0x5A, target.RowStride());
    StretchPixels(target, dst, source, src, TStretchMode::smNearest);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        const bool inside = x >= dst.Left && x < dst.Right && y >= dst.Top && y < dst.Bottom;
        std::vector<uint8_t> expected(3, 0x5A);
        if (inside) {
          const TRGBQuad& e =
              source.GetLogPalette()->palPalEntry[source.GetPixelIndex(x - dst.Left + src.Left, y - dst.Top + src.Top)];
          expected = {e.rgbBlue, e.rgbGreen, e.rgbRed};
        }
        const uint8_t* p = target.ScanLine(y) + 3 * x;
        ASSERT_EQ(std::vector<uint8_t>(p, p + 3), expected) << x << "," << y;
      }
    // The row padding past the last pixel is left alone.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(target.ScanLine(y)[39], 0x5A);
  }
}
