// The PNG writer's image data, compressed in bands on several threads: the rows are filtered by the
// rule, the bands join into one zlib stream at every band count, and every reader decodes the files
// to the picture's pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <sched.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <set>

#include "imaging/formats/pngdeflate.h"
#include "imaging/formats/pnggraphic.h"
#include "imaging/forrows.h"
#include "support/imagecheck.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Rows of varied kinds, eight at a time, so that each filter is the best for some rows: flat colour,
// ramps across and down, a smooth slope both ways, and noise.
uint8_t Sample(int x, int y, int channel) {
  const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ uint32_t(channel) * 97u) >> 13;
  switch ((y / 8) % 5) {
    case 0: return uint8_t(40 + 50 * channel);
    case 1: return uint8_t(x * (3 + channel));
    case 2: return uint8_t(y * 5 + channel * 30);
    case 3: return uint8_t((x * 3 + y * 2) / 2 + channel * 20 + (noise & 3));
    default: return uint8_t(noise);
  }
}

std::unique_ptr<TPngGraphic> Picture(TImageFormat format, int width, int height) {
  // Palette formats get a palette of their own; grey ones keep the grey palette, which makes grey files.
  TLogPalette palette{0x300, uint16_t(format == ifColor16 ? 16 : 256), {}};
  for (int i = 0; i < palette.palNumEntries; ++i)
    palette.palPalEntry[i] = TRGBQuad{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 73), 0};
  auto picture = std::make_unique<TPngGraphic>();
  picture->NewImage(width, height, format, format == ifColor16 || format == ifColor256 ? &palette : nullptr, 96, 96);
  const int colors = format == ifTrueColor ? 0 : 1 << ImageFormatToBitCount(format);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture->ScanLine(y);
    for (int x = 0; x < width; ++x) {
      if (colors) picture->SetPixelIndex(x, y, uint8_t(Sample(x, y, 0) % colors));
      else
        for (int c = 0; c < 3; ++c) row[3 * x + c] = Sample(x, y, c);
    }
  }
  return picture;
}

TPngPixels PixelsOf(const TPngGraphic& picture, bool interlaced) {
  TPngPixels pixels;
  pixels.top = picture.ScanLine(0);
  pixels.stride = picture.Height() > 1 ? picture.ScanLine(1) - picture.ScanLine(0) : 0;
  pixels.width = picture.Width();
  pixels.height = picture.Height();
  const bool trueColor = picture.ImageFormat() == ifTrueColor;
  pixels.bitsPerPixel = trueColor ? 24 : picture.BitCount();
  pixels.filtered = pixels.bitsPerPixel >= 8 && (trueColor || HasDefaultGreyPalette(picture));
  pixels.interlaced = interlaced;
  return pixels;
}

// ---- the filtered rows, worked out the plain way ----

struct TPassGeometry {
  int x0, y0, dx, dy;
};
constexpr TPassGeometry kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                      {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Each pass's rows as the file stores them before filtering (red, green, blue; indices packed from the
// high bits), every pass in order.
std::vector<std::vector<std::vector<uint8_t>>> StoredRows(const TPngGraphic& picture, bool interlaced) {
  const bool trueColor = picture.ImageFormat() == ifTrueColor;
  const int bits = trueColor ? 24 : picture.BitCount();
  std::vector<TPassGeometry> passes(kPasses, kPasses + 7);
  if (!interlaced) passes = {{0, 0, 1, 1}};
  std::vector<std::vector<std::vector<uint8_t>>> result;
  for (const TPassGeometry& p : passes) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = p.y0; y < picture.Height(); y += p.dy) {
      std::vector<uint8_t> row;
      int count = 0;
      for (int x = p.x0; x < picture.Width(); x += p.dx, ++count) {
        if (trueColor) {
          const uint8_t* bgr = picture.ScanLine(y) + 3 * x;
          row.insert(row.end(), {bgr[2], bgr[1], bgr[0]});
        } else {
          if (count * bits % 8 == 0) row.push_back(0);
          row.back() = uint8_t(row.back() | picture.GetPixelIndex(x, y) << (8 - bits - count * bits % 8));
        }
      }
      if (count > 0) rows.push_back(row);
    }
    result.push_back(rows);
  }
  return result;
}

