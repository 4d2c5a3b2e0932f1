#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "imaging/formattransform.h"
#include "imaging/testimages.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::test;

namespace {

TRGBQuad Bgr(uint8_t r, uint8_t g, uint8_t b) { return TRGBQuad{b, g, r, 0}; }

int Distance(const TRGBQuad& a, const TRGBQuad& b) {
  const int d0 = a.rgbBlue - b.rgbBlue, d1 = a.rgbGreen - b.rgbGreen, d2 = a.rgbRed - b.rgbRed;
  return d0 * d0 + d1 * d1 + d2 * d2;
}

// The colour choice as first described: every round recomputes each remaining candidate's score over all
// chosen colours, in 64-bit sums.
void ChooseColorsByTheBook(std::vector<TRGBQuad>& list, int wanted) {
  const int count = static_cast<int>(list.size());
  const int64_t big = int64_t(1) << 30;
  int first = 0;
  for (int i = 1; i < count; ++i)
    if (Distance(list[size_t(i)], Bgr(255, 255, 255)) < Distance(list[size_t(first)], Bgr(255, 255, 255))) first = i;
  for (int k = 0; k < wanted; ++k) {
    std::swap(list[size_t(k)], list[size_t(first)]);
    first = k + 1;
    int64_t best = big;
    for (int i = k + 1; i < count; ++i) {
      int64_t score = 0;
      for (int j = 0; j <= k; ++j) {
        const int d = Distance(list[size_t(j)], list[size_t(i)]);
        if (d == 0) {
          score = big;
          break;
        }
        score += big / d;
      }
      if (score < best) {
        best = score;
        first = i;
      }
    }
  }
}

// A picture of the given colours, Count[i] pixels of colour i, row by row.
void ColorImage(TDibGraphic& image, int width, const std::vector<std::pair<TRGBQuad, int>>& colors) {
  int total = 0;
  for (auto& c : colors) total += c.second;
  image.NewImage(width, (total + width - 1) / width, ifTrueColor, nullptr, 96, 96);
  int n = 0;
  for (auto& [c, count] : colors)
    for (int i = 0; i < count; ++i, ++n)
      image.SetPixelColor(n % width, n / width, c.rgbBlue | (c.rgbGreen << 8) | (c.rgbRed << 16));
}

// Runs Script on in.ppm of Dir and a palette file ("red green blue" lines); it prints the palette index of
// every pixel, row by row, which must be Dest's.
void ExpectIndicesOf(const std::string& python, const TTempDir& dir, const std::string& script,
                     const std::vector<TRGBQuad>& palette, const TDibGraphic& dest) {
  {
    std::ofstream pal(dir.File("pal.txt"));
    for (const TRGBQuad& e : palette) pal << int(e.rgbRed) << " " << int(e.rgbGreen) << " " << int(e.rgbBlue) << "\n";
  }
  std::string out, err;
  ASSERT_EQ(RunProgram({python, dir.File(script), dir.File("in.ppm"), dir.File("pal.txt")}, &out, &err), 0) << err;
  std::istringstream expected(out);
  for (int y = 0; y < dest.GetHeight(); ++y)
    for (int x = 0; x < dest.GetWidth(); ++x) {
      int index = -1;
      expected >> index;
      ASSERT_EQ(dest.GetPixelIndex(x, y), index) << x << "," << y;
    }
}

}  // namespace

TEST(ChooseColors, StartsWithWhiteThenTheLeastCrowded) {
  std::vector<TRGBQuad> list = {Bgr(0, 0, 0), Bgr(128, 128, 128), Bgr(255, 0, 0), Bgr(250, 250, 250), Bgr(0, 0, 0)};
  TImageFormatTransform t;
  t.ChooseColors(list.data(), 5, 3);
  // Nearest to white first; then black, the farthest from it; then red, since grey is now crowded by both;
  // the second black, equal to a chosen colour, can never win.
  EXPECT_EQ(list[0], Bgr(250, 250, 250));
  EXPECT_EQ(list[1], Bgr(0, 0, 0));
  EXPECT_EQ(list[2], Bgr(255, 0, 0));
}

