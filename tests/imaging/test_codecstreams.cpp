// libtiff and libpng on the program's streams: round trips through memory and file streams, images
// that do not start at position 0, and truncated or failing streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imaging/formats/formaterrors.h"
#include "imaging/formats/pngstream.h"
#include "imaging/formats/tiffstream.h"
#include "support/imagecheck.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// A stream whose reads raise, as a stream over a failing device may.
class TThrowingStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
  // Every read raises EReadError. The TIFF test expects TiffOpenStream to return nullptr over it,
  // and the PNG test expects its message, "Stream read error", to come back as the EPNGError text.
  int64_t Read(void*, int64_t) override { throw EReadError("Stream read error"); }
};

// Makes width*height*3 deterministic bytes, and the seed shifts them so the two pages differ. For
// example, with seed 0 the byte at i=7 is (259+1) mod 256 = 4, and with seed 1 the byte at i=0 is
// 11.
std::vector<uint8_t> Pattern(int width, int height, int seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 37 + seed * 11 + i / 7);
  return rgb;
}

// Puts the junk bytes ahead of the image so the image starts at a non-zero stream position.
std::vector<uint8_t> Prefixed(const std::string& junk, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(junk.begin(), junk.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// ---- TIFF ----

constexpr int kW = 7, kH = 5;

// Writes two pages: an RGB page (Deflate) and an 8-bit palette page (PackBits) with a colour map.
void WriteTwoPageTiff(TStream& stream) {
  TTiffPtr tif = TiffOpen(stream, tmWrite);
  for (int page = 0; page < 2; ++page) {
    const bool rgb = page == 0;
    const int samples = rgb ? 3 : 1;
    TiffSetIntField(tif.get(), TIFFTAG_IMAGEWIDTH, kW);
    TiffSetIntField(tif.get(), TIFFTAG_IMAGELENGTH, kH);
    TiffSetIntField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TiffSetIntField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
    TiffSetIntField(tif.get(), TIFFTAG_COMPRESSION, rgb ? COMPRESSION_ADOBE_DEFLATE : COMPRESSION_PACKBITS);
    TiffSetIntField(tif.get(), TIFFTAG_PHOTOMETRIC, rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE);
    TiffSetIntField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Two rows per strip means the five rows go into three strips, the last holding a single row.
    TiffSetIntField(tif.get(), TIFFTAG_ROWSPERSTRIP, 2);
    TiffSetFloatField(tif.get(), TIFFTAG_XRESOLUTION, 150.0);
    TiffSetField(tif.get(), TIFFTAG_SOFTWARE, "stream test");
    if (!rgb) {
      std::vector<uint16_t> map(3 * 256);
      // Multiplying by 257 widens each 8-bit level to 16 bits, so 200 becomes 51400, the value
      // CheckTwoPageTiff looks for in the blue map.
      for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = map[512 + i] = static_cast<uint16_t>(i * 257);
      TiffSetColormap(tif.get(), map.data(), map.data() + 256, map.data() + 512);
    }
    // The palette page has one sample per pixel, so it writes and checks only the first kW*kH
    // bytes of this RGB-sized pattern.
    std::vector<uint8_t> pixels = Pattern(kW, kH, page);
    for (int y = 0; y < kH; ++y)
      ASSERT_NE(TIFFWriteScanline(tif.get(), pixels.data() + y * kW * samples, y, 0), -1);
    // Closing the directory ends this page, so the fields set in the next pass start a second page
    // instead of overwriting the first.
    ASSERT_TRUE(TIFFWriteDirectory(tif.get()));
  }
}

void CheckTwoPageTiff(TStream& stream) {
  TTiffPtr tif = TiffOpen(stream, tmRead);
  EXPECT_EQ(TiffPageCount(tif.get()), 2);
  for (int page = 0; page < 2; ++page) {
    // Pages are chosen by index, 0 for the RGB page and 1 for the palette page.
    ASSERT_TRUE(TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page)));
    uint32_t width = 0;
    char* software = nullptr;
    TiffGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TiffGetField(tif.get(), TIFFTAG_SOFTWARE, &software);
    EXPECT_EQ(width, uint32_t(kW));
    EXPECT_STREQ(software, "stream test");
    const int samples = page == 0 ? 3 : 1;
    if (page == 1) {
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      TiffGetField3(tif.get(), TIFFTAG_COLORMAP, &r, &g, &b);
      EXPECT_EQ(b[200], 200 * 257);
    }
    // The row buffer takes libtiff's scanline size, and only kW*samples bytes of each row are
    // compared with the pattern.
    std::vector<uint8_t> expected = Pattern(kW, kH, page), row(static_cast<size_t>(TIFFScanlineSize(tif.get())));
    for (int y = 0; y < kH; ++y) {
      ASSERT_EQ(TIFFReadScanline(tif.get(), row.data(), y, 0), 1);
      EXPECT_TRUE(std::equal(row.begin(), row.begin() + kW * samples, expected.begin() + y * kW * samples))
          << "page " << page << " row " << y;
    }
  }
}