int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The bytes zlib must give back: each row's filter type and filtered bytes.
std::vector<uint8_t> FilteredRows(const TPngGraphic& picture, bool interlaced, bool filtered, std::set<int>* types = nullptr) {
  const size_t bpp = picture.ImageFormat() == ifTrueColor ? 3 : 1;
  std::vector<uint8_t> out;
  for (const auto& pass : StoredRows(picture, interlaced)) {
    std::vector<uint8_t> prior(pass.empty() ? 0 : pass[0].size(), 0);
    for (const std::vector<uint8_t>& raw : pass) {
      std::vector<uint8_t> best = raw;
      int bestType = 0;
      if (filtered) {
        auto weight = [](const std::vector<uint8_t>& bytes) {
          long sum = 0;
          for (uint8_t v : bytes) sum += v < 128 ? v : 256 - v;
          return sum;
        };
        long bestWeight = weight(raw);
        for (int type = 1; type <= 4; ++type) {
          std::vector<uint8_t> f(raw.size());
          for (size_t i = 0; i < raw.size(); ++i) {
            const int a = i >= bpp ? raw[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
            const int predictor = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : PaethPredictor(a, b, c);
            f[i] = uint8_t(raw[i] - predictor);
          }
          if (weight(f) < bestWeight) {
            bestWeight = weight(f);
            best = f;
            bestType = type;
          }
        }
      }
      if (types) types->insert(bestType);
      out.push_back(uint8_t(bestType));
      out.insert(out.end(), best.begin(), best.end());
      prior = raw;
    }
  }
  return out;
}

std::vector<uint8_t> Joined(const TPngImageData& data) {
  std::vector<uint8_t> stream;
  for (std::span<const uint8_t> piece : data.Pieces()) stream.insert(stream.end(), piece.begin(), piece.end());
  return stream;
}

// The stream inflated by zlib (which checks its Adler-32); empty, with a failure, when zlib refuses it.
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& stream, size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  uLongf size = out.size();
  const int rc = uncompress(out.data(), &size, stream.data(), uLong(stream.size()));
  EXPECT_EQ(rc, Z_OK) << zError(rc);
  out.resize(rc == Z_OK ? size : 0);
  return out;
}

struct TPictureCase {
  const char* name;
  TImageFormat format;
  int width, height;
};

// ---- readers of the files ----

// libpng's own reading, without gamma or background: every file type as 8-bit red, green, blue.
TRgbImage LibpngRead(const std::vector<uint8_t>& file) {
  struct TSource {
    const std::vector<uint8_t>* bytes;
    size_t at;
  } source{&file, 8};
  TRgbImage image;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    ADD_FAILURE() << "libpng refused the file";
    return {};
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, size_t n) {
    auto* s = static_cast<TSource*>(png_get_io_ptr(p));
    if (n > s->bytes->size() - s->at) png_error(p, "short file");
    std::copy_n(s->bytes->data() + s->at, n, data);
    s->at += n;
  });
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.width = int(png_get_image_width(png, info));
  image.height = int(png_get_image_height(png, info));
  // Red, green, blue, with an alpha byte after them when libpng made one of a tRNS chunk (dropped).
  const size_t channels = png_get_channels(png, info), rowBytes = png_get_rowbytes(png, info);
  pixels.resize(rowBytes * size_t(image.height));
  rows.resize(size_t(image.height));
  for (int y = 0; y < image.height; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i) {
    const uint8_t* p = pixels.data() + (i / size_t(image.width)) * rowBytes + (i % size_t(image.width)) * channels;
    image.rgb.insert(image.rgb.end(), p, p + 3);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

TRgbImage RgbImageOf(const TDibGraphic& picture) { return {picture.Width(), picture.Height(), RgbOf(picture)}; }

// The file's chunk types in order, a run of IDAT chunks written once.
std::string ChunkLayout(const std::vector<uint8_t>& png) {
  std::string layout;
  for (size_t p = 8; p + 12 <= png.size();) {
    const size_t length = size_t(png[p]) << 24 | size_t(png[p + 1]) << 16 | size_t(png[p + 2]) << 8 | png[p + 3];
    const std::string type(png.begin() + long(p) + 4, png.begin() + long(p) + 8);
    if (!(type == "IDAT" && layout.ends_with("IDAT"))) layout += (layout.empty() ? "" : " ") + type;
    p += 12 + length;
  }
  return layout;
}

// Pins the calling thread to one processor for the object's lifetime.
struct TOneProcessor {
  TOneProcessor() {
    sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &saved)) {
        CPU_SET(cpu, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~TOneProcessor() { sched_setaffinity(0, sizeof saved, &saved); }
  cpu_set_t saved;
};

}  // namespace

TEST(PngDeflate, RowsTakeTheFilterWithTheSmallestMagnitudesUnlessPaletteOrBelowEightBits) {
  const TPictureCase cases[] = {
      {"true colour", ifTrueColor, 211, 83}, {"grey", ifGray256, 150, 90},   {"palette", ifColor256, 97, 41},
      {"16 greys", ifGray16, 45, 19},        {"16 colours", ifColor16, 33, 9}, {"black and white", ifBlackWhite, 77, 13},
  };
  for (const TPictureCase& c : cases)
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
      auto picture = Picture(c.format, c.width, c.height);
      const TPngPixels pixels = PixelsOf(*picture, interlaced);
      std::set<int> types;
      const std::vector<uint8_t> expected = FilteredRows(*picture, interlaced, pixels.filtered, &types);
      EXPECT_EQ(Inflated(Joined(DeflatePngImage(pixels, 5, 1)), expected.size()), expected);
      // The picture's rows call on every filter where filters apply (its passes' narrow rows on fewer),
      // and on none elsewhere.
      if (!pixels.filtered) {
        EXPECT_EQ(types, std::set<int>{0});
      } else if (!interlaced) {
        EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4}));
      }
    }
}

