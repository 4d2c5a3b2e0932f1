// The fast resizers, rotation, wave and blur against references written from their descriptions
// (fastfx_reference.py, numpy), plus the cases whose outcome can be stated without one.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "editor/core/fastdib.h"
#include "editor/core/fastfx.h"
#include "editor/core/fastsize.h"
#include "support/imagecheck.h"
#include "support/peers.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// A bitmap whose every byte (padding included) is random.
TFastDIB Random(int w, int h, int bpp, unsigned seed, int bitFormat = 0) {
  TFastDIB dib;
  // A 16-bit bitmap gets bit format 565 unless bitFormat is given; other depths pass 0 when none
  // is given.
  dib.SetSize(w, h, bitFormat ? bitFormat : (bpp == 16 ? 565 : 0), bpp);
  std::mt19937 rng(seed);
  // All ImageSize bytes are filled, not only the pixels, so row padding is random too and the
  // whole-buffer comparisons cover it.
  for (int64_t i = 0; i < dib.ImageSize(); ++i) dib.Bits()[i] = uint8_t(rng());
  // The palette gets a fixed pattern rather than random values, and it is never written to the
  // files, which hold only Bits.
  for (int i = 0; i < 256; ++i) dib.Colors()[i] = TFColorA{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
  return dib;
}

TFastDIB Filled(int w, int h, int bpp, uint8_t value) {
  TFastDIB dib;
  dib.SetSize(w, h, bpp == 16 ? 565 : 0, bpp);
  dib.Fill(value);
  return dib;
}

// Returns the whole buffer, padding included, for byte-exact comparisons.
std::vector<uint8_t> BytesOf(const TFastDIB& dib) { return {dib.Bits(), dib.Bits() + dib.ImageSize()}; }

void WriteBytes(const std::string& path, const TFastDIB& dib) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(dib.Bits()), dib.ImageSize());
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One call of a routine, its inputs and the parameters the reference needs.
struct TCase {
  std::string op;
  TFastDIB src, dst;
  // params goes to the end of the case's manifest line, space separated.
  std::string params;
  // run calls the routine under test on src and dst, writing its result into dst.
  std::function<void(const TFastDIB&, TFastDIB&)> run;
};

// Seventeen significant digits let the Python side parse back the same double the C++ routine
// receives.
std::string G(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// Cases over all four depths, odd sizes and one-pixel sides.
std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  // Each bitmap takes the next seed, so the cases differ from one another yet repeat exactly from
  // run to run.
  unsigned seed = 1;
  const struct {
    int sw, sh, dw, dh;
  } sizes[] = {{13, 7, 29, 11}, {29, 11, 13, 7}, {1, 9, 5, 3}, {9, 1, 4, 6}, {17, 12, 17, 12}, {5, 5, 1, 1}};
  for (int bpp : {8, 16, 24, 32}) {
    // channels is passed only to the bilinear and blur references.
    const int channels = bpp == 8 ? 1 : 3;
    for (const auto& s : sizes) {
      cases.push_back({"resize", Random(s.sw, s.sh, bpp, seed++), Random(s.dw, s.dh, bpp, seed++), "", FastResize});
      // Bilinear is tested at 8, 24 and 32 bits only.
      if (bpp != 16)
        cases.push_back({"bilinear", Random(s.sw, s.sh, bpp, seed++), Random(s.dw, s.dh, bpp, seed++),
                         std::to_string(channels), FastBilinear});
    }
    // The turns cover right angles, a near-full turn, a negative angle, a 1x1 source, outputs of
    // another size, and a centre (-50, 90) far outside the picture.
    const struct {
      int sw, sh, dw, dh, cx, cy;
      double angle;
    } turns[] = {{23, 15, 23, 15, 11, 7, 30.0},   {23, 15, 31, 9, 3, 12, 217.3},  {16, 9, 9, 16, 4, 4, 90.0},
                 {7, 1, 5, 9, 0, 0, 45.5},        {1, 1, 3, 3, 0, 0, 359.9},      {40, 30, 40, 30, 20, 15, -72.25},
                 {12, 12, 12, 12, -50, 90, 12.0}, {19, 13, 25, 17, 9, 6, 180.0}};
    for (const auto& t : turns)
      for (bool wrap : {false, true}) {
        // The params give cx, the angle and cy in the order the routine takes them.
        cases.push_back({wrap ? "rotatewrap" : "rotateclip", Random(t.sw, t.sh, bpp, seed++),
                         Random(t.dw, t.dh, bpp, seed++),
                         std::to_string(t.cx) + " " + G(t.angle) + " " + std::to_string(t.cy),
                         [t, wrap](const TFastDIB& a, TFastDIB& b) {
                           (wrap ? RotateWrap : RotateClip)(a, b, t.cx, (long double)t.angle, t.cy);
                         }});
      }
    // The last wave uses the small values that WaveAndBlurCases shows to move nothing; the 1x1
    // source checks the smallest picture.
    const struct {
      int sw, sh, dw, dh;
      double x, y, z;
    } waves[] = {{31, 17, 31, 17, 2.5, 3.25, 6.5}, {20, 9, 26, 13, 0.75, 10.0, 40.0}, {1, 1, 4, 3, 1.0, 1.0, 3.0},
                 {24, 24, 24, 24, 0.01, 0.01, 0.05}};
    for (const auto& w : waves)
      for (bool wrap : {false, true})
        cases.push_back({wrap ? "wavewrap" : "waveclip", Random(w.sw, w.sh, bpp, seed++),
                         Random(w.dw, w.dh, bpp, seed++), G(w.x) + " " + G(w.y) + " " + G(w.z),
                         [w, wrap](const TFastDIB& a, TFastDIB& b) {
                           (wrap ? WaveWrap : WaveClip)(a, b, (long double)w.x, (long double)w.y, (long double)w.z);
                         }});
    // A negative radius and a radius of 5 on a 3-pixel-wide image check radii below one and wider
    // than the picture.
    const struct {
      int w, h, radius;
    } blurs[] = {{1, 1, 1}, {14, 9, 1}, {11, 8, -2}, {3, 7, 5}};
    for (const auto& b : blurs) {
      TFastDIB image = Random(b.w, b.h, bpp, seed++);
      // For 16-bit images the blur params also carry the bitmap's red, green and blue masks.
      std::string params = std::to_string(b.radius) + " " + std::to_string(channels);
      if (bpp == 16)
        params += " " + std::to_string(image.RMask()) + " " + std::to_string(image.GMask()) + " " +
                  std::to_string(image.BMask());
      // Blur works in place: src and dst both start from image, and run ignores src and blurs dst.
      cases.push_back({"blur", image, image, params,
                       [r = b.radius](const TFastDIB&, TFastDIB& d) { BlurFastDIB(d, r); }});
    }
  }
  return cases;
}

}  // namespace

