// The BMP, PCX, DCX, Targa and icon format classes, and the glue between them and the codecs.
#include <gtest/gtest.h>

#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/formaterrors.h"
#include "imaging/formats/icongraphic.h"
#include "imaging/formats/oscodec.h"
#include "imaging/formats/pcxgraphic.h"
#include "imaging/formats/pnggraphic.h"
#include "imaging/formats/tgagraphic.h"
#include "imaging/registry.h"
#include "platform/iconmetrics.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// An image of the format filled from a pattern; palette formats use their default palette (the 1-bit
// one as given).
std::unique_ptr<TDibGraphic> MakeImage(TImageFormat format, int width, int height, const TLogPalette* palette = nullptr,
                                       unsigned seed = 1) {
  // Builds the image cell by cell from the pattern so that every format gets the same source; the
  // 0, 0 resolution is overwritten only by the tests that check resolution.
  auto im = std::make_unique<TDibGraphic>();
  im->NewImage(width, height, format, palette, 0, 0);
  const TRgbImage src = PatternImage(width, height, 0, seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = src.At(x, y);
      // True colour packs the pattern's three bytes with the first byte highest. Palette formats
      // take the first byte modulo the palette size: at 4 bits a first byte of 200 gives 200 % 16
      // = 8, at 1 bit it gives 0, at 8 bits it is kept as is.
      if (format == ifTrueColor) im->SetPixelColor(x, y, TColor(c[2] | c[1] << 8 | c[0] << 16));
      else im->SetPixelIndex(x, y, uint8_t(c[0] % (1 << ImageFormatToBitCount(format))));
    }
  return im;
}

// Turns any format into tightly packed R, G, B rows, so that images of different depths and
// palettes compare byte for byte with FirstDifference.
TRgbImage Pixels(const TDibGraphic& im) {
  TRgbImage out{im.GetWidth(), im.GetHeight(), std::vector<uint8_t>(size_t(im.GetWidth()) * im.GetHeight() * 3)};
  std::vector<uint8_t> bgr(size_t(im.GetWidth()) * 3);
  for (int y = 0; y < im.GetHeight(); ++y) {
    ReadRowBgr(im, y, bgr.data());
    for (int x = 0; x < im.GetWidth(); ++x) {
      uint8_t* p = out.rgb.data() + (size_t(y) * im.GetWidth() + x) * 3;
      // ReadRowBgr yields blue first, so bytes 0 and 2 of each pixel swap places.
      p[0] = bgr[3 * x + 2], p[1] = bgr[3 * x + 1], p[2] = bgr[3 * x];
    }
  }
  return out;
}

// Encodes through format class T: Assign copies the pixels into a fresh T, which writes into a
// memory stream whose bytes become the string.
template <class T>
std::string Save(TDibGraphic& image) {
  T out;
  out.Assign(&image);
  TMemoryStream s;
  out.SaveToStream(s);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// ImageIndex counts pages from 1. With all set, every page is loaded and reached through GetFrame.
template <class T>
std::unique_ptr<T> Load(const std::string& bytes, bool all = false, int index = 1) {
  auto im = std::make_unique<T>();
  im->SetLoadAllImages(all);
  im->ImageIndex = index;
  TMemoryStream s(bytes.data(), bytes.size());
  im->LoadFromStream(s);
  return im;
}

// Passes only if f throws E with exactly this message. A return without a throw is a test failure;
// an exception of another type is not caught here and leaves the test.
template <class E, class F>
void ExpectError(F f, const char* message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

uint32_t Get32(const std::string& b, size_t at) {
  // Little-endian read: the bytes 36 00 00 00 give 54. Each byte goes through uint8_t first so
  // that a negative char does not spread its sign into the higher bits.
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
// Little-endian write of v into the four bytes at at, which must already exist in b.
void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
}

// Six depths: 1, 4 (grey and colour), 8 (grey and colour) and true colour.
constexpr TImageFormat kAllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor};

}  // namespace

// ---- codec glue ----

