// TFastDIB's layouts and its BMP reader and writer: round trips, the bytes written, files of
// ImageMagick and Pillow read to their pixels (and ours read by them), hand-made RLE and top-down
// files, and one damaged file per header check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "editor/core/fastdib.h"
#include "editor/core/fastfiles.h"
#include "platform/displayinfo.h"
#include "support/imagecheck.h"
#include "support/peers.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Sets the display depth for the lifetime of the object.
struct TDisplayDepth {
  // Keeps a full copy of the current display info so that the destructor restores every field, not
  // only the depth changed here.
  explicit TDisplayDepth(int depth) : saved(platform::GetDisplayInfo()) {
    platform::DisplayInfo info = saved;
    info.colorDepth = depth;
    platform::SetDisplayInfo(info);
  }
  ~TDisplayDepth() { platform::SetDisplayInfo(saved); }
  platform::DisplayInfo saved;
};

// Every pixel as 8-bit red, green, blue: palette entries for 8 bits and less, 16-bit channels widened
// by repeating their top bits.
TRgbImage RgbOf(const TFastDIB& dib) {
  TRgbImage out{dib.Width(), dib.AbsHeight(), {}};
  // Scales a channel of Bits bits up to 8 bits by putting its top bits into the freed low bits.
  // For 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132. For 6 bits, 63 gives 252 | 3 =
  // 255.
  auto widen = [](uint32_t v, int bits) { return uint8_t((v << (8 - bits)) | (v >> (2 * bits - 8))); };
  for (int y = 0; y < dib.AbsHeight(); ++y) {
    const uint8_t* row = dib.Scanlines(y);
    for (int x = 0; x < dib.Width(); ++x) {
      uint8_t r, g, b;
      if (dib.Bpp() <= 8) {
        const int bits = dib.Bpp(), perByte = 8 / bits;
        // Packed indices are read from the most significant bits first. At 4 bits, x = 0 shifts by
        // 4 (high nibble) and x = 1 by 0 (low nibble). At 1 bit, x = 0 shifts by 7.
        const int index = (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
        const TFColorA c = dib.Colors()[size_t(index)];
        r = c.r, g = c.g, b = c.b;
      } else if (dib.Bpp() == 16) {
        // A 16-bit pixel is stored little-endian, low byte first.
        const uint32_t p = uint32_t(row[2 * x] | row[2 * x + 1] << 8);
        const int gBits = dib.BitFormat() == 565 ? 6 : 5;
        // Red sits above green and blue, so it shifts by 11 in 565 and by 10 in 555. Green always
        // shifts by 5, and blue takes the low 5 bits.
        r = widen((p & dib.RMask()) >> (5 + gBits), 5);
        g = widen((p & dib.GMask()) >> 5, gBits);
        b = widen(p & dib.BMask(), 5);
      } else {
        // 24- and 32-bit pixels are stored blue, green, red. The fourth byte of a 32-bit pixel is
        // not read.
        const uint8_t* p = row + x * (dib.Bpp() / 8);
        r = p[2], g = p[1], b = p[0];
      }
      out.rgb.insert(out.rgb.end(), {r, g, b});
    }
  }
  return out;
}

// Channels cut to the bits a 16-bit layout keeps.
TRgbImage Cut(TRgbImage image, int bitFormat) {
  // Only the two 16-bit layouts lose bits, so any other format is compared at full 8 bits.
  if (bitFormat != 555 && bitFormat != 565) return image;
  for (size_t i = 0; i < image.rgb.size(); ++i)
    image.rgb[i] = uint8_t(image.rgb[i] >> (i % 3 == 1 && bitFormat == 565 ? 2 : 3));
  return image;
}

TFastDIB RandomDib(int w, int h, int bpp, int bitFormat, unsigned seed) {
  TFastDIB dib;
  dib.SetSize(w, h, bitFormat, bpp);
  std::mt19937 rng(seed);
  // Fills all ImageSize bytes with random values, row padding included, so a round trip must carry
  // the padding bytes as well.
  for (int64_t i = 0; i < dib.ImageSize(); ++i) dib.Bits()[i] = uint8_t(rng());
  if (bpp <= 8)
    for (int i = 0; i < (1 << bpp); ++i) dib.Colors()[size_t(i)] = TFColorA{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  return dib;
}

// Writes through an in-memory stream so the tests can inspect the exact bytes of the file.
std::vector<uint8_t> Saved(const TFastDIB& dib) {
  TMemoryStream out;
  SaveToStream(dib, out);
  return out.Bytes();
}

// Loads from a byte vector the same way a file would be read, which lets the tests build or damage
// files in memory.
TFastDIB Loaded(const std::vector<uint8_t>& bytes) {
  TFastDIB dib;
  LoadFromMemory(dib, bytes.data(), bytes.size());
  return dib;
}

// The top byte is widened to uint32_t before shifting, so a byte of 128 or more is not shifted
// into the sign bit of an int.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }

// A BMP with a 40-byte info header (or a core header), a palette of 4-byte (3-byte) entries and Data.
std::vector<uint8_t> MakeBmp(int width, int height, int bits, uint32_t compression, int entries,
                             const std::vector<uint8_t>& data, bool core = false) {
  const uint32_t headerSize = core ? 12 : 40, entrySize = core ? 3 : 4;
  // The pixel data starts after the 14-byte file header, the info header and the palette. For
  // example, a 40-byte header with 16 entries gives 14 + 40 + 64 = 118.
  const uint32_t offset = 14 + headerSize + entries * entrySize;
  std::vector<uint8_t> b(offset);
  b[0] = 'B', b[1] = 'M';
  // The total file size at offset 2 counts the headers, the palette and the data.
  Set32(b, 2, uint32_t(offset + data.size()));
  Set32(b, 10, offset);
  Set32(b, 14, headerSize);
  if (core) {
    // A core header stores width, height, planes and bit count as 16-bit fields, and it has no
    // compression field.
    Set16(b, 18, uint32_t(width)), Set16(b, 20, uint32_t(height)), Set16(b, 22, 1), Set16(b, 24, uint32_t(bits));
  } else {
    Set32(b, 18, uint32_t(width)), Set32(b, 22, uint32_t(height)), Set16(b, 26, 1), Set16(b, 28, uint32_t(bits));
    Set32(b, 30, compression);
    // The image size field is set to the byte count of Data as given, whether it is raw rows or
    // run-length codes.
    Set32(b, 34, uint32_t(data.size()));
  }
  for (int i = 0; i < entries; ++i) {
    uint8_t* e = b.data() + 14 + headerSize + i * entrySize;
    // Entries are stored blue, green, red, with red = 255 - i. Entry 5 therefore has red 250, and
    // the blue value i * 16 wraps for i of 16 and above.
    e[0] = uint8_t(i * 16), e[1] = uint8_t(i), e[2] = uint8_t(255 - i);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The 4- or 8-bit indices of a loaded bitmap, top row first.
std::vector<std::vector<int>> Indices(const TFastDIB& dib) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < dib.AbsHeight(); ++y) {
    std::vector<int> row;
    for (int x = 0; x < dib.Width(); ++x)
      row.push_back(dib.Bpp() == 4 ? (dib.Scanlines(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15 : dib.Scanlines(y)[x]);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

TEST(FastDib, LayoutFollowsDepthAndScreen) {
  struct Case {
    int screenDepth, width, bitFormat, bpp;
    // bWidth is the padded row length in bytes. The expected gaps equal bWidth minus width * bpp /
    // 8 rounded down: 24 bits at width 5 gives 16 - 15 = 1, and 4 bits gives 4 - 2 = 2.
    int wantBpp, bWidth, gap, format;
    uint32_t r, g, b;
    int shifts[5];  // BShr GShr GShl RShr RShl
  } cases[] = {
      {24, 5, 0, 24, 24, 16, 1, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
      {24, 5, 0, 8, 8, 8, 3, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
      {24, 5, 0, 4, 4, 4, 2, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
      {24, 5, 0, 1, 1, 4, 4, 0, 0, 0, 0, {0, 0, 0, 0, 0}},
      {16, 5, 0, 16, 16, 12, 2, 565, 0xF800, 0x07E0, 0x001F, {3, 2, 5, 3, 11}},
      {15, 5, 0, 16, 16, 12, 2, 555, 0x7C00, 0x03E0, 0x001F, {3, 3, 5, 3, 10}},
      {15, 5, 565, 16, 16, 12, 2, 565, 0xF800, 0x07E0, 0x001F, {3, 2, 5, 3, 11}},
      {24, 5, 0, 32, 32, 20, 0, 888, 0xFF0000, 0xFF00, 0xFF, {0, 0, 8, 0, 16}},
      {24, 5, 0, 0, 32, 20, 0, 888, 0xFF0000, 0xFF00, 0xFF, {0, 0, 8, 0, 16}},  // X stores depth 24 in 32 bits
      {16, 5, 0, 0, 16, 12, 2, 565, 0xF800, 0x07E0, 0x001F, {3, 2, 5, 3, 11}},
  };
  for (const Case& c : cases) {
    TDisplayDepth depth(c.screenDepth);
    TFastDIB dib;
    // A negative height asks for top-down rows. AbsHeight is 3 while biHeight keeps the sign.
    dib.SetSize(c.width, -3, c.bitFormat, c.bpp);
    SCOPED_TRACE(testing::Message() << "depth " << c.screenDepth << ", bpp " << c.bpp << ", format " << c.bitFormat);
    EXPECT_EQ(dib.Bpp(), c.wantBpp);
    EXPECT_EQ(dib.BWidth(), c.bWidth);
    EXPECT_EQ(dib.Gap(), c.gap);
    EXPECT_EQ(dib.AbsHeight(), 3);
    EXPECT_EQ(dib.Info().biHeight, -3);
    EXPECT_EQ(dib.Info().biSizeImage, uint32_t(c.bWidth * 3));
    // Compression is 3 (bit fields) exactly when the layout has a mask format, and 0 for palette
    // and 24-bit layouts.
    EXPECT_EQ(dib.Info().biCompression, c.format ? 3u : 0u);
    EXPECT_EQ(dib.BitFormat(), c.format);
    EXPECT_EQ(dib.RMask(), c.r);
    EXPECT_EQ(dib.GMask(), c.g);
    EXPECT_EQ(dib.BMask(), c.b);
    const int shifts[5] = {dib.BShr(), dib.GShr(), dib.GShl(), dib.RShr(), dib.RShl()};
    EXPECT_TRUE(std::equal(shifts, shifts + 5, c.shifts));
    if (c.format) {
      EXPECT_EQ(MaskFormat(dib.RMask(), dib.GMask(), dib.BMask()), c.format);
    }
  }
  // Masks that match no known layout, here with an empty green mask, give format 0.
  EXPECT_EQ(MaskFormat(0xF800, 0, 0x1F), 0);
}

TEST(FastDib, SetSizeKeepsPixelsOnlyWhenNothingChanges) {
  TFastDIB dib = RandomDib(6, 4, 24, 0, 1);
  const TFastDIB before = dib;
  // Same size, format and depth as before: the pixels must be left as they were.
  dib.SetSize(6, 4, 0, 24);
  EXPECT_TRUE(std::equal(dib.Bits(), dib.Bits() + dib.ImageSize(), before.Bits()));
  // Changing only the height clears the whole image to zero bytes, old and new rows alike.
  dib.SetSize(6, 5, 0, 24);
  EXPECT_EQ(std::count(dib.Bits(), dib.Bits() + dib.ImageSize(), 0), dib.ImageSize());
  dib.SetSize(0, 0, 0, 0);
  EXPECT_TRUE(dib.Empty());
  // The rejected sizes are a negative width, depth 7, format 888 at 16 bits, 32769 x 32768 at 8
  // bits (one row past 2^30 bytes) and format 555 at 32 bits.
  for (auto bad : {std::array<int, 4>{-1, 4, 0, 24}, {4, 4, 0, 7}, {4, 4, 888, 16}, {32769, 32768, 0, 8}, {4, 4, 555, 32}})
    EXPECT_EQ(ErrorOf([&] { dib.SetSize(bad[0], bad[1], bad[2], bad[3]); }), "Exception: Invalid bitmap size");
}

TEST(FastFiles, RoundTripsKeepPixelsAndPalette) {
  const struct {
    int bpp, format;
  } depths[] = {{1, 0}, {4, 0}, {8, 0}, {16, 565}, {16, 555}, {24, 0}, {32, 888}};
  unsigned seed = 1;
  for (const auto& d : depths)
    for (int w : {1, 7, 13})
      for (int h : {1, 5}) {
        const TFastDIB dib = RandomDib(w, h, d.bpp, d.format, seed++);
        const TFastDIB back = Loaded(Saved(dib));
        SCOPED_TRACE(testing::Message() << d.bpp << " bits " << d.format << ", " << w << "x" << h);
        ASSERT_EQ(back.Width(), w);
        ASSERT_EQ(back.AbsHeight(), h);
        EXPECT_EQ(back.Bpp(), d.bpp);
        EXPECT_EQ(back.BitFormat(), d.format);
        // Raw bytes are compared, so palette indices and packed 16-bit values must come back bit
        // for bit.
        EXPECT_TRUE(std::equal(dib.Bits(), dib.Bits() + dib.ImageSize(), back.Bits()));
        if (d.bpp <= 8) {
          // For palette depths the entries must survive too, and this is checked through the
          // colours they give each pixel.
          EXPECT_EQ(FirstDifference(RgbOf(back), RgbOf(dib)), "");
        }
      }
}

TEST(FastFiles, WritesTheCoreAndBitFieldLayouts) {
  TFastDIB rgb = RandomDib(3, 2, 24, 0, 5);
  std::vector<uint8_t> b = Saved(rgb);
  // Plain 24-bit images are written with the 12-byte core header. The 9-byte rows are padded to
  // 12, so the file is 14 + 12 + 2 * 12 = 50 bytes.
  ASSERT_EQ(b.size(), 26u + 12 * 2);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 2), "BM");
  EXPECT_EQ(U32At(b, 2), 50u);
  EXPECT_EQ(U32At(b, 10), 26u);
  EXPECT_EQ(U32At(b, 14), 12u);
  EXPECT_EQ(U16At(b, 18), 3u);
  EXPECT_EQ(U16At(b, 20), 2u);
  EXPECT_EQ(U16At(b, 22), 1u);
  EXPECT_EQ(U16At(b, 24), 24u);
  // Scanlines(1) is the bottom row of this 2-row image, and the file stores rows bottom-up.
  EXPECT_TRUE(std::equal(b.begin() + 26, b.begin() + 38, rgb.Scanlines(1))) << "the bottom row comes first";

  TFastDIB palette = RandomDib(3, 2, 8, 0, 6);
  b = Saved(palette);
  // In the core layout the palette has 256 entries of 3 bytes each, so the pixels start at 26 +
  // 768.
  EXPECT_EQ(U32At(b, 10), 26u + 3 * 256);
  EXPECT_EQ(b.size(), 26u + 3 * 256 + 4 * 2);
  // Palette entry 7 starts at 26 + 21, and red is its third byte.
  EXPECT_EQ(b[26 + 3 * 7 + 2], palette.Colors()[7].r);

  for (int format : {565, 555}) {
    TFastDIB packed = RandomDib(3, 2, 16, format, 7);
    b = Saved(packed);
    // 16-bit layouts need masks, which the core header cannot hold, so these files use the 40-byte
    // info header.
    EXPECT_EQ(U32At(b, 14), 40u);
    EXPECT_EQ(int32_t(U32At(b, 22)), 2) << "bottom-up height";
    EXPECT_EQ(U32At(b, 30), 3u);
    // Each row is 3 * 2 = 6 bytes padded to 8, giving 16 bytes for two rows.
    EXPECT_EQ(U32At(b, 34), 16u);
    // Three 4-byte masks (red, green, blue) follow the 54 bytes of headers, so the pixels start at
    // 66.
    EXPECT_EQ(U32At(b, 10), 54u + 12);
    EXPECT_EQ(U32At(b, 54), format == 565 ? 0xF800u : 0x7C00u);
    EXPECT_EQ(U32At(b, 58), format == 565 ? 0x07E0u : 0x03E0u);
    EXPECT_EQ(U32At(b, 62), 0x1Fu);
  }

  // Sizes beyond the core header's 16-bit fields take the info header instead of wrapping.
  TFastDIB wide = RandomDib(70000, 2, 24, 0, 8);
  b = Saved(wide);
  // A width of 70000 does not fit the core header's 16-bit field, so the 40-byte header is written
  // and no palette or masks come before the pixels at 54.
  EXPECT_EQ(U32At(b, 14), 40u);
  EXPECT_EQ(U32At(b, 18), 70000u);
  EXPECT_EQ(U32At(b, 10), 54u);
  const TFastDIB back = Loaded(b);
  EXPECT_TRUE(std::equal(wide.Bits(), wide.Bits() + wide.ImageSize(), back.Bits()));
}

TEST(FastFiles, PeersReadOurFiles) {
  const bool pillow = HavePillow(), magick = HaveProgram("convert");
  if (!pillow && !magick) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
  TTempDir dir;
  const struct {
    int bpp, format;
  } depths[] = {{1, 0}, {4, 0}, {8, 0}, {16, 565}, {16, 555}, {24, 0}, {32, 888}};
  for (const auto& d : depths) {
    // Each depth gets its own seed, built from its bits and format, so each file has different
    // pixels.
    const TFastDIB dib = RandomDib(11, 6, d.bpp, d.format, unsigned(d.bpp + d.format));
    const std::string path = dir.File("ours" + std::to_string(d.bpp) + "_" + std::to_string(d.format) + ".bmp");
    SaveToFile(dib, path);
    // Both sides are cut to the bits the 16-bit layout keeps, so differences in how peers widen
    // channels are ignored.
    const TRgbImage want = Cut(RgbOf(dib), d.format);
    TRgbImage got;
    if (pillow) {
      ASSERT_TRUE(PillowRead(path, &got)) << path;
      EXPECT_EQ(FirstDifference(Cut(got, d.format), want), "") << "Pillow, " << path;
    }
    if (magick) {
      // ImageMagick writes the decoded image as 8-bit PPM on standard output.
      ASSERT_TRUE(ReadWithProgram({"convert", path, "-depth", "8", "ppm:-"}, &got)) << path;
      EXPECT_EQ(FirstDifference(Cut(got, d.format), want), "") << "ImageMagick, " << path;
    }
  }
}

TEST(FastFiles, ReadsPeerFilesToTheirPixels) {
  const bool pillow = HavePillow(), magick = HaveProgram("convert");
  if (!pillow && !magick) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
  TTempDir dir;
  const std::string source = dir.File("source.ppm");
  WriteFileBytes(source, MakePpm(PatternImage(37, 23, 0, 3)));
  const std::string fewColours = dir.File("few.ppm");
  WriteFileBytes(fewColours, MakePpm(PatternImage(37, 23, 60, 4)));
  struct Case {
    std::vector<std::string> argv;  // writes the file named last
    int format;                     // 16-bit layout expected, else 0
  };
  std::vector<Case> cases;
  if (magick) {
    cases.push_back({{"convert", source, "BMP2:" + dir.File("bmp2.bmp")}, 0});
    cases.push_back({{"convert", source, "BMP3:" + dir.File("bmp3.bmp")}, 0});
    cases.push_back({{"convert", source, dir.File("v5.bmp")}, 0});
    // An image with few colours, which can be written with a palette, is used for the RLE and
    // palette cases.
    cases.push_back({{"convert", fewColours, "-type", "Palette", "-compress", "RLE", "BMP3:" + dir.File("rle8.bmp")}, 0});
    cases.push_back({{"convert", fewColours, "-type", "Palette", "BMP2:" + dir.File("pal2.bmp")}, 0});
    // These two cases must load as 16-bit images in the named layout, not be widened to 24 bits.
    cases.push_back({{"convert", source, "-define", "bmp:subtype=RGB565", dir.File("rgb565.bmp")}, 565});
    cases.push_back({{"convert", source, "-define", "bmp:subtype=RGB555", dir.File("rgb555.bmp")}, 555});
  }
  const std::string python = pillow ? PythonWith("PIL.Image") : "";
  if (pillow) {
    // The script takes the source, the output and a mode as arguments. Mode P is made with
    // quantize(50) to get a palette image, and every other mode goes through convert.
    const std::string script = "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                               "mode = sys.argv[3]\nim = im.convert(mode) if mode != 'P' else "
                               "im.quantize(50)\nim.save(sys.argv[2])\n";
    for (const char* mode : {"RGB", "P", "L", "1"})
      cases.push_back({{python, "-c", script, source, dir.File(std::string("pil_") + mode + ".bmp"), mode}, 0});
  }
  for (Case& c : cases) {
    std::string path = c.argv.back();
    // For Pillow cases the mode is the last argument, so the output file is the one before it.
    if (c.argv[0] == python) path = c.argv[c.argv.size() - 2];
    const size_t colon = path.find(':');
    // Removes a format prefix such as "BMP2:". A colon this near the start cannot belong to an
    // absolute path.
    if (colon != std::string::npos && colon < 5) path = path.substr(colon + 1);
    ASSERT_EQ(RunProgram(c.argv), 0) << path;
    TRgbImage theirs;
    // Reference pixels come from ImageMagick when it is installed, otherwise from Pillow.
    ASSERT_TRUE(magick ? ReadWithProgram({"convert", path, "-depth", "8", "ppm:-"}, &theirs) : PillowRead(path, &theirs)) << path;
    TFastDIB dib;
    // ErrorOf gives "no error" when the load throws nothing.
    ASSERT_EQ(ErrorOf([&] { LoadFromFile(dib, path); }), "no error") << path;
    EXPECT_EQ(dib.BitFormat(), c.format) << path;
    EXPECT_EQ(FirstDifference(Cut(RgbOf(dib), c.format), Cut(theirs, c.format)), "") << path;
  }
}

TEST(FastFiles, DecodesRunLengthAndTopDownRows) {
  // RLE4, 7 x 3: a run, an odd literal, an end of line; a delta, a padded literal; a run cut at the
  // right edge, the end of the bitmap.
  const std::vector<uint8_t> rle4 = {3, 0x12, 0, 3, 0x34, 0x50, 0, 0,                     // bottom row
                                     0, 2, 2, 0, 0, 5, 0x67, 0x89, 0xA0, 0x00, 0, 0,  // middle row
                                     9, 0xBC, 0, 1};
  // Compression 2 is RLE4. Traced: the bottom row gets a run 1,2,1 and a literal 3,4,5, with its
  // last pixel left 0. The middle row skips 2 columns, then gets 6 to 10 from a 3-byte literal
  // padded to 4. The top row gets a run of 9 that is cut to 7 pixels.
  TFastDIB dib = Loaded(MakeBmp(7, 3, 4, 2, 16, rle4));
  EXPECT_EQ(Indices(dib), (std::vector<std::vector<int>>{
                              {11, 12, 11, 12, 11, 12, 11}, {0, 0, 6, 7, 8, 9, 10}, {1, 2, 1, 3, 4, 5, 0}}));
  EXPECT_EQ(dib.Colors()[5].r, 250);

  // RLE8, 5 x 4: run and literal, end of line, a delta of one column and one row, a run, end.
  const std::vector<uint8_t> rle8 = {2, 9, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 3, 7, 0, 1};
  // Compression 1 is RLE8. The bottom row gets 9,9 and a 3-byte literal padded with one zero.
  // After the end of line, the delta (1, 1) moves to column 1 two rows up, where the run of 7s is
  // placed. Rows not written stay 0.
  dib = Loaded(MakeBmp(5, 4, 8, 1, 256, rle8));
  EXPECT_EQ(Indices(dib), (std::vector<std::vector<int>>{
                              {0, 0, 0, 0, 0}, {0, 7, 7, 7, 0}, {0, 0, 0, 0, 0}, {9, 9, 1, 2, 3}}));
  // Data that ends inside a literal keeps what was decoded.
  dib = Loaded(MakeBmp(5, 1, 8, 1, 256, {0, 4, 5, 6}));
  // The literal asks for 4 indices but only 2 bytes follow, so pixels 5 and 6 are kept and the
  // rest stay 0.
  EXPECT_EQ(Indices(dib), (std::vector<std::vector<int>>{{5, 6, 0, 0, 0}}));

  // A top-down file (negative height) comes out the right way up.
  const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  // Each 2-pixel, 24-bit row is 6 bytes padded to 8. In the top-down file the first row stored is
  // the top row.
  const TFastDIB topDown = Loaded(MakeBmp(2, -2, 24, 0, 0, rows));
  const TFastDIB bottomUp = Loaded(MakeBmp(2, 2, 24, 0, 0, {7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(topDown.Scanlines(0)[0], 1);
  // Both orientations must load to the same memory layout, so only the row order in the file
  // differs.
  EXPECT_TRUE(std::equal(topDown.Bits(), topDown.Bits() + 16, bottomUp.Bits()));
}

TEST(FastFiles, DamagedFilesAreRefusedAndLeaveTheBitmap) {
  const std::vector<uint8_t> good = MakeBmp(4, 2, 8, 0, 256, std::vector<uint8_t>(8, 1));
  // The 8-bit sample has a 1024-byte palette (256 entries of 4 bytes) after 54 bytes of headers.
  const size_t paletteEnd = 14 + 40 + 1024;
  // Each damaged case starts from a copy of the good file, so only one header check fails at a
  // time.
  auto with = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  std::vector<uint8_t> bitFields16 = MakeBmp(2, 2, 16, 3, 0, std::vector<uint8_t>(8, 1));
  // Makes room for three 4-byte masks after the info header. The pixel offset is moved to 66 and
  // the masks are set to the 565 layout.
  bitFields16.insert(bitFields16.begin() + 54, 12, 0);
  Set32(bitFields16, 10, 66);
  Set32(bitFields16, 54, 0xF800), Set32(bitFields16, 58, 0x7E0), Set32(bitFields16, 62, 0x1F);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"signature", with([](auto& b) { b[1] = 'X'; })},
      {"data offset past the end", with([](auto& b) { Set32(b, 10, 5000); })},
      {"data offset inside the headers", with([](auto& b) { Set32(b, 10, 30); })},
      {"header size 64", with([](auto& b) { Set32(b, 14, 64); })},
      {"header past the end", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
      {"width 0", with([](auto& b) { Set32(b, 18, 0); })},
      {"negative width", with([](auto& b) { Set32(b, 18, uint32_t(-4)); })},
      {"height 0", with([](auto& b) { Set32(b, 22, 0); })},
      {"more than 1 GiB", with([](auto& b) { Set32(b, 18, 65536), Set32(b, 22, 65536); })},
      {"planes 2", with([](auto& b) { Set16(b, 26, 2); })},
      {"bit count 7", with([](auto& b) { Set16(b, 28, 7); })},
      {"16 bits in a core header", MakeBmp(2, 2, 16, 0, 0, std::vector<uint8_t>(8, 1), true)},
      {"RLE8 at 24 bits", MakeBmp(2, 2, 24, 1, 0, std::vector<uint8_t>(16, 1))},
      {"RLE4 at 8 bits", with([](auto& b) { Set32(b, 30, 2); })},
      {"RLE8 top-down", with([](auto& b) { Set32(b, 30, 1), Set32(b, 22, uint32_t(-2)); })},
      {"bit fields at 8 bits", with([](auto& b) { Set32(b, 30, 3); })},
      {"compression 4", with([](auto& b) { Set32(b, 30, 4); })},
      {"masks 565 swapped", [&] {
         auto b = bitFields16;
         Set32(b, 54, 0x1F), Set32(b, 58, 0x7E0), Set32(b, 62, 0xF800);
         return b;
       }()},
      {"masks 444", [&] {
         auto b = bitFields16;
         Set32(b, 54, 0xF00), Set32(b, 58, 0xF0), Set32(b, 62, 0xF);
         return b;
       }()},
      {"masks past the end", std::vector<uint8_t>(bitFields16.begin(), bitFields16.begin() + 58)},
      {"300 colours at 8 bits", with([](auto& b) { Set32(b, 46, 300); })},
      {"palette past the end", std::vector<uint8_t>(good.begin(), good.begin() + paletteEnd - 8)},
      {"pixels short by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
  };
  for (const auto& c : cases) {
    // The target holds a 3 x 3 image before each load, so a refused file is seen not to have
    // touched it.
    TFastDIB dib = RandomDib(3, 3, 24, 0, 9);
    const TFastDIB before = dib;
    EXPECT_EQ(ErrorOf([&] { LoadFromMemory(dib, c.bytes.data(), c.bytes.size()); }),
              "EInvalidGraphic: Bitmap image is not valid")
        << c.what;
    EXPECT_EQ(dib.Width(), 3) << c.what;
    EXPECT_TRUE(std::equal(dib.Bits(), dib.Bits() + dib.ImageSize(), before.Bits())) << c.what;
  }
  // The unaltered bit-field file loads, so each mask case above fails only because of its own
  // change.
  EXPECT_EQ(ErrorOf([&] { Loaded(bitFields16); }), "no error");
}

TEST(FastFiles, StreamsFromTheirPositionAndFailedWritesRaise) {
  TTempDir dir;
  const TFastDIB dib = RandomDib(5, 3, 24, 0, 11);
  std::vector<uint8_t> bytes = {'j', 'u', 'n', 'k'};
  const std::vector<uint8_t> file = Saved(dib);
  bytes.insert(bytes.end(), file.begin(), file.end());
  WriteFileBytes(dir.File("inside.bin"), std::string(bytes.begin(), bytes.end()));
  for (bool memory : {true, false}) {
    TFastDIB read;
    std::unique_ptr<TStream> stream;
    if (memory)
      stream = std::make_unique<TMemoryStream>(bytes);
    else
      stream = std::make_unique<TFileStream>(dir.File("inside.bin"), fmOpenRead);
    // At the start the stream does not begin with "BM": refused, bitmap untouched.
    EXPECT_EQ(ErrorOf([&] { LoadFromStream(read, *stream); }), "EInvalidGraphic: Bitmap image is not valid");
    EXPECT_TRUE(read.Empty());
    // Loading starts from the stream's current position, so skipping the 4 junk bytes reaches the
    // "BM" signature.
    stream->SetPosition(4);
    LoadFromStream(read, *stream);
    EXPECT_TRUE(std::equal(dib.Bits(), dib.Bits() + dib.ImageSize(), read.Bits())) << memory;
  }
  TFullDiskStream full(50);
  // A failed write to the stream must be raised as EWriteError and not be passed over.
  EXPECT_EQ(ErrorOf([&] { SaveToStream(dib, full); }), "EWriteError: Stream write error");
  SaveToFile(dib, dir.File("kept.bmp"));
  // Saving an empty bitmap must fail. The reload below shows that kept.bmp still holds the earlier
  // image afterwards.
  EXPECT_NE(ErrorOf([&] { SaveToFile(TFastDIB(), dir.File("kept.bmp")); }), "no error");
  TFastDIB again;
  LoadFromFile(again, dir.File("kept.bmp"));
  EXPECT_TRUE(std::equal(dib.Bits(), dib.Bits() + dib.ImageSize(), again.Bits()));
}

// The editor's exchange file is read only when it is a regular file: a pipe of its name (which would
// stall the editor) and a link to a device (which would be read without end) are refused at once.
TEST(FastFiles, SpecialFilesAreRefusedWithoutWaiting) {
  TTempDir dir;
  // A pipe opened for reading would wait for a writer, so it must be refused before any read is
  // tried.
  ASSERT_EQ(::mkfifo(dir.File("del1.bmp").c_str(), 0600), 0);
  // A link to /dev/zero passes an existence check but never reaches an end, so the file type is
  // what is checked.
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.bmp"));
  for (const char* name : {"del1.bmp", "zero.bmp"}) {
    TFastDIB dib;
    EXPECT_EQ(ErrorOf([&] { LoadFromFile(dib, dir.File(name)); }),
              "EFOpenError: Cannot open file \"" + dir.File(name) + "\". Not a regular file");
    // The bitmap stays empty after each refusal.
    EXPECT_TRUE(dib.Empty());
  }
}