TEST(FastEffects, AgreeWithTheReferenceAtEveryDepth) {
  const std::string python = PythonWith("numpy");
  // An empty result means no Python with numpy was found, so the test is skipped rather than
  // failed.
  if (python.empty()) GTEST_SKIP() << "numpy is missing";
  TTempDir dir;
  std::vector<TCase> cases = Cases();
  // Each manifest line holds the case name, op, the source's Width, AbsHeight and BWidth, the same
  // three for the destination, the bytes per pixel and then params.
  std::ofstream manifest(dir.File("manifest.txt"));
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const std::string name = "c" + std::to_string(i);
    // Both bitmaps are written before any routine runs, so the reference starts from the same
    // inputs, including the destination's random starting bytes.
    WriteBytes(dir.File(name + ".src"), c.src);
    WriteBytes(dir.File(name + ".dst"), c.dst);
    manifest << name << ' ' << c.op << ' ' << c.src.Width() << ' ' << c.src.AbsHeight() << ' ' << c.src.BWidth()
             << ' ' << c.dst.Width() << ' ' << c.dst.AbsHeight() << ' ' << c.dst.BWidth() << ' '
             << c.dst.Bpp() / 8 << ' ' << c.params << '\n';
  }
  manifest.close();
  std::string err;
  // The reference leaves one cN.out per case in the same directory; a non-zero exit fails the test
  // with its error output.
  ASSERT_EQ(RunProgram({python, QUOREL_SOURCE_DIR "/tests/editor_core/fastfx_reference.py", dir.path}, nullptr, &err), 0)
      << err;
  for (size_t i = 0; i < cases.size(); ++i) {
    TCase& c = cases[i];
    // The routines run only after the reference has finished, and each result is compared byte for
    // byte with its .out file, padding included.
    c.run(c.src, c.dst);
    EXPECT_EQ(BytesOf(c.dst), ReadBytes(dir.File("c" + std::to_string(i) + ".out")))
        << c.op << " at " << c.dst.Bpp() << " bits, " << c.src.Width() << "x" << c.src.AbsHeight() << " to "
        << c.dst.Width() << "x" << c.dst.AbsHeight() << " " << c.params;
  }
}

