#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>

#include "imaging/testimages.h"
#include "imaging/transforms.h"
#include "support/imagecheck.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::test;

namespace {

const TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor};

struct TMaker {
  const char* name;
  std::function<std::unique_ptr<TImageTransform>()> make;
};

template <class T>
TMaker Maker(const char* name, std::function<void(T&)> setup = nullptr) {
  return {name, [setup] {
            auto t = std::make_unique<T>();
            if (setup) setup(*t);
            return std::unique_ptr<TImageTransform>(std::move(t));
          }};
}

// One of every transform, with settings that make it do some work.
std::vector<TMaker> AllTransforms() {
  return {
      Maker<TAntiAliasTransform>("anti-alias"),
      Maker<TSharpenTransform>("sharpen"),
      Maker<TSmoothTransform>("smooth"),
      Maker<TEmbossTransform>("emboss"),
      Maker<TFlipHorizontalTransform>("flip horizontal"),
      Maker<TFlipVerticalTransform>("flip vertical"),
      Maker<TRotateTransform>("rotate 90"),
      Maker<TRotateTransform>("rotate 30", [](TRotateTransform& t) { t.Angle = 30; }),
      Maker<TNegativeTransform>("negative"),
      Maker<TConvertToGrayTransform>("grey"),
      Maker<TCropTransform>("crop", [](TCropTransform& t) { t.LeftMargin = t.RightMargin = 1; }),
  };
}

// Runs a peer tool that reads in.ppm and writes the named output; the output as a picture.
TRgbPicture RunOracle(const std::vector<std::string>& argv, const std::string& output) {
  std::string err;
  EXPECT_EQ(RunProgram(argv, nullptr, &err), 0) << err;
  return ReadPpm(output);
}

std::vector<uint8_t> Percents(TImageTransform& t, const TDibGraphic& source) {
  std::vector<uint8_t> seen;
  t.OnProgress = [&seen](TImageTransform*, uint8_t percent) { seen.push_back(percent); };
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  return seen;
}

}  // namespace

TEST(UpdateProgress, ReportsChangesOnlyAndCompletesASingleValueRange) {
  std::vector<int> calls;
  TTransformProgressEvent handler = [&calls](TImageTransform*, uint8_t p) { calls.push_back(p); };
  EXPECT_EQ(UpdateProgress(nullptr, 5, 0, 255, 10, nullptr), 0);  // no handler: nothing reported
  EXPECT_EQ(UpdateProgress(nullptr, 5, 0, 255, 10, handler), 50);
  EXPECT_EQ(UpdateProgress(nullptr, 5, 0, 50, 10, handler), 50);    // unchanged: not reported again
  EXPECT_EQ(UpdateProgress(nullptr, 2, 0, 50, 3, handler), 66);     // truncated
  EXPECT_EQ(UpdateProgress(nullptr, 20, 0, 66, 10, handler), 100);  // clamped
  EXPECT_EQ(UpdateProgress(nullptr, -4, 0, 100, 10, handler), 0);
  EXPECT_EQ(UpdateProgress(nullptr, 0, 0, 0, 0, handler), 100);  // one row: done, no division by zero
  EXPECT_EQ(calls, (std::vector<int>{50, 66, 100, 0, 100}));
}

TEST(ImageTransform, BaseClassReportsTheMissingMethod) {
  TImageTransform t;
  TDibGraphic source, dest;
  FillRandom(source, 4, 4, ifTrueColor, 1);
  try {
    t.ApplyOnDest(source, dest);
    FAIL();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "Method \"ApplyOnDest\" not implemented for TImageTransform class");
  }
}

TEST(ImageTransform, EveryTransformReportsZeroToHundredOncePerChangeEvenOnOneRow) {
  for (const TMaker& m : AllTransforms())
    for (int height : {9, 1}) {
      SCOPED_TRACE(std::string(m.name) + " height " + std::to_string(height));
      TDibGraphic source;
      FillRandom(source, 12, height, m.name == std::string("anti-alias") ? ifBlackWhite : ifTrueColor, 2);
      auto t = m.make();
      const std::vector<uint8_t> seen = Percents(*t, source);
      ASSERT_GE(seen.size(), 2u);
      EXPECT_EQ(seen.front(), 0);
      EXPECT_EQ(seen.back(), 100);
      for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    }
}

