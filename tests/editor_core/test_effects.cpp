// The effects of the live-preview dialog: each deterministic effect against a numpy transcription of
// its rule, byte for byte; the random ones by their bounds; the degenerate pictures that once looped or
// read outside the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "editor/core/adjustmodel.h"
#include "editor/core/effects.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

const char* EffectName(TAdjustEffect e) {
  static const char* names[] = {"Brightness", "Contrast",   "Saturation",   "Mosaic",     "FishEye",
                                "SplitBlur",  "Gaussian",   "ColorNoise",   "MonoNoise",  "Red",
                                "Green",      "Blue",       "Squeeze",      "Split",      "RippleTooth",
                                "RippleRandom", "TileNormal", "TileOverlap", "Posterize", "Solarize"};
  return names[static_cast<int>(e)];
}

// A true-colour picture of random bytes (every value, so every clamp and threshold is crossed).
std::unique_ptr<TDibGraphic> RandomPicture(int w, int h, unsigned seed) {
  auto image = std::make_unique<TDibGraphic>();
  image->NewImage(w, h, ifTrueColor, nullptr, 96, 96);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < 3 * w; ++i) image->ScanLine(y)[i] = static_cast<uint8_t>(rng());
  return image;
}

// The picture's bytes, top row first, without row padding.
std::vector<uint8_t> BytesOf(const TDibGraphic& image) {
  std::vector<uint8_t> out;
  for (int y = 0; y < image.Height(); ++y)
    out.insert(out.end(), image.ScanLine(y), image.ScanLine(y) + 3 * image.Width());
  return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The preview the dialog's model computes.
std::vector<uint8_t> Effect(const TDibGraphic& picture, TAdjustEffect effect, int sub, int position, int intensity,
                            uint32_t seed = 1) {
  TAdjustModel model(picture, effect, sub, seed);
  model.Apply(position, intensity);
  return BytesOf(model.Preview());
}

struct TPictureSize {
  int w, h;
};
// Odd sizes, a picture taller than wide (the fisheye's corners leave its lens) and 1-pixel sides.
constexpr TPictureSize kSizes[] = {{37, 23}, {12, 41}, {1, 9}, {9, 1}, {1, 1}, {2, 2}};
constexpr int kPositions[] = {0, 1, 49, 50, 51, 99, 100};

struct TVariant {
  TAdjustEffect effect;
  int sub = 0;
  int intensity = 50;
};

std::vector<TVariant> DeterministicVariants() {
  std::vector<TVariant> v;
  for (TAdjustEffect e : {TAdjustEffect::Brightness, TAdjustEffect::Contrast, TAdjustEffect::Saturation,
                          TAdjustEffect::Mosaic, TAdjustEffect::FishEye, TAdjustEffect::SplitBlur,
                          TAdjustEffect::Gaussian, TAdjustEffect::RippleTooth, TAdjustEffect::TileNormal,
                          TAdjustEffect::TileOverlap, TAdjustEffect::Posterize, TAdjustEffect::Solarize})
    v.push_back({e});
  for (TAdjustEffect e : {TAdjustEffect::Red, TAdjustEffect::Green, TAdjustEffect::Blue})
    for (int intensity : {0, 50, 100}) v.push_back({e, 0, intensity});
  for (int sub = 1; sub <= kSqueezeModes; ++sub) v.push_back({TAdjustEffect::Squeeze, sub});
  for (int sub = 1; sub <= kSplitModes; ++sub) v.push_back({TAdjustEffect::Split, sub});
  return v;
}

}  // namespace