TEST(CodecGlue, ErrorsNameTheFailingStep) {
  TDibGraphic im;
  // 19 is the length of the literal without its terminator.
  TMemoryStream junk("not an image at all", 19);
  // With an unknown extension the codec cannot pick a type, so the first step fails.
  ExpectError<ECodecError>([&] { CodecReadImage(junk, im, "File.xyz", ""); }, "codec_guess_filetype failed.");
  junk.SetPosition(0);
  ExpectError<ECodecError>([&] { CodecReadImage(junk, im, "File.pcx", ""); }, "codec_read_header failed.");
  std::unique_ptr<TDibGraphic> src = MakeImage(ifColor256, 20, 10);
  std::string pcx = Save<TPcxGraphic>(*src);
  // Drops the last 769 bytes, which in a 256-colour PCX are the palette marker byte and the
  // 768-byte palette.
  TMemoryStream noTrailer(pcx.data(), pcx.size() - 769);
  ExpectError<ECodecError>([&] { CodecReadImage(noTrailer, im, "File.pcx", ""); }, "codec_read_header failed.");
  TMemoryStream cut(pcx.data(), 140);
  // 140 bytes of a PCX, offered under a Targa name, fail at the header.
  ExpectError<ECodecError>([&] { CodecReadImage(cut, im, "File.tga", ""); }, "codec_read_header failed.");
  TMemoryStream out;
  // The Targa writer takes no 16-colour image, so the error comes from the writing step.
  ExpectError<ECodecError>([&] { CodecWriteImage(out, *MakeImage(ifColor16, 3, 3), "File.tga"); },
                           "codec_write failed.");
  // An image with no pixels also fails at the write step.
  ExpectError<ECodecError>([&] { CodecWriteImage(out, TDibGraphic(), "File.pcx"); }, "codec_write failed.");
}

// Sixteen grey levels are written at four bits per pixel (a 4-bit image read back the same).
TEST(CodecGlue, EveryFormatKeepsItsPixelsThroughPcx) {
  for (TImageFormat f : kAllFormats) {
    std::unique_ptr<TDibGraphic> src = MakeImage(f, 21, 7);
    // A 4-bit grey source comes back in whichever format the bit count maps to, so the expected
    // format is derived from the bit count alone.
    auto back = Load<TPcxGraphic>(Save<TPcxGraphic>(*src));
    EXPECT_EQ(back->ImageFormat(), BitCountToImageFormat(ImageFormatToBitCount(f))) << f;
    EXPECT_EQ(FirstDifference(Pixels(*back), Pixels(*src)), "") << f;
  }
}

// ---- BMP ----

TEST(BitmapGraphic, RoundTripKeepsPixelsPaletteAndResolution) {
  // The 1-bit default palette with its two entries swapped proves that the palette is written and
  // read back rather than assumed.
  TLogPalette whiteBlack = *DefaultPalette(ifBlackWhite);
  std::swap(whiteBlack.palPalEntry[0], whiteBlack.palPalEntry[1]);
  for (TImageFormat f : kAllFormats) {
    for (const TLogPalette* pal : {static_cast<const TLogPalette*>(nullptr), static_cast<const TLogPalette*>(&whiteBlack)}) {
      // The swapped palette is tried only at 1 bit; every format is also tried with its default
      // palette.
      if (pal && f != ifBlackWhite) continue;
      std::unique_ptr<TDibGraphic> src = MakeImage(f, 19, 6, pal);
      src->SetXDpi(300);
      src->SetYDpi(150);
      const std::string file = Save<TBitmapGraphic>(*src);
      auto back = Load<TBitmapGraphic>(file);
      EXPECT_EQ(FirstDifference(Pixels(*back), Pixels(*src)), "") << f;
      EXPECT_EQ(back->XDpi(), 300);
      EXPECT_EQ(back->YDpi(), 150);
      const TLogPalette* a = src->GetLogPalette();
      // Skipped for true colour by the loop condition, so a is not dereferenced when there is no
      // palette.
      for (int i = 0; f != ifTrueColor && i < a->palNumEntries; ++i)
        EXPECT_EQ(back->GetLogPalette()->palPalEntry[i], a->palPalEntry[i]) << f << " " << i;
    }
  }
}

TEST(BitmapGraphic, PaletteEntriesPastTheColourCountAreZero) {
  std::string file = Save<TBitmapGraphic>(*MakeImage(ifColor256, 6, 2));
  // Offset 46 is biClrUsed (the 14-byte file header plus 32). The reader must take only three
  // entries from the file.
  Put32(file, 46, 3);  // biClrUsed: only three entries are the file's
  auto im = Load<TBitmapGraphic>(file);
  const TLogPalette* pal = im->GetLogPalette();
  EXPECT_EQ(pal->palNumEntries, 256);
  EXPECT_EQ(pal->palPalEntry[2], DefaultPalette(ifColor256)->palPalEntry[2]);
  // The remaining 253 entries must be zero, not default colours.
  for (int i = 3; i < 256; ++i) ASSERT_EQ(pal->palPalEntry[i], TRGBQuad{}) << i;
}