TEST(ImageTransform, EmptySourceGivesEmptyResultAndSameImageAsDestWorks) {
  for (const TMaker& m : AllTransforms()) {
    SCOPED_TRACE(m.name);
    TDibGraphic empty, dest;
    FillRandom(dest, 5, 5, ifTrueColor, 3);
    m.make()->ApplyOnDest(empty, dest);
    EXPECT_TRUE(dest.IsEmpty());

    for (TImageFormat format : {ifBlackWhite, ifColor256, ifTrueColor}) {
      TDibGraphic source, expected, same;
      FillRandom(source, 13, 7, format, 4);
      m.make()->ApplyOnDest(source, expected);
      same.Assign(&source);
      m.make()->ApplyOnDest(same, same);
      EXPECT_EQ(same.ImageFormat(), expected.ImageFormat());
      EXPECT_EQ(FirstDifference(ColorsOf(same), ColorsOf(expected)), "");
      same.Assign(&source);
      m.make()->Apply(same);
      EXPECT_EQ(FirstDifference(ColorsOf(same), ColorsOf(expected)), "");
    }
  }
}

// Flips, right-angle rotations, the negative and the crop against ImageMagick, in every pixel format.
TEST(ImageTransform, AgreesWithImageMagickInEveryFormat) {
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick convert is missing";
  TTempDir dir;
  const int w = 37, h = 23;
  struct Case {
    TMaker transform;
    std::vector<std::string> magick;
  };
  const std::vector<Case> cases = {
      {Maker<TFlipHorizontalTransform>("flip horizontal"), {"-flop"}},
      {Maker<TFlipVerticalTransform>("flip vertical"), {"-flip"}},
      {Maker<TRotateTransform>("rotate 90"), {"-rotate", "90"}},
      {Maker<TRotateTransform>("rotate 180", [](TRotateTransform& t) { t.Angle = 180; }), {"-rotate", "180"}},
      {Maker<TRotateTransform>("rotate -90", [](TRotateTransform& t) { t.Angle = -90; }), {"-rotate", "270"}},
      {Maker<TNegativeTransform>("negative"), {"-negate"}},
      {Maker<TCropTransform>("crop",
                             [](TCropTransform& t) {
                               t.TopMargin = 2;
                               t.LeftMargin = 3;
                               t.BottomMargin = 4;
                               t.RightMargin = 5;
                             }),
       {"-crop", "29x17+3+2", "+repage"}},
  };
  for (TImageFormat format : kAllFormats) {
    TDibGraphic source;
    FillRandom(source, w, h, format, 10 + format);
    const std::string in = dir.File("in.ppm"), out = dir.File("out.ppm");
    WritePpm(source, in);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.transform.name) + " on " + ImageFormatName(format));
      std::vector<std::string> argv = {"convert", in};
      argv.insert(argv.end(), c.magick.begin(), c.magick.end());
      argv.insert(argv.end(), {"-depth", "8", "ppm:" + out});
      const TRgbPicture expected = RunOracle(argv, out);
      TDibGraphic dest;
      c.transform.make()->ApplyOnDest(source, dest);
      EXPECT_EQ(dest.ImageFormat(), format);
      EXPECT_EQ(FirstDifference(ColorsOf(dest), expected), "");
    }
  }
}

TEST(ImageTransform, FlipsAndRightAnglesAgreeWithPillowTranspose) {
  const std::string python = PythonWith("PIL");
  if (python.empty()) GTEST_SKIP() << "Pillow is missing";
  TTempDir dir;
  TDibGraphic source;
  FillRandom(source, 41, 19, ifTrueColor, 20);
  WritePpm(source, dir.File("in.ppm"));
  std::ofstream(dir.File("t.py")) << R"(import sys
from PIL import Image
d = sys.argv[1]
im = Image.open(d + "/in.ppm")
for name, method in [("flr", Image.Transpose.FLIP_LEFT_RIGHT), ("ftb", Image.Transpose.FLIP_TOP_BOTTOM),
                     ("r90", Image.Transpose.ROTATE_90), ("r180", Image.Transpose.ROTATE_180),
                     ("r270", Image.Transpose.ROTATE_270)]:
    im.transpose(method).save(d + "/" + name + ".ppm")
)";
  std::string err;
  ASSERT_EQ(RunProgram({python, dir.File("t.py"), dir.path}, nullptr, &err), 0) << err;
  // Pillow's rotations turn counter-clockwise, ours clockwise.
  const std::vector<std::pair<TMaker, std::string>> cases = {
      {Maker<TFlipHorizontalTransform>("flip horizontal"), "flr"},
      {Maker<TFlipVerticalTransform>("flip vertical"), "ftb"},
      {Maker<TRotateTransform>("rotate 90"), "r270"},
      {Maker<TRotateTransform>("rotate 180", [](TRotateTransform& t) { t.Angle = 180; }), "r180"},
      {Maker<TRotateTransform>("rotate 270", [](TRotateTransform& t) { t.Angle = 270; }), "r90"},
  };
  for (const auto& [maker, file] : cases) {
    SCOPED_TRACE(maker.name);
    TDibGraphic dest;
    maker.make()->ApplyOnDest(source, dest);
    EXPECT_EQ(FirstDifference(ColorsOf(dest), ReadPpm(dir.File(file + ".ppm"))), "");
  }
}