TEST(PngDeflate, BandsJoinIntoOneStreamAtEveryCount) {
  const TPictureCase cases[] = {
      {"true colour", ifTrueColor, 640, 480}, {"grey", ifGray256, 301, 64}, {"16 colours", ifColor16, 129, 40}};
  for (const TPictureCase& c : cases)
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced" : ""));
      auto picture = Picture(c.format, c.width, c.height);
      const TPngPixels pixels = PixelsOf(*picture, interlaced);
      const std::vector<uint8_t> expected = FilteredRows(*picture, interlaced, pixels.filtered);
      for (int bands = 1; bands <= 16; ++bands) {
        SCOPED_TRACE(std::to_string(bands) + " bands");
        const TPngImageData data = DeflatePngImage(pixels, 5, bands);
        EXPECT_EQ(int(data.bands.size()), bands);
        const std::vector<uint8_t> stream = Joined(data);
        EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
        EXPECT_EQ(Inflated(stream, expected.size()), expected);
      }
    }
}

TEST(PngDeflate, BandsFollowTheSizeAndTheProcessors) {
  auto small = Picture(ifTrueColor, 64, 64);
  EXPECT_EQ(DeflatePngImage(PixelsOf(*small, false), 5).bands.size(), 1u);
  // Forced counts stop at one band a row.
  auto threeRows = Picture(ifGray256, 50, 3);
  EXPECT_EQ(DeflatePngImage(PixelsOf(*threeRows, false), 5, 16).bands.size(), 3u);
  EXPECT_EQ(DeflatePngImage(PixelsOf(*threeRows, true), 5, 16).bands.size(), 7u);  // the passes' rows

  // A screen's worth: a band for each 256 KiB of rows at most, four for each processor; the file no more
  // than 1 % larger than in one band.
  auto large = Picture(ifTrueColor, 1920, 1080);
  const size_t bySize = 1920 * 1080 * 3 / (256 * 1024);
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const TPngPixels pixels = PixelsOf(*large, interlaced);
    const size_t oneBand = DeflatePngImage(pixels, 5, 1).Size();
    for (int bands : {0, 32}) {
      const TPngImageData data = DeflatePngImage(pixels, 5, bands);
      if (bands == 0) {
        EXPECT_EQ(data.bands.size(), AvailableProcessors() == 1 ? 1 : std::min<size_t>(4 * size_t(AvailableProcessors()), bySize));
      }
      EXPECT_LE(data.Size(), oneBand + oneBand / 100) << data.bands.size() << " bands";
    }
    TOneProcessor one;
    EXPECT_EQ(DeflatePngImage(pixels, 5).bands.size(), 1u);
  }
}