TEST(ChooseColors, MatchesTheQuadraticDescriptionExactly) {
  std::mt19937 rng(3);
  for (auto [count, wanted] : {std::pair{40, 16}, std::pair{300, 16}, std::pair{700, 256}, std::pair{257, 256}}) {
    SCOPED_TRACE(std::to_string(count) + " choose " + std::to_string(wanted));
    std::vector<TRGBQuad> list;
    for (int i = 0; i < count; ++i) {
      // Coarse levels make equal colours and equal scores, which the two must break alike.
      list.push_back(Bgr(uint8_t(rng() % 6 * 51), uint8_t(rng() % 6 * 51), uint8_t(rng() % 6 * 51)));
    }
    std::vector<TRGBQuad> expected = list;
    ChooseColorsByTheBook(expected, wanted);
    TImageFormatTransform t;
    t.ChooseColors(list.data(), count, wanted);
    EXPECT_EQ(list, expected);
  }
}

TEST(OptimalPalette, KeepsTheFrequentColoursInKeyOrder) {
  // Five colours occurring often enough (more than twice among few distinct colours), one that does not.
  TDibGraphic image, dest;
  ColorImage(image, 7,
             {{Bgr(200, 10, 10), 5}, {Bgr(10, 200, 10), 3}, {Bgr(255, 255, 255), 9}, {Bgr(17, 17, 250), 4},
              {Bgr(0, 0, 0), 6}, {Bgr(90, 90, 90), 2}});
  TImageFormatTransform t;
  t.ImageFormat = ifColor16;
  t.Dither = false;
  t.ApplyOnDest(image, dest);
  const TLogPalette& p = *dest.GetLogPalette();
  ASSERT_EQ(p.palNumEntries, 16);
  // Key order: blue, then green, then red, each cut to five bits.
  const TRGBQuad expected[5] = {Bgr(0, 0, 0), Bgr(200, 8, 8), Bgr(8, 200, 8), Bgr(16, 16, 248), Bgr(248, 248, 248)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.palPalEntry[i], expected[i]) << i;
  for (int i = 5; i < 16; ++i) EXPECT_EQ(p.palPalEntry[i], Bgr(0, 0, 0)) << i;
  EXPECT_EQ(t.Palette.palNumEntries, 16);  // the palette built is kept in the transform
  EXPECT_EQ(dest.GetPixelIndex(0, 0), 1);
}

TEST(OptimalPalette, PaletteImagesKeepTheirRealChannels) {
  const TRGBQuad entries[2] = {Bgr(255, 0, 0), Bgr(0, 0, 255)};
  const TLogPalette palette = MakeLogPalette(entries, 2);
  TDibGraphic image, dest;
  image.NewImage(4, 4, ifColor256, &palette, 96, 96);
  for (int i = 0; i < 16; ++i) image.SetPixelIndex(i % 4, i / 4, uint8_t(i < 8 ? 0 : 1));
  TImageFormatTransform t;
  t.ImageFormat = ifColor16;
  t.ApplyOnDest(image, dest);
  EXPECT_EQ(dest.GetPixelColor(0, 0), RGB(248, 0, 0));
  EXPECT_EQ(dest.GetPixelColor(0, 3), RGB(0, 0, 248));
}

TEST(OptimalPalette, RareColoursStillMakeAPalette) {
  // 256 distinct colours, each once: none passes the threshold, so all of them are candidates.
  TDibGraphic image, dest;
  image.NewImage(16, 16, ifTrueColor, nullptr, 96, 96);
  for (int i = 0; i < 256; ++i) image.SetPixelColor(i % 16, i / 16, RGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 37)));
  TImageFormatTransform t;
  t.ImageFormat = ifColor16;
  t.ApplyOnDest(image, dest);
  const TLogPalette& p = *dest.GetLogPalette();
  int black = 0;
  for (int i = 0; i < 16; ++i) black += p.palPalEntry[i] == Bgr(0, 0, 0);
  EXPECT_EQ(black, 0);
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) lit += dest.GetPixelColor(x, y) != 0;
  EXPECT_GT(lit, 240);
}