// An integer convolution computed independently with numpy: floor division, negative sums to 0, at most
// 255, border copied. Palette sources are convolved in their real colours.
TEST(Convolution, AgreesWithNumpyIntegerConvolution) {
  const std::string python = PythonWith("numpy");
  if (python.empty()) GTEST_SKIP() << "numpy is missing";
  TTempDir dir;
  std::ofstream(dir.File("conv.py")) << R"(import sys
import numpy as np
src, out, div = sys.argv[1], sys.argv[2], int(sys.argv[3])
k = np.array([int(v) for v in sys.argv[4:13]], dtype=np.int64).reshape(3, 3)
data = open(src, "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
a = np.frombuffer(parts[4][:w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(np.int64)
s = np.zeros((h - 2, w - 2, 3), dtype=np.int64)
for r in range(3):
    for c in range(3):
        s += k[r, c] * a[r:r + h - 2, c:c + w - 2]
res = a.copy()
res[1:-1, 1:-1] = np.where(s < 0, 0, np.minimum(s // max(div, 1), 255))
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h) + res.astype(np.uint8).tobytes())
)";
  auto custom = [](TConvolutionTransform& t) {
    const int8_t k[3][3] = {{3, -7, 2}, {0, 9, -1}, {5, 1, -4}};
    std::memcpy(t.Kernel, k, sizeof k);
    t.Divisor = 7;
  };
  auto zeroDivisor = [](TConvolutionTransform& t) {
    const int8_t k[3][3] = {{127, 0, 0}, {0, 0, 0}, {0, 0, -128}};
    std::memcpy(t.Kernel, k, sizeof k);
    t.Divisor = 0;  // taken as 1
  };
  const std::vector<TMaker> cases = {
      Maker<TSharpenTransform>("sharpen"),
      Maker<TSharpenTransform>("sharpen 100", [](TSharpenTransform& t) { t.Strength = 100; }),
      Maker<TSmoothTransform>("smooth"),
      Maker<TEmbossTransform>("emboss"),
      Maker<TConvolutionTransform>("custom", custom),
      Maker<TConvolutionTransform>("divisor 0", zeroDivisor),
  };
  struct Source {
    int w, h;
    TImageFormat format;
  };
  for (const Source& s : {Source{31, 17, ifTrueColor}, Source{20, 9, ifColor256}, Source{3, 3, ifColor16},
                          Source{16, 5, ifGray16}}) {
    TDibGraphic source;
    FillRandom(source, s.w, s.h, s.format, 30 + s.w);
    WritePpm(source, dir.File("in.ppm"));
    for (const TMaker& m : cases) {
      SCOPED_TRACE(std::string(m.name) + " on " + ImageFormatName(s.format));
      auto t = m.make();
      TDibGraphic dest;
      t->ApplyOnDest(source, dest);
      EXPECT_EQ(dest.ImageFormat(), ifTrueColor);
      auto* conv = static_cast<TConvolutionTransform*>(t.get());
      std::vector<std::string> argv = {python, dir.File("conv.py"), dir.File("in.ppm"), dir.File("out.ppm"),
                                       std::to_string(conv->Divisor)};
      for (auto& row : conv->Kernel)
        for (int8_t v : row) argv.push_back(std::to_string(v));
      EXPECT_EQ(FirstDifference(ColorsOf(dest), RunOracle(argv, dir.File("out.ppm"))), "");
    }
  }
}

TEST(Convolution, StrengthSetsCentreAndDivisorWithHalvesToEven) {
  struct Row {
    int strength, sharpenCentre, sharpenDivisor, smoothCentre, smoothDivisor;
  };
  // (100 - 98) / 4 = 0.5 rounds to 0, (100 - 94) / 4 = 1.5 and (100 - 90) / 4 = 2.5 both to 2.
  for (const Row& r : {Row{10, 37, 25, 37, 49}, Row{20, 35, 23, 35, 47}, Row{100, 15, 3, 15, 27}, Row{98, 15, 3, 15, 27},
                       Row{94, 17, 5, 17, 29}, Row{90, 17, 5, 17, 29}, Row{0, 40, 28, 40, 52}}) {
    SCOPED_TRACE(r.strength);
    TDibGraphic source, dest;
    FillRandom(source, 3, 3, ifTrueColor, 5);
    TSharpenTransform sharpen;
    sharpen.Strength = r.strength;
    sharpen.ApplyOnDest(source, dest);
    EXPECT_EQ(sharpen.Kernel[1][1], r.sharpenCentre);
    EXPECT_EQ(sharpen.Divisor, r.sharpenDivisor);
    EXPECT_EQ(sharpen.Kernel[0][1], -2);
    TSmoothTransform smooth;
    smooth.Strength = r.strength;
    smooth.ApplyOnDest(source, dest);
    EXPECT_EQ(smooth.Kernel[1][1], r.smoothCentre);
    EXPECT_EQ(smooth.Divisor, r.smoothDivisor);
    EXPECT_EQ(smooth.Kernel[2][2], 1);
  }
  // The defaults: sharpen 10, smooth 20.
  EXPECT_EQ(TSharpenTransform().Divisor, 25);
  EXPECT_EQ(TSmoothTransform().Divisor, 47);
  // A strength whose centre or divisor does not fit a byte is refused rather than wrapped.
  for (int strength : {-1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 120}) {
    TDibGraphic source, dest;
    FillRandom(source, 3, 3, ifTrueColor, 5);
    TSharpenTransform sharpen;
    sharpen.Strength = strength;
    EXPECT_THROW(sharpen.ApplyOnDest(source, dest), EOstrivoError) << strength;
  }
}

TEST(Convolution, SmallSourcesAreCopiedUnchanged) {
  TDibGraphic source, dest;
  FillRandom(source, 2, 2, ifColor16, 6);
  TSharpenTransform sharpen;
  sharpen.Strength = 100;
  sharpen.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.ImageFormat(), ifColor16);
  EXPECT_EQ(FirstDifference(ColorsOf(dest), ColorsOf(source)), "");
  // The kernel is still set from the strength.
  EXPECT_EQ(sharpen.Kernel[1][1], 15);
  EXPECT_EQ(sharpen.Divisor, 3);
}

TEST(GreyConversion, WeighsTheRealChannelsOfEveryFormat) {
  // Red, green, blue, white and a mixed colour as palette entries and as true colour.
  const TRGBQuad entries[5] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}, {10, 100, 200, 0}};
  const int expected[5] = {76, 149, 29, 255, (200 * 299 + 100 * 587 + 10 * 114) / 1000};
  const TLogPalette palette = MakeLogPalette(entries, 5);
  for (TImageFormat format : {ifColor16, ifColor256, ifTrueColor}) {
    SCOPED_TRACE(ImageFormatName(format));
    TDibGraphic source, dest;
    source.NewImage(5, 1, format, format == ifTrueColor ? nullptr : &palette, 96, 96);
    for (int x = 0; x < 5; ++x) {
      if (format == ifTrueColor) {
        const TRGBQuad& e = entries[x];
        source.SetPixelColor(x, 0, e.rgbBlue | (e.rgbGreen << 8) | (e.rgbRed << 16));
      } else {
        source.SetPixelIndex(x, 0, uint8_t(x));
      }
    }
    TConvertToGrayTransform grey;
    grey.ApplyOnDest(source, dest);
    ASSERT_EQ(dest.ImageFormat(), ifGray256);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(dest.GetPixelIndex(x, 0), expected[x]) << x;

    // Other targets take the nearest entry of their default palette: 76 is nearest to 68 of the 16 greys.
    grey.TargetFormat = ifGray16;
    grey.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.GetPixelIndex(0, 0), 4);
    grey.TargetFormat = ifTrueColor;
    grey.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.GetPixelColor(2, 0), 0x1D1D1Du);
  }
}

