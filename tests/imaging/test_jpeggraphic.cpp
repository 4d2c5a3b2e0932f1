#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

// The bare loop below uses the library directly (after <cstdio>, which it needs).
#include <jpeglib.h>

#include "framework/streams.h"
#include "imaging/formats/formaterrors.h"
#include "imaging/formats/jpegbinding.h"
#include "imaging/formats/jpeggraphic.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// A true-colour picture with smooth ramps and some sharp detail, so every quality setting matters.
using PJpeg = std::unique_ptr<TJpegGraphic>;

PJpeg ColourPicture(int width = 67, int height = 41) {
  auto p = std::make_unique<TJpegGraphic>();
  TJpegGraphic& g = *p;
  g.NewImage(width, height, ifTrueColor, nullptr, 150, 75);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = g.ScanLine(y) + 3 * x;
      const int detail = ((x / 4 + y / 4) % 2) ? 24 : 0;  // a light checkerboard over three ramps
      px[0] = static_cast<uint8_t>(x * 200 / width + detail);                        // blue
      px[1] = static_cast<uint8_t>(y * 200 / height + detail);                       // green
      px[2] = static_cast<uint8_t>(200 - (x + y) * 200 / (width + height) + detail);  // red
    }
  return p;
}

PJpeg GreyPicture(int width = 50, int height = 30) {
  auto p = std::make_unique<TJpegGraphic>();
  TJpegGraphic& g = *p;
  g.NewImage(width, height, ifGray256, nullptr, 96, 96);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) g.ScanLine(y)[x] = static_cast<uint8_t>((x * 5 + y * 3) & 0xFF);
  return p;
}

std::vector<uint8_t> Encode(TJpegGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  return s.Bytes();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

// Pixels of a binary PGM or PPM as top-down rows of grey or R, G, B bytes.
struct Pnm {
  int channels = 0, width = 0, height = 0;
  std::string pixels;
};
Pnm ParsePnm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  Pnm p;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  p.channels = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
  p.pixels = data.substr(static_cast<size_t>(in.tellg()));
  return p;
}

// Our decoded image in the same layout as ParsePnm.
std::string RgbPixels(const TDibGraphic& g) {
  std::string out;
  const int channels = g.ImageFormat() == ifGray256 ? 1 : 3;
  for (int y = 0; y < g.GetHeight(); ++y)
    for (int x = 0; x < g.GetWidth(); ++x) {
      const uint8_t* p = g.ScanLine(y) + channels * x;
      if (channels == 1) out += static_cast<char>(p[0]);
      else out += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
    }
  return out;
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  }
  return "no error";
}

PJpeg Decode(const std::vector<uint8_t>& bytes) {
  auto g = std::make_unique<TJpegGraphic>();
  TMemoryStream s(bytes);
  g->LoadFromStream(s);
  return g;
}

}  // namespace

TEST(JpegGraphic, RegisteredForJpgAndJpeg) {
  InitImagingLibrary();
  for (const char* name : {"photo.jpg", "PHOTO.JPEG", "*.jpeg", "JPG"})
    EXPECT_STREQ(CreateGraphicForFile(name)->ClassName(), "TJpegGraphic") << name;
  int found = 0;
  for (const TPictureFormat& f : PictureFormats())
    if (f.ext == "JPG" || f.ext == "JPEG") {
      EXPECT_EQ(f.description, "JPEG");
      ++found;
    }
  EXPECT_EQ(found, 2);
  TJpegGraphic g;
  EXPECT_EQ(g.Quality, 80);
  EXPECT_FALSE(g.Progressive);
  EXPECT_FALSE(g.OptimizeCoding);
}