// A 4x4 8-bit grey TIFF with its directory before its one strip of 16 bytes (at offset 110).
std::vector<uint8_t> DirectoryFirstTiff() {
  // Little-endian header with the magic number 42 and the first directory at offset 8.
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto u16 = [&](unsigned v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
  // Each entry takes 12 bytes: tag, type, a count of 1 and the value. A SHORT (type 3) sits in the
  // low two bytes of the four-byte value field, followed by two zero bytes.
  auto entry = [&](unsigned tag, unsigned type, unsigned value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(value);
      u16(0);
    } else {
      u32(value);
    }
  };
  // There are eight entries, so the strip starts at 8 header + 2 count + 8*12 entries + 4
  // next-offset = 110, the offset written below.
  u16(8);
  entry(256, 3, 4);    // ImageWidth
  entry(257, 3, 4);    // ImageLength
  entry(258, 3, 8);    // BitsPerSample
  entry(259, 3, 1);    // Compression: none
  entry(262, 3, 1);    // Photometric: black is zero
  entry(273, 4, 110);  // StripOffsets
  entry(278, 3, 4);    // RowsPerStrip
  entry(279, 4, 16);   // StripByteCounts
  // A next-directory offset of 0 makes this the only page.
  u32(0);
  // The strip bytes are 0, 16, ..., 240; the last one is checked after the full read.
  for (int i = 0; i < 16; ++i) f.push_back(uint8_t(i * 16));
  return f;
}

}  // namespace

TEST(TiffStream, PagesRoundTripThroughMemoryAndFileStreams) {
  TMemoryStream memory;
  WriteTwoPageTiff(memory);
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  memory.SetPosition(0);
  CheckTwoPageTiff(memory);

  TTempDir dir;
  {
    TFileStream out(dir.File("two.tif"), fmCreate);
    WriteTwoPageTiff(out);
    out.Close();
  }
  TFileStream in(dir.File("two.tif"), fmOpenRead);
  CheckTwoPageTiff(in);
  // The memory stream and the file stream must produce byte-identical files.
  EXPECT_EQ(ReadWholeFile(dir.File("two.tif")), memory.Bytes());
}

TEST(TiffStream, AppendModeAddsAPage) {
  TMemoryStream memory;
  WriteTwoPageTiff(memory);
  memory.SetPosition(0);
  {
    // Append mode adds a fourth-free directory after the existing two; when this block ends tif is
    // released, and the count read back goes from 2 to 3.
    TTiffPtr tif = TiffOpen(memory, tmAppend);
    TiffSetIntField(tif.get(), TIFFTAG_IMAGEWIDTH, 1);
    TiffSetIntField(tif.get(), TIFFTAG_IMAGELENGTH, 1);
    TiffSetIntField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TiffSetIntField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    uint8_t pixel = 9;
    ASSERT_EQ(TIFFWriteScanline(tif.get(), &pixel, 0, 0), 1);
  }
  memory.SetPosition(0);
  TTiffPtr tif = TiffOpen(memory, tmRead);
  EXPECT_EQ(TiffPageCount(tif.get()), 3);
}