TEST(BitmapGraphic, WriterLayout) {
  const std::string t = Save<TBitmapGraphic>(*MakeImage(ifTrueColor, 5, 3));
  EXPECT_EQ(t.substr(0, 2), "BM");
  // 14-byte file header plus 40-byte info header, with no palette before the pixels.
  EXPECT_EQ(Get32(t, 10), 54u);  // no palette
  // 5 pixels of 3 bytes make 15 bytes, padded to 16 per row; 3 rows give 48 bytes after the 54.
  EXPECT_EQ(Get32(t, 2), 54u + 16 * 3);
  EXPECT_EQ(t.size(), 54u + 16 * 3);
  const std::string p = Save<TBitmapGraphic>(*MakeImage(ifColor16, 5, 3));
  // The 16-colour palette adds 16 entries of 4 bytes.
  EXPECT_EQ(Get32(p, 10), 54u + 64);
  EXPECT_EQ(Get32(p, 46), 16u);  // biClrUsed as the image holds it
}

TEST(BitmapGraphic, PillowReadsWhatWeWriteInEveryDepth) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow missing";
  TTempDir dir;
  TLogPalette whiteBlack = *DefaultPalette(ifBlackWhite);
  std::swap(whiteBlack.palPalEntry[0], whiteBlack.palPalEntry[1]);
  for (TImageFormat f : kAllFormats) {
    std::unique_ptr<TDibGraphic> src = MakeImage(f, 23, 9, f == ifBlackWhite ? &whiteBlack : nullptr);
    for (const char* ext : {"bmp", "pcx", "tga"}) {
      // Targa is written only at 8 bits and in true colour, as TgaGraphic.FormatsItWrites
      // requires.
      if (std::string(ext) == "tga" && f != ifGray256 && f != ifColor256 && f != ifTrueColor) continue;
      const std::string path = dir.File(std::string("x.") + ext);
      std::unique_ptr<TDibGraphic> out;
      if (ext[0] == 'b') out = std::make_unique<TBitmapGraphic>();
      if (ext[0] == 'p') out = std::make_unique<TPcxGraphic>();
      if (ext[0] == 't') out = std::make_unique<TTgaGraphic>();
      out->Assign(src.get());
      out->SaveToFile(path);
      TRgbImage theirs;
      // Pillow reads no 4-bit PCX of one plane.
      if (std::string(ext) == "pcx" && ImageFormatToBitCount(f) == 4) continue;
      ASSERT_TRUE(PillowRead(path, &theirs)) << ext << " " << f;
      EXPECT_EQ(FirstDifference(theirs, Pixels(*src)), "") << ext << " " << f;
    }
  }
}

// Variants the codec refuses are read by the library's own reader.
TEST(BitmapGraphic, VariantsOutsideTheCodec) {
  const TRgbImage colour = PatternImage(13, 5, 0);
  TTempDir dir;
  const std::string src = dir.File("src.ppm"), dst = dir.File("v.bmp");
  WriteFileBytes(src, MakePpm(colour));
  const struct {
    const char* label;
    std::vector<std::string> magick;  // empty: Pillow's 32-bit file
    int tolerance;                    // 5-bit channels: readers widen them to 8 bits each their own way
  } cases[] = {
      {"16-bit 555 bit fields, V5 header", {"convert", src, "-define", "bmp:subtype=RGB555", "BMP:" + dst}, 1},
      {"16-bit 565 bit fields, V5 header", {"convert", src, "-define", "bmp:subtype=RGB565", "BMP:" + dst}, 1},
      {"32-bit bit fields, V5 header",
       {"convert", src, "-alpha", "on", "-define", "bmp:subtype=ARGB8888", "BMP:" + dst},
       0},
      {"24-bit, V5 header", {"convert", src, "-type", "TrueColor", "BMP:" + dst}, 0},
      {"32-bit", {}, 0},
  };
  for (const auto& c : cases) {
    // A case whose writer tool is missing is skipped rather than failed.
    if (c.magick.empty() ? !HavePillow() : !HaveProgram("convert")) continue;
    ASSERT_TRUE(c.magick.empty() ? PillowScript(src, dst, "im.convert('RGBA').save(dst, 'BMP')")
                                 : RunProgram(c.magick) == 0)
        << c.label;
    TBitmapGraphic im;
    im.LoadFromFile(dst);
    // Compared with what the writer itself reads from its file.
    TRgbImage theirs;
    // The reference pixels come from the same tool that wrote the file, so the test checks
    // agreement with the writer, not with a fixed expectation.
    ASSERT_TRUE(c.magick.empty() ? PillowRead(dst, &theirs)
                                 : ReadWithProgram({"convert", dst, "-depth", "8", "ppm:-"}, &theirs));
    const TRgbImage ours = Pixels(im);
    ASSERT_EQ(im.ImageFormat(), ifTrueColor) << c.label;
    ASSERT_EQ(ours.rgb.size(), theirs.rgb.size()) << c.label;
    for (size_t i = 0; i < ours.rgb.size(); ++i)
      ASSERT_LE(std::abs(ours.rgb[i] - theirs.rgb[i]), c.tolerance) << c.label << " byte " << i;
  }
  // Top-down rows: our own file with the height negated and the rows reversed.
  std::unique_ptr<TDibGraphic> pal = MakeImage(ifColor256, 9, 4);
  pal->SetXDpi(200);
  std::string file = Save<TBitmapGraphic>(*pal);
  // 9 pixels at one byte each give 9 bytes, padded to a multiple of 4, hence a stride of 12.
  // bfOffBits at offset 10 is where the rows start.
  const size_t stride = 12, off = Get32(file, 10);
  std::string flipped = file.substr(0, off);
  // Bottom-up rows reversed to top-down order.
  for (int r = 3; r >= 0; --r) flipped += file.substr(off + r * stride, stride);
  // Offset 22 is biHeight (14 + 8); a negative height marks top-down rows.
  Put32(flipped, 22, uint32_t(-4));
  auto back = Load<TBitmapGraphic>(flipped);
  EXPECT_EQ(back->ImageFormat(), ifColor256);
  EXPECT_EQ(FirstDifference(Pixels(*back), Pixels(*pal)), "");
  // The resolution must survive, so the reader still finds the Windows fields after the flipped
  // header.
  EXPECT_EQ(back->XDpi(), 200);
}