TEST(FastEffects, RotationCases) {
  TFastDIB picture = Random(16, 9, 24, 7);
  for (int64_t i = 0; i < picture.ImageSize(); ++i) picture.Bits()[i] |= 1;  // no black pixel of its own
  // Angle 0 about the auto centre into the same size reproduces the picture.
  TFastDIB same = Filled(16, 9, 24, 0);
  // Centre (8, 4) is the middle of the 16x9 picture.
  RotateClip(picture, same, 8, 0.0L, 4);
  EXPECT_EQ(BytesOf(same), BytesOf(picture));

  // A larger output without rotation centres the picture in a black border.
  TFastDIB larger = Filled(20, 13, 24, 0);
  RotateClip(picture, larger, 10, 0.0L, 6);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 20; ++x) {
      // The 16x9 picture sits at offset ((20-16)/2, (13-9)/2) = (2, 2), so it fills x 2..17 and y
      // 2..10.
      const bool inside = x >= 2 && x < 18 && y >= 2 && y < 11;
      const uint8_t* got = larger.Scanlines(y) + x * 3;
      // Outside the picture want stays null, and three zero bytes are expected instead.
      const uint8_t* want = inside ? picture.Scanlines(y - 2) + (x - 2) * 3 : nullptr;
      EXPECT_EQ(std::vector<uint8_t>(got, got + 3), inside ? std::vector<uint8_t>(want, want + 3)
                                                           : std::vector<uint8_t>(3, 0))
          << x << "," << y;
    }

  // 90 degrees turns a wide picture on its side: clipped, the parts outside the source stay black;
  // wrapped, the repeated picture fills them.
  TFastDIB clip = Filled(16, 9, 24, 0), wrap = Filled(16, 9, 24, 0);
  RotateClip(picture, clip, 8, 90.0L, 4);
  RotateWrap(picture, wrap, 8, 90.0L, 4);
  // Turned 90 degrees, the 16x9 picture is 9 wide and 16 tall. Within the 16x9 output a 9x9 square
  // survives, so 144 - 81 = 63 pixels stay black.
  int black = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint8_t* p = clip.Scanlines(y) + x * 3;
      black += p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
  EXPECT_EQ(black, 16 * 9 - 9 * 9);  // a 9 x 9 square of the picture remains
  // Every source byte is odd, so any zero byte in the wrapped result would be a pixel left
  // unfilled.
  EXPECT_EQ(std::count(wrap.Bits(), wrap.Bits() + wrap.ImageSize(), 0), 0);

  // Rotating a bitmap into itself reads the picture as it was before the call.
  TFastDIB self = picture, expected = picture;
  // Rotating into a separate bitmap gives the expected result for rotating self into itself about
  // (3, 5) by 33 degrees.
  RotateWrap(picture, expected, 3, 33.0L, 5);
  RotateWrap(self, self, 3, 33.0L, 5);
  EXPECT_EQ(BytesOf(self), BytesOf(expected));
}

TEST(FastEffects, WaveAndBlurCases) {
  const TFastDIB picture = Random(21, 14, 32, 9);
  // At the dialog's starting positions the sines round to 0: nothing moves.
  for (auto wave : {WaveClip, WaveWrap}) {
    // picture is random, so any pixel taken from another place would differ from it.
    TFastDIB out = Filled(21, 14, 32, 0);
    wave(picture, out, 0.01L, 0.01L, 0.05L);
    EXPECT_EQ(BytesOf(out), BytesOf(picture));
  }
  // Blur with radius 1 on a one-pixel picture leaves it unchanged.
  for (int bpp : {8, 16, 24, 32}) {
    TFastDIB one = Random(1, 1, bpp, 3), before = one;
    BlurFastDIB(one, 1);
    EXPECT_EQ(BytesOf(one), BytesOf(before)) << bpp;
  }
}

TEST(FastEffects, BilinearStepsAQuarterPixelFromTwoToFour) {
  TFastDIB src = Filled(2, 2, 8, 0), dst = Filled(4, 4, 8, 0);
  // Both rows hold 0 and then 200, so the vertical weight cannot change the result and row 2 shows
  // the horizontal weight: 200 x 0.25 = 50, 200 x 0.5 = 100, 200 x 0.75 = 150.
  src.Scanlines(0)[1] = 200;
  src.Scanlines(1)[1] = 200;
  FastBilinear(src, dst);
  // Columns sample source positions 0, 0.25, 0.5 and 0.75.
  EXPECT_EQ(std::vector<uint8_t>(dst.Scanlines(2), dst.Scanlines(2) + 4), (std::vector<uint8_t>{0, 50, 100, 150}));
}