// djpeg (the library's own decoder program) must see exactly the pixels we decode, in every mode we
// write; and our reader must give what we wrote, within the loss of the quality chosen.
TEST(JpegGraphic, DecodesAsDjpegDoes) {
  if (!HaveProgram("djpeg")) GTEST_SKIP() << "djpeg is not installed";
  TTempDir dir;
  struct Case {
    bool grey, progressive, optimize;
    int quality;
  } cases[] = {{false, false, false, 95}, {false, true, false, 75}, {false, false, true, 50}, {true, false, false, 90},
               {true, true, true, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "grey " << c.grey << " progressive " << c.progressive << " quality "
                                    << c.quality);
    PJpeg pic = c.grey ? GreyPicture() : ColourPicture();
    TJpegGraphic& src = *pic;
    src.Quality = static_cast<uint8_t>(c.quality);
    src.Progressive = c.progressive;
    src.OptimizeCoding = c.optimize;
    const std::string path = dir.File("pic.jpg");
    WriteFile(path, Encode(src));

    TJpegGraphic ours;
    ours.LoadFromFile(path);
    ASSERT_EQ(ours.ImageFormat(), c.grey ? ifGray256 : ifTrueColor);
    ASSERT_EQ(ours.GetWidth(), src.GetWidth());
    ASSERT_EQ(ours.GetHeight(), src.GetHeight());
    std::string out;
    ASSERT_EQ(RunProgram({"djpeg", "-pnm", path}, &out), 0);
    Pnm theirs = ParsePnm(out);
    EXPECT_EQ(theirs.channels, c.grey ? 1 : 3);
    EXPECT_EQ(theirs.pixels, RgbPixels(ours));

    // Close to the original: the mean error stays small (red and blue not exchanged, rows not flipped).
    const std::string want = RgbPixels(src), got = RgbPixels(ours);
    double sum = 0;
    for (size_t i = 0; i < want.size(); ++i) sum += std::abs(uint8_t(want[i]) - uint8_t(got[i]));
    EXPECT_LT(sum / static_cast<double>(want.size()), 8.0);
  }
}

// The bytes a bare libjpeg loop writes from red-first rows with the writer's settings: quality, progressive
// scans, optimised coding, density in dots per inch.
std::vector<uint8_t> PlainLibjpegEncode(const TJpegGraphic& g) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* memory = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &memory, &size);
  const bool grey = g.ImageFormat() == ifGray256;
  info.image_width = JDIMENSION(g.GetWidth());
  info.image_height = JDIMENSION(g.GetHeight());
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  info.density_unit = 1;
  info.X_density = g.XDpi();
  info.Y_density = g.YDpi();
  jpeg_set_quality(&info, g.Quality, TRUE);
  if (g.Progressive) jpeg_simple_progression(&info);
  info.optimize_coding = g.OptimizeCoding ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(info.input_components) * size_t(g.GetWidth()));
  for (int y = 0; y < g.GetHeight(); ++y) {
    const uint8_t* in = g.ScanLine(y);
    for (size_t i = 0; i < row.size(); ++i) row[i] = grey ? in[i] : in[i - i % 3 + 2 - i % 3];
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> bytes(memory, memory + size);
  jpeg_destroy_compress(&info);
  free(memory);
  return bytes;
}

TEST(JpegGraphic, WritesTheBytesOfABareLibjpegLoop) {
  // Odd and one-pixel sizes, every mode; colour rows go to the library blue first, the bare loop swaps
  // them to red first.
  struct Case {
    int width, height;
    bool grey, progressive, optimize;
    int quality;
  } cases[] = {{67, 41, false, false, false, 90}, {1, 1, false, false, false, 75}, {17, 1, false, true, false, 80},
               {1, 23, false, false, true, 95},   {33, 9, true, false, false, 90}, {64, 64, false, true, true, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " grey " << c.grey << " progressive "
                                    << c.progressive << " optimise " << c.optimize);
    PJpeg pic = c.grey ? GreyPicture(c.width, c.height) : ColourPicture(c.width, c.height);
    pic->Quality = uint8_t(c.quality);
    pic->Progressive = c.progressive;
    pic->OptimizeCoding = c.optimize;
    EXPECT_EQ(Encode(*pic), PlainLibjpegEncode(*pic));
  }
}