TEST(FormatTransform, FixedPalettesAndOwnFormat) {
  TDibGraphic image, dest;
  FillRandom(image, 9, 5, ifTrueColor, 4);
  TImageFormatTransform t;
  t.ImageFormat = ifColor16;
  t.OptimalPalette = false;
  t.ApplyOnDest(image, dest);  // no palette given: the default one
  EXPECT_EQ(std::vector<TRGBQuad>(dest.ColorTable(), dest.ColorTable() + 16),
            std::vector<TRGBQuad>(DefaultPalette(ifColor16)->palPalEntry, DefaultPalette(ifColor16)->palPalEntry + 16));

  const TRGBQuad fixed[3] = {Bgr(1, 2, 3), Bgr(200, 100, 50), Bgr(7, 250, 7)};
  t.Palette = MakeLogPalette(fixed, 3);
  t.ApplyOnDest(image, dest);
  ASSERT_EQ(dest.GetLogPalette()->palNumEntries, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dest.GetLogPalette()->palPalEntry[i], fixed[i]);

  // An image already in the target format is left alone, palette and all, without a report.
  int reports = 0;
  t.OnProgress = [&reports](TImageTransform*, uint8_t) { ++reports; };
  t.OptimalPalette = true;
  TDibGraphic copy;
  copy.Assign(&dest);
  t.Apply(copy);
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(copy.GetLogPalette()->palNumEntries, 3);
  EXPECT_EQ(ColorsOf(copy), ColorsOf(dest));

  // To true colour: the real colours.
  TImageFormatTransform toTrue;
  toTrue.Apply(copy);
  EXPECT_EQ(copy.ImageFormat(), ifTrueColor);
  EXPECT_EQ(ColorsOf(copy), ColorsOf(dest));
}

TEST(FormatTransform, ProgressRisesToHundredInEveryPhase) {
  for (bool dither : {true, false})
    for (int height : {40, 1}) {
      SCOPED_TRACE(std::to_string(dither) + " " + std::to_string(height));
      TDibGraphic image, dest;
      FillRandom(image, 200, height, ifTrueColor, 5);  // thousands of rare colours: the choice has work
      TImageFormatTransform t;
      t.ImageFormat = ifColor256;
      t.Dither = dither;
      std::vector<int> seen;
      t.OnProgress = [&seen](TImageTransform*, uint8_t p) { seen.push_back(p); };
      t.ApplyOnDest(image, dest);
      ASSERT_GE(seen.size(), 2u);
      EXPECT_EQ(seen.front(), 0);
      EXPECT_EQ(seen.back(), 100);
      for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    }
}

TEST(Dithering, OneColumnSpreadsNoError) {
  TDibGraphic image, dest;
  image.NewImage(1, 6, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < 6; ++y) image.SetPixelColor(0, y, 0x646464);  // grey 100: nearer to black
  TImageFormatTransform t;
  t.ImageFormat = ifBlackWhite;
  t.ApplyOnDest(image, dest);
  for (int y = 0; y < 6; ++y) EXPECT_EQ(dest.GetPixelIndex(0, y), 0);
  // Wider, the same grey diffuses into some white pixels.
  image.NewImage(8, 6, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) image.SetPixelColor(x, y, 0x646464);
  t.ApplyOnDest(image, dest);
  int white = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) white += dest.GetPixelIndex(x, y);
  EXPECT_GT(white, 8);
}