TEST(FastEffects, RefusedAndEmptyInputs) {
  // src is 24-bit and dst is 32-bit, so every two-bitmap routine is expected to refuse the pair.
  TFastDIB src = Random(8, 8, 24, 1), dst = Filled(8, 8, 32, 7), empty;
  const std::vector<uint8_t> before = BytesOf(dst);
  const std::function<void()> mixed[] = {
      [&] { RotateClip(src, dst, 4, 10.0L, 4); }, [&] { RotateWrap(src, dst, 4, 10.0L, 4); },
      [&] { WaveClip(src, dst, 2.0L, 2.0L, 3.0L); }, [&] { WaveWrap(src, dst, 2.0L, 2.0L, 3.0L); },
      [&] { FastResize(src, dst); }, [&] { FastBilinear(src, dst); }};
  // ErrorOf turns what the call throws into text, and all six routines must give the same
  // bit-depth message.
  for (const auto& call : mixed) EXPECT_EQ(ErrorOf(call), "Exception: Bitmaps differ in bit depth");
  // The refusal comes before any write: the destination filled with 7 is unchanged.
  EXPECT_EQ(BytesOf(dst), before);

  TFastDIB same = Filled(8, 8, 24, 7);
  // The depths now match, so only the NaN angle is left to refuse.
  EXPECT_EQ(ErrorOf([&] { RotateClip(src, same, 4, NAN, 4); }), "Exception: Invalid rotation angle");
  // A first wave amount of 0 is refused.
  EXPECT_EQ(ErrorOf([&] { WaveWrap(src, same, 0.0L, 1.0L, 1.0L); }), "Exception: Invalid wave amount");
  // Empty sources or destinations: nothing to do, nothing divided by zero.
  EXPECT_EQ(ErrorOf([&] {
              RotateWrap(empty, same, 0, 30.0L, 0);
              WaveWrap(empty, same, 1.0L, 1.0L, 1.0L);
              FastResize(empty, same);
              // Bilinear is called with an empty destination, the other way round from the calls
              // above.
              FastBilinear(same, empty);
              BlurFastDIB(empty, 1);
            }),
            "no error");
  // None of the empty calls touched the 24-bit target, which still holds only 7s.
  EXPECT_EQ(std::count(same.Bits(), same.Bits() + same.ImageSize(), 7), same.ImageSize());
}

TEST(FastEffects, WideSidesStepWithoutOverflow) {
  // 40000 pixels wide: 16.16 steps of a 32-bit accumulator would wrap past 32768 pixels.
  TFastDIB src, dst;
  // Each byte is x/157, rising from 0 to 254 along the 40000-pixel row.
  src.SetSize(40000, 1, 0, 8);
  for (int x = 0; x < 40000; ++x) src.Scanlines(0)[x] = uint8_t(x / 157);
  dst.SetSize(40000 / 2, 1, 0, 8);
  FastResize(src, dst);
  // Halving means destination x samples source 2x. At x = 16384 that is source 32768, where a
  // 32-bit 16.16 step would wrap, and 32768/157 = 208 is expected.
  for (int x : {0, 16383, 16384, 19999}) EXPECT_EQ(dst.Scanlines(0)[x], uint8_t(2 * x / 157)) << x;
  TFastDIB turned;
  turned.SetSize(40000, 1, 0, 8);
  // Angle 0 about (20000, 0) into the same size must copy the row exactly.
  RotateClip(src, turned, 20000, 0.0L, 0);
  EXPECT_EQ(BytesOf(turned), BytesOf(src));
}