TEST(JpegGraphic, IdentifySeesQualityInterlaceAndDensity) {
  if (!HaveProgram("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  TTempDir dir;
  for (int quality : {100, 90, 75, 40}) {
    for (bool progressive : {false, true}) {
      PJpeg pic = ColourPicture();
      TJpegGraphic& g = *pic;
      g.Quality = static_cast<uint8_t>(quality);
      g.Progressive = progressive;
      const std::string path = dir.File("q.jpg");
      WriteFile(path, Encode(g));
      std::string out;
      ASSERT_EQ(RunProgram({"identify", "-format", "%Q %[interlace] %x %y %U %[channels]", path}, &out), 0);
      EXPECT_EQ(out, std::to_string(quality) + (progressive ? " JPEG" : " None") + " 150 75 PixelsPerInch srgb")
          << "quality " << quality;
    }
  }
  const std::string path = dir.File("grey.jpg");
  WriteFile(path, Encode(*GreyPicture()));
  std::string out;
  ASSERT_EQ(RunProgram({"identify", "-format", "%[channels]", path}, &out), 0);
  EXPECT_EQ(out, "gray");
}

TEST(JpegGraphic, ResolutionFromTheDensityUnit) {
  if (!HaveProgram("convert") || !HaveProgram("cjpeg")) GTEST_SKIP() << "ImageMagick or cjpeg is not installed";
  TTempDir dir;
  platform::DisplayInfo screen = platform::GetDisplayInfo();
  screen.pixelsPerInchX = 120;
  screen.pixelsPerInchY = 110;
  platform::SetDisplayInfo(screen);
  struct Case {
    std::vector<std::string> args;
    int xdpi, ydpi;
  } cases[] = {
      {{"-units", "PixelsPerCentimeter", "-density", "28"}, 71, 71},  // 28 dots/cm = 71.12 dpi
      {{"-units", "PixelsPerInch", "-density", "300x72"}, 300, 72},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"convert", "-size", "8x8", "xc:gray"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(dir.File("d.jpg"));
    ASSERT_EQ(RunProgram(argv), 0);
    TJpegGraphic g;
    g.LoadFromFile(dir.File("d.jpg"));
    EXPECT_EQ(g.XDpi(), c.xdpi);
    EXPECT_EQ(g.YDpi(), c.ydpi);
  }
  // cjpeg writes density unit 0 (an aspect ratio only): the screen's resolution.
  ASSERT_EQ(RunProgram({"convert", "-size", "8x8", "xc:red", dir.File("in.ppm")}), 0);
  ASSERT_EQ(RunProgram({"cjpeg", "-outfile", dir.File("u0.jpg"), dir.File("in.ppm")}), 0);
  TJpegGraphic g;
  g.LoadFromFile(dir.File("u0.jpg"));
  EXPECT_EQ(g.XDpi(), 120);
  EXPECT_EQ(g.YDpi(), 110);
  EXPECT_EQ(g.GetPixelColor(3, 3) & 0xF0F0F0, 0xF00000u);  // red: bits 16-23 of a true-colour value
  platform::SetDisplayInfo(platform::DisplayInfo{});
}

TEST(JpegGraphic, OnlyGreyAndTrueColourAreWritten) {
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifColor256}) {
    TJpegGraphic g;
    g.NewImage(4, 4, f, nullptr, 0, 0);
    EXPECT_EQ(ErrorOf([&] { Encode(g); }), "EJpegError: JPEG image must be gray scale or true color");
  }
  TJpegGraphic empty;
  EXPECT_EQ(ErrorOf([&] { Encode(empty); }), "EJpegError: The image is empty");
}

TEST(JpegGraphic, CmykAndOtherComponentCountsAreRefused) {
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TTempDir dir;
  ASSERT_EQ(RunProgram({"convert", "-size", "16x16", "xc:orange", "-colorspace", "CMYK", dir.File("cmyk.jpg")}), 0);
  TJpegGraphic g;
  EXPECT_EQ(ErrorOf([&] { g.LoadFromFile(dir.File("cmyk.jpg")); }), "EJpegError: Invalid number of samples, 4");
}

// Readers take the image from a stream's current position; writers write at it.
TEST(JpegGraphic, StreamsNotAtTheStart) {
  PJpeg src = ColourPicture(20, 10);
  const std::vector<uint8_t> plain = Encode(*src);
  TMemoryStream s;
  s.WriteBuffer("junk!", 5);
  src->SaveToStream(s);
  EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin() + 5, s.Bytes().end()), plain);
  s.SetPosition(5);
  TJpegGraphic back;
  back.LoadFromStream(s);
  EXPECT_EQ(RgbPixels(back), RgbPixels(*Decode(plain)));
}