TEST(GreyConversion, UnusualWeightsAreClampedOrRefused) {
  TDibGraphic source, dest;
  FillRandom(source, 4, 4, ifTrueColor, 7);
  TConvertToGrayTransform grey;
  grey.RedWeight = grey.GreenWeight = grey.BlueWeight = -1;  // every sum negative: black, not wrapped
  grey.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.GetPixelIndex(1, 1), 0);
  for (double bad : {std::nan(""), 1e300, -std::numeric_limits<double>::infinity()}) {
    grey.RedWeight = bad;
    EXPECT_THROW(grey.ApplyOnDest(source, dest), EOstrivoError);
  }
}

// Each output pixel counts the white pixels of the 2x2 box at its position (the next row is the row
// itself at the bottom), except every fourth pixel, which counts its own two pixels twice; counts 0-4
// become 0, 4, 8, 11, 15.
TEST(AntiAlias, CountsTheBoxOfEveryPixel) {
  const int levels[5] = {0, 4, 8, 11, 15};
  for (auto [w, h] : {std::pair{29, 7}, std::pair{16, 1}, std::pair{1, 2}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    TDibGraphic source, dest;
    FillRandom(source, w, h, ifBlackWhite, unsigned(w * h));
    TAntiAliasTransform().ApplyOnDest(source, dest);
    ASSERT_EQ(dest.ImageFormat(), ifGray16);
    ASSERT_EQ(dest.GetWidth(), w);
    auto bit = [&](int x, int y) { return x < w ? int(source.GetPixelIndex(x, std::min(y, h - 1))) : 0; };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int count = x % 4 == 3 ? 2 * (bit(x, y) + bit(x, y + 1))
                                     : bit(x, y) + bit(x + 1, y) + bit(x, y + 1) + bit(x + 1, y + 1);
        ASSERT_EQ(dest.GetPixelIndex(x, y), levels[count]) << x << "," << y;
      }
  }
  // Other formats are left as they are.
  TDibGraphic colour, copy;
  FillRandom(colour, 9, 9, ifColor16, 8);
  copy.Assign(&colour);
  TAntiAliasTransform().Apply(copy);
  EXPECT_EQ(copy.ImageFormat(), ifColor16);
  EXPECT_EQ(FirstDifference(ColorsOf(copy), ColorsOf(colour)), "");
}