TEST(PngGraphicPeers, FilesWrittenInBandsDecodeToThePixelsInEveryReader) {
  const bool pillow = HavePillow(), magick = HaveProgram("convert"), pngcheck = HaveProgram("pngcheck");
  const TPictureCase cases[] = {
      {"tiny", ifTrueColor, 1, 1},         {"one row", ifTrueColor, 1000, 1},   {"prime width", ifTrueColor, 997, 23},
      {"4K", ifTrueColor, 3840, 2160},      {"palette", ifColor256, 641, 97},    {"16-colour palette", ifColor16, 333, 65},
      {"grey", ifGray256, 509, 77},         {"16 greys", ifGray16, 101, 33},     {"black and white", ifBlackWhite, 263, 41},
  };
  TTempDir dir;
  for (const TPictureCase& c : cases) {
    auto picture = Picture(c.format, c.width, c.height);
    const TRgbImage expected = RgbImageOf(*picture);
    for (bool interlaced : {false, true})
      for (int bands : {0, 7}) {
        SCOPED_TRACE(std::string(c.name) + (interlaced ? ", interlaced, " : ", ") + std::to_string(bands) + " bands");
        picture->Interlaced = interlaced;
        // A background everywhere it can go; a transparent colour the true-colour pictures do not hold.
        picture->SaveBackground = c.format == ifTrueColor || c.format == ifColor16 || c.format == ifColor256;
        picture->SaveTransparent = c.format == ifTrueColor;
        picture->TransparentColor = 0x010203;
        TMemoryStream stream;
        picture->SaveToStreamInBands(stream, bands);
        const std::vector<uint8_t> file = stream.Bytes();
        const std::string path = dir.File("picture.png");
        WriteFileBytes(path, std::string(file.begin(), file.end()));

        // The chunks the writer has always written, in libpng's order, the image data in one run.
        const std::string colours = c.format == ifTrueColor                             ? " tRNS bKGD"
                                    : c.format == ifColor16 || c.format == ifColor256 ? " PLTE bKGD"
                                                                                      : "";
        EXPECT_EQ(ChunkLayout(file), "IHDR gAMA" + colours + " pHYs IDAT IEND");
        EXPECT_EQ(FirstDifference(LibpngRead(file), expected), "") << "libpng";
        auto back = std::make_unique<TPngGraphic>();
        TMemoryStream input(file);
        back->LoadFromStream(input);
        EXPECT_EQ(back->ImageFormat(), c.format);
        EXPECT_EQ(FirstDifference(RgbImageOf(*back), expected), "") << "our reader";
        TRgbImage peer;
        if (pillow) {
          EXPECT_TRUE(PillowRead(path, &peer));
          EXPECT_EQ(FirstDifference(peer, expected), "") << "Pillow";
        }
        if (magick) {
          EXPECT_TRUE(ReadWithProgram({"convert", path, "-depth", "8", "ppm:-"}, &peer));
          EXPECT_EQ(FirstDifference(peer, expected), "") << "ImageMagick";
        }
        if (pngcheck) {
          std::string out;
          EXPECT_EQ(RunProgram({"pngcheck", path}, &out), 0) << out;
        }
      }
  }
}

TEST(PngDeflate, AStreamThatFillsUpAnywhereRaisesAWriteError) {
  auto picture = Picture(ifTrueColor, 700, 500);
  TMemoryStream whole;
  picture->SaveToStreamInBands(whole, 5);
  const int64_t size = whole.Size();
  // In the header chunks, inside the image data (a chunk's length, data and CRC), and at the end chunk.
  for (int64_t room : {int64_t(0), int64_t(40), int64_t(80), size / 2, size - 14, size - 5, size - 1}) {
    SCOPED_TRACE(room);
    TFullDiskStream full(room);
    EXPECT_EQ(ErrorOf([&] { picture->SaveToStreamInBands(full, 5); }), "EPNGError: Write Error");
  }
}