TEST(TiffStream, FailedFieldCallsNameTheCallAndTheTag) {
  TMemoryStream memory;
  WriteTwoPageTiff(memory);
  memory.SetPosition(0);
  TTiffPtr tif = TiffOpen(memory, tmRead);
  char* text = nullptr;
  uint16_t *r, *g, *b;
  // Each call must raise ETiffError whose text names the wrapper and the tag. The reader sits on
  // page 0, which has no Artist (315) and no ColorMap (320); tags 65000 to 65002 are unknown.
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[&] { TiffGetField(tif.get(), TIFFTAG_ARTIST, &text); }, "ETiffError TIFFGetField: Tag = 315"},
      {[&] { TiffGetField3(tif.get(), TIFFTAG_COLORMAP, &r, &g, &b); }, "ETiffError TIFFGetField3: Tag = 320"},
      {[&] { TiffSetIntField(tif.get(), 65000, 1); }, "ETiffError TIFFSetIntField: Tag = 65000"},
      {[&] { TiffSetFloatField(tif.get(), 65001, 1.5); }, "ETiffError TIFFSetFloatField: Tag = 65001"},
      {[&] { TiffSetField(tif.get(), 65002, "x"); }, "ETiffError TIFFSetField: Tag = 65002"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // This line is reached only when the call returned without raising.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const ETiffError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(TiffStream, ImageAfterAJunkPrefixIsReadAndWrittenFromItsStart) {
  TMemoryStream image;
  WriteTwoPageTiff(image);

  // "thirteen junk" is 13 bytes long, so position 13 is the image's first byte.
  TMemoryStream embedded(Prefixed("thirteen junk", image.Bytes()));
  embedded.SetPosition(13);
  ReadFromStart(embedded, [](TStream& s) { CheckTwoPageTiff(s); });

  TMemoryStream target(std::vector<uint8_t>{'j', 'u', 'n', 'k'});
  target.SetPosition(4);
  // The result must equal "junk" followed by the plain image, so offsets inside the written file
  // count from the image's start, not the stream's.
  WriteFromStart(target, [](TStream& s) { WriteTwoPageTiff(s); });
  EXPECT_EQ(target.Bytes(), Prefixed("junk", image.Bytes()));
}

TEST(TiffStream, TruncatedAndFailingStreamsAreErrors) {
  const std::vector<uint8_t> whole = DirectoryFirstTiff();
  uint8_t strip[16];
  {
    TMemoryStream s(whole);
    TTiffPtr tif = TiffOpen(s, tmRead);
    // A size of -1 reads the whole strip, which is 16 bytes here.
    ASSERT_EQ(TIFFReadEncodedStrip(tif.get(), 0, strip, -1), 16);
    EXPECT_EQ(strip[15], 240);
  }
  {
    // Cut inside the strip: the strip read fails instead of returning part garbage.
    TMemoryStream s(std::vector<uint8_t>(whole.begin(), whole.end() - 3));
    TTiffPtr tif = TiffOpen(s, tmRead);
    EXPECT_EQ(TIFFReadEncodedStrip(tif.get(), 0, strip, -1), -1);
    EXPECT_NE(TiffLastError(tif.get()), "");
  }
  // Cut 0 leaves nothing, 5 stops inside the 8-byte header, and 60 stops inside the directory that
  // runs from 8 to 110. Opening must fail both as nullptr and as the thrown "ETiffError TIFFOpen".
  for (size_t cut : {size_t(0), size_t(5), size_t(60)}) {
    TMemoryStream s(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_EQ(TiffOpenStream(s, tmRead), nullptr) << cut;
    try {
      TiffOpen(s, tmRead);
      ADD_FAILURE() << "no exception at cut " << cut;
    } catch (const ETiffError& e) {
      EXPECT_STREQ(e.what(), "ETiffError TIFFOpen");
    }
  }
  // The bytes form a valid file, but the stream's throwing reads must still end in nullptr and not
  // in an escaped exception.
  TThrowingStream throwing(whole.data(), whole.size());
  EXPECT_EQ(TiffOpenStream(throwing, tmRead), nullptr);

  // A full disk: some write reports failure, none pretends to succeed.
  TFullDiskStream full(200);
  TTiffPtr tif = TiffOpen(full, tmWrite);
  TiffSetIntField(tif.get(), TIFFTAG_IMAGEWIDTH, 64);
  TiffSetIntField(tif.get(), TIFFTAG_IMAGELENGTH, 64);
  TiffSetIntField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
  TiffSetIntField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 3);
  TiffSetIntField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TiffSetIntField(tif.get(), TIFFTAG_ROWSPERSTRIP, 16);
  const std::vector<uint8_t> pixels = Pattern(64, 64, 3);
  bool allWritten = true;
  // The pixels are 64 rows of 192 bytes, 12288 in all. The &= keeps every scanline attempted after
  // the first failure, and the const_cast is there because TIFFWriteScanline takes a non-const
  // buffer.
  for (int y = 0; y < 64; ++y) allWritten &= TIFFWriteScanline(tif.get(), const_cast<uint8_t*>(&pixels[y * 192]), y, 0) == 1;
  // Flushing writes the pending strip and the directory, so a failure there also counts.
  allWritten &= TIFFFlush(tif.get()) == 1;
  EXPECT_FALSE(allWritten);
}