// A picture of two other colours keeps them: level k is colour 0 taken k/15 of the way to colour 1, so
// white on black stays white on black and red and blue stay red and blue (255 = 15 x 17).
TEST(AntiAlias, OtherTwoColoursBlendFromColourZeroToColourOne) {
  struct Case {
    TRGBQuad colour0, colour1;
    uint32_t (*level)(int k);  // the expected R, G, B of level k
  };
  const Case cases[] = {
      {{255, 255, 255, 0}, {0, 0, 0, 0}, [](int k) { return uint32_t(255 - 17 * k) * 0x010101u; }},
      {{0, 0, 255, 0}, {255, 0, 0, 0}, [](int k) { return uint32_t(255 - 17 * k) << 16 | uint32_t(17 * k); }},
  };
  TDibGraphic plain, plainDest;
  FillRandom(plain, 21, 6, ifBlackWhite, 5);
  TAntiAliasTransform().ApplyOnDest(plain, plainDest);
  for (const Case& c : cases) {
    const TRGBQuad entries[2] = {c.colour0, c.colour1};
    const TLogPalette pal = MakeLogPalette(entries, 2);
    TDibGraphic source, dest;
    source.NewImage(21, 6, ifBlackWhite, &pal, 96, 96);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 21; ++x) source.SetPixelIndex(x, y, plain.GetPixelIndex(x, y));
    TAntiAliasTransform().ApplyOnDest(source, dest);
    ASSERT_EQ(dest.ImageFormat(), ifColor16);
    const std::vector<uint8_t> rgb = RgbOf(dest);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 21; ++x) {
        const size_t at = 3 * size_t(y * 21 + x);
        const uint32_t colour = uint32_t(rgb[at]) << 16 | uint32_t(rgb[at + 1]) << 8 | rgb[at + 2];
        ASSERT_EQ(colour, c.level(plainDest.GetPixelIndex(x, y))) << x << "," << y;
      }
  }
}

TEST(Rotation, WholeAnglesWithinHalfAHundredthTakeTheExactPath) {
  // An even height puts the general rotation's centre half a pixel away from the exact turn's.
  TDibGraphic source;
  FillRandom(source, 36, 22, ifColor256, 9);
  auto rotate = [&source](double angle) {
    TRotateTransform t;
    t.Angle = angle;
    TDibGraphic dest;
    t.ApplyOnDest(source, dest);
    return ColorsOf(dest);
  };
  const TRgbPicture r90 = rotate(90), r270 = rotate(270);
  EXPECT_EQ(r90.width, 22);
  EXPECT_EQ(rotate(90.004), r90);
  EXPECT_EQ(rotate(450), r90);
  EXPECT_EQ(rotate(-90), r270);
  EXPECT_EQ(rotate(-630), r90);
  EXPECT_EQ(rotate(0), ColorsOf(source));
  EXPECT_EQ(rotate(360), ColorsOf(source));
  EXPECT_EQ(rotate(-0.003), ColorsOf(source));
  EXPECT_NE(rotate(90.01), r90);  // the general rotation
  EXPECT_EQ(rotate(1e300).width > 0, true);  // every double this large is whole
}