namespace {

// Runs every variant at every position on each picture, here and in the numpy transcription, and
// compares: byte for byte, except the fisheye (single precision on both sides), which may be one apart
// on at most 0.1 % of its bytes.
void CompareWithNumpy(const std::vector<TPictureSize>& sizes, const std::vector<TVariant>& variants,
                      const std::vector<int>& positions) {
  const std::string python = PythonWith("numpy");
  if (python.empty()) GTEST_SKIP() << "numpy is missing";
  TTempDir dir;
  struct TJob {
    std::string name, label;
    bool fisheye;
    std::vector<uint8_t> ours;
  };
  std::vector<TJob> jobs;
  std::ofstream list(dir.File("jobs.txt"));
  int picIndex = 0;
  for (const TPictureSize& size : sizes) {
    const auto picture = RandomPicture(size.w, size.h, 100 + picIndex);
    const std::string picFile = dir.File("pic" + std::to_string(picIndex++));
    const std::vector<uint8_t> bytes = BytesOf(*picture);
    std::ofstream(picFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    for (const TVariant& v : variants)
      for (int p : positions) {
        TJob job;
        job.name = "out" + std::to_string(jobs.size());
        job.label = std::string(EffectName(v.effect)) + " sub " + std::to_string(v.sub) + " at " + std::to_string(p) +
                    " intensity " + std::to_string(v.intensity) + " on " + std::to_string(size.w) + "x" +
                    std::to_string(size.h);
        job.fisheye = v.effect == TAdjustEffect::FishEye;
        job.ours = Effect(*picture, v.effect, v.sub, p, v.intensity);
        list << job.name << ' ' << EffectName(v.effect) << ' ' << v.sub << ' ' << p << ' ' << v.intensity << ' '
             << picFile << ' ' << size.w << ' ' << size.h << '\n';
        jobs.push_back(std::move(job));
      }
  }
  list.close();
  std::string err;
  ASSERT_EQ(RunProgram({python, QUOREL_SOURCE_DIR "/tests/editor_core/effects_reference.py", dir.File("jobs.txt"),
                        dir.path}, nullptr, &err),
            0)
      << err;

  size_t fisheyeBytes = 0, fisheyeOff = 0;
  for (const TJob& job : jobs) {
    const std::vector<uint8_t> theirs = ReadBytes(dir.File(job.name));
    ASSERT_EQ(theirs.size(), job.ours.size()) << job.label;
    for (size_t i = 0; i < theirs.size(); ++i) {
      const int diff = std::abs(int(theirs[i]) - int(job.ours[i]));
      if (job.fisheye) {
        ++fisheyeBytes;
        fisheyeOff += diff != 0;
        ASSERT_LE(diff, 1) << job.label << ", byte " << i;
      } else {
        ASSERT_EQ(diff, 0) << job.label << ", byte " << i << ": ours " << int(job.ours[i]) << ", numpy "
                           << int(theirs[i]);
      }
    }
  }
  EXPECT_LE(fisheyeOff * 1000, fisheyeBytes) << fisheyeOff << " of " << fisheyeBytes << " fisheye bytes differ";
}

}  // namespace

TEST(Effects, AgreeWithANumpyTranscriptionOfTheirRules) {
  CompareWithNumpy(std::vector<TPictureSize>(std::begin(kSizes), std::end(kSizes)), DeterministicVariants(),
                   std::vector<int>(std::begin(kPositions), std::end(kPositions)));
}

// On this picture the lens sends a few points near its rim more than 2^31 pixels away (at 58); they fold
// back in 64 bits.
TEST(Effects, FisheyeRimPointsFoldBackIntoThePicture) {
  CompareWithNumpy({{285, 855}}, {{TAdjustEffect::FishEye}}, {0, 58, 100});
}

TEST(Effects, OpeningPositionsShowWhatTheUserExpects) {
  const auto picture = RandomPicture(31, 17, 7);
  const std::vector<uint8_t> plain = BytesOf(*picture);
  // Neutral positions leave the picture as it is.
  for (const TVariant& v : {TVariant{TAdjustEffect::Brightness}, TVariant{TAdjustEffect::Contrast},
                            TVariant{TAdjustEffect::Mosaic}, TVariant{TAdjustEffect::SplitBlur},
                            TVariant{TAdjustEffect::ColorNoise}, TVariant{TAdjustEffect::MonoNoise},
                            TVariant{TAdjustEffect::RippleTooth}, TVariant{TAdjustEffect::RippleRandom}}) {
    const int p = v.effect == TAdjustEffect::Brightness || v.effect == TAdjustEffect::Contrast ? 50 : 0;
    EXPECT_EQ(Effect(*picture, v.effect, v.sub, p, 50), plain) << EffectName(v.effect);
  }
  // Saturation opens at 0: every pixel grey, the mean of its three bytes.
  const std::vector<uint8_t> grey = Effect(*picture, TAdjustEffect::Saturation, 0, 0, 50);
  for (size_t i = 0; i < grey.size(); i += 3) {
    const int mean = (plain[i] + plain[i + 1] + plain[i + 2]) / 3;
    ASSERT_EQ(grey[i], mean);
    ASSERT_EQ(grey[i + 1], mean);
    ASSERT_EQ(grey[i + 2], mean);
  }
  // Red as opened (intensity 50, position 0): nothing lies strictly between 50 and 0.
  const std::vector<uint8_t> red = Effect(*picture, TAdjustEffect::Red, 0, 0, 50);
  for (size_t i = 0; i < red.size(); i += 3) {
    ASSERT_EQ(red[i + 2], 0);
    ASSERT_EQ(red[i], plain[i]);
  }
  // Posterize at 1 (level 2) keeps white white.
  TDibGraphic white;
  white.NewImage(3, 2, ifTrueColor, nullptr, 96, 96);
  std::fill(white.Bits(), white.Bits() + white.RowStride() * 2, uint8_t(255));
  EXPECT_EQ(Effect(white, TAdjustEffect::Posterize, 0, 1, 50), std::vector<uint8_t>(18, 255));
}

TEST(Effects, NoiseStaysWithinHalfItsAmount) {
  const auto picture = RandomPicture(64, 48, 3);
  const std::vector<uint8_t> plain = BytesOf(*picture);
  for (TAdjustEffect e : {TAdjustEffect::ColorNoise, TAdjustEffect::MonoNoise})
    for (int p : {1, 30, 100}) {
      const std::vector<uint8_t> noisy = Effect(*picture, e, 0, p, 50, 1234);
      const int a = 2 * p;
      // A byte whose every possible move stays inside 0..255.
      auto unclamped = [&](int c) { return c - a / 2 >= 0 && c + a - 1 - a / 2 <= 255; };
      int lowest = 255, highest = -255;
      for (size_t i = 0; i < noisy.size(); ++i) {
        const int move = noisy[i] - plain[i];
        ASSERT_LE(std::abs(move), a / 2) << EffectName(e) << " at " << p;
        // Unclamped bytes show the whole range of Random(a) - a div 2.
        if (unclamped(plain[i])) lowest = std::min(lowest, move), highest = std::max(highest, move);
      }
      EXPECT_EQ(lowest, -a / 2) << EffectName(e) << " at " << p;
      EXPECT_EQ(highest, a - 1 - a / 2) << EffectName(e) << " at " << p;
      if (e != TAdjustEffect::MonoNoise) continue;
      // Mono noise moves the three bytes of a pixel alike wherever none of them was clamped.
      for (size_t i = 0; i < noisy.size(); i += 3) {
        if (!std::all_of(&plain[i], &plain[i + 3], unclamped)) continue;
        ASSERT_EQ(noisy[i] - plain[i], noisy[i + 1] - plain[i + 1]);
        ASSERT_EQ(noisy[i] - plain[i], noisy[i + 2] - plain[i + 2]);
      }
    }
}

TEST(Effects, RippleRandomMovesEachPixelDownItsOwnColumn) {
  // Each pixel names its own position, so the result shows where every pixel came from.
  const int w = 40, h = 30;
  TDibGraphic picture;
  picture.NewImage(w, h, ifTrueColor, nullptr, 96, 96);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = picture.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
    }
  for (int position : {1, 2, 9, 100}) {
    TAdjustModel model(picture, TAdjustEffect::RippleRandom, 0, 99);
    model.Apply(position, 50);
    const int m = std::min(h / 2, position);
    std::map<int, int> offsets;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = model.Preview().ScanLine(y) + 3 * x;
        ASSERT_EQ(p[0], x) << "column " << x << " row " << y;
        const int k = y - p[1];
        ASSERT_TRUE(k >= 0 && k <= std::max(0, m - 1)) << "offset " << k << " at " << position;
        ++offsets[k];
      }
    // Offsets up to m - 1 all occur (Random(1) is always 0).
    EXPECT_EQ(int(offsets.size()), std::max(1, m)) << position;
  }
}