TEST(BitmapGraphic, Os2HeadersHaveNoResolution) {
  // An OS/2 1.x file whose palette bytes stand where a Windows header keeps the resolution.
  std::string f(26, '\0');
  f[0] = 'B', f[1] = 'M';
  // 14-byte file header plus 12-byte core header, then 256 palette entries of three bytes each.
  Put32(f, 10, 26 + 768);
  Put32(f, 14, 12);
  // The core header's 16-bit fields: width 2, height 1, one plane, 8 bits per pixel.
  f[18] = 2, f[20] = 1, f[22] = 1, f[24] = 8;
  // The palette's third bytes (0x7F) lie where a 40-byte header's resolution fields would be, so
  // reading them as resolution would give non-zero values.
  for (int i = 0; i < 256; ++i) f += std::string{char(i), char(i), char(0x7F)};
  // One row of 2 pixels padded to 4 bytes, every index 5.
  f += std::string(4, '\x05');
  auto im = Load<TBitmapGraphic>(f);
  EXPECT_EQ(im->XDpi(), 0);
  EXPECT_EQ(im->YDpi(), 0);
  EXPECT_EQ(im->GetPixelIndex(1, 0), 5);
}

TEST(BitmapGraphic, StreamsNotAtTheStartAndHostileFiles) {
  std::unique_ptr<TDibGraphic> src = MakeImage(ifColor16, 11, 4);
  const std::string file = Save<TBitmapGraphic>(*src);
  TMemoryStream s;
  s.WriteBuffer("junk!", 5);
  s.WriteBuffer(file.data(), int64_t(file.size()));
  // The reader must start at the stream's current position, not at 0, so the 5 junk bytes are
  // skipped.
  s.SetPosition(5);
  TBitmapGraphic im;
  im.LoadFromStream(s);
  EXPECT_EQ(FirstDifference(Pixels(im), Pixels(*src)), "");
  for (const std::string& bad : {std::string(), std::string("BM"), file.substr(0, 60), std::string(100, 'B'),
                                 file.substr(0, 14) + std::string(40, '\xFF')}) {
    ExpectError<EInvalidGraphic>([&] { Load<TBitmapGraphic>(bad); }, "Bitmap image is not valid");
  }
}

TEST(BitmapGraphic, RegisteredOnlyWhenBmpIsMissing) {
  InitImagingLibrary();
  // The library's own initialisation registers no BMP class.
  EXPECT_EQ(GraphicClassForFile("a.bmp"), nullptr);
  RegisterBitmapFormatIfMissing();
  // A second call must not add a second entry; the lookup that follows also shows the extension
  // matches regardless of case.
  RegisterBitmapFormatIfMissing();
  EXPECT_EQ(GraphicClassForFile("A.BMP"), ClassOf<TBitmapGraphic>());
  int bmpEntries = 0;
  for (const TPictureFormat& p : PictureFormats())
    if (p.ext == "BMP") {
      ++bmpEntries;
      EXPECT_EQ(p.description, "Bitmap file");
    }
  EXPECT_EQ(bmpEntries, 1);
}