TEST(Rotation, GeneralAngleSamplesTheNearestPixelAndFillsCornersWhite) {
  // Each source pixel has its own colour, so every destination pixel tells where it came from.
  const int w = 100, h = 50;
  TDibGraphic source, dest;
  source.NewImage(w, h, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) source.SetPixelColor(x, y, uint32_t(x) | (uint32_t(y) << 8) | (1u << 16));
  TRotateTransform t;
  t.Angle = 45;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.GetWidth(), 105);  // corners at x -2 .. 102 and y -28 .. 77
  EXPECT_EQ(dest.GetHeight(), 106);
  EXPECT_EQ(dest.GetPixelColor(0, 0), 0xFFFFFFu);
  const double theta = std::numbers::pi / 4;
  const int cx = w / 2, cy = h / 2, ncx = 105 / 2, ncy = 106 / 2;
  int sampled = 0;
  for (int y = 0; y < dest.GetHeight(); ++y)
    for (int x = 0; x < dest.GetWidth(); ++x) {
      const uint32_t v = dest.GetPixelColor(x, y);
      if (v == 0xFFFFFFu) continue;
      ++sampled;
      // The source pixel, turned clockwise about the centre, lies within half a pixel's diagonal of the
      // destination; positions one past the right or bottom edge take the last pixel, up to a pixel further.
      const int sx = int(v & 0xFF), sy = int((v >> 8) & 0xFF);
      const double dx = sx - cx, dy = sy - cy;
      const double fx = dx * std::cos(theta) - dy * std::sin(theta) + ncx;
      const double fy = dx * std::sin(theta) + dy * std::cos(theta) + ncy;
      const double limit = sx == w - 1 || sy == h - 1 ? 1.59 : 0.71;
      ASSERT_LE(std::hypot(fx - x, fy - y), limit) << x << "," << y;
    }
  EXPECT_NEAR(sampled, w * h, w * h / 20);

  // A palette image fills the corners with the entry nearest to white.
  TDibGraphic palette;
  FillRandom(palette, 20, 10, ifColor16, 11);
  t.ApplyOnDest(palette, dest);
  EXPECT_EQ(dest.ImageFormat(), ifColor16);
  EXPECT_EQ(dest.GetPixelIndex(0, 0), 15);
}

namespace {
// Dest freed and made again with every byte 0xA5, a picture of the size and format a transform is
// about to make: the allocator tends to hand the same bytes back to it.
void Dirty(TDibGraphic& dest, int width, int height, TImageFormat format) {
  dest.FreeImage();
  dest.NewImage(width, height, format, nullptr, 96, 96);
  std::memset(dest.Bits(), 0xA5, size_t(dest.RowStride()) * size_t(height));
}
// Every byte of each row after its pixels' last byte is zero (the source's padding is).
void ExpectPaddingClear(const TDibGraphic& image) {
  const size_t used = (size_t(image.GetWidth()) * size_t(image.BitCount()) + 7) / 8;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (size_t i = used; i < size_t(image.RowStride()); ++i)
      ASSERT_EQ(image.ScanLine(y)[i], 0) << "row " << y << " byte " << i;
}
}  // namespace

// Every pixel placed by plain per-pixel loops over GetPixelColor, against the transforms' row kernels, on
// sizes with one-pixel sides, rows with and without padding (whose last pixel ends the picture), a
// rotation wider than the tiles the general rotation walks, and every format. The rows' padding comes
// out cleared, though the pictures the transforms make may start out holding other bytes.
TEST(ImageTransform, FlipsAndRotationsMatchPlainPixelLoops) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {4, 3}, {3, 4}, {8, 8}, {17, 9}, {64, 2}, {33, 40},
                                       {600, 21}};
  const double angles[] = {90, 180, 270, 30, 45, -17.5, 100.25, 359};
  for (TImageFormat format : kAllFormats)
    for (auto [w, h] : sizes) {
      TDibGraphic source, dest;
      FillRandom(source, w, h, format, unsigned(w * 100 + h));
      auto colour = [&](int x, int y) { return source.GetPixelColor(x, y); };
      SCOPED_TRACE(std::string(ImageFormatName(format)) + " " + std::to_string(w) + "x" + std::to_string(h));

      Dirty(dest, w, h, format);
      TFlipHorizontalTransform().ApplyOnDest(source, dest);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(dest.GetPixelColor(x, y), colour(w - 1 - x, y)) << "flip " << x << "," << y;
      ExpectPaddingClear(dest);
      Dirty(dest, w, h, format);
      TFlipVerticalTransform().ApplyOnDest(source, dest);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(dest.GetPixelColor(x, y), colour(x, h - 1 - y)) << "flip " << x << "," << y;
      ExpectPaddingClear(dest);

      for (double angle : angles) {
        TRotateTransform rotate;
        rotate.Angle = angle;
        if (angle == 90 || angle == 270) Dirty(dest, h, w, format);
        else if (angle == 180) Dirty(dest, w, h, format);
        rotate.ApplyOnDest(source, dest);
        ExpectPaddingClear(dest);
        const int dw = dest.GetWidth(), dh = dest.GetHeight();
        // Destination (x, y) samples the source pixel rotated back about the new centre, rounded halves to
        // even; one past the last column or row is the last; outside is white.
        const double theta = std::numbers::pi * angle / 180.0, cosT = std::cos(-theta), sinT = std::sin(-theta);
        const int cx = w / 2, cy = h / 2, ncx = dw / 2, ncy = dh / 2;
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            uint32_t expected;
            if (angle == 90) {
              expected = colour(y, h - 1 - x);
            } else if (angle == 180) {
              expected = colour(w - 1 - x, h - 1 - y);
            } else if (angle == 270) {
              expected = colour(w - 1 - y, x);
            } else {
              const double dx = x - ncx, dy = y - ncy;
              double sx = std::nearbyint(dx * cosT - dy * sinT + ncx + (cx - ncx));
              double sy = std::nearbyint(dx * sinT + dy * cosT + ncy + (cy - ncy));
              if (sx == w) sx = w - 1;
              if (sy == h) sy = h - 1;
              expected = sx >= 0 && sx < w && sy >= 0 && sy < h ? colour(int(sx), int(sy)) : 0xFFFFFFu;
            }
            ASSERT_EQ(dest.GetPixelColor(x, y), expected) << "rotate " << angle << " at " << x << "," << y;
          }
      }
    }
}