// Every effect at the ends of its bar on pictures with 1- and 2-pixel sides (the tiles once looped for
// ever, squeeze and split divided by zero on one row, split blur read past the last row): under the
// sanitizers this shows any read outside the picture.
TEST(Effects, DegeneratePicturesKeepTheirSize) {
  for (const TPictureSize& size : {TPictureSize{1, 1}, TPictureSize{1, 2}, TPictureSize{2, 1}, TPictureSize{2, 2},
                                   TPictureSize{3, 1}, TPictureSize{1, 5}})
    for (int e = 0; e <= static_cast<int>(TAdjustEffect::Solarize); ++e)
      for (int sub : {1, 2, 6, 7})
        for (int p : {0, 1, 100}) {
          const auto picture = RandomPicture(size.w, size.h, 5);
          TAdjustModel model(*picture, static_cast<TAdjustEffect>(e), sub, 1);
          model.Apply(p, 50);
          ASSERT_EQ(model.Preview().Width(), size.w);
          ASSERT_EQ(model.Preview().Height(), size.h);
          ASSERT_EQ(model.Preview().ImageFormat(), ifTrueColor);
        }
  // The tiles leave a picture too small for a tile as it is.
  const auto thin = RandomPicture(1, 7, 2);
  EXPECT_EQ(Effect(*thin, TAdjustEffect::TileNormal, 0, 100, 50), BytesOf(*thin));
  EXPECT_EQ(Effect(*thin, TAdjustEffect::TileOverlap, 0, 0, 50), BytesOf(*thin));
}