TEST(BitmapGraphic, LibraryRegistrations) {
  InitImagingLibrary();
  const struct {
    const char *ext, *description, *className;
  } cases[] = {{"PCX", "ZSoft PC Paintbrush", "TPcxGraphic"}, {"PCC", "ZSoft PC Paintbrush", "TPcxGraphic"},
               {"TGA", "Truevision Targa", "TTgaGraphic"},    {"AFI", "Truevision Targa", "TTgaGraphic"},
               {"VST", "Truevision Vista", "TTgaGraphic"},    {"DCX", "DCX file", "TDcxGraphic"}};
  const std::vector<TPictureFormat> pictures = PictureFormats();
  for (const auto& c : cases) {
    ASSERT_NE(GraphicClassForFile(c.ext), nullptr) << c.ext;
    EXPECT_EQ(GraphicClassForFile(c.ext)->name, c.className);
    bool found = false;
    // An entry matches only when both its extension and its description agree.
    for (const TPictureFormat& p : pictures) found = found || (p.ext == c.ext && p.description == c.description);
    EXPECT_TRUE(found) << c.ext;
  }
}

// ---- PCX and DCX ----

TEST(PcxGraphic, ResolutionAndStreamPosition) {
  std::unique_ptr<TDibGraphic> src = MakeImage(ifTrueColor, 10, 4);
  src->SetXDpi(300);
  src->SetYDpi(75);
  TPcxGraphic pcx;
  pcx.Assign(src.get());
  TMemoryStream s;
  s.WriteBuffer("pre", 3);
  pcx.SaveToStream(s);
  EXPECT_EQ(s.Position(), s.Size());  // left after the image
  const std::string b(s.Bytes().begin(), s.Bytes().end());
  // Bytes 12 and 13 of the PCX header hold the horizontal resolution (little-endian), and byte 14
  // starts the vertical one. The 3 skips the prefix.
  EXPECT_EQ(uint8_t(b[3 + 12]) | uint8_t(b[3 + 13]) << 8, 300);
  EXPECT_EQ(uint8_t(b[3 + 14]), 75);
  s.SetPosition(3);
  TPcxGraphic back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.XDpi(), 300);
  EXPECT_EQ(back.YDpi(), 75);
  EXPECT_EQ(FirstDifference(Pixels(back), Pixels(*src)), "");
}