TEST(GreyConversion, MatchesAPlainPixelLoopOnEverySourceFormat) {
  struct Weights {
    double red, green, blue;
  };
  const Weights weights[] = {{0.299, 0.587, 0.114}, {0.9, 0.7, -0.45}, {-0.2, 0.1, 0.05}};
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 6}, {7, 1}, {31, 5}, {64, 3}};
  for (TImageFormat format : kAllFormats)
    for (auto [w, h] : sizes)
      for (const Weights& wt : weights) {
        TDibGraphic source, dest;
        FillRandom(source, w, h, format, unsigned(w * 31 + h));
        TConvertToGrayTransform grey;
        grey.RedWeight = wt.red;
        grey.GreenWeight = wt.green;
        grey.BlueWeight = wt.blue;
        grey.ApplyOnDest(source, dest);
        const int wr = int(std::lround(wt.red * 1000)), wg = int(std::lround(wt.green * 1000)),
                  wb = int(std::lround(wt.blue * 1000));
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // GetPixelColor answers blue low for true colour, red low from a palette.
            const uint32_t c = source.GetPixelColor(x, y);
            const int lo = int(c & 0xFF), mid = int((c >> 8) & 0xFF), hi = int((c >> 16) & 0xFF);
            const int r = format == ifTrueColor ? hi : lo, b = format == ifTrueColor ? lo : hi;
            const int g = std::clamp((r * wr + mid * wg + b * wb) / 1000, 0, 255);
            ASSERT_EQ(dest.GetPixelIndex(x, y), g) << ImageFormatName(format) << " " << w << "x" << h << " at " << x
                                                   << "," << y << " weights " << wr << " " << wg << " " << wb;
          }
      }
}

TEST(Rotation, AngleThatIsNotANumberIsRefused) {
  TDibGraphic source, dest;
  FillRandom(source, 5, 5, ifTrueColor, 12);
  TRotateTransform t;
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    t.Angle = bad;
    try {
      t.ApplyOnDest(source, dest);
      FAIL();
    } catch (const EOstrivoError& e) {
      EXPECT_STREQ(e.what(), "Invalid rotation angle");
    }
  }
}

TEST(Negative, PaletteColourImagesKeepTheirIndicesAndInvertThePalette) {
  TDibGraphic source, dest;
  FillRandom(source, 9, 4, ifColor16, 13);
  TNegativeTransform().ApplyOnDest(source, dest);
  ASSERT_EQ(dest.ImageFormat(), ifColor16);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(dest.GetPixelIndex(x, y), source.GetPixelIndex(x, y));
  const TLogPalette* p = dest.GetLogPalette();
  EXPECT_EQ(p->palNumEntries, 16);
  EXPECT_EQ(p->palPalEntry[0], (TRGBQuad{255, 255, 255, 0}));
  EXPECT_EQ(p->palPalEntry[1], (TRGBQuad{255, 255, 0x55, 0}));
  EXPECT_EQ(dest.ColorTable()[1], p->palPalEntry[1]);
}