// The error diffusion computed independently in Python: nearest entry by squared distance (first on ties),
// 7/16, 3/16, 5/16 and 1/16 of the error truncated toward zero, every sum kept within 0..255, the first and
// last columns spreading nothing.
TEST(Dithering, AgreesWithAnIndependentErrorDiffusion) {
  const std::string python = PythonWith("sys");
  if (python.empty()) GTEST_SKIP() << "python3 is missing";
  TTempDir dir;
  std::ofstream(dir.File("fs.py")) << R"(import sys
data = open(sys.argv[1], "rb").read()
parts = data.split(maxsplit=4)
w, h = int(parts[1]), int(parts[2])
px = parts[4][:w * h * 3]
pal = [tuple(int(v) for v in line.split()) for line in open(sys.argv[2])]
def nearest(c):
    best, bd = 0, None
    for i, p in enumerate(pal):
        d = sum((a - b) ** 2 for a, b in zip(c, p))
        if bd is None or d < bd:
            best, bd = i, d
        if d == 0:
            break
    return best
clamp = lambda v: max(0, min(255, v))
share = lambda e, n: (abs(e) * n // 16) * (1 if e >= 0 else -1)
nxt = [[0] * w for _ in range(3)]
for y in range(h):
    cur = [[clamp(nxt[c][x] + px[3 * (y * w + x) + c]) for x in range(w)] for c in range(3)]
    nxt = [[0] * w for _ in range(3)]
    row = [0] * w
    def put(x):
        row[x] = nearest([cur[c][x] for c in range(3)])
        return row[x]
    put(0)
    for x in range(1, w - 1):
        p = pal[put(x)]
        for c in range(3):
            e = cur[c][x] - p[c]
            cur[c][x + 1] = clamp(cur[c][x + 1] + share(e, 7))
            nxt[c][x - 1] = clamp(nxt[c][x - 1] + share(e, 3))
            nxt[c][x] = clamp(nxt[c][x] + share(e, 5))
            nxt[c][x + 1] = clamp(nxt[c][x + 1] + share(e, 1))
    if w > 1:
        put(w - 1)
    print(" ".join(str(i) for i in row))
)";
  struct Case {
    TImageFormat target;
    bool optimal;
    TImageFormat source;
  };
  for (const Case& c : {Case{ifColor16, false, ifTrueColor}, Case{ifBlackWhite, true, ifTrueColor},
                        Case{ifGray16, false, ifTrueColor}, Case{ifColor256, true, ifTrueColor},
                        Case{ifColor16, true, ifColor256}}) {
    SCOPED_TRACE(ImageFormatName(c.target) + " from " + ImageFormatName(c.source));
    TDibGraphic image, dest;
    FillRandom(image, 37, 23, c.source, 6 + c.target);
    TImageFormatTransform t;
    t.ImageFormat = c.target;
    t.OptimalPalette = c.optimal;
    t.ApplyOnDest(image, dest);
    ASSERT_EQ(dest.ImageFormat(), c.target);
    WritePpm(image, dir.File("in.ppm"));
    const TLogPalette& p = *dest.GetLogPalette();
    ExpectIndicesOf(python, dir, "fs.py", std::vector<TRGBQuad>(p.palPalEntry, p.palPalEntry + p.palNumEntries), dest);
  }
}

// Without dithering every pixel takes the nearest palette entry, as Pillow's quantize with a given palette
// does. Pillow looks colours up through a cache of 6-bit cells that is exact at multiples of 4, so the
// picture uses those; pixels with two nearest entries are avoided.
TEST(FormatTransform, NearestColoursAgreeWithPillowQuantize) {
  const std::string python = PythonWith("PIL");
  if (python.empty()) GTEST_SKIP() << "Pillow is missing";
  TTempDir dir;
  std::ofstream(dir.File("q.py")) << R"(import sys
from PIL import Image
pal = [int(v) for v in open(sys.argv[2]).read().split()]
p = Image.new("P", (1, 1))
p.putpalette(pal)
q = Image.open(sys.argv[1]).quantize(palette=p, dither=Image.Dither.NONE)
w, h = q.size
print(" ".join(str(q.getpixel((x, y))) for y in range(h) for x in range(w)))
)";
  std::mt19937 rng(7);
  for (TImageFormat format : {ifColor16, ifColor256}) {
    SCOPED_TRACE(ImageFormatName(format));
    const int n = format == ifColor16 ? 16 : 256;
    std::vector<TRGBQuad> entries;
    while (int(entries.size()) < n) {
      const TRGBQuad e = Bgr(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
      if (std::find(entries.begin(), entries.end(), e) == entries.end()) entries.push_back(e);
    }
    auto tied = [&](const TRGBQuad& c) {
      int best = INT32_MAX, count = 0;
      for (const TRGBQuad& e : entries) {
        const int d = Distance(c, e);
        if (d < best) best = d, count = 1;
        else if (d == best) ++count;
      }
      return count > 1;
    };
    TDibGraphic image, dest;
    image.NewImage(48, 32, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) {
        TRGBQuad c;
        do c = Bgr(uint8_t(rng() % 64 * 4), uint8_t(rng() % 64 * 4), uint8_t(rng() % 64 * 4));
        while (tied(c));
        image.SetPixelColor(x, y, c.rgbBlue | (c.rgbGreen << 8) | (c.rgbRed << 16));
      }
    TImageFormatTransform t;
    t.ImageFormat = format;
    t.OptimalPalette = false;
    t.Dither = false;
    t.Palette = MakeLogPalette(entries.data(), n);
    t.ApplyOnDest(image, dest);

    WritePpm(image, dir.File("in.ppm"));
    ExpectIndicesOf(python, dir, "q.py", entries, dest);
  }
}