namespace {
// A stream that fails: it accepts only Limit bytes, or raises on reading.
class TFailingStream : public TMemoryStream {
public:
  int64_t limit = INT64_MAX;
  bool raiseOnRead = false;
  int64_t Write(const void* buffer, int64_t count) override {
    count = std::min(count, limit - Size());
    return TMemoryStream::Write(buffer, count);
  }
  int64_t readsBeforeRaising = INT64_MAX;  // raiseOnRead after this many reads
  int64_t Read(void* buffer, int64_t count) override {
    if (readsBeforeRaising-- <= 0) raiseOnRead = true;
    if (raiseOnRead) throw EReadError("Stream read error");
    return TMemoryStream::Read(buffer, count);
  }
};
}  // namespace

TEST(JpegGraphic, BrokenStreamsAndFilesGiveErrors) {
  PJpeg src = ColourPicture(300, 200);
  const std::vector<uint8_t> good = Encode(*src);

  TFailingStream full;
  full.limit = 1000;  // a full disk
  EXPECT_EQ(ErrorOf([&] { src->SaveToStream(full); }),
            "EJpegError: Output file write error --- out of disk space?");

  TFailingStream failing;
  failing.WriteBuffer(good.data(), static_cast<int64_t>(good.size()));
  failing.SetPosition(0);
  failing.raiseOnRead = true;
  TJpegGraphic g;
  EXPECT_EQ(ErrorOf([&] { g.LoadFromStream(failing); }), "EJpegError: Stream read error");

  struct Case {
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {{}, "EJpegError: Empty input file"},
      {{'B', 'M', 0, 0}, "EJpegError: Not a JPEG file: starts with 0x42 0x4d"},
  };
  for (const Case& c : cases) {
    TJpegGraphic h;
    EXPECT_EQ(ErrorOf([&] { TMemoryStream s(c.bytes); h.LoadFromStream(s); }), c.error);
  }
}

// The decoder makes its picture without clearing it first, then writes every row's pixels: the padding
// after them must still come out cleared, and so must the rows a read that fails part way never reaches.
TEST(JpegGraphic, RowPaddingAndRowsNotReachedAreCleared) {
  std::mt19937 rng(7);
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "colour");
    // Noise, so that the large picture's file outgrows the decoder's first read from its stream.
    auto noise = [&](int width, int height) {
      auto g = std::make_unique<TJpegGraphic>();
      g->NewImage(width, height, grey ? ifGray256 : ifTrueColor, nullptr, 96, 96);
      const size_t used = size_t(width) * (grey ? 1 : 3);
      for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < used; ++i) g->ScanLine(y)[i] = uint8_t(rng());
      return g;
    };
    // Padding: a picture of the same size and format, full of other bytes, freed just before the read
    // makes its own, which the allocator tends to hand the same memory.
    const std::vector<uint8_t> small = Encode(*noise(61, 37));
    const std::string expected = RgbPixels(*Decode(small));
    TJpegGraphic g;
    g.NewImage(61, 37, grey ? ifGray256 : ifTrueColor, nullptr, 96, 96);
    std::memset(g.Bits(), 0xA5, size_t(g.RowStride()) * 37);
    TMemoryStream s(small);
    g.LoadFromStream(s);
    EXPECT_EQ(RgbPixels(g), expected);
    const size_t used = grey ? 61 : 183;
    for (int y = 0; y < 37; ++y)
      for (size_t i = used; i < size_t(g.RowStride()); ++i) ASSERT_EQ(g.ScanLine(y)[i], 0) << y << " " << i;

    // A stream that fails on its second read, in mid-picture: the bottom row was never decoded.
    const std::vector<uint8_t> large = Encode(*noise(600, 400));
    ASSERT_GT(large.size(), 65536u);
    TFailingStream failing;
    failing.WriteBuffer(large.data(), static_cast<int64_t>(large.size()));
    failing.SetPosition(0);
    failing.readsBeforeRaising = 1;
    TJpegGraphic h;
    EXPECT_EQ(ErrorOf([&] { h.LoadFromStream(failing); }), "EJpegError: Stream read error");
    ASSERT_EQ(h.GetHeight(), 400);
    EXPECT_EQ(std::count(h.ScanLine(399), h.ScanLine(399) + h.RowStride(), 0), h.RowStride());
  }
}