// Palette pictures as other programs write them (a flat colour as a 1-bit PNG of that colour and white, a
// few colours as 4- or 8-bit palettes, grey palettes that are not the default ramp) and the default
// palettes: the negative is every pixel's colour inverted, alone and after the grey conversion.
TEST(Negative, PalettePicturesOfAnyColoursBecomeTheirNegative) {
  struct TCase {
    const char* name;
    TImageFormat format;
    std::vector<TColor> palette;  // empty: the format's default palette
    int pattern;                  // pixel (x, y) takes index (x + y) % pattern
  };
  const TCase cases[] = {
      {"flat colour and white, 1-bit", ifBlackWhite, {RGB(0x30, 0x60, 0xA0), RGB(255, 255, 255)}, 1},
      {"two colours, 1-bit", ifBlackWhite, {RGB(0x30, 0x60, 0xA0), RGB(0xF0, 0xC0, 0x20)}, 2},
      {"one colour, 1-bit", ifBlackWhite, {RGB(0x30, 0x60, 0xA0)}, 1},
      {"white and black, 1-bit", ifBlackWhite, {RGB(255, 255, 255), RGB(0, 0, 0)}, 2},
      {"default black and white", ifBlackWhite, {}, 2},
      {"three colours, 4-bit", ifColor16, {RGB(0x30, 0x60, 0xA0), RGB(1, 2, 3), RGB(200, 100, 50)}, 3},
      {"default 16 greys", ifGray16, {}, 16},
      {"four greys, 4-bit", ifGray16, {RGB(0, 0, 0), RGB(85, 85, 85), RGB(170, 170, 170), RGB(255, 255, 255)}, 4},
      {"three colours, 8-bit", ifColor256, {RGB(0x30, 0x60, 0xA0), RGB(9, 8, 7), RGB(250, 0, 128)}, 3},
      {"default 256 greys", ifGray256, {}, 256},
      {"two greys, 8-bit", ifGray256, {RGB(40, 40, 40), RGB(90, 90, 90)}, 2},
  };
  const auto negative = [](TColor c) { return c ^ 0xFFFFFFu; };
  const auto grey = [](TColor c) {
    const auto g = uint8_t(((c & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + (c >> 16) * 114) / 1000);
    return RGB(g, g, g);
  };
  const int w = 19, h = 3;
  for (const TCase& c : cases) {
    TLogPalette pal{};
    pal.palVersion = 0x300;
    pal.palNumEntries = uint16_t(c.palette.size());
    for (size_t i = 0; i < c.palette.size(); ++i) {
      const TColor e = c.palette[i];
      pal.palPalEntry[i] = TRGBQuad{uint8_t(e >> 16), uint8_t(e >> 8), uint8_t(e), 0};
    }
    TDibGraphic source;
    source.NewImage(w, h, c.format, c.palette.empty() ? nullptr : &pal, 96, 96);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) source.SetPixelIndex(x, y, uint32_t((x + y) % c.pattern));
    TDibGraphic negated, greyNegated;
    TNegativeTransform().ApplyOnDest(source, negated);
    TConvertToGrayTransform().ApplyOnDest(source, greyNegated);
    TNegativeTransform().Apply(greyNegated);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor colour = source.GetPixelColor(x, y);
        ASSERT_EQ(negated.GetPixelColor(x, y), negative(colour)) << c.name << " at " << x << "," << y;
        ASSERT_EQ(greyNegated.GetPixelColor(x, y), negative(grey(colour))) << c.name << " at " << x << "," << y;
      }
    EXPECT_EQ(negated.ImageFormat(), c.format) << c.name;
  }
}

TEST(Crop, MarginsThatLeaveNothingOrPointOutsideAreRefused) {
  TDibGraphic source, dest;
  FillRandom(source, 10, 6, ifTrueColor, 14);
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  const int cases[][4] = {{0, 5, 0, 5}, {3, 0, 3, 0}, {-1, 0, 0, 0}, {0, 0, 0, -2}, {0, big, 0, 0}, {0, 0, small, 0}};
  for (const auto& m : cases) {
    TCropTransform crop;
    crop.TopMargin = m[0];
    crop.LeftMargin = m[1];
    crop.BottomMargin = m[2];
    crop.RightMargin = m[3];
    try {
      crop.ApplyOnDest(source, dest);
      FAIL() << m[0] << " " << m[1] << " " << m[2] << " " << m[3];
    } catch (const EOstrivoError& e) {
      EXPECT_STREQ(e.what(), "Invalid crop parameters");
    }
  }
  TCropTransform none;
  none.ApplyOnDest(source, dest);
  EXPECT_EQ(ColorsOf(dest), ColorsOf(source));
}
