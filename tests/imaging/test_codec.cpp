// The raster codec core and its BMP, PCX and Targa codecs, on files made byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "imaging/formats/codec.h"
#include "tests/imaging/codec_testing.h"

using namespace quorel;

namespace {

using Bytes = std::string;

void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = char(v & 0xFF), b[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
Bytes Raw(std::initializer_list<int> v) {
  Bytes b;
  for (int c : v) b.push_back(char(c));
  return b;
}

// A Windows-style bitmap: file header, an info header of cbFix bytes, Colors palette entries of four
// bytes (grey levels 0, 1, 2, ... times 16), then Data.
Bytes MakeBmp(uint32_t cbFix, int32_t width, int32_t height, int bits, uint32_t compression, uint32_t colorsUsed,
              int colors, const Bytes& data) {
  Bytes b(14 + cbFix, '\0');
  Put16(b, 0, 0x4D42);
  const uint32_t offset = 14 + cbFix + 4 * colors;
  Put32(b, 2, offset + uint32_t(data.size()));
  Put32(b, 10, offset);
  Put32(b, 14, cbFix);
  Put32(b, 18, uint32_t(width));
  Put32(b, 22, uint32_t(height));
  Put16(b, 26, 1);
  Put16(b, 28, uint32_t(bits));
  if (cbFix > 16) Put32(b, 30, compression);
  if (cbFix > 32) Put32(b, 46, colorsUsed);
  for (int i = 0; i < colors; ++i) b += Raw({i * 16 % 256, i * 16 % 256, i * 16 % 256, 0});
  return b + data;
}

// A PCX header of Planes planes of BitsPerPlane bits, the window (x0, y0)-(x1, y1) and BytesPerLine.
Bytes MakePcxHeader(int bitsPerPlane, int planes, int x0, int y0, int x1, int y1, int bytesPerLine, int version = 5) {
  Bytes b(128, '\0');
  b[0] = 10, b[1] = char(version), b[2] = 1, b[3] = char(bitsPerPlane);
  Put16(b, 4, uint32_t(x0));
  Put16(b, 6, uint32_t(y0));
  Put16(b, 8, uint32_t(x1));
  Put16(b, 10, uint32_t(y1));
  b[65] = char(planes);
  Put16(b, 66, uint32_t(bytesPerLine));
  return b;
}

Bytes Trailer256() {
  Bytes t(1, char(12));
  for (int i = 0; i < 256; ++i) t += Raw({i, 255 - i, i / 2});
  return t;
}

Bytes MakeTgaHeader(int type, int depth, int width, int height, int descriptor = 0, int mapType = 0, int mapFirst = 0,
                    int mapLength = 0, int mapEntry = 0, int idLength = 0) {
  Bytes b(18, '\0');
  b[0] = char(idLength), b[1] = char(mapType), b[2] = char(type);
  Put16(b, 3, uint32_t(mapFirst));
  Put16(b, 5, uint32_t(mapLength));
  b[7] = char(mapEntry);
  Put16(b, 12, uint32_t(width));
  Put16(b, 14, uint32_t(height));
  b[16] = char(depth), b[17] = char(descriptor);
  return b;
}

// Row Y (0 = top) of a decoded image as palette indexes or, for 24 bits, blue-green-red bytes.
std::vector<int> Row(const TDecoded& d, int y) {
  std::vector<int> v;
  const int64_t rowLength = codec_row_length(d.info.width, d.info.bits_per_pixel);
  const uint8_t* row = d.data.data() + (d.info.height - 1 - y) * rowLength;
  for (int x = 0; x < d.info.width; ++x) {
    switch (d.info.bits_per_pixel) {
      case 1: v.push_back((row[x / 8] >> (7 - x % 8)) & 1); break;
      case 4: v.push_back((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4); break;
      case 8: v.push_back(row[x]); break;
      default: v.push_back(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16)); break;
    }
  }
  return v;
}

// A stream that accepts Limit bytes, then writes no more.
class TFullStream : public TMemoryStream {
public:
  explicit TFullStream(int64_t limit) : limit_(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    const int64_t n = std::min(count, std::max<int64_t>(limit_ - Position(), 0));
    return n > 0 ? TMemoryStream::Write(buffer, n) : 0;
  }

private:
  int64_t limit_;
};

int WriteInto(TStream& stream, const TPacked& p, const char* name, const char* options) {
  int index = -1;
  codec_guess_filetype(name, &index);
  return codec_write(name, &stream, index, &p.info, p.palette.data(), p.data.data(), options);
}

}  // namespace

// ---- core ----

TEST(CodecCore, GuessesTheFormatFromWholeExtensions) {
  const struct {
    const char* name;
    int rc, index;
  } cases[] = {{"File.bmp", 0, 0},   {"FILE.BMP", 0, 0},    {"x.Rl8", 0, 0},      {"a.pcc", 0, 1},
               {"a.vst", 0, 2},      {"dir/a.TGA", 0, 2},   {"noext", 4, -1},     {"dir.d\\name", 4, -1},
               {"a.BM", 4, -1},      {"a.bmpx", 4, -1},     {"a.", 4, -1},        {"a.b/c.pcx", 0, 1}};
  for (const auto& c : cases) {
    int index = -1;
    EXPECT_EQ(codec_guess_filetype(c.name, &index), c.rc) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
  int index;
  EXPECT_EQ(codec_guess_filetype(nullptr, &index), 9);
  EXPECT_EQ(codec_guess_filetype("a.bmp", nullptr), 9);
}

TEST(CodecCore, FormatTable) {
  int count = 0;
  EXPECT_EQ(codec_query_filetype_count(nullptr), 9);
  EXPECT_EQ(codec_query_filetype_count(&count), 0);
  EXPECT_EQ(count, 3);
  const struct {
    const char *shortName, *longName, *ext;
    uint32_t flags;
  } rows[] = {{"Bitmap", "OS/2 1.1, 1.2, 2.0 / Windows 3.0 bitmap", "BMP VGA BGA RLE DIB RL4 RL8", 0xFF},
              {"PCX", "ZSoft PC Paintbrush Image format", "PCX PCC", 0xFF},
              {"Targa", "Truevision Targa/Vista bitmap", "TGA VST AFI", 0xCC}};
  for (int i = 0; i < 3; ++i) {
    codec_format_info fi;
    ASSERT_EQ(codec_query_filetype(i, &fi), 0);
    EXPECT_STREQ(fi.short_name, rows[i].shortName);
    EXPECT_STREQ(fi.long_name, rows[i].longName);
    EXPECT_STREQ(fi.extensions, rows[i].ext);
    EXPECT_EQ(fi.flags, rows[i].flags);
  }
  EXPECT_EQ(codec_query_filetype(0, nullptr), 9);
}

TEST(CodecCore, OptionWords) {
  const char* both = "inv,invb";
  EXPECT_EQ(codec_find_word(both, "inv"), both);
  EXPECT_EQ(codec_find_word(both, "invb"), both + 4);
  const char* one = "invb";
  EXPECT_EQ(codec_find_word(one, "inv"), nullptr);
  EXPECT_EQ(codec_find_word_prefix(one, "inv"), one);
  const char* mixed = " \tfoo, YDOWN\t32 ";
  EXPECT_EQ(codec_find_word(mixed, "ydown"), mixed + 7);
  EXPECT_EQ(codec_find_word(mixed, "32"), mixed + 13);
  EXPECT_EQ(codec_find_word(mixed, "3"), nullptr);
  EXPECT_EQ(codec_find_word("", "inv"), nullptr);
  // Longer than any fixed work buffer: still found, nothing overrun.
  const std::string longer = std::string(300, 'x') + " trunc";
  EXPECT_EQ(codec_find_word(longer.c_str(), "trunc"), longer.c_str() + 301);
}

TEST(CodecCore, ReadAheadDeliversEveryByteThenStaysExhausted) {
  TMemoryStream empty;
  codec_read_ahead* a = codec_create_ahead(&empty);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(codec_read_ahead_byte(a), -1);
  EXPECT_EQ(codec_read_ahead_byte(a), -1);
  codec_destroy_ahead(a);

  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  TMemoryStream stream(bytes);
  a = codec_create_ahead(&stream);
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(codec_read_ahead_byte(a), bytes[i]) << i;
  EXPECT_EQ(codec_read_ahead_byte(a), -1);
  EXPECT_EQ(codec_read_ahead_byte(a), -1);
  codec_destroy_ahead(a);
}

TEST(CodecCore, ErrorTexts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{0, "ok"},
               {1, "out of memory"},
               {3, "bad option(s)"},
               {5, "bad magic number / signiture block"},
               {7, "can't read file"},
               {8, "can't write file"},
               {9, "bad argument to codec function"},
               {300, "number of bitmap planes is not 1"},
               {302, "cbFix bad"},
               {304, "less bitmaps in file than index requested"},
               {400, "bits per pixel not 8, 16, 24 or 32"},
               {401, "unsupported compression type for bits per pixel"},
               {402, "color map entry size not 24 bits per pixel"},
               {700, "version number not 4 or 5"},
               {703, "corrupt file trailer"},
               {10, "general error"},
               {5000, "general error"},
               {-1, "general error"}};
  for (const auto& c : cases) EXPECT_STREQ(codec_error_text(c.code), c.text) << c.code;
}

TEST(CodecCore, NullArgumentsGiveBadArgument) {
  codec_info info;
  codec_rgb pal[256];
  uint8_t data[16];
  TMemoryStream s;
  EXPECT_EQ(codec_read_header(nullptr, &s, 0, &info, ""), 9);
  EXPECT_EQ(codec_read_header("a.bmp", &s, 0, nullptr, ""), 9);
  EXPECT_EQ(codec_read_header("a.bmp", &s, 0, &info, nullptr), 9);
  EXPECT_EQ(codec_read_palette(&s, 0, nullptr, pal), 9);
  EXPECT_EQ(codec_read_palette(&s, 0, &info, nullptr), 9);
  EXPECT_EQ(codec_read_data(&s, 0, &info, nullptr), 9);
  EXPECT_EQ(codec_write(nullptr, &s, 0, &info, pal, data, ""), 9);
  EXPECT_EQ(codec_write("a.bmp", &s, 0, &info, pal, data, nullptr), 9);
  EXPECT_EQ(codec_read_header("a.bmp", &s, 7, &info, ""), 9);
}

// A thread that swaps in failing file routines changes nothing for a decode on another thread.
TEST(CodecCore, FileRoutinesBelongToTheirThread) {
  TPacked p = CodecPack(PatternImage(9, 5, 0), 24);
  int rc;
  const Bytes file = CodecEncode(p, "a.tga", "", &rc);
  ASSERT_EQ(rc, 0);
  int otherRc = -1;
  std::thread other([&] {
    codec_io_setup(nullptr, nullptr, nullptr, [](codec_handle, int64_t, int) -> int64_t { return 0; },
                   [](codec_handle, void*, int64_t) -> int64_t { return -1; },
                   [](codec_handle, const void*, int64_t) -> int64_t { return -1; });
    otherRc = CodecDecode(file, "a.tga").rc;
  });
  other.join();
  EXPECT_NE(otherRc, 0);
  EXPECT_EQ(CodecDecode(file, "a.tga").rc, 0);
}

// The core hands the caller's flags to the routine set unchanged; only the default create adds its own.
TEST(CodecCore, FileRoutinesGetTheCallersFlags) {
  static int openFlags, createFlags;
  std::thread other([] {
    codec_io_setup([](const char*, int f) -> codec_handle { return openFlags = f, nullptr; },
                   [](const char*, int f) -> codec_handle { return createFlags = f, nullptr; }, nullptr, nullptr,
                   nullptr, nullptr);
    codec_file_open("x.bmp", 2);
    codec_file_create("x.bmp", 1);
  });
  other.join();
  EXPECT_EQ(openFlags, 2);
  EXPECT_EQ(createFlags, 1);
}

TEST(CodecCore, BrightnessWeights) {
  EXPECT_EQ(codec_brightness(codec_rgb{255, 255, 255}), 25500);
  EXPECT_EQ(codec_brightness(codec_rgb{1, 0, 0}), 30);
  EXPECT_EQ(codec_brightness(codec_rgb{0, 1, 0}), 60);
  EXPECT_EQ(codec_brightness(codec_rgb{0, 0, 1}), 10);
}

// ---- BMP ----

TEST(CodecBmp, InfoHeaderSizes) {
  const Bytes pixels(4, '\x11');  // one 8-bit row of 4 bytes
  for (uint32_t cbFix : {16u, 20u, 40u, 42u, 44u, 46u, 64u}) {
    TDecoded d = CodecDecode(MakeBmp(cbFix, 3, 1, 8, 0, 0, 256, pixels), "a.bmp");
    EXPECT_EQ(d.rc, 0) << cbFix;
    EXPECT_EQ(d.palette[255].red, 0xF0) << cbFix;  // colours used absent or 0: the full 256
  }
  for (uint32_t cbFix : {15u, 41u, 68u, 8u})
    EXPECT_EQ(CodecDecode(MakeBmp(cbFix, 3, 1, 8, 0, 0, 256, pixels), "a.bmp").rc, 302) << cbFix;
}

TEST(CodecBmp, ColoursUsedLimitsThePaletteRead) {
  TDecoded d = CodecDecode(MakeBmp(40, 2, 1, 8, 0, 3, 3, Raw({2, 1, 0, 0})), "a.bmp");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.palette[2].red, 32);
  EXPECT_EQ(d.palette[3].red, 0);  // left as the caller filled it
  EXPECT_EQ(Row(d, 0), (std::vector<int>{2, 1}));
}