TEST(Effects, PalettePicturesArePreviewedInTheirRealColours) {
  TDibGraphic palette;
  palette.NewImage(13, 7, ifColor256, nullptr, 96, 96);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) palette.SetPixelIndex(x, y, uint8_t(x * 19 + y * 5));
  TDibGraphic expanded;
  CopyAsTrueColor(palette, expanded);
  ASSERT_EQ(expanded.ImageFormat(), ifTrueColor);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(expanded.GetPixelColor(x, y), [&] {
        const TColor c = palette.GetPixelColor(x, y);  // red in the low byte
        return TColor(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
      }());
  EXPECT_EQ(Effect(palette, TAdjustEffect::Solarize, 0, 40, 50), Effect(expanded, TAdjustEffect::Solarize, 0, 40, 50));
}

// Posterize and solarize give the same pixels into a second picture as in place.
TEST(Effects, PosterizeAndSolarizeIntoASecondPictureMatchInPlace) {
  for (int value : {1, 2, 31, 101}) {
    const auto source = RandomPicture(17, 9, unsigned(value));
    TDibGraphic inPlace, separate;
    for (auto rows : {&PosterizeRows, &SolarizeRows}) {
      CopyAsTrueColor(*source, inPlace);
      rows(inPlace, inPlace, value);
      separate.NewImage(17, 9, ifTrueColor, nullptr, 96, 96);
      rows(*source, separate, value);
      EXPECT_EQ(BytesOf(separate), BytesOf(inPlace)) << value;
    }
  }
}
