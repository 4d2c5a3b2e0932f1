/*
 * Checks GIF colour reduction: the fixed palettes and their lookups, the fast nearest-colour
 * lookup with its per-key cache, the error-diffusion ditherers, the octree quantiser,
 * ReduceColors, and GIF frames built from pictures. Plain references written here (a whole-picture
 * error-array ditherer, an octree with one object per node, a map-cached nearest search) are
 * compared index by index with the library's answers on varied generated pictures. Helpers build
 * 24-bit images from a per-pixel function and read pixels back as RGB. They also write and read
 * PPM files so that ImageMagick and Pillow, when installed, can serve as outside oracles; checks
 * that need them skip otherwise. Quality is measured as PSNR, optionally over box-averaged blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "gif_oracles.h"
#include "imaging/formats/gifcodec.h"
#include "imaging/formats/gifreduce.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Plain colour triple with defaulted == and <=>, so it can be compared in EXPECT_EQ and kept in
// std::set and std::map.
struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

// Palette entries store blue first (see PaletteOf), so the fields are reordered into red, green,
// blue.
Rgb EntryRgb(const TRGBQuad& q) { return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue}; }

// The pixel function is called once per pixel, row by row and left to right; pictures whose
// lambdas keep state (a shared rng, run counters) depend on that order.
std::unique_ptr<TDibGraphic> TrueColorImage(int w, int h, const std::function<Rgb(int, int)>& pixel) {
  auto img = std::make_unique<TDibGraphic>();
  img->NewImage(w, h, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Rgb c = pixel(x, y);
      // Each row holds three bytes per pixel in blue, green, red order, hence blue is written
      // first.
      uint8_t* p = img->ScanLine(y) + 3 * x;
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  return img;
}

Rgb PixelRgb(const TDibGraphic& img, int x, int y) {
  TColor c = img.GetPixelColor(x, y);
  // For 24-bit images the value from GetPixelColor has red and blue in swapped places compared
  // with paletted formats, so this branch swaps them back.
  if (img.ImageFormat() == ifTrueColor) return Rgb{GetBValue(c), GetGValue(c), GetRValue(c)};
  return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
}

// A smooth picture with colour gradients, a soft disc and some texture: what dithering is for.
std::unique_ptr<TDibGraphic> PhotoLike(int w, int h) {
  // fx and fy run from 0 towards 1. Red ramps left to right; green follows a Gaussian disc centred
  // at (0.6, 0.4), scaled by fy; blue falls from top to bottom; tex adds a small sine and cosine
  // ripple to red and blue.
  return TrueColorImage(w, h, [&](int x, int y) {
    double fx = double(x) / w, fy = double(y) / h;
    double disc = std::exp(-((fx - 0.6) * (fx - 0.6) + (fy - 0.4) * (fy - 0.4)) * 12);
    double tex = 0.5 + 0.5 * std::sin(x * 0.31) * std::cos(y * 0.23);
    // Clamps to [0,1] and rounds to the nearest byte, e.g. 0.5 gives 0.5 * 255 + 0.5 = 128.0, so
    // 128.
    auto ch = [](double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
    return Rgb{ch(0.9 * fx + 0.1 * tex), ch(0.3 + 0.6 * disc * fy), ch(1.0 - 0.8 * fy + 0.05 * tex)};
  });
}

// Lookup returns the palette index and writes the colour it stands for through the three out
// parameters; chosen is optional.
int Lookup(TColorLookup& lookup, Rgb c, Rgb* chosen = nullptr) {
  Rgb out{};
  int i = lookup.Lookup(c.r, c.g, c.b, out.r, out.g, out.b);
  if (chosen) *chosen = out;
  return i;
}

TLogPalette PaletteOf(std::initializer_list<Rgb> colors) {
  TLogPalette p;
  p.palVersion = 0x300;
  // palNumEntries serves as the running insertion index, so entries keep the order given; each is
  // stored blue first with a zero fourth byte.
  for (const Rgb& c : colors) p.palPalEntry[p.palNumEntries++] = TRGBQuad{c.b, c.g, c.r, 0};
  return p;
}

// ---- PPM files for the peer tools ----

void WritePpm(const TDibGraphic& img, const std::string& path) {
  // Writes binary P6 with maxval 255; the caller's temporary directory owns the file.
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << img.GetWidth() << " " << img.GetHeight() << "\n255\n";
  // ReadRowBgr fills three bytes per pixel as blue, green, red, so each triple is written reversed
  // as PPM's red, green, blue.
  std::vector<uint8_t> bgr(size_t(img.GetWidth()) * 3);
  for (int y = 0; y < img.GetHeight(); ++y) {
    ReadRowBgr(img, y, bgr.data());
    for (size_t i = 0; i < bgr.size(); i += 3) f << char(bgr[i + 2]) << char(bgr[i + 1]) << char(bgr[i]);
  }
}

// Returns nullptr when the magic is not P6, maxval is not 255, or either size is not positive.
std::unique_ptr<TDibGraphic> ReadPpm(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // Header fields, skipping comments.
  auto field = [&]() {
    // A token starting with '#' makes the rest of its line be discarded, and the next token is
    // read instead.
    std::string token;
    while (f >> token && token[0] == '#') std::getline(f, token);
    return token;
  };
  const std::string magic = field();
  const int w = std::atoi(field().c_str()), h = std::atoi(field().c_str()), maxval = std::atoi(field().c_str());
  // Consumes the single whitespace byte after maxval so that the pixel data begins at the next
  // byte.
  f.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return nullptr;
  // The vector starts zeroed, so bytes a short file does not supply read as black.
  std::vector<char> data(size_t(w) * h * 3);
  f.read(data.data(), std::streamsize(data.size()));
  return TrueColorImage(w, h, [&](int x, int y) {
    const char* p = &data[(size_t(y) * w + x) * 3];
    return Rgb{uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])};
  });
}

// Only whole blur x blur blocks are counted, so trailing rows and columns that do not fill a block
// are ignored. Each channel counts as a separate sample: blur 4 on 256x192 gives 64 x 48 blocks
// and 9216 samples.
double Psnr(const TDibGraphic& a, const TDibGraphic& b, int blur = 1) {
  // Mean squared error of box-averaged blocks of blur x blur pixels (1: plain pixels).
  double sum = 0;
  int64_t n = 0;
  for (int y = 0; y + blur <= a.GetHeight(); y += blur)
    for (int x = 0; x + blur <= a.GetWidth(); x += blur) {
      double da[3] = {}, db[3] = {};
      for (int j = 0; j < blur; ++j)
        for (int i = 0; i < blur; ++i) {
          Rgb ca = PixelRgb(a, x + i, y + j), cb = PixelRgb(b, x + i, y + j);
          da[0] += ca.r, da[1] += ca.g, da[2] += ca.b;
          db[0] += cb.r, db[1] += cb.g, db[2] += cb.b;
        }
      for (int c = 0; c < 3; ++c) {
        // Dividing the sums by the block area compares block means, so dithered noise that
        // averages out costs little at coarse scales.
        double d = (da[c] - db[c]) / (blur * blur);
        sum += d * d;
        ++n;
      }
    }
  // Peak signal 255 squared over the mean squared error, in decibels; identical images give
  // infinity.
  return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace

// ---- fixed palettes and lookups ----

TEST(GifReduce, WebPaletteMatchesImageMagicksNetscapeImage) {
  // Entry index is 36 r + 6 g + b over six levels 51 apart, so index 36 + 18 + 5 holds (51, 153,
  // 255).
  const TLogPalette& web = WebPalette();
  ASSERT_EQ(web.palNumEntries, 216);
  EXPECT_EQ(EntryRgb(web.palPalEntry[36 * 1 + 6 * 3 + 5]), (Rgb{51, 153, 255}));
  // The built-in checks above still run when ImageMagick is missing; only the comparison is
  // skipped.
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TTempDir dir;
  // ImageMagick's built-in netscape image is the 216-colour cube; its pixel layout differs from
  // ours, so colours are compared as sets.
  ASSERT_EQ(RunProgram({"convert", "netscape:", dir.File("n.ppm")}), 0);
  auto netscape = ReadPpm(dir.File("n.ppm"));
  ASSERT_TRUE(netscape);
  std::set<Rgb> theirs, ours;
  for (int y = 0; y < netscape->GetHeight(); ++y)
    for (int x = 0; x < netscape->GetWidth(); ++x) theirs.insert(PixelRgb(*netscape, x, y));
  for (int i = 0; i < 216; ++i) ours.insert(EntryRgb(web.palPalEntry[i]));
  // Exactly 216 distinct colours shows the outside image has no extra or missing levels.
  EXPECT_EQ(theirs.size(), 216u);
  EXPECT_EQ(ours, theirs);
}

TEST(GifReduce, FixedLookupsFollowTheirFormulas) {
  TNetscapeColorLookup web;
  Rgb chosen;
  // (128 + 3) div 51 = 2 in each channel.
  EXPECT_EQ(Lookup(web, {128, 128, 128}, &chosen), 86);
  // Level 2 in every channel gives index 2 * 36 + 2 * 6 + 2 = 86 and colour 2 * 51 = 102. In the
  // next check 47 and 255 fall to levels 0 and 5 and 48 rises to level 1, so the index is 11.
  EXPECT_EQ(chosen, (Rgb{102, 102, 102}));
  // The level boundary lies at 48, not at the midpoint 25.5.
  EXPECT_EQ(Lookup(web, {47, 48, 255}), 0 * 36 + 1 * 6 + 5);

  // Grey index = (77 R + 150 G + 29 B) >> 8, and entry i is grey i. The weights sum to 256, so
  // white maps to exactly 255.
  TGrayScaleLookup grey;
  EXPECT_EQ(Lookup(grey, {255, 255, 255}, &chosen), 255);
  // 7700 >> 8 = 30, so the chosen colour is (30, 30, 30).
  EXPECT_EQ(Lookup(grey, {100, 0, 0}, &chosen), 77 * 100 >> 8);
  EXPECT_EQ(chosen, (Rgb{30, 30, 30}));
  // 29 * 200 = 5800, and 5800 >> 8 = 22.
  EXPECT_EQ(Lookup(grey, {0, 0, 200}), 29 * 200 >> 8);

  TMonochromeLookup mono;
  EXPECT_EQ(Lookup(mono, {30, 200, 6}, &chosen), 0);  // 77 R + 150 G + 29 B = 32484
  EXPECT_EQ(chosen, (Rgb{0, 0, 0}));
  // The same weighted sum decides black or white; the split lies between 32484 and 32513.
  EXPECT_EQ(Lookup(mono, {30, 200, 7}, &chosen), 1);  // 32513
  EXPECT_EQ(chosen, (Rgb{255, 255, 255}));
}

// The fast lookup's key keeps the top five bits of each channel. (0,0,0) and (7,7,7) both shift
// down to 0 and share a key; (201,12,9) and (200,10,10) share key 25, 1, 1.
TEST(GifReduce, FastLookupMapsColoursSharingAKeyToTheEntryThatClaimedIt) {
  {
    // Entries 0 and 1 share a key: entry 0 claims it, so even entry 1's exact colour maps to 0.
    TFastColorLookup lookup(PaletteOf({{0, 0, 0}, {7, 7, 7}, {200, 10, 10}}));
    // Colors() still counts the shadowed entry, so it reports 3.
    EXPECT_EQ(lookup.Colors(), 3);
    EXPECT_EQ(Lookup(lookup, {7, 7, 7}), 0);
    Rgb chosen;
    EXPECT_EQ(Lookup(lookup, {201, 12, 9}, &chosen), 2);
    EXPECT_EQ(chosen, (Rgb{200, 10, 10}));
  }
  {
    // A free key remembers its first search: (9,0,0) is nearest to entry 1 and so is (8,0,0) after it,
    // although (8,0,0) alone ties between entries 0 and 1 and takes the lower index.
    TFastColorLookup lookup(PaletteOf({{0, 0, 0}, {16, 0, 0}}));
    // (9,0,0) is 9 from entry 0 and 7 from entry 1, so its search gives entry 1 and stores it
    // under key 1, which (8,0,0) then reuses.
    EXPECT_EQ(Lookup(lookup, {9, 0, 0}), 1);
    EXPECT_EQ(Lookup(lookup, {8, 0, 0}), 1);
    // A fresh lookup meets (8,0,0) first: it is 8 from each entry, the lower index wins, and
    // (9,0,0) then inherits that 0.
    TFastColorLookup fresh(PaletteOf({{0, 0, 0}, {16, 0, 0}}));
    EXPECT_EQ(Lookup(fresh, {8, 0, 0}), 0);
    EXPECT_EQ(Lookup(fresh, {9, 0, 0}), 0);
  }
  {
    // Distance is the sum of absolute differences: (0,0,90) is 90 from black but 100 from (40,30,30).
    TFastColorLookup lookup(PaletteOf({{40, 30, 30}, {0, 0, 0}}));
    // (30,30,80) is 10 + 0 + 50 = 60 from (40,30,30) but 140 from black, so entry 0 wins there.
    EXPECT_EQ(Lookup(lookup, {0, 0, 90}), 1);
    EXPECT_EQ(Lookup(lookup, {30, 30, 80}), 0);
  }
}

// ---- ditherers against a plain two-dimensional reference ----

namespace {

// One error-diffusion kernel: every term adds Weight times the pixel's error to the pixel Row rows
// below and Offset steps along the walk. Accumulated errors are divided by divisor when read.
struct RefKernel {
  TGIFDitherMode mode;
  int divisor;
  // In every kernel listed below the weights add up to the divisor (e.g. 7 + 3 + 5 + 1 = 16), so
  // the whole error is passed on.
  std::vector<TDitherTerm> terms;
};

// The kernels as published: weight per (row below, offset along the walk).
const std::vector<RefKernel>& RefKernels() {
  // Built once on first use; rows reach 3 below and offsets reach 3 either side, within
  // ReferenceDither's padding.
  static const std::vector<RefKernel> k = {
      {gdFloydSteinberg, 16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}}},
      {gdStucki, 42, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                      {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}},
      {gdSierra, 32, {{0, 1, 5}, {0, 2, 3}, {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                      {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}},
      {gdJaJuNi, 48, {{0, 1, 7}, {0, 2, 5}, {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                      {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}},
      {gdSteveArche, 200, {{0, 2, 32}, {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16}, {2, -2, 12}, {2, 0, 26},
                           {2, 2, 12}, {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}},
      {gdBurkes, 32, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}},
  };
  return k;
}

// Serpentine error diffusion over a whole-picture error array; pixel value = source + (accumulated +
// divisor / 2) / divisor, truncated toward zero, clamped.
std::vector<int> ReferenceDither(const TDibGraphic& src, const RefKernel& k, TColorLookup& lookup) {
  // Four padding columns each side and four extra rows cover the largest offsets (±3) and rows
  // (3); error landing in the padding is accumulated but never read.
  const int w = src.GetWidth(), h = src.GetHeight(), pad = 4;
  const int stride = w + 2 * pad;
  std::vector<int> err(size_t(h + 4) * stride * 3, 0);
  // Errors are kept undivided per pixel and channel; divisor rounding happens only when a pixel is
  // read.
  auto at = [&](int y, int x, int c) -> int& { return err[(size_t(y) * stride + x + pad) * 3 + c]; };
  std::vector<int> out(size_t(w) * h);
  int dir = 1;
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < w; ++i) {
      // Even rows are walked left to right and odd rows right to left.
      const int x = dir > 0 ? i : w - 1 - i;
      Rgb s = PixelRgb(src, x, y);
      int v[3] = {s.r, s.g, s.b};
      // The division truncates toward zero, so with divisor 16 an accumulated +9 gives (9 + 8) /
      // 16 = 1 but -9 gives (-9 + 8) / 16 = 0.
      for (int c = 0; c < 3; ++c) v[c] = std::clamp(v[c] + (at(y, x, c) + k.divisor / 2) / k.divisor, 0, 255);
      Rgb chosen;
      out[size_t(y) * w + x] = Lookup(lookup, Rgb{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2])}, &chosen);
      const int ch[3] = {chosen.r, chosen.g, chosen.b};
      for (int c = 0; c < 3; ++c)
        for (const TDitherTerm& t : k.terms) at(y + t.Row, x + t.Offset * dir, c) += t.Weight * (v[c] - ch[c]);
    }
    // Flips the walk direction for the next row.
    dir = -dir;
  }
  return out;
}

}  // namespace

// Every kernel runs on two pictures with two palettes. ReduceColors and a pixel-by-pixel ditherer
// must both give the reference indices.
TEST(GifReduce, EveryKernelDiffusesLikeTheReference) {
  // Random colours make every error non-zero somewhere and zero elsewhere; a custom palette of 12
  // colours exercises the fast lookup, grey 4 keeps errors large.
  std::mt19937 rng(7);
  // The rng is called in TrueColorImage's pixel order, so the picture is the same on every run.
  auto src = TrueColorImage(37, 23, [&](int, int) { return Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}; });
  // The left 10 columns are black, which both palettes hold exactly, so no error arises there; to
  // the right red rises by 8 per row.
  auto flat = TrueColorImage(29, 17, [&](int x, int y) { return x < 10 ? Rgb{0, 0, 0} : Rgb{uint8_t(8 * y), 90, 40}; });
  const TLogPalette custom = PaletteOf({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                        {128, 128, 0}, {0, 128, 128}, {128, 0, 128}, {64, 64, 64},
                                        {192, 192, 192}, {250, 200, 100}, {20, 60, 200}});
  for (const RefKernel& k : RefKernels()) {
    for (const TDibGraphic* img : {src.get(), flat.get()}) {
      for (const TLogPalette* pal : {&custom, &Gray4Palette()}) {
        SCOPED_TRACE(testing::Message() << "dither mode " << int(k.mode) << " palette size " << pal->palNumEntries);
        // Each run gets fresh lookups, because the fast lookup's cache depends on the order of its
        // queries.
        TFastColorLookup refLookup(*pal);
        const std::vector<int> expected = ReferenceDither(*img, k, refLookup);
        // grPalette maps onto the supplied palette; the 8 is passed as the bit count.
        auto result = ReduceColors(*img, grPalette, k.mode, 8, pal);
        ASSERT_EQ(result->ImageFormat(), ifColor256);
        // The same walk one pixel at a time through Dither and NextLine.
        TFastColorLookup pixelLookup(*pal);
        // The engine is driven the way the loop below shows: Column() names the next x of the walk
        // and leaves the range once the row is done; Dither returns the index; NextLine moves to
        // the next row.
        std::unique_ptr<TDitherEngine> engine = CreateDitherer(k.mode, img->GetWidth(), pixelLookup);
        std::vector<int> single(expected.size());
        for (int y = 0; y < img->GetHeight(); ++y) {
          // The walk direction comes from the engine, so x may count down; pixels are stored by
          // their own x.
          for (int x = engine->Column(); x >= 0 && x < img->GetWidth(); x = engine->Column()) {
            Rgb s = PixelRgb(*img, x, y), chosen;
            single[size_t(y) * img->GetWidth() + x] = engine->Dither(s.r, s.g, s.b, chosen.r, chosen.g, chosen.b);
          }
          engine->NextLine();
        }
        EXPECT_EQ(single, expected);
        // Counts pixels whose index differs, so a failure reports a number instead of a whole
        // picture.
        int mismatches = 0;
        for (int y = 0; y < img->GetHeight(); ++y)
          for (int x = 0; x < img->GetWidth(); ++x)
            mismatches += result->GetPixelIndex(x, y) != expected[size_t(y) * img->GetWidth() + x];
        EXPECT_EQ(mismatches, 0);
      }
    }
  }
}

TEST(GifReduce, RowsAreWalkedInAlternatingDirections) {
  // The fast lookup remembers the first colour of each key, so the walking order shows: row 0 meets
  // (9,0,0) first (entry 1), row 1, walked from the right, meets (0,9,0) first (entry 2).
  auto img = TrueColorImage(2, 2, [](int x, int y) {
    // Row 0, walked from the left, meets (9,0,0) first; row 1, walked from the right, meets
    // (0,9,0) first. If row 1 were walked from the left, (0,8,0) would tie between entries 0 and 2
    // and both pixels would take 0.
    if (y == 0) return x == 0 ? Rgb{9, 0, 0} : Rgb{8, 0, 0};
    return x == 0 ? Rgb{0, 8, 0} : Rgb{0, 9, 0};
  });
  // Black at index 0 leaves ties for values 8 to break toward 0 whenever a key is first met with
  // them.
  const TLogPalette pal = PaletteOf({{0, 0, 0}, {16, 0, 0}, {0, 16, 0}});
  auto result = ReduceColors(*img, grPalette, gdNearest, 8, &pal);
  EXPECT_EQ(result->GetPixelIndex(0, 0), 1);
  EXPECT_EQ(result->GetPixelIndex(1, 0), 1);
  EXPECT_EQ(result->GetPixelIndex(0, 1), 2);
  EXPECT_EQ(result->GetPixelIndex(1, 1), 2);
}

// ---- octree ----

TEST(GifReduce, OctreeListsLeavesDepthFirst) {
  // Within the colour limit every colour is its own leaf; depth-first order is the order of the
  // interleaved bits r7 g7 b7 r6 g6 b6 ...
  TColorQuantizer q(8, 8);
  // Three passes repeat each colour, yet each still makes only one leaf. By the top bits (r7 g7
  // b7), black and (10,20,30) fall under child 0, blue under 1, green under 2, red under 4 and
  // grey under 7. Within child 0 black comes first, because (10,20,30) first differs at green bit
  // 4, which puts it in child 2 at that level.
  const Rgb colors[] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {10, 20, 30}, {128, 128, 128}, {0, 0, 0}};
  for (int pass = 0; pass < 3; ++pass)
    for (const Rgb& c : colors) q.AddColor(c.r, c.g, c.b);
  EXPECT_EQ(q.LeafCount(), 6);
  std::vector<Rgb> table;
  for (const TRGBQuad& e : q.ColorTable()) table.push_back(EntryRgb(e));
  const std::vector<Rgb> expected = {{0, 0, 0}, {10, 20, 30}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {128, 128, 128}};
  EXPECT_EQ(table, expected);
}

TEST(GifReduce, OctreeFoldsTheMostRecentNodeOfTheDeepestLevel) {
  // Two pairs of neighbours, each pair under its own level-7 node. The fourth leaf exceeds 3 colours;
  // the later pair's node is folded (average of its pixels, truncated), the earlier pair stays.
  TColorQuantizer q(3, 8);
  // Each pair differs only in its last blue bit, so both colours of a pair share one level-7 node.
  q.AddColor(0, 0, 0);
  q.AddColor(0, 0, 1);
  q.AddColor(255, 255, 254);
  q.AddColor(255, 255, 255);
  // Lands in the folded node: blue averages (254 + 255 + 255) / 3 = 254.67, truncated to 254.
  q.AddColor(255, 255, 255);
  EXPECT_EQ(q.LeafCount(), 3);
  std::vector<Rgb> table;
  for (const TRGBQuad& e : q.ColorTable()) table.push_back(EntryRgb(e));
  EXPECT_EQ(table, (std::vector<Rgb>{{0, 0, 0}, {0, 0, 1}, {255, 255, 254}}));

  // Pixels after a fold land in the folded node: with two colour bits, black and (64,64,64) fold into
  // one node whose average counts the black pixels that follow.
  TColorQuantizer coarse(2, 2);
  // With two bits, white goes to child 7 at both levels, while (64,64,64) goes to child 0 and then
  // child 7.
  coarse.AddColor(255, 255, 255);
  coarse.AddColor(64, 64, 64);
  // The first black is a third leaf under the level-1 node holding (64,64,64). That node is the
  // last made at level 1, so it is folded; the two further blacks add to it, giving a sum of 64
  // over 4 pixels.
  for (int i = 0; i < 3; ++i) coarse.AddColor(0, 0, 0);
  std::vector<Rgb> two;
  for (const TRGBQuad& e : coarse.ColorTable()) two.push_back(EntryRgb(e));
  EXPECT_EQ(two, (std::vector<Rgb>{{16, 16, 16}, {255, 255, 255}}));  // 64 / 4
}

// ---- ReduceColors ----

TEST(GifReduce, OctreeSystemPutsTheStockColoursAtBothEnds) {
  auto img = PhotoLike(120, 80);
  // No palette is supplied; the reduction builds its own 256-entry palette.
  auto result = ReduceColors(*img, grOctreeSystem, gdNearest, 8, nullptr);
  const TLogPalette& pal = *result->GetLogPalette();
  ASSERT_EQ(pal.palNumEntries, 256);
  for (int i = 0; i < 10; ++i) {
    // Stock entries 0 to 9 open the palette, and stock entries 10 to 19 fill places 246 to 255.
    EXPECT_EQ(pal.palPalEntry[i], StockPalette().palPalEntry[i]);
    EXPECT_EQ(pal.palPalEntry[246 + i], StockPalette().palPalEntry[10 + i]);
  }
  // The octree's leaves fill places 10 on, and every pixel takes the lookup's answer in walking order.
  TColorQuantizer q(236, 8);
  // The independently built quantiser with 236 colours and 8 bits must give the same leaves as the
  // ones placed from 10 on.
  q.ProcessImage(*img);
  const std::vector<TRGBQuad> leaves = q.ColorTable();
  // Ensures the photo-like picture fills most of the 236 places, so the comparison covers many
  // leaves.
  ASSERT_GT(leaves.size(), 200u);
  for (size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(pal.palPalEntry[10 + i], leaves[i]);
  // A fresh fast lookup queried in the same alternating order must reproduce every index, since
  // its cache depends on that order.
  TFastColorLookup lookup(pal);
  int mismatches = 0;
  for (int y = 0; y < img->GetHeight(); ++y)
    for (int i = 0; i < img->GetWidth(); ++i) {
      // Odd rows run right to left, mirroring the reduction's walk.
      const int x = y % 2 ? img->GetWidth() - 1 - i : i;
      mismatches += result->GetPixelIndex(x, y) != Lookup(lookup, PixelRgb(*img, x, y));
    }
  EXPECT_EQ(mismatches, 0);
}

// Checks palette sizes per reduction, that the resolution is kept and that no index reaches past
// the palette.
TEST(GifReduce, ReductionPalettesAndTheirSizes) {
  auto img = PhotoLike(40, 30);
  // Bit counts outside 1 to 8 end at 2 or 256 entries (0 and -5 give 2, 99 gives 256), and
  // grOctreeSystem gives 256 whatever bits it gets.
  struct Case {
    TGIFColorReduction reduction;
    int bits;
    int entries;
  } cases[] = {{grSystem20, 8, 20}, {grHalftone, 8, 256},  {grGray4, 8, 4},       {grBlackWhite, 8, 2},
               {grGray256, 8, 256}, {grWebSafe216, 8, 216}, {grOctree, 3, 8},     {grOctree, 0, 2},
               {grOctree, 99, 256}, {grOctree, -5, 2},      {grOctreeSystem, 1, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reduction " << int(c.reduction) << " bits " << c.bits);
    auto result = ReduceColors(*img, c.reduction, gdFloydSteinberg, c.bits, nullptr);
    EXPECT_EQ(result->ImageFormat(), ifColor256);
    EXPECT_EQ(result->GetLogPalette()->palNumEntries, c.entries);
    // The source was made at 96 dpi.
    EXPECT_EQ(result->XDpi(), 96);
    int highest = 0;
    for (int y = 0; y < img->GetHeight(); ++y)
      for (int x = 0; x < img->GetWidth(); ++x) highest = std::max<int>(highest, result->GetPixelIndex(x, y));
    EXPECT_LT(highest, c.entries);
  }
  // Spot checks of fixed entries in the halftone and grey-4 palettes.
  EXPECT_EQ(EntryRgb(HalftonePalette().palPalEntry[9]), (Rgb{166, 202, 240}));
  EXPECT_EQ(EntryRgb(HalftonePalette().palPalEntry[246]), (Rgb{255, 251, 240}));
  EXPECT_EQ(EntryRgb(Gray4Palette().palPalEntry[2]), (Rgb{192, 192, 192}));

  // Greys and black-and-white take their own lookups.
  auto grey = ReduceColors(*img, grGray256, gdNearest, 8, nullptr);
  Rgb s = PixelRgb(*img, 3, 4);
  // Without dithering the grey index is the weighted sum shifted right by 8, pixel by pixel.
  EXPECT_EQ(grey->GetPixelIndex(3, 4), (77 * s.r + 150 * s.g + 29 * s.b) >> 8);
}

TEST(GifReduce, OctreePlacesAfterTheLastLeafAreBlack) {
  auto img = TrueColorImage(6, 4, [](int x, int) { return x < 3 ? Rgb{200, 10, 10} : Rgb{10, 200, 10}; });
  // Two colours with 3 bits give 8 places; the leaves fill the first two and the rest stay black.
  auto result = ReduceColors(*img, grOctree, gdNearest, 3, nullptr);
  const TLogPalette& pal = *result->GetLogPalette();
  ASSERT_EQ(pal.palNumEntries, 8);
  // Green (top bits 0,1,0, child 2) comes before red (1,0,0, child 4) in depth-first order.
  EXPECT_EQ(EntryRgb(pal.palPalEntry[0]), (Rgb{10, 200, 10}));
  EXPECT_EQ(EntryRgb(pal.palPalEntry[1]), (Rgb{200, 10, 10}));
  for (int i = 2; i < 8; ++i) EXPECT_EQ(EntryRgb(pal.palPalEntry[i]), (Rgb{0, 0, 0}));
  // Red pixels fill the left half and map to entry 1; green fills the right half and maps to entry
  // 0.
  EXPECT_EQ(result->GetPixelIndex(0, 0), 1);
  EXPECT_EQ(result->GetPixelIndex(5, 3), 0);
}

TEST(GifReduce, NoReductionCopiesAtTwentyFourBits) {
  auto src = std::make_unique<TDibGraphic>();
  // A 16-colour source at 72 dpi; indices x * 3 + y reach at most 14, all within the palette.
  src->NewImage(5, 3, ifColor16, nullptr, 72, 72);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src->SetPixelIndex(x, y, uint8_t(x * 3 + y));
  // grNone gives a 24-bit copy whose colours come through the source palette, keeping the
  // resolution.
  auto result = ReduceColors(*src, grNone, gdNearest, 8, nullptr);
  ASSERT_EQ(result->ImageFormat(), ifTrueColor);
  EXPECT_EQ(result->XDpi(), 72);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(PixelRgb(*result, x, y), PixelRgb(*src, x, y));
}

TEST(GifReduce, InvalidRequestsRaiseGifException) {
  auto img = PhotoLike(8, 8);
  // Only palVersion is set; the entry count is whatever a default TLogPalette holds, which the
  // test expects to count as no colours.
  TLogPalette empty;
  empty.palVersion = 0x300;
  struct Case {
    TGIFColorReduction reduction;
    TGIFDitherMode dither;
    const TLogPalette* palette;
    const char* message;
  } cases[] = {
      {TGIFColorReduction(10), gdNearest, nullptr, "Invalid color reduction"},
      {grWebSafe216, TGIFDitherMode(7), nullptr, "Invalid dither mode"},
      {grPalette, gdNearest, &empty, "Color reduction found no colors"},
      {grPalette, gdFloydSteinberg, nullptr, "Color reduction found no colors"},
  };
  // Each case must throw GIFException with exactly the given message text.
  for (const Case& c : cases) {
    try {
      ReduceColors(*img, c.reduction, c.dither, 8, c.palette);
      // Reached only when no exception was thrown.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const GIFException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  TDibGraphic nothing;
  // An image never given a size also makes the reduction throw.
  EXPECT_THROW(ReduceColors(nothing, grWebSafe216, gdNearest, 8, nullptr), GIFException);
}

// ---- the reduction of a save against plain references ----
// The octree, the fast lookup and the row loops take short cuts (caches of leaves checked against their
// paths, runs added at once, rows mapped straight through the lookup cache); these references take
// none, and the answers must be theirs on pictures of every kind.

namespace {

// One node object per node, every pixel added by itself, a list per level as a stack.
class PlainOctree {
public:
  // The root is made at level 0; with colorBits_ 0 it is already a leaf.
  PlainOctree(int maxColors, int colorBits) : maxColors_(maxColors), colorBits_(colorBits) { root_ = Make(0); }

  // Descends by one bit of each channel per level, index r << 2 | g << 1 | b from bit 7 - level,
  // creating nodes on the way. E.g. (255,0,0) takes child 4 at level 0. Descent stops at the first
  // leaf, which may be a folded node, so later colours join it.
  void Add(Rgb c) {
    Node* n = root_.get();
    for (int level = 0; !n->leaf; ++level) {
      const int s = 7 - level;
      const int i = ((c.r >> s) & 1) << 2 | ((c.g >> s) & 1) << 1 | ((c.b >> s) & 1);
      if (!n->child[i]) n->child[i] = Make(level + 1);
      n = n->child[i].get();
    }
    // Sums are 64-bit, so large pictures cannot overflow them.
    ++n->count;
    n->r += c.r;
    n->g += c.g;
    n->b += c.b;
    while (leaves_ > maxColors_) Reduce();
  }

  // Leaves in depth-first, child-index order, matching the order the library's ColorTable must
  // give.
  std::vector<Rgb> Table() const {
    std::vector<Rgb> table;
    Collect(*root_, table);
    return table;
  }

private:
  // A node whose children were folded stays a leaf with their summed counts.
  struct Node {
    bool leaf = false;
    uint64_t count = 0, r = 0, g = 0, b = 0;
    std::unique_ptr<Node> child[8];
  };

  // Nodes at depth colorBits_ are leaves and counted; every other node goes at the back of its
  // level's list, so each list holds nodes in creation order and acts as a stack.
  std::unique_ptr<Node> Make(int level) {
    auto n = std::make_unique<Node>();
    if (level == colorBits_) {
      n->leaf = true;
      ++leaves_;
    } else {
      reducible_[level].push_back(n.get());
    }
    return n;
  }

  // Folds the node made last at the deepest level that still has unfolded nodes: its children's
  // counts and sums move into it and the children are deleted. Two children, for example, make the
  // leaf count drop by one.
  void Reduce() {
    // Starts at the deepest level that has interior nodes, colorBits_ - 1, and walks up to the
    // first non-empty list.
    int level = colorBits_ - 1;
    while (level > 0 && reducible_[level].empty()) --level;
    Node* n = reducible_[level].back();
    reducible_[level].pop_back();
    for (std::unique_ptr<Node>& c : n->child)
      if (c) {
        n->count += c->count;
        n->r += c->r;
        n->g += c->g;
        n->b += c->b;
        c.reset();
        --leaves_;
      }
    // The folded node becomes one leaf in place of the children removed above.
    n->leaf = true;
    ++leaves_;
  }

  static void Collect(const Node& n, std::vector<Rgb>& table) {
    if (n.leaf) {
      // The leaf colour is the channel average truncated by integer division; a leaf with no
      // pixels yields black.
      table.push_back(n.count ? Rgb{uint8_t(n.r / n.count), uint8_t(n.g / n.count), uint8_t(n.b / n.count)} : Rgb{});
      return;
    }
    for (const std::unique_ptr<Node>& c : n.child)
      if (c) Collect(*c, table);
  }

  int maxColors_, colorBits_, leaves_ = 0;
  // One reducible list per interior level, 0 to 7, since colorBits_ is at most 8.
  std::vector<Node*> reducible_[8];
  std::unique_ptr<Node> root_;
};

// Adds every pixel singly, in row order, and returns the leaf table.
std::vector<Rgb> PlainOctreeTable(const TDibGraphic& img, int maxColors, int colorBits) {
  PlainOctree tree(maxColors, colorBits);
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x) tree.Add(PixelRgb(img, x, y));
  return tree.Table();
}

// Nearest colours on the alternating walk, the cache a std::map from the 5-5-5 key: the palette's
// entries claim their keys first, every other key keeps the answer for the first colour met with it.
std::vector<int> PlainNearest(const TDibGraphic& img, const std::vector<Rgb>& palette) {
  // Five bits per channel: red in bits 0 to 4, green in 5 to 9, blue in 10 to 14. E.g. (201,12,9)
  // gives 25 + 32 + 1024 = 1081.
  auto key = [](Rgb c) { return (c.r >> 3) | ((c.g & 0xF8) << 2) | ((c.b & 0xF8) << 7); };
  std::map<int, int> cache;
  // emplace never overwrites, so when palette entries share a key the lowest index keeps it.
  for (size_t i = 0; i < palette.size(); ++i) cache.emplace(key(palette[i]), int(i));
  const int w = img.GetWidth();
  std::vector<int> out(size_t(w) * img.GetHeight());
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int i = 0; i < w; ++i) {
      // The same alternating walk as the reductions, so cached answers arise in the same order.
      const int x = y % 2 ? w - 1 - i : i;
      const Rgb c = PixelRgb(img, x, y);
      auto slot = cache.find(key(c));
      if (slot == cache.end()) {
        // Starts above any possible distance, which is at most 765.
        int best = 0, bestDistance = 0x30000;
        for (size_t e = 0; e < palette.size(); ++e) {
          const int d = std::abs(c.r - palette[e].r) + std::abs(c.g - palette[e].g) + std::abs(c.b - palette[e].b);
          // Strict less-than keeps the lower index on a tie.
          if (d < bestDistance) {
            bestDistance = d;
            best = int(e);
          }
        }
        // The answer is stored for the key, so every later colour with this key reuses it without
        // searching.
        slot = cache.emplace(key(c), best).first;
      }
      out[size_t(y) * w + x] = slot->second;
    }
  return out;
}

// Pixel indices in row-major order, comparable with the references' flat vectors.
std::vector<int> Indices(const TDibGraphic& img) {
  std::vector<int> out;
  for (int y = 0; y < img.GetHeight(); ++y)
    for (int x = 0; x < img.GetWidth(); ++x) out.push_back(img.GetPixelIndex(x, y));
  return out;
}

// The image's palette as RGB, in entry order.
std::vector<Rgb> PaletteRgb(const TDibGraphic& img) {
  std::vector<Rgb> out;
  const TLogPalette& pal = *img.GetLogPalette();
  for (int i = 0; i < pal.palNumEntries; ++i) out.push_back(EntryRgb(pal.palPalEntry[i]));
  return out;
}

struct Picture {
  const char* name;
  std::unique_ptr<TDibGraphic> image;
};

// A screen (gradient desktop, text window, noisy photograph), 200 close colours in short runs (a deep
// tree whose leaves share their coarse regions), noise of every colour (a reduction after most pixels),
// and odd shapes: widths about the 64 pixels of a run mask, a column, one pixel.
std::vector<Picture> VariedPictures() {
  // One rng feeds every picture in turn, so each picture depends on the ones built before it; the
  // fixed seed makes the set repeatable.
  std::mt19937 rng(5);
  std::vector<Picture> pictures;
  // Right of x 200 and below y 30 is a noisy gradient, the middle block is text-like glyphs on
  // white, and the rest is a smooth gradient.
  pictures.push_back({"screen", TrueColorImage(301, 157, [&](int x, int y) {
                        if (x > 200 && y > 30) {
                          const int n = int(rng() % 9) - 4;
                          return Rgb{uint8_t(120 + x / 3 + n), uint8_t(60 + y + n), uint8_t(200 - y + n)};
                        }
                        if (x > 40 && x < 180 && y > 20) {
                          // Hashes the 9 x 18 cell coordinates into a bit pattern; bit x % 9 then
                          // decides whether a pixel is ink.
                          const uint32_t glyph = (uint32_t(x / 9) * 2654435761u + uint32_t(y / 18) * 40503u) >> 7;
                          // The top four rows of each cell stay white, and ink in a cell's first
                          // column is 140 rather than 30.
                          const uint8_t v = (y % 18 > 3 && (glyph >> (x % 9)) & 1) ? (x % 9 == 0 ? 140 : 30) : 255;
                          return Rgb{v, v, v};
                        }
                        // Slow gradients in all three channels.
                        return Rgb{uint8_t(20 + y / 8), uint8_t(60 + y / 4), uint8_t(120 + x / 3)};
                      })});
  std::vector<Rgb> close(200);
  // 200 colours drawn from a 24 x 30 x 20 box, so many of them share coarse octree branches.
  for (Rgb& c : close) c = Rgb{uint8_t(96 + rng() % 24), uint8_t(40 + rng() % 30), uint8_t(200 + rng() % 20)};
  Rgb current{};
  int run = 0;
  pictures.push_back({"close colours", TrueColorImage(130, 64, [&](int, int) {
                        // run is captured by reference: when it runs out a new colour is picked
                        // and held for 1 to 4 pixels. Runs carry across row ends because pixels
                        // are generated in row order.
                        if (run-- <= 0) {
                          current = close[rng() % close.size()];
                          run = int(rng() % 4);
                        }
                        return current;
                      })});
  // Random colours in every pixel, 65 columns wide.
  pictures.push_back({"noise", TrueColorImage(65, 40, [&](int, int) {
                        return Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
                      })});
  // Red steps by 20 every 5 columns, up to 240, and green steps by 25 per row.
  pictures.push_back({"width 64", TrueColorImage(64, 9, [&](int x, int y) {
                        return Rgb{uint8_t(x / 5 * 20), uint8_t(y * 25), 7};
                      })});
  // One pixel wide, so every row is a single pixel whatever the walk direction.
  pictures.push_back({"column", TrueColorImage(1, 50, [&](int, int y) {
                        return Rgb{uint8_t(y * 5), 3, uint8_t(rng())};
                      })});
  // A single pixel gives a single leaf.
  pictures.push_back({"one pixel", TrueColorImage(1, 1, [](int, int) { return Rgb{1, 2, 3}; })});
  return pictures;
}

}  // namespace

// Every picture under five limits; the tables must match and LeafCount must equal the number of
// entries.
TEST(GifReduce, OctreeMatchesAPlainOctree) {
  for (const Picture& p : VariedPictures())
    for (auto [maxColors, colorBits] : {std::pair{236, 8}, {256, 8}, {16, 8}, {40, 5}, {3, 2}}) {
      SCOPED_TRACE(testing::Message() << p.name << ", " << maxColors << " colours of " << colorBits << " bits");
      TColorQuantizer q(maxColors, colorBits);
      q.ProcessImage(*p.image);
      std::vector<Rgb> table;
      for (const TRGBQuad& e : q.ColorTable()) table.push_back(EntryRgb(e));
      // The plain octree adds pixels one at a time, so any difference points at the library's
      // shortcuts.
      EXPECT_EQ(table, PlainOctreeTable(*p.image, maxColors, colorBits));
      EXPECT_EQ(q.LeafCount(), int(table.size()));
    }
}

// The stock colours as RGB: the first 10 open a saved palette and the last 10 close it.
TEST(GifReduce, SaveReductionsMatchPlainReferences) {
  const std::vector<Rgb> stock = [] {
    std::vector<Rgb> s;
    for (int i = 0; i < 20; ++i) s.push_back(EntryRgb(StockPalette().palPalEntry[i]));
    return s;
  }();
  for (const Picture& p : VariedPictures()) {
    SCOPED_TRACE(p.name);
    // The default save: 236 octree colours between the stock colours, nearest mapping.
    std::vector<Rgb> palette(stock.begin(), stock.begin() + 10);
    // The 236 leaves follow the first ten stock colours.
    const std::vector<Rgb> leaves = PlainOctreeTable(*p.image, 236, 8);
    palette.insert(palette.end(), leaves.begin(), leaves.end());
    // Pads with black when there are fewer than 236 leaves (one pixel leaves places 11 to 245
    // black), then the last ten stock colours take 246 to 255.
    palette.resize(246);
    palette.insert(palette.end(), stock.begin() + 10, stock.end());
    auto result = ReduceColors(*p.image, grOctreeSystem, gdNearest, 8, nullptr);
    // The palette must match the plain construction exactly, padding included.
    EXPECT_EQ(PaletteRgb(*result), palette);
    // Without dithering, every pixel must take the map-cached nearest answer on the alternating
    // walk.
    EXPECT_EQ(Indices(*result), PlainNearest(*p.image, palette));
    // Floyd-Steinberg on the same palette, and on the palettes with lookups of their own.
    TFastColorLookup octreeLookup(*result->GetLogPalette());
    auto dithered = ReduceColors(*p.image, grOctreeSystem, gdFloydSteinberg, 8, nullptr);
    // RefKernels()[0] is the gdFloydSteinberg kernel.
    EXPECT_EQ(Indices(*dithered), ReferenceDither(*p.image, RefKernels()[0], octreeLookup));
    TNetscapeColorLookup web;
    TGrayScaleLookup grey;
    TMonochromeLookup mono;
    // These reductions have formula lookups of their own, so the reference dithers with the same
    // lookup.
    for (auto [reduction, lookup] : {std::pair<TGIFColorReduction, TColorLookup*>{grWebSafe216, &web},
                                     {grGray256, &grey}, {grBlackWhite, &mono}}) {
      SCOPED_TRACE(testing::Message() << "reduction " << int(reduction));
      auto own = ReduceColors(*p.image, reduction, gdFloydSteinberg, 8, nullptr);
      // Each reduction is checked against the reference with the same kernel.
      EXPECT_EQ(Indices(*own), ReferenceDither(*p.image, RefKernels()[0], *lookup));
    }
    // The Web-safe cube by nearest colour: each pixel through the lookup's own formula.
    auto webNearest = ReduceColors(*p.image, grWebSafe216, gdNearest, 8, nullptr);
    // Expected indices come from the Web lookup's formula, pixel by pixel, with no cache.
    std::vector<int> expected;
    std::vector<uint8_t> bgr(size_t(3) * size_t(p.image->GetWidth()));
    for (int y = 0; y < p.image->GetHeight(); ++y) {
      ReadRowBgr(*p.image, y, bgr.data());
      for (int x = 0; x < p.image->GetWidth(); ++x) {
        uint8_t r, g, b;
        // The row buffer holds blue, green, red, so channels are picked in reverse.
        expected.push_back(web.Lookup(bgr[3 * size_t(x) + 2], bgr[3 * size_t(x) + 1], bgr[3 * size_t(x)], r, g, b));
      }
    }
    EXPECT_EQ(Indices(*webNearest), expected);
  }
}

// Every value of each channel goes through the Web-safe reduction with no dithering, at several
// widths.
TEST(GifReduce, WebSafeNearestTakesEveryChannelLevelByTheFormula) {
  // Every value of each channel, the others varying, across rows of odd and one-pixel widths and of
  // whole and partial steps of 16 pixels.
  TNetscapeColorLookup web;
  // One-pixel, odd and 256-pixel widths; the heights are 769, 257, 21 and 4, so each picture holds
  // at least 768 pixels.
  for (int width : {1, 3, 37, 256}) {
    TDibGraphic image;
    // The height makes every picture hold at least three times 256 pixels.
    image.NewImage(width, 768 / width + 1, ifTrueColor, nullptr, 96, 96);
    std::vector<int> expected;
    int i = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
      for (int x = 0; x < width; ++x, ++i) {
        // i % 256 and 255 - i % 256 take every value, and so does (i * 7 + 3) % 256 because 7 is
        // odd.
        const int red = i % 256, green = (i * 7 + 3) % 256, blue = (255 - i % 256);
        // Blue sits in the low byte and red in bits 16 to 23.
        image.SetPixelColor(x, y, uint32_t(blue | (green << 8) | (red << 16)));
        uint8_t r, g, b;
        expected.push_back(web.Lookup(red, green, blue, r, g, b));
      }
    // The whole picture is reduced in one call, and the result must match the lookup formula pixel
    // for pixel.
    auto result = ReduceColors(image, grWebSafe216, gdNearest, 8, nullptr);
    EXPECT_EQ(Indices(*result), expected) << width;
  }
}

// ---- quality against ImageMagick ----

TEST(GifReduce, DitheringQualityMatchesImageMagick) {
  // A 256 x 192 picture gives whole 4 x 4 blocks with nothing left over.
  auto img = PhotoLike(256, 192);
  // Every kernel must bring the picture closer to the original at a coarse scale than nearest colours.
  auto nearest = ReduceColors(*img, grWebSafe216, gdNearest, 8, nullptr);
  // Nearest-colour mapping at the 4 x 4 block scale is the baseline the kernels must beat.
  const double nearestBlurred = Psnr(*img, *nearest, 4);
  for (const RefKernel& k : RefKernels()) {
    auto dithered = ReduceColors(*img, grWebSafe216, k.mode, 8, nullptr);
    // Each kernel must gain more than 3 dB at the block scale.
    EXPECT_GT(Psnr(*img, *dithered, 4), nearestBlurred + 3) << "dither mode " << int(k.mode);
  }
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TTempDir dir;
  WritePpm(*img, dir.File("in.ppm"));
  // ImageMagick maps the same picture onto its 216-colour cube with its own error diffusion.
  ASSERT_EQ(RunProgram({"convert", dir.File("in.ppm"), "-dither", "FloydSteinberg", "-remap", "netscape:",
                        dir.File("out.ppm")}),
            0);
  auto theirs = ReadPpm(dir.File("out.ppm"));
  ASSERT_TRUE(theirs);
  auto ours = ReduceColors(*img, grWebSafe216, gdFloydSteinberg, 8, nullptr);
  // PSNR per pixel and over 4 x 4 blocks, for both results.
  const double ourPsnr = Psnr(*img, *ours), theirPsnr = Psnr(*img, *theirs);
  const double ourBlurred = Psnr(*img, *ours, 4), theirBlurred = Psnr(*img, *theirs, 4);
  RecordProperty("psnr", std::to_string(ourPsnr) + " vs " + std::to_string(theirPsnr));
  // Ours may fall at most 1 dB short per pixel and 1.5 dB over blocks.
  EXPECT_GT(ourPsnr, theirPsnr - 1.0);
  EXPECT_GT(ourBlurred, theirBlurred - 1.5);
}

// ---- frames made from pictures ----

namespace {

// Colours whose 5-5-5 keys differ from each other and from the stock colours' keys, so that the
// octree keeps each as its own leaf and the fast lookup maps each to its own entry.
std::vector<Rgb> DistinctKeyColors(int count, unsigned seed) {
  // The stock colours' keys are entered first, so no returned colour shares a key with them.
  std::set<int> keys;
  for (int i = 0; i < 20; ++i) {
    const TRGBQuad& e = StockPalette().palPalEntry[i];
    keys.insert(TFastColorLookup::Key(e.rgbRed, e.rgbGreen, e.rgbBlue));
  }
  std::mt19937 rng(seed);
  std::vector<Rgb> colors;
  // insert().second is false when the key is taken, so colliding draws are skipped until count
  // colours are found.
  while (int(colors.size()) < count) {
    Rgb c{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    if (keys.insert(TFastColorLookup::Key(c.r, c.g, c.b)).second) colors.push_back(c);
  }
  return colors;
}

// Decodes with Pillow and returns the first frame's pixels as RGB, row by row.
std::vector<Rgb> PillowRgb(const std::string& path) {
  giftest::Decoded d = giftest::DecodeWithPillow(path);
  EXPECT_EQ(d.error, "");
  std::vector<Rgb> rgb;
  // An empty vector when Pillow returns no frames.
  if (d.frames.empty()) return rgb;
  const giftest::Frame& f = d.frames[0];
  // The palette holds three bytes per index.
  for (uint8_t i : f.indices) rgb.push_back(Rgb{f.palette[3 * i], f.palette[3 * i + 1], f.palette[3 * i + 2]});
  return rgb;
}

}  // namespace

// 236 is exactly the octree's share of the 256 places beside the 20 stock colours.
TEST(GifFrame, AtMost236ColoursRoundTripLosslesslyThroughPillow) {
  const std::vector<Rgb> colors = DistinctKeyColors(236, 3);
  // Index x * 7 + y * 3 cycles through the colours; the assertion below checks all 236 appear.
  auto picture = TrueColorImage(59, 31, [&](int x, int y) { return colors[size_t(x * 7 + y * 3) % colors.size()]; });
  std::vector<Rgb> original;
  for (int y = 0; y < picture->GetHeight(); ++y)
    for (int x = 0; x < picture->GetWidth(); ++x) original.push_back(PixelRgb(*picture, x, y));
  // All 236 colours occur, so the octree must keep every one as its own leaf.
  ASSERT_EQ(std::set<Rgb>(original.begin(), original.end()).size(), 236u);

  // Exact colours leave no error to diffuse, so every ditherer keeps them too.
  for (TGIFDitherMode mode : {gdNearest, gdFloydSteinberg, gdStucki, gdSteveArche}) {
    SCOPED_TRACE(testing::Message() << "dither mode " << int(mode));
    TGIFImage gif;
    gif.ColorReduction = grOctreeSystem;
    gif.DitherMode = mode;
    // Assign reduces the picture with the ColorReduction and DitherMode set above and builds one
    // frame.
    gif.Assign(picture.get());
    ASSERT_EQ(gif.Images.Count(), 1);
    const TGIFColorMap& map = gif.Images[0]->ColorMap;
    // grOctreeSystem always gives 256 entries.
    ASSERT_EQ(map.Count(), 256);
    for (int i = 0; i < 10; ++i) {
      const TRGBQuad& low = StockPalette().palPalEntry[i];
      const TRGBQuad& high = StockPalette().palPalEntry[10 + i];
      EXPECT_EQ(map.Colors(i), RGB(low.rgbRed, low.rgbGreen, low.rgbBlue));
      EXPECT_EQ(map.Colors(246 + i), RGB(high.rgbRed, high.rgbGreen, high.rgbBlue));
    }
    // Without Pillow only the in-library checks run; the skip comes after the loop so they are not
    // lost.
    if (giftest::PillowPython().empty()) continue;
    TTempDir dir;
    gif.SaveToFile(dir.File("p.gif"));
    EXPECT_EQ(PillowRgb(dir.File("p.gif")), original);
  }
  // Marks the test skipped once the in-library checks above have run.
  if (giftest::PillowPython().empty()) GTEST_SKIP() << "Pillow is not installed";
}

// With grNone the frame's colour map is collected from the picture's own colours.
TEST(GifFrame, TrueColourWithoutReductionOverflowsBeyond256Colours) {
  // 300 distinct colours, more than a 256-entry map can take.
  const std::vector<Rgb> colors = DistinctKeyColors(300, 5);
  auto picture = TrueColorImage(30, 10, [&](int x, int y) { return colors[size_t(y * 30 + x)]; });
  TGIFImage gif;
  gif.ColorReduction = grNone;
  try {
    // Expected to throw before finishing.
    gif.Assign(picture.get());
    ADD_FAILURE() << "no exception";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Color table overflow");
  }
  // The colours of a smaller picture are collected in the order met.
  auto small = TrueColorImage(3, 1, [&](int x, int) { return colors[size_t(2 - x)]; });
  // The same image object is reused after the exception.
  gif.Assign(small.get());
  ASSERT_EQ(gif.Images.Count(), 1);
  EXPECT_EQ(gif.Images[0]->ColorMap.Count(), 3);
  // The picture holds colors[2], colors[1], colors[0] from the left, so entry 0 is colors[2].
  EXPECT_EQ(gif.Images[0]->ColorMap.Colors(0), RGB(colors[2].r, colors[2].g, colors[2].b));
}

TEST(GifFrame, TransparencyMaskAddsABlackTransparentEntry) {
  // A 16 x 16 paletted picture with entries (i, 200, 255 - i), whose indices cycle through all
  // entries.
  auto Paletted = [](int entries) {
    auto img = std::make_unique<TDibGraphic>();
    TLogPalette pal;
    pal.palVersion = 0x300;
    pal.palNumEntries = uint16_t(entries);
    // Entries are stored blue first, so red is i and blue is 255 - i.
    for (int i = 0; i < entries; ++i) pal.palPalEntry[i] = TRGBQuad{uint8_t(i), 200, uint8_t(255 - i), 0};
    img->NewImage(16, 16, ifColor256, &pal, 96, 96);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) img->SetPixelIndex(x, y, uint8_t((y * 16 + x) % entries));
    return img;
  };
  TDibGraphic mask;
  mask.NewImage(16, 16, ifBlackWhite, nullptr, 96, 96);
  // Mask index 1 marks a pixel transparent.
  for (int i = 0; i < 16; ++i) mask.SetPixelIndex(i, i, 1);  // the diagonal is transparent
  TDibGraphic noMask;
  noMask.NewImage(16, 16, ifBlackWhite, nullptr, 96, 96);

  struct Case {
    int entries;
    const TDibGraphic* mask;
    int expectedEntries;
    bool transparent;
  } cases[] = {{255, &mask, 256, true}, {256, &mask, 256, false}, {40, &noMask, 40, false}, {40, nullptr, 40, false}};
  // 255 entries leave room for a transparent entry, which becomes entry 255; 256 leave none, so no
  // transparency is added; an empty mask or no mask changes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries");
    auto picture = Paletted(c.entries);
    TGIFImage gif;
    auto frame = std::make_unique<TGIFSubImage>(&gif);
    // Assign takes the picture and the optional mask.
    frame->Assign(picture.get(), c.mask);
    TGIFSubImage& f = *frame;
    gif.Add(std::move(frame));
    // The palette grows by one only when a transparent entry was added.
    EXPECT_EQ(f.ColorMap.Count(), c.expectedEntries);
    EXPECT_EQ(f.Transparent(), c.transparent);
    // A graphic control extension exists exactly when the frame is transparent.
    ASSERT_EQ(f.GraphicControlExtension() != nullptr, c.transparent);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Transparent pixels take the added entry, whose index equals the old entry count.
        const int expected = c.transparent && x == y ? c.entries : (y * 16 + x) % c.entries;
        ASSERT_EQ(f.Pixels(x, y), expected) << x << "," << y;
      }
    // The remaining checks concern only the transparent entry.
    if (!c.transparent) continue;
    EXPECT_EQ(f.GraphicControlExtension()->TransparentColorIndex(), 255);
    EXPECT_EQ(f.ColorMap.Colors(255), RGB(0, 0, 0));
    if (giftest::PillowPython().empty()) continue;
    // Pillow finds the transparent index in the file.
    TTempDir dir;
    gif.SaveToFile(dir.File("t.gif"));
    std::string out;
    // A short Python script prints the transparency index Pillow read from the file.
    ASSERT_EQ(RunProgram({giftest::PillowPython(), "-c",
                          "import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).info.get('transparency'))",
                          dir.File("t.gif")},
                         &out),
              0);
    // The printed value ends with the newline print adds.
    EXPECT_EQ(out, "255\n");
  }
}

// Compares THashTable::Hash with the plain remainder formula for every key below 1 << 20,
// 1,048,576 keys in all.
TEST(GifFrame, LzwHashIsTheRemainderFor20BitKeys) {
  // The writer's hash takes the remainder by multiplication; it must agree for every possible key.
  int wrong = 0;
  // E.g. key 16 gives (1 ^ 16) % 8009 = 17.
  for (uint32_t key = 0; key < (1u << 20); ++key) wrong += THashTable::Hash(key) != int(((key >> 4) ^ key) % 8009);
  EXPECT_EQ(wrong, 0);
}
