/*
 * Exercises the TIFF graphic class end to end: round trips through memory streams, which
 * compressions each pixel format allows, multi-page counting and loading, the tags and photometric
 * values written, resolution reading, refused layouts, and damaged or short streams. Helpers build
 * patterned images, save them to bytes and load them back by 1-based page number. Other helpers
 * write TIFFs straight through libtiff or patch SHORT values in a little-endian first directory to
 * reach cases the class would never write. Two pieces of global state are involved: the writer's
 * clock set through SetTiffClock, and the platform display info. The peer tests compare against
 * libtiff's tools, Pillow and ImageMagick, and skip when those are absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "imaging/formats/tiffgraphic.h"
#include "imaging/formats/tiffstream.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "support/imagecheck.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Fixed time that TFixedClock makes the writer stamp, so DateTime tags are the same across saves
// and match the expected strings.
const TDateTime kWhen{2024, 3, 5, 13, 8, 9, 0};

// The writer's clock fixed at kWhen for the lifetime of the object.
struct TFixedClock {
  // The lambda holds no captures, so nothing it refers to can go out of scope before the
  // destructor resets the clock.
  TFixedClock() { SetTiffClock([] { return kWhen; }); }
  // Passing nullptr hands the writer back its default clock, so later tests are not pinned to
  // kWhen.
  ~TFixedClock() { SetTiffClock(nullptr); }
};

// A stream over bytes whose reads come back short inside [From, To), as over a failing disk.
class TBadSectorStream : public TMemoryStream {
public:
  // Positions from and to are byte offsets into the stream; reads are cut only where they overlap
  // that range.
  TBadSectorStream(const std::vector<uint8_t>& bytes, int64_t from, int64_t to)
      : TMemoryStream(bytes), from_(from), to_(to) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t pos = Position();
    // Any read touching [from, to) is cut to end at from: at position 0 a 100-byte read with from
    // 20, to 40 returns 20 bytes; at position 25 it returns 0, and the caller sees a short read.
    if (pos < to_ && pos + count > from_) count = std::max<int64_t>(0, from_ - pos);
    return TMemoryStream::Read(buffer, count);
  }

private:
  // Half-open byte range of the bad sector; reads that start at or after to are untouched.
  int64_t from_, to_;
};

// Builds a width x height image at 200 x 100 dpi whose pixels follow a fixed pattern, so a loaded
// copy can be compared with a fresh call using the same arguments.
std::unique_ptr<TTiffGraphic> Pattern(TImageFormat format, int width = 21, int height = 19,
                                      const TLogPalette* palette = nullptr) {
  auto image = std::make_unique<TTiffGraphic>();
  image->NewImage(width, height, format, palette, 200, 100);
  // Zero marks true colour; otherwise the pixel count of the format's palette, e.g. 1 << 4 = 16
  // for a 4-bit format.
  const int colors = format == ifTrueColor ? 0 : 1 << ImageFormatToBitCount(format);
  // Indexed example with 16 colours at x = 9, y = 6: (2 + 1) * 7 % 16 = 5. In true colour at the
  // default 21 x 19 size each channel stays under 256 (x * 12 <= 240, y * 13 <= 234, (x + y) * 6
  // <= 228), so the channels do not run into each other.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Smooth areas, so that lossy compression keeps them close.
      if (colors) image->SetPixelIndex(x, y, static_cast<uint8_t>((x / 4 + y / 5) * 7 % colors));
      else image->SetPixelColor(x, y, static_cast<TColor>((x * 12) | (y * 13) << 8 | ((x + y) * 6) << 16));
    }
  return image;
}

// Serialises the whole image into a fresh memory stream and returns its bytes.
std::vector<uint8_t> Save(TTiffGraphic& image) {
  TMemoryStream s;
  image.SaveToStream(s);
  return s.Bytes();
}

// ImageIndex is 1-based and is set before LoadFromStream, which reads only that page; tests pass 0
// and past-the-end values to get TIFFSetDirectory errors.
std::unique_ptr<TTiffGraphic> Load(const std::vector<uint8_t>& bytes, int page = 1) {
  auto image = std::make_unique<TTiffGraphic>();
  image->ImageIndex = page;
  TMemoryStream s(bytes);
  image->LoadFromStream(s);
  return image;
}

// Mean absolute byte difference, used to tolerate JPEG loss; mismatched sizes or empty input
// return 1e9 so that any EXPECT_LT against it fails.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

// Writes a one-page TIFF of Width x 1 pixels with libtiff directly; Tags sets what the test needs.
std::vector<uint8_t> MakeTiff(int width, int bitsPerSample, int photometric, const std::vector<uint8_t>& row,
                              const std::function<void(TIFF*)>& tags = nullptr,
                              uint16_t compression = COMPRESSION_NONE) {
  // The braces close tif's scope before s.Bytes() is taken, so whatever releasing the handle does
  // happens before the bytes are copied out.
  TMemoryStream s;
  {
    TTiffPtr tif = TiffOpen(s, tmWrite);
    TiffSetIntField(tif.get(), TIFFTAG_IMAGEWIDTH, width);
    TiffSetIntField(tif.get(), TIFFTAG_IMAGELENGTH, 1);
    TiffSetIntField(tif.get(), TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TiffSetIntField(tif.get(), TIFFTAG_PHOTOMETRIC, photometric);
    // Compression is set before any scanline is written, because libtiff fixes a directory's codec
    // once writing begins.
    TiffSetIntField(tif.get(), TIFFTAG_COMPRESSION, compression);
    TiffSetIntField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Runs after the fixed fields, so a test can override any of them, for example
    // SamplesPerPixel, or add fields of its own.
    if (tags) tags(tif.get());
    // TIFFWriteScanline takes a non-const buffer, so the caller's const row is copied first.
    std::vector<uint8_t> copy = row;
    EXPECT_EQ(TIFFWriteScanline(tif.get(), copy.data(), 0, 0), 1);
    EXPECT_TRUE(TIFFFlush(tif.get()));
  }
  return s.Bytes();
}

// Changes the value of a SHORT tag in a little-endian classic TIFF's first directory.
void PatchShortTag(std::vector<uint8_t>& tiff, uint16_t tag, uint16_t value) {
  auto u16 = [&](size_t p) { return uint16_t(tiff[p] | tiff[p + 1] << 8); };
  // Bytes 4 to 7 of a classic little-endian header hold the first directory's offset.
  const size_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | size_t(tiff[7]) << 24;
  // A directory begins with a 2-byte entry count and each entry is 12 bytes (tag, type, count,
  // value); with the directory at 8 and 10 entries, e runs 10, 22, ..., 118.
  for (size_t e = ifd + 2; e < ifd + 2 + 12 * size_t(u16(ifd)); e += 12)
    if (u16(e) == tag) {
      // A single SHORT sits in the first two bytes of the entry's value field, at e + 8 in
      // little-endian order.
      tiff[e + 8] = uint8_t(value);
      tiff[e + 9] = uint8_t(value >> 8);
      return;
    }
  // Reached only when the tag is absent, which marks the test as failed without stopping it.
  ADD_FAILURE() << "no tag " << tag;
}

// libtiff's client procedures over a memory stream, for files written in either byte order.
struct TStreamClient {
  // Each procedure treats libtiff's handle as the TStream* passed to TIFFClientOpen, so the stream
  // must outlive the TIFF handle.
  static tmsize_t Read(thandle_t h, void* b, tmsize_t n) { return tmsize_t(static_cast<TStream*>(h)->Read(b, n)); }
  static tmsize_t Write(thandle_t h, void* b, tmsize_t n) { return tmsize_t(static_cast<TStream*>(h)->Write(b, n)); }
  // Any whence other than SEEK_SET or SEEK_CUR is taken as relative to the end.
  static toff_t Seek(thandle_t h, toff_t offset, int whence) {
    const TSeekOrigin origin = whence == SEEK_SET   ? TSeekOrigin::soBeginning
                               : whence == SEEK_CUR ? TSeekOrigin::soCurrent
                                                    : TSeekOrigin::soEnd;
    return toff_t(static_cast<TStream*>(h)->Seek(int64_t(offset), origin));
  }
  // Close does nothing; the caller keeps the stream and reads its bytes after TIFFClose.
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t h) { return toff_t(static_cast<TStream*>(h)->Size()); }
  // Returning 0 tells libtiff that no mapping exists, so every access goes through Read and Seek.
  static int Map(thandle_t, void**, toff_t*) { return 0; }
  static void Unmap(thandle_t, void*, toff_t) {}
};

// A strip page of Rows (row Y of Width samples-per-pixel groups, as libtiff takes them), Mode "wl" or
// "wb" for the byte order.
struct TStripPage {
  // samples is the samples per pixel: 4 adds an unassociated alpha and 1 with PHOTOMETRIC_PALETTE
  // adds a colour map.
  int width, height, bitsPerSample, samples, photometric;
  // The last strip is partial whenever height is not a multiple of rowsPerStrip, e.g. 23 rows at
  // 16 a strip leave 7.
  uint32_t rowsPerStrip;
  // Mode passed to TIFFClientOpen: "wl" writes little-endian and "wb" big-endian.
  const char* mode = "wl";
  uint16_t fillOrder = FILLORDER_MSB2LSB;
};

// Deterministic bytes from position and row, so tests can rebuild a row's stored samples; e.g. i =
// 1, y = 2 gives 31 + 34 + 0 = 65, and the i >> 5 term shifts the pattern every 32 bytes.
std::vector<uint8_t> StripRow(size_t lineSize, int y) {
  std::vector<uint8_t> row(lineSize);
  for (size_t i = 0; i < lineSize; ++i) row[i] = uint8_t(i * 31 + size_t(y) * 17 + (i >> 5));
  return row;
}

// Unlike MakeTiff this sets byte order, strip height, fill order and samples per pixel, covering
// layouts the class never writes.
std::vector<uint8_t> MakeStripTiff(const TStripPage& page) {
  TMemoryStream s;
  TIFF* tif = TIFFClientOpen("", page.mode, &s, TStreamClient::Read, TStreamClient::Write, TStreamClient::Seek,
                             TStreamClient::Close, TStreamClient::Size, TStreamClient::Map, TStreamClient::Unmap);
  EXPECT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bitsPerSample);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_FILLORDER, page.fillOrder);
  // libtiff wants ExtraSamples declared when a pixel has more samples than the photometric uses,
  // here RGB plus one.
  if (page.samples == 4) {
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (page.photometric == PHOTOMETRIC_PALETTE) {
    // One block of 3 << bits entries is split into red, green and blue arrays of n each; i * 977
    // wraps in 16 bits, giving varied colours.
    std::vector<uint16_t> map(size_t(3) << page.bitsPerSample);
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint16_t(i * 977);
    const size_t n = size_t(1) << page.bitsPerSample;
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  for (int y = 0; y < page.height; ++y) {
    // TIFFScanlineSize gives the packed bytes in one row for the fields set above, e.g. 37 * 3 =
    // 111 for 8-bit RGB or (21 + 7) / 8 = 3 for 1-bit.
    std::vector<uint8_t> row = StripRow(size_t(TIFFScanlineSize(tif)), y);
    EXPECT_EQ(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 1);
  }
  // libtiff writes the directory when the handle is closed, so the bytes are read only after
  // TIFFClose.
  TIFFClose(tif);
  return s.Bytes();
}

// A memory stream of another class: the reader takes libtiff's own reading for it.
class TOtherMemoryStream : public TMemoryStream {
public:
  using TMemoryStream::TMemoryStream;
};

}  // namespace

// Every compression listed for a format must come back as the same format, compression and 200 x
// 100 dpi; pixels must match exactly except under JPEG.
TEST(TiffGraphic, EveryFormatRoundTripsWithEachAllowedCompression) {
  const struct {
    TImageFormat format;
    std::vector<TTiffCompression> compressions;
  } cases[] = {
      {ifBlackWhite, {tcNone, tcPackbits, tcGroup3_1D, tcGroup3_2D, tcGroup4, tcZLib}},
      {ifGray16, {tcNone, tcPackbits, tcZLib}},
      {ifColor16, {tcNone, tcPackbits, tcZLib}},
      {ifColor256, {tcNone, tcPackbits, tcZLib}},
      {ifGray256, {tcNone, tcPackbits, tcZLib, tcJPEG}},
      {ifTrueColor, {tcNone, tcPackbits, tcZLib, tcJPEG}},
  };
  for (const auto& c : cases)
    for (TTiffCompression compression : c.compressions) {
      SCOPED_TRACE(ImageFormatName(c.format) + ", " + TiffCompressionName(compression));
      auto image = Pattern(c.format);
      image->SetCompression(compression);
      auto back = Load(Save(*image));
      EXPECT_EQ(back->ImageFormat(), c.format);
      EXPECT_EQ(back->Compression(), compression);
      EXPECT_EQ(back->XDpi(), 200);
      EXPECT_EQ(back->YDpi(), 100);
      // JPEG is lossy, so a mean byte difference under 3 stands in for equality; the smooth
      // Pattern areas keep the loss small.
      if (compression == tcJPEG) EXPECT_LT(MeanDifference(RgbOf(*back), RgbOf(*image)), 3.0);
      else EXPECT_EQ(RgbOf(*back), RgbOf(*image));
    }
}

// SetCompression refuses compressions that the format does not allow and throws for values outside
// the enumeration.
TEST(TiffGraphic, CompressionIsCheckedAgainstTheImageFormat) {
  auto image = Pattern(ifColor16);
  // A fresh 16 colour image defaults to PackBits and a black and white one (below) to Group 4.
  EXPECT_EQ(image->Compression(), tcPackbits);
  EXPECT_EQ(ErrorOf([&] { image->SetCompression(tcJPEG); }),
            "EOstrivoError: JPEG compression not supported with 16 color images");
  EXPECT_EQ(ErrorOf([&] { Pattern(ifBlackWhite)->SetCompression(tcJPEG); }),
            "EOstrivoError: JPEG compression not supported with Black and white images");
  EXPECT_EQ(ErrorOf([&] { image->SetCompression(tcGroup4); }),
            "EOstrivoError: CCITT Group 4 compression not supported with 16 color images");
  EXPECT_EQ(Pattern(ifBlackWhite)->Compression(), tcGroup4);
  EXPECT_EQ(TiffCompressionName(tcGroup3_2D), "CCITT Group 3, 2D");
  // 7 is no member of the enumeration, so its name is empty and setting it throws.
  EXPECT_EQ(TiffCompressionName(7), "");
  EXPECT_THROW(image->SetCompression(static_cast<TTiffCompression>(7)), EOstrivoError);
}

TEST(TiffGraphic, PagesAreCountedAppendedAndLoadedAsFrames) {
  TMemoryStream s;
  const TImageFormat formats[] = {ifBlackWhite, ifColor256, ifTrueColor};
  // Each page gets a different width, 5 plus the format's enum value, so pages can be told apart.
  for (TImageFormat f : formats) Pattern(f, 5 + f, 3)->AppendToStream(s);  // the first one into the empty stream

  // GetImageCount reads from the current position, so the stream is rewound before each use.
  s.SetPosition(0);
  TTiffGraphic probe;
  EXPECT_EQ(probe.GetImageCount(s), 3);
  s.SetPosition(0);
  TTiffGraphic all;
  // With LoadAllImages on, every page becomes a frame; GetFrame is 1-based like ImageIndex.
  all.SetLoadAllImages(true);
  all.LoadFromStream(s);
  ASSERT_EQ(all.FrameCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(all.GetFrame(i + 1)->ImageFormat(), formats[i]);
    EXPECT_EQ(RgbOf(*all.GetFrame(i + 1)), RgbOf(*Pattern(formats[i], 5 + formats[i], 3)));
  }
  EXPECT_EQ(Load(s.Bytes(), 2)->ImageFormat(), ifColor256);
  // Pages 4 and 0 both fall outside the three 1-based pages and fail inside libtiff's directory
  // selection.
  EXPECT_EQ(ErrorOf([&] { Load(s.Bytes(), 4); }), "ETiffError: ETiffError TIFFSetDirectory");
  EXPECT_EQ(ErrorOf([&] { Load(s.Bytes(), 0); }), "ETiffError: ETiffError TIFFSetDirectory");
}

TEST(TiffGraphic, WritesTheBaselineTags) {
  TFixedClock clock;
  // Sixteen entries feed a 256-colour format, to show that the written colour map is padded to the
  // full 2^8 slots.
  TLogPalette sixteen{0x300, 16, {}};
  // From the checks below, TRGBQuad fields run blue, green, red, reserved: entry 15 is blue 15,
  // green 240, red 240.
  for (int i = 0; i < 16; ++i) sixteen.palPalEntry[i] = TRGBQuad{uint8_t(i), uint8_t(16 * i), uint8_t(255 - i), 0};
  auto image = Pattern(ifColor256, 21, 19, &sixteen);
  TMemoryStream s(Save(*image));
  TTiffPtr tif = TiffOpen(s, tmRead);
  char *software = nullptr, *dateTime = nullptr;
  float x = 0, y = 0;
  uint16_t unit = 0, *red, *green, *blue;
  TiffGetField(tif.get(), TIFFTAG_SOFTWARE, &software);
  TiffGetField(tif.get(), TIFFTAG_DATETIME, &dateTime);
  TiffGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  TiffGetField(tif.get(), TIFFTAG_XRESOLUTION, &x);
  TiffGetField(tif.get(), TIFFTAG_YRESOLUTION, &y);
  TiffGetField3(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue);
  EXPECT_STREQ(software, "Ostrivo Image Library");
  EXPECT_STREQ(dateTime, "2024:03:05 13:08:09");
  EXPECT_EQ(unit, RESUNIT_INCH);
  EXPECT_EQ(x, 200.0f);
  EXPECT_EQ(y, 100.0f);
  // 256 slots for 8 bits whatever the palette's size, 16-bit values; unused slots black.
  EXPECT_EQ(red[0], 255 * 257);
  EXPECT_EQ(green[15], 240 * 257);
  EXPECT_EQ(blue[15], 15 * 257);
  EXPECT_EQ(red[16], 0);
  EXPECT_EQ(red[255], 0);
}

// Grey formats whose palette is not the plain ramp are written as palette pages and come back as
// colour formats that still render the same RGB.
TEST(TiffGraphic, GreyFormatsWithOtherPalettesKeepTheirColours) {
  TLogPalette whiteBlack{0x300, 2, {}}, redBlue{0x300, 2, {}}, sepia{0x300, 256, {}}, reversed{0x300, 16, {}};
  whiteBlack.palPalEntry[0] = TRGBQuad{255, 255, 255, 0};
  redBlue.palPalEntry[0] = TRGBQuad{0, 0, 255, 0};
  redBlue.palPalEntry[1] = TRGBQuad{255, 0, 0, 0};
  for (int i = 0; i < 256; ++i) sepia.palPalEntry[i] = TRGBQuad{uint8_t(i / 2), uint8_t(i * 3 / 4), uint8_t(i), 0};
  for (int i = 0; i < 16; ++i) {
    const uint8_t level = uint8_t(255 - 17 * i);
    reversed.palPalEntry[i] = TRGBQuad{level, level, level, 0};
  }
  struct Case {
    TImageFormat format;
    const TLogPalette* palette;
    TTiffCompression compression;
    uint16_t photometric;
    TImageFormat readAs;
  } cases[] = {
      {ifBlackWhite, nullptr, tcGroup4, PHOTOMETRIC_MINISWHITE, ifBlackWhite},
      {ifBlackWhite, &whiteBlack, tcGroup4, PHOTOMETRIC_PALETTE, ifBlackWhite},
      {ifBlackWhite, &redBlue, tcNone, PHOTOMETRIC_PALETTE, ifBlackWhite},
      {ifGray16, &reversed, tcPackbits, PHOTOMETRIC_PALETTE, ifColor16},
      {ifGray256, nullptr, tcZLib, PHOTOMETRIC_MINISBLACK, ifGray256},
      {ifGray256, &sepia, tcZLib, PHOTOMETRIC_PALETTE, ifColor256},
      {ifGray256, &sepia, tcJPEG, PHOTOMETRIC_RGB, ifTrueColor},  // JPEG takes no palette
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ImageFormatName(c.format) + (c.palette ? " with its own palette, " : ", ") +
                 TiffCompressionName(c.compression));
    // The palette argument replaces the format's default palette, which is what decides the
    // photometric value written.
    auto image = Pattern(c.format, 21, 19, c.palette);
    image->SetCompression(c.compression);
    TMemoryStream s(Save(*image));
    {
      TTiffPtr tif = TiffOpen(s, tmRead);
      // Starting at 99 keeps a missing Photometric tag from passing as any expected value.
      uint16_t photometric = 99;
      TiffGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
      EXPECT_EQ(photometric, c.photometric);
    }
    auto back = Load(s.Bytes());
    EXPECT_EQ(back->ImageFormat(), c.readAs);
    if (c.compression == tcJPEG) EXPECT_LT(MeanDifference(RgbOf(*back), RgbOf(*image)), 3.0);
    else EXPECT_EQ(RgbOf(*back), RgbOf(*image));
  }
}

TEST(TiffGraphic, FaxPagesAreStoredMinimumIsWhite) {
  auto page = Pattern(ifBlackWhite, 16, 2);
  // Row 0 has indices 0 for x < 8 and 1 for x >= 8, row 1 all 1.
  for (int x = 0; x < 16; ++x) page->SetPixelIndex(x, 0, x < 8 ? 0 : 1), page->SetPixelIndex(x, 1, 1);  // white paper
  for (TTiffCompression c : {tcGroup4, tcNone}) {
    page->SetCompression(c);
    TMemoryStream s(Save(*page));
    TTiffPtr tif = TiffOpen(s, tmRead);
    uint16_t photometric = 99;
    TiffGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    uint8_t row[2];
    ASSERT_EQ(TIFFReadScanline(tif.get(), row, 0, 0), 1);
    if (c == tcGroup4) {
      EXPECT_EQ(photometric, PHOTOMETRIC_MINISWHITE);
      // Under Group 4 the file is min-is-white, so the eight index-0 pixels become set bits (0xFF)
      // and the eight index-1 pixels clear bits (0x00).
      EXPECT_EQ(row[0], 0xFF);  // black ink
      EXPECT_EQ(row[1], 0x00);
    } else {
      EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
      // Uncompressed the same row is min-is-black, so the first eight pixels are clear bits.
      EXPECT_EQ(row[0], 0x00);
    }
    // The read handle over s is released before the bytes are reloaded through the class.
    tif.reset();
    EXPECT_EQ(RgbOf(*Load(s.Bytes())), RgbOf(*page));
  }
}

TEST(TiffGraphic, ResolutionFromTheUnitGiven) {
  // The default DisplayInfo supplies the 96 dpi used whenever the file gives no usable resolution.
  platform::SetDisplayInfo(platform::DisplayInfo{});  // a 96 dpi screen
  struct Case {
    int unit;  // 0: no ResolutionUnit tag
    float value;  // 0: no XResolution tag
    uint16_t dpi;
  } cases[] = {
      {RESUNIT_INCH, 72.4f, 72}, {RESUNIT_CENTIMETER, 100, 254}, {0, 300, 300},
      {RESUNIT_NONE, 300, 96},   {RESUNIT_INCH, 0, 96},          {RESUNIT_INCH, 1e9f, 96},
  };
  for (const Case& c : cases) {
    // An 8 x 1 grey page carrying only the resolution fields the case asks for.
    const std::vector<uint8_t> tiff = MakeTiff(8, 8, PHOTOMETRIC_MINISBLACK, std::vector<uint8_t>(8), [&](TIFF* tif) {
      if (c.unit) TiffSetIntField(tif, TIFFTAG_RESOLUTIONUNIT, c.unit);
      if (c.value) TiffSetFloatField(tif, TIFFTAG_XRESOLUTION, c.value);
    });
    EXPECT_EQ(Load(tiff)->XDpi(), c.dpi) << "unit " << c.unit << " value " << c.value;
  }
}

TEST(TiffGraphic, ReadsTheLayoutsItTakes) {
  // A 1-bit palette page keeps its two colours.
  uint16_t map[3][2] = {{65535, 0}, {0, 0}, {0, 65535}};  // red, blue
  // Byte 0x0F read most significant bit first gives pixels 0 to 3 index 0 (red) and 4 to 7 index 1
  // (blue).
  auto twoColours = Load(MakeTiff(8, 1, PHOTOMETRIC_PALETTE, {0x0F}, [&](TIFF* tif) {
    TiffSetColormap(tif, map[0], map[1], map[2]);
  }));
  EXPECT_EQ(twoColours->ImageFormat(), ifBlackWhite);
  EXPECT_EQ(RgbOf(*twoColours)[0], 255);          // red
  // RgbOf gives three bytes per pixel, red first, so 3 * 7 + 2 is pixel 7's blue.
  EXPECT_EQ(RgbOf(*twoColours)[3 * 7 + 2], 255);  // blue

  // Minimum-is-white grey comes out the right way round.
  auto whiteIsZero = Load(MakeTiff(3, 8, PHOTOMETRIC_MINISWHITE, {0, 100, 255}));
  EXPECT_EQ(whiteIsZero->ImageFormat(), ifGray256);
  // Min-is-white inverts: 0 becomes 255, 100 becomes 155, 255 becomes 0.
  EXPECT_EQ(RgbOf(*whiteIsZero), (std::vector<uint8_t>{255, 255, 255, 155, 155, 155, 0, 0, 0}));

  // RGB with an extra sample: the fourth sample is skipped, nothing spills past the row.
  auto rgba = Load(MakeTiff(2, 8, PHOTOMETRIC_RGB, {1, 2, 3, 4, 5, 6, 7, 8}, [](TIFF* tif) {
    TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }));
  // Two pixels of four samples each; samples 4 and 8 are dropped and the rest keep their order.
  EXPECT_EQ(RgbOf(*rgba), (std::vector<uint8_t>{1, 2, 3, 5, 6, 7}));

  // Sixteen-bit grey goes through libtiff's RGBA reading.
  auto deep = Load(MakeTiff(2, 16, PHOTOMETRIC_MINISBLACK, {0x00, 0x10, 0xFF, 0xFF}));
  EXPECT_EQ(deep->ImageFormat(), ifGray256);
  EXPECT_EQ(RgbOf(*deep), (std::vector<uint8_t>{0x10, 0x10, 0x10, 255, 255, 255}));

  // Deflate under its newer code reads like the older one.
  auto deflate = Load(MakeTiff(4, 8, PHOTOMETRIC_MINISBLACK, {9, 8, 7, 6}, nullptr, COMPRESSION_DEFLATE));
  EXPECT_EQ(deflate->Compression(), tcZLib);
  // Index 9 is the red byte of pixel 3, the fourth stored sample, 6.
  EXPECT_EQ(RgbOf(*deflate)[9], 6);
}

TEST(TiffGraphic, RefusesWhatItCannotRead) {
  // LZW is refused by the class itself rather than by libtiff.
  EXPECT_EQ(ErrorOf([] { Load(MakeTiff(4, 8, PHOTOMETRIC_MINISBLACK, {1, 2, 3, 4}, nullptr, COMPRESSION_LZW)); }),
            "EOstrivoError: LZW compression not supported");
  // The bit count in the message is bits per sample times samples per pixel, e.g. 2 x 1 here and 8
  // x 2 in the next case.
  EXPECT_EQ(ErrorOf([] { Load(MakeTiff(4, 2, PHOTOMETRIC_MINISBLACK, {0x1B})); }),
            "ETiffError: Unsupported bit count: 2");
  EXPECT_EQ(ErrorOf([] {
              Load(MakeTiff(2, 8, PHOTOMETRIC_MINISBLACK, {1, 2, 3, 4},
                            [](TIFF* tif) { TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 2); }));
            }),
            "ETiffError: Unsupported bit count: 16");
  std::vector<uint8_t> huge = MakeTiff(2, 8, PHOTOMETRIC_MINISBLACK, {1, 2},
                                       [](TIFF* tif) { TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, 1); });
  // These values are patched into the bytes after writing; the loader must answer them with the
  // error below rather than a read.
  PatchShortTag(huge, TIFFTAG_BITSPERSAMPLE, 65528);
  PatchShortTag(huge, TIFFTAG_SAMPLESPERPIXEL, 51201);
  EXPECT_EQ(ErrorOf([&] { Load(huge); }), "ETiffError: Unsupported bit count: 24");
  std::vector<uint8_t> thunder = MakeTiff(4, 8, PHOTOMETRIC_MINISBLACK, {1, 2, 3, 4});
  // THUNDERSCAN is a compression the loader has no case for, and the message reports its tag value
  // 32809.
  PatchShortTag(thunder, TIFFTAG_COMPRESSION, COMPRESSION_THUNDERSCAN);
  EXPECT_EQ(ErrorOf([&] { Load(thunder); }), "ETiffError: Unsupported compression tag, 32809");
  // A four-byte header with no directory offset fails when libtiff opens it.
  EXPECT_EQ(ErrorOf([] { Load({'I', 'I', 42, 0}); }), "ETiffError: ETiffError TIFFOpen");
  TMemoryStream out;
  // Saving an empty graphic throws before anything reaches the stream, which stays at size 0.
  EXPECT_EQ(ErrorOf([&] { TTiffGraphic().SaveToStream(out); }), "ETiffError: The image is empty");
  EXPECT_EQ(out.Size(), 0);
}

TEST(TiffGraphic, DamagedStreamsAreErrorsNotGarbage) {
  auto image = Pattern(ifGray256, 40, 40);
  for (TTiffCompression c : {tcNone, tcJPEG}) {
    image->SetCompression(c);
    const std::vector<uint8_t> tiff = Save(*image);
    // Uncompressed strips read through TIFFReadEncodedStrip and JPEG ones through
    // TIFFReadRGBAImage, hence the two messages.
    TBadSectorStream bad(tiff, 20, 40);  // inside the first strip (the directory is at the end)
    TTiffGraphic back;
    const std::string error = ErrorOf([&] { back.LoadFromStream(bad); });
    EXPECT_EQ(error, c == tcNone ? "ETiffError: ETiffError TIFFReadEncodedStrip"
                                 : "ETiffError: ETiffError TIFFReadRGBAImage");
    // Cut in half: the directory at the end is gone.
    EXPECT_EQ(ErrorOf([&] { Load(std::vector<uint8_t>(tiff.begin(), tiff.begin() + long(tiff.size() / 2))); }),
              "ETiffError: ETiffError TIFFOpen");
  }
  image->SetCompression(tcNone);
  const int64_t size = static_cast<int64_t>(Save(*image).size());
  // Each room is smaller than the full file, from nothing to one byte short, so some write must
  // fail.
  for (int64_t room : {int64_t(0), int64_t(100), size / 2, size - 1}) {
    TFullDiskStream full(room);
    // rfind with position 0 tests only that the message starts with the libtiff error prefix.
    EXPECT_EQ(ErrorOf([&] { image->SaveToStream(full); }).rfind("ETiffError: ETiffError ", 0), 0u) << room;
  }
}

TEST(TiffGraphic, UncompressedStripsFromMemoryReadLikeLibtiffReadsThem) {
  // Rows taken straight from a memory stream against the same file read strip by strip through libtiff
  // (another stream class), and against the stored samples: widths that pad their rows, partial last
  // strips, both byte orders, extra samples, and the packed and bit-reversed layouts libtiff unpacks.
  const TStripPage pages[] = {
      {37, 23, 8, 3, PHOTOMETRIC_RGB, 16},       {37, 23, 8, 3, PHOTOMETRIC_RGB, 1},
      {38, 9, 8, 3, PHOTOMETRIC_RGB, 100, "wb"}, {40, 7, 8, 3, PHOTOMETRIC_RGB, 3},
      {13, 11, 8, 4, PHOTOMETRIC_RGB, 4},        {13, 11, 8, 1, PHOTOMETRIC_MINISBLACK, 5, "wb"},
      {9, 6, 8, 1, PHOTOMETRIC_PALETTE, 2},      {11, 5, 8, 1, PHOTOMETRIC_MINISWHITE, 3},
      {21, 9, 1, 1, PHOTOMETRIC_MINISBLACK, 4},  {21, 9, 1, 1, PHOTOMETRIC_MINISBLACK, 4, "wl", FILLORDER_LSB2MSB},
      {15, 7, 4, 1, PHOTOMETRIC_PALETTE, 3},     {10, 4, 8, 3, PHOTOMETRIC_RGB, 2, "wl", FILLORDER_LSB2MSB},
  };
  for (const TStripPage& page : pages) {
    SCOPED_TRACE(std::to_string(page.width) + "x" + std::to_string(page.height) + " " +
                 std::to_string(page.bitsPerSample) + "x" + std::to_string(page.samples) + " photometric " +
                 std::to_string(page.photometric) + ", " + std::to_string(page.rowsPerStrip) + " rows a strip, " +
                 page.mode + ", fill order " + std::to_string(page.fillOrder));
    const std::vector<uint8_t> tiff = MakeStripTiff(page);
    // The same bytes are read twice: once from a TMemoryStream and once from the other stream
    // class; both results must hold the same rows.
    TTiffGraphic direct, throughLibtiff;
    TMemoryStream plain(tiff);
    direct.LoadFromStream(plain);
    TOtherMemoryStream other(tiff);
    throughLibtiff.LoadFromStream(other);
    ASSERT_EQ(direct.Height(), page.height);
    // Bits() is compared over height rows of RowStride() bytes, padding included.
    const size_t stride = size_t(direct.RowStride()), bytes = stride * size_t(page.height);
    EXPECT_EQ(std::vector<uint8_t>(direct.Bits(), direct.Bits() + bytes),
              std::vector<uint8_t>(throughLibtiff.Bits(), throughLibtiff.Bits() + bytes));
    // Bytes holding real pixels in a row, e.g. 21 one-bit pixels use (21 + 7) / 8 = 3; everything
    // after must be zero.
    const size_t used = (size_t(page.width) * ImageFormatToBitCount(direct.ImageFormat()) + 7) / 8;
    for (int y = 0; y < page.height; ++y) {
      const uint8_t* row = direct.ScanLine(y);
      EXPECT_EQ(std::vector<uint8_t>(row + used, row + stride), std::vector<uint8_t>(stride - used, 0)) << "padding, row " << y;
      // Only 8-bit min-is-black, palette or RGB rows in MSB fill order map byte for byte onto
      // StripRow, so the rest are checked only against libtiff.
      if (page.bitsPerSample != 8 || page.photometric == PHOTOMETRIC_MINISWHITE || page.fillOrder != FILLORDER_MSB2LSB)
        continue;
      const std::vector<uint8_t> stored = StripRow(size_t(page.width) * page.samples, y);
      for (int x = 0; x < page.width; ++x)
        for (int c = 0; c < (page.samples == 1 ? 1 : 3); ++c)
          ASSERT_EQ(row[(page.samples == 1 ? 1 : 3) * x + c],
                    stored[size_t(page.samples) * x + (page.samples == 1 ? 0 : size_t(2 - c))])
              << x << "," << y;
    }
  }
}

TEST(TiffGraphic, StripsCutShortInMemoryAreErrorsAndLeaveTheRestCleared) {
  // Three strips of 4 rows; the second strip's offset moved to 20 bytes before the end of the file, then
  // far past it: libtiff's error either way, the first strip's rows read, everything below zero.
  const TStripPage page{7, 12, 8, 3, PHOTOMETRIC_RGB, 4};
  const std::vector<uint8_t> good = MakeStripTiff(page);
  // Takes the file by value and returns a patched copy, so good stays intact for the second case.
  auto patchOffset = [](std::vector<uint8_t> tiff, uint16_t tag, int index, uint32_t value) {
    auto u16 = [&](size_t p) { return uint16_t(tiff[p] | tiff[p + 1] << 8); };
    auto u32 = [&](size_t p) { return uint32_t(u16(p) | uint32_t(u16(p + 2)) << 16); };
    const size_t ifd = u32(4);
    for (size_t e = ifd + 2; e < ifd + 2 + 12 * size_t(u16(ifd)); e += 12)
      if (u16(e) == tag) {
        // StripOffsets holds three values, more than the 4-byte value field holds, so the field is
        // an offset to where they are stored; each value is 2 or 4 bytes by type.
        const size_t size = u16(e + 2) == TIFF_SHORT ? 2 : 4;  // three values: stored apart from the entry
        const size_t at = u32(e + 8) + size * size_t(index);
        // Written least significant byte first, matching the little-endian files MakeStripTiff
        // makes by default.
        for (size_t b = 0; b < size; ++b) tiff[at + b] = uint8_t(value >> (8 * b));
      }
    return tiff;
  };
  for (const std::vector<uint8_t>& bad : {patchOffset(good, TIFFTAG_STRIPOFFSETS, 1, uint32_t(good.size() - 20)),
                                          patchOffset(good, TIFFTAG_STRIPOFFSETS, 1, 0xFFFFFFF0u)}) {
    TTiffGraphic image;
    TMemoryStream s(bad);
    // The load throws, but the image is left allocated at full height with the first strip filled.
    EXPECT_EQ(ErrorOf([&] { image.LoadFromStream(s); }), "ETiffError: ETiffError TIFFReadEncodedStrip");
    ASSERT_EQ(image.Height(), 12);
    for (int y = 0; y < 12; ++y) {
      std::vector<uint8_t> expected(size_t(image.RowStride()), 0);
      const std::vector<uint8_t> stored = StripRow(21, y);
      // Rows 0 to 3 hold the first strip reversed per pixel (expected[0] = stored[2], expected[4]
      // = stored[4]); every later row stays all zero.
      for (size_t i = 0; y < 4 && i < 21; ++i) expected[i] = stored[3 * (i / 3) + 2 - i % 3];
      EXPECT_EQ(std::vector<uint8_t>(image.ScanLine(y), image.ScanLine(y) + image.RowStride()), expected) << y;
    }
  }
}

TEST(TiffGraphic, ImageInsideALargerStream) {
  const TFixedClock clock;  // both saves below carry the same DateTime
  auto image = Pattern(ifColor16);
  const std::vector<uint8_t> tiff = Save(*image);
  std::vector<uint8_t> embedded = {'j', 'u', 'n', 'k', '!'};
  embedded.insert(embedded.end(), tiff.begin(), tiff.end());
  TMemoryStream s(embedded);
  // The reader starts at the current position, not at byte 0, for counting and loading alike.
  s.SetPosition(5);
  TTiffGraphic probe;
  EXPECT_EQ(probe.GetImageCount(s), 1);
  s.SetPosition(5);
  TTiffGraphic back;
  back.LoadFromStream(s);
  EXPECT_EQ(RgbOf(back), RgbOf(*image));

  TMemoryStream target(std::vector<uint8_t>{'j', 'u', 'n', 'k', '!'});
  target.SetPosition(5);
  // Saving at position 5 must reproduce embedded exactly, so the file's internal offsets are
  // measured from where the TIFF begins.
  image->SaveToStream(target);
  EXPECT_EQ(target.Bytes(), embedded);
}

TEST(TiffGraphic, RegisteredForTifAndTiff) {
  // The registry must be filled before the extension lookups below.
  InitImagingLibrary();
  EXPECT_EQ(GraphicClassForFile("scan.tif"), ClassOf<TTiffGraphic>());
  // Extensions are matched without regard to case.
  EXPECT_EQ(GraphicClassForFile("SCAN.TIFF"), ClassOf<TTiffGraphic>());
  EXPECT_NE(PictureFileFilter().find("TIFF file (*.tiff)"), std::string::npos);
}

// ---- other programs' files and checks ----

namespace {

// Makes TIFFs with Pillow, ImageMagick and tiffcp, and decodes each with tiff2rgba into "<name>.rgb";
// the manifest lists "name" for each file we must read like that and "name lzw" for LZW files.
const char* kMakePeerTiffs = R"PY(
import os, subprocess, sys
import numpy as np
from PIL import Image
out = sys.argv[1]
W, H = 37, 23
y, x = np.mgrid[0:H, 0:W]
rgb = np.stack([(x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256], -1).astype(np.uint8)
grey = ((x * 6 + y * 3) % 256).astype(np.uint8)
sources = {}
def src(name, im):
    p = os.path.join(out, 'src-' + name + '.tif'); im.save(p); sources[name] = p
src('rgb', Image.fromarray(rgb, 'RGB'))
src('grey', Image.fromarray(grey, 'L'))
pal = Image.fromarray(((x // 3 + y // 2) % 200).astype(np.uint8), 'P')
pal.putpalette([(i * 37 + c * 71) % 256 for i in range(256) for c in range(3)])
src('palette', pal)
src('bilevel', Image.fromarray(((x // 4 + y // 3) % 2 * 255).astype(np.uint8), 'L').convert('1'))
Image.fromarray(((x // 4 + y // 3) % 2 * 255).astype(np.uint8), 'L').save(os.path.join(out, 'bw.png'))
p = os.path.join(out, 'src-minwhite.tif')
subprocess.run(['convert', os.path.join(out, 'bw.png'), '-type', 'bilevel', '-depth', '1', '-compress', 'none',
                '-define', 'quantum:polarity=min-is-white', p], check=True)
sources['minwhite'] = p
Image.fromarray(rgb, 'RGB').save(os.path.join(out, 'rgb.png'))
p = os.path.join(out, 'src-rgb16.tif')
subprocess.run(['convert', os.path.join(out, 'rgb.png'), '-depth', '16', '-compress', 'none', p], check=True)
sources['rgb16'] = p

cases = [('rgb', c) for c in ('none', 'packbits', 'zip', 'jpeg', 'jpeg:r', 'lzw')] + \
        [('grey', c) for c in ('none', 'packbits', 'zip', 'jpeg', 'lzw')] + \
        [('palette', c) for c in ('none', 'packbits', 'zip')] + \
        [('bilevel', c) for c in ('none', 'packbits', 'g3:1d', 'g3:2d', 'g4', 'zip')] + \
        [('minwhite', c) for c in ('none', 'g4', 'g3:2d')] + [('rgb16', 'none')]
manifest = []
def add(name, args, source):
    path = os.path.join(out, name + '.tif')
    subprocess.run(['tiffcp'] + args + [source, path], check=True)
    if 'lzw' in args:
        manifest.append(name + ' lzw'); return
    subprocess.run(['tiff2rgba', '-c', 'none', path, path + '.rgba'], check=True)
    open(os.path.join(out, name + '.rgb'), 'wb').write(Image.open(path + '.rgba').convert('RGB').tobytes())
    manifest.append(name)
for source, c in cases:
    add('%s-%s' % (source, c.replace(':', '')), ['-c', c], sources[source])
add('rgb-tiled', ['-t', '-c', 'zip'], sources['rgb'])
add('rgb-planes', ['-p', 'separate'], sources['rgb'])
add('grey-tiled-jpeg', ['-t', '-c', 'jpeg'], sources['grey'])
open(os.path.join(out, 'manifest'), 'w').write('\n'.join(manifest) + '\n')
)PY";

// tiffinfo is needed only by the tiffinfo test, but both peer tests share this check.
bool HaveTiffTools() { return HaveProgram("tiffcp") && HaveProgram("tiff2rgba") && HaveProgram("tiffinfo"); }

}  // namespace

TEST(TiffGraphicPeers, FilesOfEveryCompressionDecodeLikeTiff2rgba) {
  const std::string python = PythonWith("numpy,PIL");
  if (python.empty() || !HaveTiffTools() || !HaveProgram("convert"))
    GTEST_SKIP() << "needs Python with numpy and Pillow, libtiff-tools and ImageMagick";
  TTempDir dir;
  std::string err;
  // The script writes the files, the .rgb references and the manifest into dir.path; its stderr is
  // shown on failure.
  ASSERT_EQ(RunProgram({python, "-c", kMakePeerTiffs, dir.path}, nullptr, &err), 0) << err;
  std::ifstream manifest(dir.File("manifest"));
  std::string line;
  int decoded = 0, lzw = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, kind;
    // Plain lines leave kind empty; only "name lzw" lines take the refusal branch.
    fields >> name >> kind;
    SCOPED_TRACE(name);
    TTiffGraphic image;
    if (kind == "lzw") {
      EXPECT_EQ(ErrorOf([&] { image.LoadFromFile(dir.File(name + ".tif")); }),
                "EOstrivoError: LZW compression not supported");
      ++lzw;
      continue;
    }
    image.LoadFromFile(dir.File(name + ".tif"));
    // RgbOf must equal tiff2rgba's decoding byte for byte, whatever program wrote the file.
    EXPECT_EQ(RgbOf(image), ReadWholeFile(dir.File(name + ".rgb")));
    ++decoded;
  }
  // The script's cases are 6 + 5 + 3 + 6 + 3 + 1 = 24 files plus 3 tiled or planar ones; the 2 LZW
  // files among them leave 25 decoded.
  EXPECT_EQ(decoded, 25);
  EXPECT_EQ(lzw, 2);
}

TEST(TiffGraphicPeers, TiffinfoShowsOurTagsAndPages) {
  if (!HaveTiffTools()) GTEST_SKIP() << "libtiff-tools are missing";
  TFixedClock clock;
  TTempDir dir;
  const std::string path = dir.File("ours.tif");
  {
    // The scope ends the file stream before tiffinfo reads the path.
    TFileStream file(path, fmCreate);
    auto fax = Pattern(ifBlackWhite);
    fax->SetCompression(tcGroup3_2D);
    fax->AppendToStream(file);
    auto photo = Pattern(ifTrueColor);
    photo->SetCompression(tcJPEG);
    photo->AppendToStream(file);
    Pattern(ifColor16)->AppendToStream(file);
    file.Close();
  }
  std::string out;
  ASSERT_EQ(RunProgram({"tiffinfo", path}, &out), 0) << out;
  for (const char* expected :
       {"Software: Ostrivo Image Library", "DateTime: 2024:03:05 13:08:09", "Resolution: 200, 100 pixels/inch",
        "Compression Scheme: CCITT Group 3", "Group 3 Options: 2-d encoding", "Photometric Interpretation: min-is-white",
        "Compression Scheme: JPEG", "Photometric Interpretation: RGB color", "Photometric Interpretation: palette color",
        "Bits/Sample: 4", "Compression Scheme: PackBits"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  size_t pages = 0;
  // The first search uses the full heading, later ones "TIFF Directory" from one past the last
  // hit, counting one per page.
  for (size_t p = out.find("TIFF Directory at offset"); p != std::string::npos; p = out.find("TIFF Directory", p + 1))
    ++pages;
  EXPECT_EQ(pages, 3u);
}

TEST(TiffGraphicPeers, HostileFilesGiveErrorsNotCrashes) {
  // Reference files shipped with gdk-pixbuf's installed tests; only those present are used.
  const std::string root = "/usr/libexec/installed-tests/gdk-pixbuf";
  std::vector<std::string> files;
  for (const char* name : {"test-images/fail/bug780269.tif", "test-images/fail/bug784903-overflow-dimensions.tiff",
                           "test-images/randomly-modified/valid.1.tiff", "dpi.tiff"})
    if (std::ifstream(root + "/" + name)) files.push_back(root + "/" + name);
  if (files.empty()) GTEST_SKIP() << "gdk-pixbuf-tests is missing";
  int failed = 0;
  for (const std::string& path : files) {
    TTiffGraphic image;
    // Loading may succeed or throw, but any throw must be one of the two library error types.
    try {
      image.LoadFromFile(path);
    } catch (const Exception& e) {
      ++failed;
      EXPECT_TRUE(dynamic_cast<const ETiffError*>(&e) || dynamic_cast<const EOstrivoError*>(&e)) << path << ": " << e.what();
    }
  }
  // At least two of the present files must be refused.
  EXPECT_GE(failed, 2);
}