// ---- PNG ----

namespace {

void WritePng(TStream& stream, int width, int height, const std::vector<uint8_t>& rgb, const char* comment = nullptr) {
  // The libpng calls run inside png.Call; the tests below show their failures coming out as
  // EPNGError with libpng's message.
  TPngStream png(TPngStream::pdWrite, stream, nullptr);
  png.Call([&] {
    png_set_IHDR(png.Png(), png.Info(), width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (comment) {
      png_text text{};
      text.compression = PNG_TEXT_COMPRESSION_NONE;
      text.key = const_cast<char*>("Comment");
      text.text = const_cast<char*>(comment);
      png_set_text(png.Png(), png.Info(), &text, 1);
    }
    png_write_info(png.Png(), png.Info());
    // For Adam7 the number of passes is 7. Every pass receives every full row, and libpng takes
    // from each row the pixels that belong to that pass.
    const int passes = png_set_interlace_handling(png.Png());
    for (int pass = 0; pass < passes; ++pass)
      for (int y = 0; y < height; ++y) png_write_row(png.Png(), rgb.data() + y * width * 3);
    png_write_end(png.Png(), nullptr);
  });
}

std::vector<uint8_t> ReadPng(TStream& stream, int* width, int* height, TPngWarningSink sink = nullptr) {
  TPngStream png(TPngStream::pdRead, stream, std::move(sink));
  png_uint_32 w = 0, h = 0;
  int passes = 1;
  png.Call([&] {
    png_read_info(png.Png(), png.Info());
    w = png_get_image_width(png.Png(), png.Info());
    h = png_get_image_height(png.Png(), png.Info());
    // The interlace handling must be requested before png_read_update_info, so the row layout
    // accounts for it.
    passes = png_set_interlace_handling(png.Png());
    png_read_update_info(png.Png(), png.Info());
  });
  // The buffer assumes 8-bit RGB, as WritePng writes, and is sized only once the header is read.
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  png.Call([&] {
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < h; ++y) png_read_row(png.Png(), rgb.data() + y * w * 3, nullptr);
    png_read_end(png.Png(), nullptr);
  });
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return rgb;
}

std::vector<uint8_t> SmallPng(const char* comment = nullptr) {
  TMemoryStream s;
  WritePng(s, kW, kH, Pattern(kW, kH, 1), comment);
  return s.Bytes();
}

// The message of the EPNGError that reading the stream raises.
std::string PngReadError(TStream& stream) {
  int w, h;
  try {
    ReadPng(stream, &w, &h);
  } catch (const EPNGError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(PngStream, RoundTripThroughMemoryAndFileStreams) {
  const std::vector<uint8_t> rgb = Pattern(kW, kH, 1);
  TTempDir dir;
  WriteFileAtomic(dir.File("p.png"), [&](TStream& s) { WritePng(s, kW, kH, rgb); });
  TFileStream file(dir.File("p.png"), fmOpenRead);
  TMemoryStream memory(SmallPng());
  // The same reader runs over a file stream and a memory stream, and both must give the pattern
  // and its size.
  for (TStream* s : {static_cast<TStream*>(&file), static_cast<TStream*>(&memory)}) {
    int w = 0, h = 0;
    EXPECT_EQ(ReadPng(*s, &w, &h), rgb);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
  }
  EXPECT_EQ(ReadWholeFile(dir.File("p.png")), memory.Bytes());
}

TEST(PngStream, ImageAfterAJunkPrefixIsReadAndWrittenFromItsStart) {
  const std::vector<uint8_t> png = SmallPng();
  TMemoryStream embedded(Prefixed("junk!", png));
  // "junk!" is five bytes, so position 5 is where the PNG begins.
  embedded.SetPosition(5);
  int w = 0, h = 0;
  ReadFromStart(embedded, [&](TStream& s) { EXPECT_EQ(ReadPng(s, &w, &h), Pattern(kW, kH, 1)); });

  TMemoryStream target(std::vector<uint8_t>{'a', 'b'});
  target.SetPosition(2);
  WriteFromStart(target, [](TStream& s) { WritePng(s, kW, kH, Pattern(kW, kH, 1)); });
  EXPECT_EQ(target.Bytes(), Prefixed("ab", png));
}

TEST(PngStream, TruncatedCorruptAndFailingStreamsRaiseEPNGError) {
  const std::vector<uint8_t> png = SmallPng();
  std::vector<uint8_t> badHeaderCrc = png;
  // After the 8-byte signature, IHDR takes 4 length bytes, 4 type bytes and 13 data bytes (8 to
  // 28), so byte 29 is the first CRC byte.
  badHeaderCrc[29] ^= 0x55;  // inside the IHDR chunk's CRC

  // Dropping the last 30 bytes makes the reader run out of data, which is reported as "Read
  // Error".
  TMemoryStream truncated(std::vector<uint8_t>(png.begin(), png.end() - 30));
  TMemoryStream corrupt(badHeaderCrc);
  TThrowingStream throwing(png.data(), png.size());
  EXPECT_EQ(PngReadError(truncated), "Read Error");
  EXPECT_EQ(PngReadError(corrupt), "IHDR: CRC error");
  EXPECT_EQ(PngReadError(throwing), "Stream read error");

  // The limits stop writing at the very start (0), inside IHDR, which ends at byte 33 (20), and
  // after it (60). Each must raise "Write Error".
  for (int64_t limit : {0, 20, 60}) {
    TFullDiskStream full(limit);
    try {
      WritePng(full, kW, kH, Pattern(kW, kH, 1));
      ADD_FAILURE() << "a full disk reported success at " << limit;
    } catch (const EPNGError& e) {
      EXPECT_STREQ(e.what(), "Write Error");
    }
  }
}

TEST(PngStream, WarningsGoToTheSinkAndReadingGoesOn) {
  std::vector<uint8_t> png = SmallPng("hello");
  // std::begin on the string literal gives its four letters without the terminator. The chunk's
  // big-endian length sits in the four bytes before the type.
  const auto chunk = std::search(png.begin(), png.end(), std::begin("tEXt"), std::begin("tEXt") + 4);
  ASSERT_NE(chunk, png.end());
  const size_t length = (size_t(chunk[-4]) << 24) | (size_t(chunk[-3]) << 16) | (size_t(chunk[-2]) << 8) | chunk[-1];
  // The CRC follows the type and the data. "Comment", a NUL and "hello" make 13 data bytes, so the
  // CRC byte hit is chunk+17.
  chunk[4 + static_cast<long>(length)] ^= 0xFF;  // the chunk's CRC

  std::vector<std::string> warnings;
  TMemoryStream s(png);
  int w = 0, h = 0;
  // The damaged tEXt CRC produces one warning through the sink, and the pixels still decode.
  EXPECT_EQ(ReadPng(s, &w, &h, [&](const std::string& m) { warnings.push_back(m); }), Pattern(kW, kH, 1));
  EXPECT_EQ(warnings, std::vector<std::string>{"tEXt: CRC error"});
}