// A file that ends early reads as the library's own decoder reads it: what is there is decoded, the
// end gets an end-of-image marker, and the library's warnings are counted.
TEST(JpegGraphic, FilesThatEndEarlyLoadWithCountedWarnings) {
  PJpeg src = ColourPicture(64, 64);
  const std::vector<uint8_t> good = Encode(*src);
  const std::string whole = RgbPixels(*Decode(good));
  TTempDir dir;
  struct Case {
    const char* name;
    size_t size;
  } cases[] = {
      {"without its end-of-image marker", good.size() - 2},
      {"cut in half", good.size() / 2},
      {"cut after its first scan bytes", good.size() - good.size() / 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(c.size));
    PJpeg g;
    ASSERT_NO_THROW(g = Decode(bytes));
    ASSERT_EQ(g->GetWidth(), 64);
    const std::string pixels = RgbPixels(*g);
    if (c.size == good.size() - 2) {
      EXPECT_EQ(g->ReadWarnings(), 1);
      EXPECT_EQ(pixels, whole);
    } else {
      // The end of the data, and the entropy decoder meeting the marker in mid-scan.
      EXPECT_EQ(g->ReadWarnings(), 2);
    }
    if (!HaveProgram("djpeg")) continue;
    // djpeg decodes the same pixels and names the first warning (it prints only that one).
    const std::string path = dir.File("cut.jpg");
    WriteFile(path, bytes);
    std::string out, err;
    ASSERT_EQ(RunProgram({"djpeg", "-pnm", path}, &out, &err), 2);  // 2: decoded with warnings
    EXPECT_NE(err.find("Premature end of JPEG file"), std::string::npos) << err;
    EXPECT_EQ(ParsePnm(out).pixels, pixels);
  }
}

namespace {
// The file with its last scan (from its SOS marker to the end-of-image marker) repeated Extra times.
std::vector<uint8_t> WithRepeatedLastScan(const std::vector<uint8_t>& jpeg, int extra) {
  size_t sos = 0;
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
  const size_t eoi = jpeg.size() - 2;
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<long>(eoi));
  for (int i = 0; i < extra; ++i) out.insert(out.end(), jpeg.begin() + static_cast<long>(sos), jpeg.begin() + static_cast<long>(eoi));
  out.insert(out.end(), jpeg.end() - 2, jpeg.end());
  return out;
}
}  // namespace

// A progressive file may not make the decoder run an unbounded number of passes over the image.
TEST(JpegGraphic, ProgressiveScanCountIsBounded) {
  PJpeg src = ColourPicture(32, 32);
  src->Progressive = true;
  const std::vector<uint8_t> file = Encode(*src);
  EXPECT_NO_THROW(Decode(WithRepeatedLastScan(file, kJpegMaxScans - 20)));
  EXPECT_EQ(ErrorOf([&] { Decode(WithRepeatedLastScan(file, kJpegMaxScans)); }),
            "EJpegError: Too many scans in the progressive JPEG file");
}

// Hostile and unusual files from another decoder's test suite load or fail with an error, never crash.
TEST(JpegGraphic, HostileFilesGiveErrors) {
  const std::string root = "/usr/libexec/installed-tests/gdk-pixbuf";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
  struct Case {
    const char* file;
    const char* outcome;  // "ok" or the error text
  } cases[] = {
      {"bug775218.jpg", "EJpegError: Quantization table 0x00 was not defined"},
      {"test-images/randomly-modified/bug775697.jpg", "EJpegError: Quantization table 0x00 was not defined"},
      {"premature-end.jpg", "EJpegError: Invalid number of samples, 4"},
      {"test-images/fail/CVE-2017-2862.jpg", "EJpegError: Invalid number of samples, 9"},
      {"issue205.jpg", "EPictureTooLarge: The picture has 64250 x 64250 pixels, more than the 268435456 allowed"},
      {"large.jpg", "EPictureTooLarge: The picture has 22500 x 33300 pixels, more than the 268435456 allowed"},
      {"test-images/randomly-modified/valid.1.jpeg", "ok"},
      {"test-images/reftests/cat.jpg", "ok"},
      {"dpi.jpeg", "ok"},
  };
  for (const Case& c : cases) {
    TJpegGraphic g;
    const std::string error = ErrorOf([&] { g.LoadFromFile(root + "/" + c.file); });
    EXPECT_EQ(error, std::string(c.outcome) == "ok" ? "no error" : c.outcome) << c.file;
  }
  TJpegGraphic dpi;
  dpi.LoadFromFile(root + "/dpi.jpeg");
  EXPECT_EQ(dpi.XDpi(), 300);
  EXPECT_EQ(dpi.YDpi(), 600);
}