namespace {

// A DCX of Count pages (page i a 16-colour image of seed i).
std::string MakeDcx(int count, std::vector<std::unique_ptr<TDibGraphic>>* sources = nullptr) {
  TMemoryStream s;
  for (int i = 1; i <= count; ++i) {
    // Page i is (8 + i) by (3 + i) pixels with seed i, so every page differs in size and content.
    std::unique_ptr<TDibGraphic> src = MakeImage(ifColor16, 8 + i, 3 + i, nullptr, unsigned(i));
    TDcxGraphic page;
    page.Assign(src.get());
    // Each append leaves the position at the end, ready for the next page.
    page.AppendToStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    if (sources) sources->push_back(std::move(src));
  }
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

}  // namespace

TEST(DcxGraphic, PagesAppendedAndReadBack) {
  std::vector<std::unique_ptr<TDibGraphic>> sources;
  const std::string dcx = MakeDcx(3, &sources);
  // The DCX signature, then the first page offset at 4100, that is 4 + 1024 × 4, just past a table
  // of 1024 entries.
  EXPECT_EQ(Get32(dcx, 0), 987654321u);
  EXPECT_EQ(Get32(dcx, 4), 4100u);
  // For three pages, entries at 4, 8 and 12 are set and the entry at 16 is the 0 that ends the
  // table.
  EXPECT_EQ(Get32(dcx, 16), 0u);
  TMemoryStream s(dcx.data(), dcx.size());
  TDcxGraphic d;
  EXPECT_EQ(d.GetImageCount(s), 3);
  for (int i = 1; i <= 3; ++i) {
    auto page = Load<TDcxGraphic>(dcx, false, i);
    EXPECT_EQ(FirstDifference(Pixels(*page), Pixels(*sources[size_t(i - 1)])), "") << i;
  }
  auto all = Load<TDcxGraphic>(dcx, true);
  ASSERT_EQ(all->FrameCount(), 3);
  // GetFrame counts from 1, like ImageIndex.
  EXPECT_EQ(FirstDifference(Pixels(*all->GetFrame(3)), Pixels(*sources[2])), "");
  // After a junk prefix: the offsets count from the DCX's own start.
  const std::string prefixed = "xyz" + dcx;
  TMemoryStream p(prefixed.data(), prefixed.size());
  p.SetPosition(3);
  // Counting from position 3 must give the same result, so table offsets are taken relative to
  // where the DCX starts.
  EXPECT_EQ(d.GetImageCount(p), 3);
  // SaveToStream into the middle of a stream makes a DCX that starts there.
  TMemoryStream mid;
  mid.WriteBuffer("ab", 2);
  TDcxGraphic one;
  one.Assign(sources[0].get());
  one.SaveToStream(mid);
  EXPECT_EQ(mid.Position(), mid.Size());
  mid.SetPosition(2);
  TDcxGraphic readBack;
  readBack.LoadFromStream(mid);
  EXPECT_EQ(FirstDifference(Pixels(readBack), Pixels(*sources[0])), "");
}

TEST(DcxGraphic, PageTableRules) {
  const std::string dcx = MakeDcx(2);
  TDcxGraphic d;
  auto count = [&](const std::string& b) {
    TMemoryStream s(b.data(), b.size());
    return d.GetImageCount(s);
  };
  // A 0 entry ends the table, whatever follows it.
  std::string stop = dcx;
  // With two pages the entry at 12 is already 0. Writing a real offset at 16 after it must not add
  // a page.
  Put32(stop, 16, Get32(dcx, 8));
  EXPECT_EQ(count(stop), 2);
  const char* invalid = "The DCX file header is not valid";
  std::string badMagic = dcx, early = dcx, beyond = dcx, backwards = dcx;
  badMagic[0] ^= 1;
  // A first page inside the 4100-byte table is refused.
  Put32(early, 4, 100);  // inside the table
  Put32(beyond, 8, uint32_t(dcx.size()));
  // A second page at the same offset as the first is refused: offsets must increase.
  Put32(backwards, 8, 4100);
  for (const std::string* b : {&badMagic, &early, &beyond, &backwards})
    ExpectError<EDcxError>([&] { count(*b); }, invalid);
  ExpectError<EDcxError>([&] { count(dcx.substr(0, 10)); }, invalid);
  std::string noPages = dcx;
  Put32(noPages, 4, 0);
  ExpectError<EDcxError>([&] { count(noPages); }, invalid);
  // Asking for page 3 of a two-page file fails with the header error.
  ExpectError<EDcxError>([&] { Load<TDcxGraphic>(dcx, false, 3); }, invalid);
  // Page 1 is fine in beyond, yet loading fails, so the whole table is checked before any page is
  // read.
  ExpectError<EDcxError>([&] { Load<TDcxGraphic>(beyond, false, 1); }, invalid);
  // A table with no 0 entry at all.
  std::string full(4100, '\0');
  Put32(full, 0, 987654321u);
  // All 1024 entries are non-zero and increasing, leaving no room for the 0 that must end the
  // table.
  for (int i = 0; i < 1024; ++i) Put32(full, 4 + 4 * size_t(i), 4100 + uint32_t(i));
  full += std::string(2000, '\0');
  ExpectError<EDcxError>([&] { count(full); }, invalid);
}

TEST(DcxGraphic, AppendRefusesAFullTableAndKeepsPageOne) {
  std::string full(4100, '\0');
  Put32(full, 0, 987654321u);
  // 1023 entries leave only the last slot, at 4096, as the ending 0. Counting looks only at
  // offsets, which lie within the 1100 bytes that follow.
  for (int i = 0; i < 1023; ++i) Put32(full, 4 + 4 * size_t(i), 4100 + uint32_t(i));
  full += std::string(1100, '\0');
  TMemoryStream s(full.data(), full.size());
  TDcxGraphic d;
  EXPECT_EQ(d.GetImageCount(s), 1023);
  d.Assign(MakeImage(ifBlackWhite, 4, 4).get());
  // Appending would use up the last slot and leave no ending 0, so it is refused.
  ExpectError<EDcxError>([&] { d.AppendToStream(s); }, "The DCX file header is full");
  // The stream's bytes are unchanged after the refusal.
  EXPECT_EQ(std::string(s.Bytes().begin(), s.Bytes().end()), full);

  std::vector<std::unique_ptr<TDibGraphic>> sources;
  const std::string two = MakeDcx(2, &sources);
  // Page one runs from 4100 up to the second table entry.
  const std::string page1 = two.substr(4100, Get32(two, 8) - 4100);
  const std::string three = MakeDcx(3);
  // Page one's bytes are the same whether two or three pages follow, so appending does not rewrite
  // earlier pages.
  EXPECT_EQ(three.substr(4100, page1.size()), page1);
}

namespace {
// A stream on a disk that fills up after Limit bytes: writes beyond it store what fits.
struct TFullDiskStream : TMemoryStream {
  using TMemoryStream::TMemoryStream;
  // Total bytes the stream may hold, counted from its start.
  int64_t limit = 0;
  int64_t Write(const void* buffer, int64_t count) override {
    // Clipped to what still fits and never below 0, so a write past the limit stores a short
    // prefix and reports that shorter count.
    count = std::max<int64_t>(0, std::min(count, limit - Position()));
    return TMemoryStream::Write(buffer, count);
  }
};
}  // namespace

// A page that cannot be written leaves the file as it was: no table entry points at a missing page.
TEST(DcxGraphic, AFailedAppendLeavesTheFileAsItWas) {
  std::vector<std::unique_ptr<TDibGraphic>> sources;
  const std::string two = MakeDcx(2, &sources);
  struct Case {
    const char* name;
    std::unique_ptr<TDibGraphic> page;
    // With 500 bytes the 40 × 30 true-colour page cannot fit, while 1 << 20 leaves the other two
    // cases limited only by their content.
    int64_t room;  // bytes the disk takes beyond the file
    const char* error;
  } cases[] = {
      {"an empty picture", std::make_unique<TDibGraphic>(), 1 << 20, "The image is empty"},
      {"a width beyond the format", MakeImage(ifColor256, 65537, 1), 1 << 20, "codec_write failed."},
      {"a full disk", MakeImage(ifTrueColor, 40, 30), 500, "codec_write failed."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFullDiskStream s(two.data(), two.size());
    s.limit = int64_t(two.size()) + c.room;
    TDcxGraphic page;
    page.Assign(c.page.get());
    try {
      page.AppendToStream(s);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // Whatever failed, not a byte of the two-page file may change.
    ASSERT_EQ(std::string(s.Bytes().begin(), s.Bytes().end()), two);
    auto all = Load<TDcxGraphic>(two, true);
    ASSERT_EQ(all->FrameCount(), 2);
    EXPECT_EQ(FirstDifference(Pixels(*all->GetFrame(2)), Pixels(*sources[1])), "");
  }
}

// Saving a picture without pixels fails before anything is written, in every format but GIF.
TEST(FormatClasses, AnEmptyPictureIsRefusedBeforeAnythingIsWritten) {
  InitImagingLibrary();
  RegisterBitmapFormatIfMissing();
  std::vector<std::string> pngWarnings;  // libpng is never reached
  SetPngWarningSink([&](const std::string& m) { pngWarnings.push_back(m); });
  for (const char* ext : {"BMP", "PCX", "DCX", "TGA", "TIF", "JPG", "PNG"}) {
    SCOPED_TRACE(ext);
    // Each extension yields an empty picture of its registered class.
    std::unique_ptr<TDibGraphic> g = CreateGraphicForFile(ext);
    TMemoryStream s;
    try {
      g->SaveToStream(s);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "The image is empty");
    }
    // Nothing at all may be written before the refusal.
    EXPECT_EQ(s.Size(), 0);
  }
  SetPngWarningSink(nullptr);
  EXPECT_EQ(pngWarnings, std::vector<std::string>{});
  TIconGraphic icon;
  TMemoryStream s;
  // The icon class has the same rule, but throws the codec's error type.
  ExpectError<ECodecError>([&] { icon.SaveToStream(s); }, "The image is empty");
  EXPECT_EQ(s.Size(), 0);
}

TEST(DcxGraphic, PeersAgreeOnPages) {
  if (!HaveProgram("convert") || !HaveProgram("identify")) GTEST_SKIP() << "ImageMagick missing";
  TTempDir dir;
  // ImageMagick writes three pages; we read them one by one.
  std::vector<TRgbImage> pages = {PatternImage(12, 5, 16, 1), PatternImage(7, 9, 0, 2), PatternImage(20, 3, 200, 3)};
  std::vector<std::string> argv = {"convert"};
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string p = dir.File("p" + std::to_string(i) + ".ppm");
    WriteFileBytes(p, MakePpm(pages[i]));
    argv.push_back(p);
  }
  // The DCX: prefix tells ImageMagick which format to write, whatever the file's name.
  argv.push_back("DCX:" + dir.File("im.dcx"));
  ASSERT_EQ(RunProgram(argv), 0);
  const std::string theirs = ReadFileBytes(dir.File("im.dcx"));
  TMemoryStream s(theirs.data(), theirs.size());
  TDcxGraphic d;
  ASSERT_EQ(d.GetImageCount(s), 3);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(FirstDifference(Pixels(*Load<TDcxGraphic>(theirs, false, i)), pages[size_t(i - 1)]), "") << i;
  // identify counts the pages of ours.
  const std::string ours = dir.File("ours.dcx");
  WriteFileBytes(ours, MakeDcx(4));
  std::string out;
  ASSERT_EQ(RunProgram({"identify", ours}, &out), 0);
  // identify prints one line per page, so four lines mean four pages.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4) << out;
}

// ---- Targa ----

TEST(TgaGraphic, FormatsItWrites) {
  // 4-bit and 1-bit images are refused before any byte is written.
  ExpectError<ETgaError>([] { Save<TTgaGraphic>(*MakeImage(ifColor16, 4, 4)); },
                         "TARGA image must be true color or 8 bit with palette");
  ExpectError<ETgaError>([] { Save<TTgaGraphic>(*MakeImage(ifBlackWhite, 4, 4)); },
                         "TARGA image must be true color or 8 bit with palette");
  for (TImageFormat f : {ifGray256, ifColor256, ifTrueColor}) {
    std::unique_ptr<TDibGraphic> src = MakeImage(f, 17, 5);
    auto back = Load<TTgaGraphic>(Save<TTgaGraphic>(*src), true, 4);  // one image, whatever is asked
    // A single-image format keeps no frame list, even with all images asked for.
    EXPECT_EQ(back->FrameCount(), 0);
    EXPECT_EQ(FirstDifference(Pixels(*back), Pixels(*src)), "") << f;
  }
}

// ---- icons ----

TEST(IconGraphic, SavedAtTheSystemIconSizeAndReadBack) {
  // Saved from 40 × 36, the icon comes back at the 32 × 32 system size.
  std::unique_ptr<TDibGraphic> big = MakeImage(ifTrueColor, 40, 36);
  const std::string ico = Save<TIconGraphic>(*big);
  auto back = Load<TIconGraphic>(ico);
  ASSERT_EQ(back->GetWidth(), 32);
  ASSERT_EQ(back->GetHeight(), 32);
  // Cut at the right and bottom.
  TRgbImage expected{32, 32, {}};
  const TRgbImage all = Pixels(*big);
  // The first 32 pixels (96 bytes) of each of the first 32 rows: the source is cropped, not
  // scaled.
  for (int y = 0; y < 32; ++y) expected.rgb.insert(expected.rgb.end(), all.At(0, y), all.At(0, y) + 96);
  EXPECT_EQ(FirstDifference(Pixels(*back), expected), "");
  // A smaller image leaves the rest black; the system size comes from the platform.
  platform::SetIconMetrics({16, 16});
  std::unique_ptr<TDibGraphic> small = MakeImage(ifColor16, 10, 12);
  auto s = Load<TIconGraphic>(Save<TIconGraphic>(*small));
  // The metrics are reset before the checks, so a failed assertion cannot leave 16 × 16 set for
  // later tests.
  platform::SetIconMetrics({});
  ASSERT_EQ(s->GetWidth(), 16);
  // (15, 15) lies outside the 10 × 12 source, so it must be black.
  EXPECT_EQ(s->GetPixelColor(15, 15), 0u);
  EXPECT_EQ(s->GetPixelColor(3, 3), small->GetPixelColor(3, 3));
}

TEST(IconGraphic, PeersListAndReadOurIcon) {
  TTempDir dir;
  const std::string path = dir.File("q.ico");
  std::unique_ptr<TDibGraphic> src = MakeImage(ifTrueColor, 32, 32);
  WriteFileBytes(path, Save<TIconGraphic>(*src));
  if (HaveProgram("icotool")) {
    std::string out;
    ASSERT_EQ(RunProgram({"icotool", "-l", path}, &out), 0);
    // icotool must list one 32 × 32 entry at 24 bits per pixel.
    EXPECT_NE(out.find("--width=32 --height=32 --bit-depth=24"), std::string::npos) << out;
  }
  if (HavePillow()) {
    TRgbImage theirs;
    ASSERT_TRUE(PillowRead(path, &theirs));
    EXPECT_EQ(FirstDifference(theirs, Pixels(*src)), "");
  }
}

TEST(IconGraphic, ReadsIconsOthersMakeAndRefusesJunk) {
  if (HaveProgram("convert")) {
    // Two sizes in one file: the one nearest the system icon size is read, as ImageMagick sees it.
    TTempDir dir;
    const TRgbImage a = PatternImage(16, 16, 0, 1), b = PatternImage(32, 32, 0, 2);
    WriteFileBytes(dir.File("a.ppm"), MakePpm(a));
    WriteFileBytes(dir.File("b.ppm"), MakePpm(b));
    ASSERT_EQ(RunProgram({"convert", dir.File("a.ppm"), dir.File("b.ppm"), "ICO:" + dir.File("two.ico")}), 0);
    TIconGraphic im;
    im.LoadFromFile(dir.File("two.ico"));
    // With the metrics back to their default, the 32 × 32 entry is the one read.
    EXPECT_EQ(FirstDifference(Pixels(im), b), "");
  }
  // A 6-byte icon header (reserved 0, type 1, count 1) with no directory entry after it.
  const std::string oneEntry = std::string("\0\0\1\0\1\0", 6);
  // Bad cases: empty input, type 0, a missing entry, an entry of 0xFF bytes, and type 2 with
  // zeros.
  for (const std::string& bad : {std::string(), std::string(6, '\0'), oneEntry, oneEntry + std::string(16, '\xFF'),
                                 std::string("\0\0\2\0\1\0", 6) + std::string(40, '\0')})
    ExpectError<EInvalidGraphic>([&] { Load<TIconGraphic>(bad); }, "Icon image is not valid");
}