TEST(CodecBmp, OneBitPaletteOrderFollowsInv) {
  TPacked p = CodecPack(PatternImage(13, 3, 2), 1);
  p.palette[0] = {0, 0, 0};
  p.palette[1] = {255, 255, 255};
  int rc;
  const Bytes file = CodecEncode(p, "a.bmp", "", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(file.substr(54, 8), Raw({0, 0, 0, 0, 255, 255, 255, 0}));  // black, white
  EXPECT_EQ(file.substr(62), Bytes(p.data.begin(), p.data.end()));   // the data as it is
  TDecoded kept = CodecDecode(file, "a.bmp", "inv");
  EXPECT_EQ(kept.palette[0].red, 0);
  EXPECT_EQ(kept.data, p.data);
  TDecoded swapped = CodecDecode(file, "a.bmp");
  EXPECT_EQ(swapped.palette[0].red, 255);
  EXPECT_EQ(swapped.palette[1].red, 0);
  // "invb" inverts every data byte after decoding.
  TDecoded inverted = CodecDecode(file, "a.bmp", "inv invb");
  for (size_t i = 0; i < p.data.size(); ++i) ASSERT_EQ(inverted.data[i], uint8_t(~p.data[i]));
}

TEST(CodecBmp, OneBitWriteOptions) {
  TPacked p = CodecPack(PatternImage(8, 1, 2), 1);
  p.palette[0] = {0, 0, 0};
  p.palette[1] = {255, 255, 255};
  const uint8_t bits = p.data[0];
  const struct {
    const char* options;
    bool inverted;
    bool whiteFirst;
  } cases[] = {{"", false, false},         {"darkfg", true, false}, {"lightfg", false, false},
               {"invb", true, false},      {"invb darkfg", false, false}, {"inv", false, true}};
  for (const auto& c : cases) {
    int rc;
    const Bytes file = CodecEncode(p, "a.bmp", c.options, &rc);
    ASSERT_EQ(rc, 0) << c.options;
    EXPECT_EQ(uint8_t(file[54]), c.whiteFirst ? 255 : 0) << c.options;
    EXPECT_EQ(uint8_t(file[62]), c.inverted ? uint8_t(~bits) : bits) << c.options;
  }
  // With the caller's palette white, black, "lightfg" is what inverts.
  std::swap(p.palette[0], p.palette[1]);
  int rc;
  EXPECT_EQ(uint8_t(CodecEncode(p, "a.bmp", "lightfg", &rc)[62]), uint8_t(~bits));
}

TEST(CodecBmp, WriteLayoutsAndOptionConflict) {
  TPacked p = CodecPack(PatternImage(5, 3, 16), 4);
  int rc;
  const Bytes win = CodecEncode(p, "a.bmp", "", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(uint8_t(win[10]), 54 + 64);
  EXPECT_EQ(uint8_t(win[14]), 40);
  EXPECT_EQ(win.size(), 54u + 64 + 3 * 4);
  const Bytes os2 = CodecEncode(p, "a.bmp", "1.1", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(uint8_t(os2[10]), 26 + 48);
  EXPECT_EQ(uint8_t(os2[14]), 12);
  for (const Bytes* f : {&win, &os2}) {
    TDecoded d = CodecDecode(*f, "a.bmp");
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.image, CodecToRgb(p.info, p.palette.data(), p.data.data()));
  }
  for (const char* o : {"1.1 win", "2.0,1.1"}) {
    TMemoryStream s;
    EXPECT_EQ(WriteInto(s, p, "a.bmp", o), 3);
    EXPECT_EQ(s.Size(), 0);
  }
  TPacked wide = CodecPack(PatternImage(70000, 1, 0), 24);
  TMemoryStream s;
  EXPECT_EQ(WriteInto(s, wide, "a.bmp", "1.1"), 6);  // does not fit the 16-bit fields
  EXPECT_EQ(WriteInto(s, wide, "a.bmp", ""), 0);
}

TEST(CodecBmp, EveryShortWriteIsReported) {
  TPacked p = CodecPack(PatternImage(40, 30, 256), 8);
  int rc;
  for (const char* options : {"", "invb", "1.1"}) {
    const int64_t full = int64_t(CodecEncode(p, "a.bmp", options, &rc).size());
    for (int64_t limit : {int64_t(0), int64_t(10), int64_t(54), int64_t(54 + 1024), full - 1}) {
      TFullStream s(limit);
      EXPECT_EQ(WriteInto(s, p, "a.bmp", options), 8) << limit << " " << options;
    }
  }
  TFullStream enough(int64_t(CodecEncode(p, "a.bmp", "invb", &rc).size()));
  EXPECT_EQ(WriteInto(enough, p, "a.bmp", "invb"), 0);
}

TEST(CodecBmp, Rle8) {
  // 4 x 10 image. Row 0 (bottom): a run of 3 then end of row; row 1: absolute run of 3 (padded), end of
  // row; row 2: delta (1, 1) to row 3 x 1, a run of 2 sixes, then end of bitmap in the middle of row 3.
  const Bytes rle = Raw({3, 5, 0, 0, 0, 3, 7, 8, 9, 0, 0, 0, 0, 2, 1, 1, 2, 6, 0, 1});
  TDecoded d = CodecDecode(MakeBmp(40, 4, 10, 8, 1, 0, 256, rle), "a.bmp");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(Row(d, 9), (std::vector<int>{5, 5, 5, 0}));
  EXPECT_EQ(Row(d, 8), (std::vector<int>{7, 8, 9, 0}));
  EXPECT_EQ(Row(d, 7), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(Row(d, 6), (std::vector<int>{0, 6, 6, 0}));
  for (int y = 0; y < 6; ++y) EXPECT_EQ(Row(d, y), (std::vector<int>{0, 0, 0, 0})) << y;
}

TEST(CodecBmp, Rle4) {
  // x = 1 is reached by a delta; then an encoded run of 3 pixels of 0x12; row 1: absolute run of 3 pixels.
  const Bytes rle = Raw({0, 2, 1, 0, 3, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 0, 1});
  TDecoded d = CodecDecode(MakeBmp(40, 5, 2, 4, 2, 0, 16, rle), "a.bmp");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(Row(d, 1), (std::vector<int>{0, 1, 2, 1, 0}));
  EXPECT_EQ(Row(d, 0), (std::vector<int>{3, 4, 5, 0, 0}));
}

// Damaged run-length streams stay inside the image and end with a code.
TEST(CodecBmp, HostileRunLengthStreams) {
  const struct {
    int bits, compression;
    Bytes rle;
    int rc;
  } cases[] = {
      {8, 1, Raw({255, 1, 255, 2, 0, 1}), 0},            // runs far past the row end
      {8, 1, Raw({0, 2, 255, 255, 5, 5, 0, 1}), 0},      // delta past the image
      {8, 1, Raw({0, 255}), 7},                           // absolute run cut by the end of file
      {8, 1, Raw({0, 0, 0, 0, 0, 0, 0, 0, 3, 3}), 0},     // end of row on the last row ends
      {8, 1, Raw({3, 3}), 7},                              // no end of bitmap
      {4, 2, Raw({255, 0x12, 0, 254}), 7},
      {4, 2, Raw({0, 2, 200, 0, 9, 0x11, 0, 1}), 0},
      {4, 1, Raw({0, 1}), 303},                            // RLE8 on a 4-bit header
      {8, 2, Raw({0, 1}), 303},
      {24, 1, Raw({0, 1}), 303},
      {8, 3, Raw({0, 1}), 303},
  };
  for (const auto& c : cases) {
    TDecoded d = CodecDecode(MakeBmp(40, 6, 3, c.bits, uint32_t(c.compression), 0, c.bits == 24 ? 0 : 1 << c.bits, c.rle),
                             "a.bmp");
    EXPECT_EQ(d.rc, c.rc) << c.rle.size();
  }
}

TEST(CodecBmp, HostileHeaders) {
  const Bytes row(4, '\0');
  const struct {
    Bytes file;
    int rc;
  } cases[] = {
      {"", 7},
      {"B", 7},
      {"XY" + Bytes(60, '\0'), 5},
      {MakeBmp(40, 3, 1, 8, 0, 0, 256, row).substr(0, 30), 7},          // header cut short
      {MakeBmp(40, 0, 1, 8, 0, 0, 256, row), 6},
      {MakeBmp(40, 3, -1, 8, 0, 0, 256, row), 6},                       // top-down rows
      {MakeBmp(40, -3, 1, 8, 0, 0, 256, row), 6},
      {MakeBmp(40, 3, 1, 16, 0, 0, 0, row), 301},
      {MakeBmp(40, 3, 1, 32, 0, 0, 0, row), 301},
      {MakeBmp(40, 100000, 100000, 24, 0, 0, 0, row), 6},               // beyond the size cap
      {MakeBmp(40, 20000, 20000, 8, 0, 0, 256, row), 7},                // more pixels than the file holds
      {MakeBmp(40, 3, 1, 8, 0, 0, 256, ""), 7},
      {MakeBmp(40, 3, 1, 8, 0, 0, 10, ""), 7},                          // palette cut short
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CodecDecode(cases[i].file, "a.bmp").rc, cases[i].rc) << i;
  Bytes planes = MakeBmp(40, 3, 1, 8, 0, 0, 256, row);
  Put16(planes, 26, 2);
  EXPECT_EQ(CodecDecode(planes, "a.bmp").rc, 300);
  Bytes farData = MakeBmp(40, 3, 1, 8, 0, 0, 256, row);
  Put32(farData, 10, 0xFFFFFFF0u);
  EXPECT_EQ(CodecDecode(farData, "a.bmp").rc, 7);
}

TEST(CodecBmp, Os2HeaderAndBitmapArray) {
  // OS/2 1.x: 2 x 2 at 1 bit, palette entries of 3 bytes.
  Bytes os2(26, '\0');
  Put16(os2, 0, 0x4D42);
  Put32(os2, 10, 32);
  Put32(os2, 14, 12);
  Put16(os2, 18, 2);
  Put16(os2, 20, 2);
  Put16(os2, 22, 1);
  Put16(os2, 24, 1);
  os2 += Raw({0, 0, 255, 0, 255, 0});  // red, green
  os2 += Raw({0x80, 0, 0, 0, 0x40, 0, 0, 0});
  TDecoded d = CodecDecode(os2, "a.bmp", "inv");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.palette[0].red, 255);
  EXPECT_EQ(d.palette[1].green, 255);
  EXPECT_EQ(Row(d, 1), (std::vector<int>{1, 0}));
  EXPECT_EQ(Row(d, 0), (std::vector<int>{0, 1}));

  // A bitmap array: its first entry is read. Offsets count from the start of the file.
  TPacked p = CodecPack(PatternImage(7, 4, 0), 24);
  int rc;
  Bytes inner = CodecEncode(p, "a.bmp", "", &rc);
  Put32(inner, 10, 54 + 14);
  Bytes ba(14, '\0');
  Put16(ba, 0, 0x4142);
  TDecoded a = CodecDecode(ba + inner, "a.bmp");
  ASSERT_EQ(a.rc, 0);
  EXPECT_EQ(a.image, CodecToRgb(p.info, nullptr, p.data.data()));
}

TEST(CodecBmp, RoundTripEveryDepth) {
  for (int bits : {1, 4, 8, 24}) {
    TRgbImage src = PatternImage(37, 11, bits == 24 ? 0 : 1 << bits, unsigned(bits));
    TPacked p = CodecPack(src, bits);
    if (bits == 1) p.palette[0] = {0, 0, 0}, p.palette[1] = {255, 255, 255};
    int rc;
    TDecoded d = CodecDecode(CodecEncode(p, "a.bmp", "", &rc), "a.bmp", "inv");
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.data, p.data) << bits;
    EXPECT_EQ(d.image, CodecToRgb(p.info, p.palette.data(), p.data.data())) << bits;
  }
}

// ---- PCX ----

TEST(CodecPcx, RunLengthEncodingOfLines) {
  const struct {
    Bytes line, encoded;
  } cases[] = {
      {Bytes(70, 'A'), Raw({0xFF, 'A', 0xC7, 'A'})},
      {Raw({0xC5, 0x41}), Raw({0xC1, 0xC5, 0x41})},
      {Raw({0x41, 0x41, 0x42}), Raw({0xC2, 0x41, 0x42})},
  };
  for (const auto& c : cases) {
    TPacked p;
    p.info = codec_info{};
    p.info.width = int32_t(c.line.size());
    p.info.height = 1;
    p.info.bits_per_pixel = 8;
    p.data.assign(size_t(codec_row_length(p.info.width, 8)), 0);
    std::memcpy(p.data.data(), c.line.data(), c.line.size());
    int rc;
    const Bytes file = CodecEncode(p, "a.pcx", "", &rc);
    ASSERT_EQ(rc, 0);
    // Bytes per line is even: an odd line gets the row's pad byte (0) as its last byte.
    Bytes expected = c.encoded;
    if (c.line.size() % 2) expected += Raw({0});
    EXPECT_EQ(file.substr(128, file.size() - 128 - 769), expected);
  }
}

TEST(CodecPcx, HeaderWritten) {
  TPacked p = CodecPack(PatternImage(5, 3, 16), 4);
  int rc;
  const Bytes f = CodecEncode(p, "a.pcx", "", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(f.substr(0, 4), Raw({10, 5, 1, 4}));
  EXPECT_EQ(f.substr(8, 4), Raw({4, 0, 2, 0}));
  EXPECT_EQ(uint8_t(f[16]), p.palette[0].red);
  EXPECT_EQ(uint8_t(f[65]), 1);
  EXPECT_EQ(f.substr(66, 4), Raw({4, 0, 1, 0}));  // (5 x 4 + 7) / 8 = 3, made even
  const Bytes t = CodecEncode(CodecPack(PatternImage(5, 3, 0), 24), "a.pcx", "", &rc);
  EXPECT_EQ(uint8_t(t[3]), 8);
  EXPECT_EQ(uint8_t(t[65]), 3);
  EXPECT_EQ(uint8_t(t[66]), 6);
}

TEST(CodecPcx, RoundTripEveryDepth) {
  for (int bits : {1, 4, 8, 24}) {
    for (int width : {1, 8, 13, 64}) {
      TRgbImage src = PatternImage(width, 9, bits == 24 ? 0 : 1 << bits, unsigned(width));
      TPacked p = CodecPack(src, bits);
      if (bits == 1) p.palette[0] = {0, 0, 0}, p.palette[1] = {255, 255, 255};
      int rc;
      TDecoded d = CodecDecode(CodecEncode(p, "a.pcx", "", &rc), "a.pcx");
      ASSERT_EQ(rc, 0);
      ASSERT_EQ(d.rc, 0) << bits << " " << width;
      EXPECT_EQ(d.image, CodecToRgb(p.info, p.palette.data(), p.data.data())) << bits << " " << width;
    }
  }
}

TEST(CodecPcx, OneBitIsStoredWithSetBitsLight) {
  TPacked p = CodecPack(PatternImage(16, 1, 2), 1);
  const uint8_t first = p.data[0];
  int rc;
  for (bool whiteFirst : {false, true}) {
    p.palette[0] = whiteFirst ? codec_rgb{255, 255, 255} : codec_rgb{0, 0, 0};
    p.palette[1] = whiteFirst ? codec_rgb{0, 0, 0} : codec_rgb{255, 255, 255};
    const Bytes f = CodecEncode(p, "a.pcx", "", &rc);
    TDecoded d = CodecDecode(f, "a.pcx");
    ASSERT_EQ(d.rc, 0);
    EXPECT_EQ(d.data[0], whiteFirst ? uint8_t(~first) : first);
    EXPECT_EQ(d.image, CodecToRgb(p.info, p.palette.data(), p.data.data()));
  }
}

TEST(CodecPcx, RunsCrossingLineEndsAndTrunc) {
  // Width 4, two 8-bit rows of bytes per line 4: a run of 8 covers both lines; with "trunc" it stops at
  // the first line's end and the second line comes from the bytes that follow.
  const Bytes f = MakePcxHeader(8, 1, 0, 0, 3, 1, 4) + Raw({0xC8, 7, 1, 2, 3, 4, 5, 6, 7, 8}) + Trailer256();
  TDecoded d = CodecDecode(f, "a.pcx");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(Row(d, 0), (std::vector<int>{7, 7, 7, 7}));
  EXPECT_EQ(Row(d, 1), (std::vector<int>{7, 7, 7, 7}));
  TDecoded t = CodecDecode(f, "a.pcx", "trunc");
  ASSERT_EQ(t.rc, 0);
  EXPECT_EQ(Row(t, 0), (std::vector<int>{7, 7, 7, 7}));
  EXPECT_EQ(Row(t, 1), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(t.palette[3].red, 3);
  EXPECT_EQ(t.palette[3].green, 252);
}

TEST(CodecPcx, LongFilesOfLiteralsAndRunsDecodeLikeAPlainLoop) {
  // 24-bit files of odd widths, each many read-ahead blocks long: literals, runs of 1 to 63 (values of
  // 0xC0 and above always as runs) laid over the plane lines regardless of their ends, so runs cross
  // lines, planes and rows, and count bytes fall at block ends.
  for (int width : {1, 7, 1001}) {
    const int height = 60000 / width + 3, bpl = width + (width & 1);
    std::mt19937 rng{static_cast<unsigned>(width)};
    Bytes body;
    std::vector<uint8_t> planes;  // the decoded plane lines, one after another
    const size_t total = size_t(bpl) * 3 * size_t(height);
    while (planes.size() < total) {
      const uint8_t value = uint8_t(rng() % 4 == 0 ? 0xC0 + rng() % 64 : rng());
      const int run = rng() % 3 == 0 ? int(1 + rng() % 63) : 1;
      if (run == 1 && value < 0xC0) {
        body += char(value);
      } else {
        body += char(0xC0 + run);
        body += char(value);
      }
      planes.insert(planes.end(), size_t(run), value);
    }
    TDecoded d = CodecDecode(MakePcxHeader(8, 3, 0, 0, width - 1, height - 1, bpl) + body, "a.pcx");
    ASSERT_EQ(d.rc, 0) << width;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* line = planes.data() + size_t(y) * 3 * size_t(bpl) + size_t(x);
        const uint8_t* got = d.image.At(x, y);
        ASSERT_EQ(std::vector<int>({got[0], got[1], got[2]}), std::vector<int>({line[0], line[bpl], line[2 * bpl]}))
            << width << " wide at " << x << "," << y;
      }
  }
}

TEST(CodecPcx, FourOneBitPlanes) {
  // Width 10: plane p sets bit p of each pixel; the last byte of each plane line gives only 2 bits.
  const Bytes planes = Raw({0xC1, 0xFF, 0xC1, 0xC0, 0x00, 0x00, 0xAA, 0x80, 0x0F, 0x40});
  Bytes h = MakePcxHeader(1, 4, 0, 0, 9, 0, 2);
  for (int i = 0; i < 16; ++i) h[16 + 3 * i] = char(i * 10);
  TDecoded d = CodecDecode(h + planes, "a.pcx");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.info.bits_per_pixel, 4);
  EXPECT_EQ(Row(d, 0), (std::vector<int>{5, 1, 5, 1, 13, 9, 13, 9, 5, 9}));
  EXPECT_EQ(d.palette[13].red, 130);
}

TEST(CodecPcx, HostileHeadersAndData) {
  const Bytes line8 = Raw({1, 2, 3, 4});
  const struct {
    Bytes file;
    int rc;
  } cases[] = {
      {"", 7},
      {MakePcxHeader(8, 1, 0, 0, 3, 0, 4).substr(0, 60), 7},
      {"\x0b" + MakePcxHeader(8, 1, 0, 0, 3, 0, 4).substr(1) + line8 + Trailer256(), 5},
      {MakePcxHeader(8, 1, 0, 0, 3, 0, 4, 4) + line8 + Trailer256(), 700},
      {MakePcxHeader(8, 1, 0, 0, 3, 0, 4, 6) + line8 + Trailer256(), 700},
      {MakePcxHeader(2, 1, 0, 0, 3, 0, 4) + line8, 702},
      {MakePcxHeader(8, 2, 0, 0, 3, 0, 4) + line8, 702},
      {MakePcxHeader(8, 1, 10, 0, 9, 0, 4) + line8 + Trailer256(), 6},
      {MakePcxHeader(8, 1, 0, 0, 3, 0, 3) + line8 + Trailer256(), 6},         // a line shorter than the width
      {MakePcxHeader(8, 1, 0, 0, 3, 0, 0) + line8 + Trailer256(), 6},
      {MakePcxHeader(8, 1, 0, 0, 65535, 65535, 65535) + line8, 6},            // beyond the size cap
      {MakePcxHeader(8, 1, 0, 0, 9999, 9999, 10000) + line8, 7},              // no room for the lines
      {MakePcxHeader(8, 3, 0, 0, 3, 40, 4) + Raw({0xFF, 1}), 7},               // data runs out
      {MakePcxHeader(8, 1, 0, 0, 3, 0, 4) + line8 + Bytes(769, '\0'), 703},  // no 12 before the palette
      {MakePcxHeader(8, 1, 0, 0, 3, 0, 4) + line8 + Raw({12, 1, 2}), 703},    // palette cut short
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CodecDecode(cases[i].file, "a.pcx").rc, cases[i].rc) << i;
  Bytes encoding = MakePcxHeader(8, 1, 0, 0, 3, 0, 4) + line8 + Trailer256();
  encoding[2] = 0;
  EXPECT_EQ(CodecDecode(encoding, "a.pcx").rc, 701);
  // Lines longer than the row: only the row's bytes are kept.
  TDecoded wide = CodecDecode(MakePcxHeader(8, 1, 0, 0, 1, 1, 40) + Bytes(80, '\x05') + Trailer256(), "a.pcx");
  ASSERT_EQ(wide.rc, 0);
  EXPECT_EQ(Row(wide, 1), (std::vector<int>{5, 5}));
}

TEST(CodecPcx, EveryShortWriteIsReported) {
  for (int bits : {1, 8, 24}) {
    TPacked p = CodecPack(PatternImage(33, 20, bits == 24 ? 0 : 1 << bits), bits);
    int rc;
    const int64_t full = int64_t(CodecEncode(p, "a.pcx", "", &rc).size());
    for (int64_t limit : {int64_t(0), int64_t(127), int64_t(200), full - 700, full - 1}) {
      TFullStream s(limit);
      EXPECT_EQ(WriteInto(s, p, "a.pcx", ""), 8) << bits << " " << limit;
    }
  }
  TPacked wide = CodecPack(PatternImage(70000, 1, 0), 24);
  TMemoryStream s;
  EXPECT_EQ(WriteInto(s, wide, "a.pcx", ""), 6);
}

// ---- Targa ----

TEST(CodecTga, RunLengthPackets) {
  // 3 x 3 true colour, bottom row first: a run of 4 (crossing into the second row), a raw packet of 3,
  // a run of 2 crossing into the third row... and a run reaching far past the last row.
  const Bytes f = MakeTgaHeader(10, 24, 3, 3) + Raw({0x83, 1, 2, 3, 0x02, 4, 4, 4, 5, 5, 5, 6, 6, 6, 0xFF, 9, 9, 9});
  TDecoded d = CodecDecode(f, "a.tga");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(Row(d, 2), (std::vector<int>{0x030201, 0x030201, 0x030201}));
  EXPECT_EQ(Row(d, 1), (std::vector<int>{0x030201, 0x040404, 0x050505}));
  EXPECT_EQ(Row(d, 0), (std::vector<int>{0x060606, 0x090909, 0x090909}));
}

TEST(CodecTga, TopDownColourMappedRunLength) {
  Bytes map;
  for (int i = 0; i < 4; ++i) map += Raw({i, 0, 255 - i});
  const Bytes f = MakeTgaHeader(9, 8, 2, 3, 0x20, 1, 0, 4, 24) + map + Raw({0x81, 3, 0x03, 0, 1, 2, 2});
  TDecoded d = CodecDecode(f, "a.tga");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(Row(d, 0), (std::vector<int>{3, 3}));  // the first file row is the top row
  EXPECT_EQ(Row(d, 1), (std::vector<int>{0, 1}));
  EXPECT_EQ(Row(d, 2), (std::vector<int>{2, 2}));
  EXPECT_EQ(d.palette[3].red, 252);
  EXPECT_EQ(d.palette[3].blue, 3);
  EXPECT_EQ(d.palette[4].red, 0);  // past the map: zero
}

TEST(CodecTga, EveryStoredOrientation) {
  // 3 x 2 pixels stored 1, 2, 3 then 4, 5, 6, raw and run-length, true colour and grey, under each
  // origin: bit 0x20 puts the first stored row on top, bit 0x10 fills rows from the right.
  struct Orientation {
    int descriptor;
    std::vector<int> top, bottom;
  } orientations[] = {{0x00, {4, 5, 6}, {1, 2, 3}},
                      {0x10, {6, 5, 4}, {3, 2, 1}},
                      {0x20, {1, 2, 3}, {4, 5, 6}},
                      {0x30, {3, 2, 1}, {6, 5, 4}}};
  for (const Orientation& o : orientations)
    for (int type : {2, 10, 3, 11}) {
      SCOPED_TRACE(testing::Message() << "descriptor " << o.descriptor << ", type " << type);
      const bool grey = type == 3 || type == 11, rle = type >= 10;
      const int bytes = grey ? 1 : 3;
      Bytes f = MakeTgaHeader(type, grey ? 8 : 24, 3, 2, o.descriptor);
      for (int v = 1; v <= 6; ++v) {
        if (rle) f += Raw({0x00});  // a raw packet of one pixel
        for (int i = 0; i < bytes; ++i) f += Raw({v});
      }
      TDecoded d = CodecDecode(f, "a.tga");
      ASSERT_EQ(d.rc, 0);
      auto value = [&](int v) { return grey ? v : v * 0x010101; };
      std::vector<int> top, bottom;
      for (int i = 0; i < 3; ++i) {
        top.push_back(value(o.top[size_t(i)]));
        bottom.push_back(value(o.bottom[size_t(i)]));
      }
      EXPECT_EQ(Row(d, 0), top);
      EXPECT_EQ(Row(d, 1), bottom);
    }
}

TEST(CodecTga, PixelDepths) {
  // 16 bits: 0x7FFF reads as (248, 248, 248); 32 bits drops the fourth byte; grey gets a grey ramp.
  TDecoded d16 = CodecDecode(MakeTgaHeader(2, 16, 2, 1) + Raw({0xFF, 0x7F, 0x1F, 0x00}), "a.tga");
  ASSERT_EQ(d16.rc, 0);
  EXPECT_EQ(Row(d16, 0), (std::vector<int>{0xF8F8F8, 0x0000F8}));
  TDecoded r16 = CodecDecode(MakeTgaHeader(10, 16, 2, 1) + Raw({0x81, 0xE0, 0x03}), "a.tga");
  ASSERT_EQ(r16.rc, 0);
  EXPECT_EQ(Row(r16, 0), (std::vector<int>{0x00F800, 0x00F800}));
  TDecoded d32 = CodecDecode(MakeTgaHeader(2, 32, 1, 1) + Raw({1, 2, 3, 4}), "a.tga");
  ASSERT_EQ(d32.rc, 0);
  EXPECT_EQ(Row(d32, 0), (std::vector<int>{0x030201}));
  TDecoded grey = CodecDecode(MakeTgaHeader(3, 8, 2, 1) + Raw({7, 200}), "a.tga");
  ASSERT_EQ(grey.rc, 0);
  EXPECT_EQ(grey.palette[200].green, 200);
  EXPECT_EQ(Row(grey, 0), (std::vector<int>{7, 200}));
}

TEST(CodecTga, WriteOptions) {
  TPacked t = CodecPack(PatternImage(3, 2, 0), 24);
  TPacked c = CodecPack(PatternImage(3, 2, 256), 8);
  const struct {
    const TPacked* p;
    const char* options;
    int rc, depth, type, descriptor;
  } cases[] = {
      {&t, "", 0, 24, 2, 0},       {&t, "32", 0, 32, 2, 0},       {&t, "16", 0, 16, 2, 0},
      {&t, "24", 0, 24, 2, 0},     {&t, "16 32", 3, 0, 0, 0},      {&t, "16,24,32", 3, 0, 0, 0},
      {&t, "ydown", 0, 24, 2, 0x20}, {&t, "yup ydown", 3, 0, 0, 0}, {&c, "", 0, 8, 1, 0},
      {&c, "24", 3, 0, 0, 0},
  };
  for (const auto& k : cases) {
    int rc;
    const Bytes f = CodecEncode(*k.p, "a.tga", k.options, &rc);
    ASSERT_EQ(rc, k.rc) << k.options;
    if (rc) continue;
    EXPECT_EQ(uint8_t(f[16]), k.depth) << k.options;
    EXPECT_EQ(uint8_t(f[2]), k.type) << k.options;
    EXPECT_EQ(uint8_t(f[17]), k.descriptor) << k.options;
    if (k.depth == 8) {
      EXPECT_EQ(f.substr(1, 7), Raw({1, 1, 0, 0, 0, 1, 24}));
    }
    TDecoded d = CodecDecode(f, "a.tga");
    ASSERT_EQ(d.rc, 0);
    TRgbImage expected = CodecToRgb(k.p->info, k.p->palette.data(), k.p->data.data());
    if (k.depth == 16)
      for (uint8_t& v : expected.rgb) v &= 0xF8;
    EXPECT_EQ(d.image, expected) << k.options;
  }
  TPacked four = CodecPack(PatternImage(3, 2, 16), 4);
  int rc;
  CodecEncode(four, "a.tga", "", &rc);
  EXPECT_EQ(rc, 2);
  TPacked wide = CodecPack(PatternImage(70000, 1, 0), 24);
  TMemoryStream s;
  EXPECT_EQ(WriteInto(s, wide, "a.tga", ""), 6);
}

TEST(CodecTga, BodyHoldsTheRowsInFileOrder) {
  // Padded and unpadded rows (one-piece and row-by-row writes), colour-mapped and true colour, both
  // orders, against the rows picked out of the packed image by hand.
  const struct {
    int width, bits;
  } cases[] = {{4, 24}, {5, 24}, {1, 24}, {8, 8}, {6, 8}, {3, 8}};
  for (const auto& k : cases)
    for (const bool down : {false, true}) {
      const int height = 3;
      TPacked p = CodecPack(PatternImage(k.width, height, k.bits == 8 ? 256 : 0), k.bits);
      int rc;
      const Bytes f = CodecEncode(p, "a.tga", down ? "ydown" : "", &rc);
      ASSERT_EQ(rc, 0);
      const size_t rowBytes = size_t(k.width * k.bits / 8), rowLength = size_t(codec_row_length(k.width, k.bits));
      Bytes body;
      for (int i = 0; i < height; ++i) {
        const size_t row = size_t(down ? height - 1 - i : i);
        body.append(reinterpret_cast<const char*>(p.data.data() + row * rowLength), rowBytes);
      }
      const size_t start = 18 + (k.bits == 8 ? 768 : 0);
      EXPECT_EQ(f.substr(start), body) << k.width << " " << k.bits << " " << down;
    }
}

TEST(CodecTga, EveryShortWriteIsReported) {
  for (const char* o : {"", "16", "32"}) {
    TPacked p = CodecPack(PatternImage(20, 10, 0), 24);
    int rc;
    const int64_t full = int64_t(CodecEncode(p, "a.tga", o, &rc).size());
    for (int64_t limit : {int64_t(0), int64_t(17), int64_t(18), full - 1}) {
      TFullStream s(limit);
      EXPECT_EQ(WriteInto(s, p, "a.tga", o), 8) << o << " " << limit;
    }
  }
  TPacked c = CodecPack(PatternImage(20, 10, 256), 8);
  TFullStream s(18 + 700);
  EXPECT_EQ(WriteInto(s, c, "a.tga", ""), 8);
}

// Readers write every byte of the buffer they are given, row padding included, whether they succeed or
// stop part way (files cut short in their stored rows are refused by the header already): the picture a
// reader fills is not cleared beforehand. The buffer starts as 0xA5 bytes, which no file here holds.
TEST(CodecRead, EveryByteOfTheBufferIsWritten) {
  const Bytes row24 = Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
  const struct {
    const char* what;
    Bytes file;
    const char* name;
    int rc;
  } cases[] = {
      {"BMP stored rows", MakeBmp(40, 3, 2, 24, 0, 0, 0, row24 + row24), "a.bmp", 0},
      {"BMP run-length", MakeBmp(40, 4, 2, 8, 1, 0, 256, Raw({2, 7, 0, 0, 0, 1})), "a.bmp", 0},
      {"TGA stored rows", MakeTgaHeader(2, 24, 3, 2) + Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       "a.tga", 0},
      {"TGA top-down, right to left, 16 bits", MakeTgaHeader(2, 16, 3, 2, 0x30) + Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
       "a.tga", 0},
      {"TGA run-length cut short", MakeTgaHeader(10, 24, 3, 2) + Raw({0x81, 1, 2, 3}), "a.tga", 7},
  };
  for (const auto& c : cases) {
    const TDecoded d = CodecDecode(c.file, c.name);
    ASSERT_FALSE(d.data.empty()) << c.what;
    EXPECT_EQ(d.rc, c.rc) << c.what;
    EXPECT_EQ(std::count(d.data.begin(), d.data.end(), uint8_t(0xA5)), 0) << c.what;
  }
}

TEST(CodecTga, HostileHeadersAndData) {
  Bytes map;
  for (int i = 0; i < 300; ++i) map += Raw({i % 256, 1, 2});
  const struct {
    Bytes file;
    int rc;
  } cases[] = {
      {"", 7},
      {MakeTgaHeader(2, 24, 1, 1).substr(0, 10), 7},
      {MakeTgaHeader(4, 24, 1, 1) + Raw({1, 2, 3}), 401},
      {MakeTgaHeader(0, 24, 1, 1) + Raw({1, 2, 3}), 401},
      {MakeTgaHeader(2, 15, 1, 1) + Raw({1, 2, 3}), 400},
      {MakeTgaHeader(3, 16, 1, 1) + Raw({1, 2, 3}), 400},
      {MakeTgaHeader(1, 16, 1, 1) + Raw({1, 2, 3}), 400},
      {MakeTgaHeader(1, 8, 1, 1, 0, 1, 0, 2, 16) + Raw({1, 2, 3, 4, 0}), 402},
      {MakeTgaHeader(2, 24, 0, 1) + Raw({1, 2, 3}), 6},
      {MakeTgaHeader(2, 24, 1, 0) + Raw({1, 2, 3}), 6},
      {MakeTgaHeader(2, 24, 65535, 65535) + Raw({1, 2, 3}), 7},     // more pixels than the file holds
      {MakeTgaHeader(10, 24, 65535, 65535) + Raw({0xFF, 1, 2, 3}), 7},
      {MakeTgaHeader(10, 24, 4, 4) + Raw({0x81, 1, 2, 3, 0x7F, 1}), 7},  // the file ends inside a packet
      {MakeTgaHeader(10, 24, 2, 2) + Raw({0x80, 1, 2, 3}), 7},           // no packet header where one is due
      {MakeTgaHeader(1, 8, 1, 1, 0, 1, 0, 300, 24) + map.substr(0, 100), 7},  // colour map cut short
      {MakeTgaHeader(1, 8, 2, 1, 0, 1, 200, 300, 24) + map + Raw({250, 255}), 0},  // map past entry 255
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CodecDecode(cases[i].file, "a.tga").rc, cases[i].rc) << i;
}