// ImageMagick samples the same source positions when its affine projection maps each destination
// pixel centre to our exact source point for that pixel. The 16.16 steps drift by at most a few
// 2^-16 pixels along a row, so a pixel may differ only where the exact point lies that close to a
// pixel edge, and then it must be the source pixel on the other side of that edge.
TEST(FastEffects, RotationSamplesWhereImageMagickDoes) {
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TTempDir dir;
  const TRgbImage picture = PatternImage(41, 29, 0, 12);
  // ImageMagick reads the pattern from this PPM file.
  WriteFileBytes(dir.File("src.ppm"), MakePpm(picture));
  TFastDIB src;
  src.SetSize(41, 29, 0, 24);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 41; ++x) {
      const uint8_t* p = picture.At(x, y);
      // The channels are given in reverse of the RGB pattern's order, matching the r, g, b
      // comparison with ImageMagick's output below.
      src.Pixels24(y)[x] = TFColor{p[2], p[1], p[0]};
    }
  // The cases are the same size about the centre, a larger output about a centre near the
  // bottom-left, and a taller output at a negative angle.
  const struct {
    int dw, dh, cx, cy;
    double angle;
  } cases[] = {{41, 29, 20, 14, 30.0}, {47, 35, 5, 30, 123.4}, {30, 44, 15, 22, -61.7}};
  for (const auto& c : cases)
    for (bool wrap : {false, true}) {
      TFastDIB dst;
      dst.SetSize(c.dw, c.dh, 0, 24);
      (wrap ? RotateWrap : RotateClip)(src, dst, c.cx, (long double)c.angle, c.cy);
      // Our source point for destination (x, y) is A·(x, y) + b; ImageMagick's projection is the
      // forward map u -> A^-1·(u − b) + (0.5, 0.5).
      const long double theta = -(long double)c.angle * 3.14159265358979323846264338327950288L / 180.0L;
      const long double s = std::sin(theta), co = std::cos(theta);
      // These offsets centre the source in the destination: 47x35 gives (3, 3) and 30x44 gives
      // (-5.5, 7.5).
      const long double offX = (c.dw - 41) / 2.0L, offY = (c.dh - 29) / 2.0L;
      const long double bx = c.cx - co * c.cx + s * c.cy - offX, by = c.cy - s * c.cx - co * c.cy - offY;
      // A rotation's inverse is its transpose, and the added 0.5 shifts the result to
      // ImageMagick's pixel centres.
      const long double tx = -(co * bx + s * by) + 0.5L, ty = -(-s * bx + co * by) + 0.5L;
      std::ostringstream matrix;
      matrix.precision(17);
      matrix << double(co) << "," << double(-s) << "," << double(s) << "," << double(co) << "," << double(tx) << ","
             << double(ty);
      TRgbImage theirs;
      // A point filter with nearest interpolation makes ImageMagick pick single pixels. Tile or
      // Black virtual pixels match wrap and clip, and the viewport fixes the output at dw x dh.
      ASSERT_TRUE(ReadWithProgram({"convert", dir.File("src.ppm"), "-filter", "point", "-interpolate", "Nearest",
                                   "-virtual-pixel", wrap ? "Tile" : "Black", "-define",
                                   "distort:viewport=" + std::to_string(c.dw) + "x" + std::to_string(c.dh) + "+0+0",
                                   "-distort", "AffineProjection", matrix.str(), "-depth", "8", "ppm:-"},
                                  &theirs));
      ASSERT_EQ(theirs.width, c.dw);
      // The allowed drift grows with row length: for dw = 41 it is 43/65536, under 0.001 pixel.
      const long double tolerance = (c.dw + 2) / 65536.0L;
      auto sourceAt = [&](int64_t sx, int64_t sy, std::array<uint8_t, 3>* out) {
        if (wrap) {
          // The double modulo wraps negative coordinates: sx = -1 gives ((-1 % 41) + 41) % 41 =
          // 40.
          sx = ((sx % 41) + 41) % 41;
          sy = ((sy % 29) + 29) % 29;
        } else if (sx < 0 || sy < 0 || sx >= 41 || sy >= 29) {
          *out = {0, 0, 0};
          return;
        }
        const uint8_t* p = picture.At(int(sx), int(sy));
        *out = {p[0], p[1], p[2]};
      };
      int differing = 0;
      for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x) {
          const TFColor& ours = dst.Pixels24(y)[x];
          const uint8_t* im = theirs.At(x, y);
          if (ours.r == im[0] && ours.g == im[1] && ours.b == im[2]) continue;
          ++differing;
          // This is the exact source point A·(x, y) + b for this destination pixel.
          const long double ex = co * x - s * y + bx, ey = s * x + co * y + by;
          bool explained = false;
          for (long double dx : {-tolerance, tolerance})
            for (long double dy : {-tolerance, tolerance}) {
              std::array<uint8_t, 3> p;
              sourceAt(int64_t(std::floor(ex + dx)), int64_t(std::floor(ey + dy)), &p);
              // A difference is explained only when a corner of the tolerance box falls on a
              // source pixel equal to ours and the exact point lies within tolerance of a pixel
              // edge in x or y.
              explained |= p == std::array<uint8_t, 3>{ours.r, ours.g, ours.b} &&
                           (std::fabs(ex - std::nearbyint(ex)) < tolerance || std::fabs(ey - std::nearbyint(ey)) < tolerance);
            }
          EXPECT_TRUE(explained) << (wrap ? "wrap " : "clip ") << c.angle << " at " << x << "," << y << ": source point "
                                 << double(ex) << "," << double(ey);
        }
      // Even when each difference is explained, they must stay under 5% of the pixels: 41 x 29 /
      // 20 = 59 for the first case.
      EXPECT_LT(differing, c.dw * c.dh / 20) << (wrap ? "wrap " : "clip ") << c.angle;
    }
}
