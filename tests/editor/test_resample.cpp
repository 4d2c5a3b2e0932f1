/*
 * Tests the resampling filters and Stretch. ResampleFilters is a table of seven named filters,
 * each with a function and a support width. Stretch resamples a source TDibGraphic into a
 * destination already sized with NewImage, using one filter and width. The tests cover the table,
 * exact copies at equal size, a hand-worked 2 x 2 to 3 x 3 result, conversion of both pictures to
 * true colour, and single-pixel and empty pictures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>

#include "editor/resample.h"

using namespace quorel;

namespace {

// Fills RowStride times h bytes, row padding included, from a seeded generator, so each run builds
// the same picture.
void Random(TDibGraphic& image, int w, int h, TImageFormat format, unsigned seed) {
  image.NewImage(w, h, format, nullptr, 96, 96);
  std::mt19937 rng(seed);
  const size_t size = size_t(image.RowStride()) * size_t(h);
  for (size_t i = 0; i < size; ++i) image.Bits()[i] = uint8_t(rng());
}

// Throwing on an unknown name makes a misspelt filter fail the test instead of picking some other
// filter.
const TResampleFilter& Named(const std::string& name) {
  for (const TResampleFilter& f : ResampleFilters)
    if (f.Name == name) return f;
  throw std::runtime_error("no filter " + name);
}

}  // namespace

TEST(ResampleFilters, SevenNamedFiltersWithTheirWidths) {
  const std::pair<const char*, float> expected[7] = {{"Box", 0.5f},      {"Triangle", 1.0f}, {"Hermite", 1.0f},
                                                     {"Bell", 1.5f},     {"B-Spline", 2.0f}, {"Lanczos3", 3.0f},
                                                     {"Mitchell", 2.0f}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ResampleFilters[i].Name, expected[i].first);
    EXPECT_EQ(ResampleFilters[i].Width, expected[i].second);
    // Each filter is 0 at and beyond its width.
    EXPECT_EQ(ResampleFilters[i].Filter(ResampleFilters[i].Width + (i == 0 ? 0.001f : 0.0f)), 0.0f) << i;
    // The positive side above is checked just past 0.5 for Box only, so Box's value at exactly
    // +0.5 is left open; on the negative side every filter must be 0 exactly at -Width.
    EXPECT_EQ(ResampleFilters[i].Filter(-ResampleFilters[i].Width), 0.0f) << i;
  }
}

TEST(Stretch, BoxAtTheSameSizeReproducesTheSource) {
  TDibGraphic src, dst;
  Random(src, 31, 17, ifTrueColor, 1);
  dst.NewImage(31, 17, ifTrueColor, nullptr, 96, 96);
  const TResampleFilter& box = Named("Box");
  Stretch(src, dst, box.Filter, box.Width);
  // Compares 3 bytes times 31 pixels per row, leaving row padding out.
  for (int y = 0; y < 17; ++y) EXPECT_EQ(std::memcmp(src.ScanLine(y), dst.ScanLine(y), 3 * 31), 0) << y;
}

TEST(Stretch, TwoByTwoToThreeByThreeSamplesTheMiddle) {
  TDibGraphic src, dst;
  src.NewImage(2, 2, ifTrueColor, nullptr, 96, 96);
  src.SetPixelColor(0, 0, 0x000000);
  src.SetPixelColor(1, 0, 0x646464);
  src.SetPixelColor(0, 1, 0x0A0A0A);
  src.SetPixelColor(1, 1, 0xC8C8C8);
  dst.NewImage(3, 3, ifTrueColor, nullptr, 96, 96);
  const TResampleFilter& triangle = Named("Triangle");
  // The greys are 0, 100, 10 and 200. The outer destination pixels fall on source pixels, and the
  // middle row and column fall halfway between them.
  Stretch(src, dst, triangle.Filter, triangle.Width);
  EXPECT_EQ(dst.GetPixelColor(1, 0), 0x323232u);  // halfway between 0 and 100
  EXPECT_EQ(dst.GetPixelColor(0, 1), 0x050505u);
  EXPECT_EQ(dst.GetPixelColor(1, 1), 0x4E4E4Eu);  // rows give 50 and 105; 77.5 rounds to even 78
  EXPECT_EQ(dst.GetPixelColor(2, 2), 0xC8C8C8u);
}

TEST(Stretch, TurnsBothPicturesToTrueColourAndKeepsTheirColours) {
  TDibGraphic src, dst;
  Random(src, 12, 9, ifColor16, 2);
  TDibGraphic original;
  // Stretch changes the source's format too, so the colours are compared against this copy taken
  // before the call.
  original.Assign(&src);
  dst.NewImage(12, 9, ifGray256, nullptr, 96, 96);
  const TResampleFilter& box = Named("Box");
  Stretch(src, dst, box.Filter, box.Width);
  EXPECT_EQ(src.ImageFormat(), ifTrueColor);
  EXPECT_EQ(dst.ImageFormat(), ifTrueColor);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) {
      const TColor c = original.GetPixelColor(x, y);  // red in the low byte
      // After conversion the true-colour picture reports blue in the low byte, so red and blue are
      // swapped in the expected value.
      EXPECT_EQ(dst.GetPixelColor(x, y), uint32_t(GetBValue(c)) | (GetGValue(c) << 8) | (GetRValue(c) << 16));
    }
}

TEST(Stretch, OnePixelSidesAndEmptyPictures) {
  TDibGraphic src, dst;
  src.NewImage(6, 1, ifTrueColor, nullptr, 96, 96);
  for (int x = 0; x < 6; ++x) src.SetPixelColor(x, 0, 0x808080);
  // A single row or column, or a single pixel, on either side: no division by zero, no NaN.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 4}, std::pair{9, 1}}) {
    // The source is one grey throughout, so any finite weighting normalised to one returns
    // 0x808080 unchanged; an exact match on every filter and size rules out zero weight sums.
    dst.NewImage(w, h, ifTrueColor, nullptr, 96, 96);
    for (const TResampleFilter& f : ResampleFilters) {
      Stretch(src, dst, f.Filter, f.Width);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(dst.GetPixelColor(x, y), 0x808080u) << f.Name << " " << w << "x" << h;
    }
  }
  TDibGraphic empty;
  try {
    // An empty source throws Exception with this message; FAIL is reached only if nothing was
    // thrown.
    Stretch(empty, dst, BoxFilter, 0.5f);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Source bitmap too small");
  }
  // An empty destination is not an error: the call returns and the picture stays empty.
  Stretch(src, empty, BoxFilter, 0.5f);  // nothing to fill
  EXPECT_TRUE(empty.IsEmpty());
}
