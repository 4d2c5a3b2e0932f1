// The GIF reader: files of other encoders read to the same indices and colours as giflib and Pillow read
// them, what we write reads back unchanged, and hostile files give warnings or a clear error, never a
// crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "gif_oracles.h"
#include "imaging/formats/gifcodec.h"
#include "imaging/formats/gifimage.h"
#include "imaging/registry.h"

using namespace quorel;
using namespace quorel::giftest;

namespace {

// ---- Building files byte by byte ----

struct Bytes {
  std::vector<uint8_t> b;
  Bytes& Raw(std::initializer_list<int> values) {
    for (int v : values) b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  Bytes& Word(int v) { return Raw({v & 0xFF, (v >> 8) & 0xFF}); }
  Bytes& Text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // A colour table of 2^(sizeBits+1) entries, entry i = (i, 255 - i, 3i).
  Bytes& Table(int sizeBits) {
    for (int i = 0; i < (2 << sizeBits); ++i) Raw({i, 255 - i, (3 * i) & 0xFF});
    return *this;
  }
  // "GIF89a", the screen and a global table of 2^(sizeBits+1) entries (sizeBits < 0: none).
  Bytes& Header(int width, int height, int sizeBits) {
    Text("GIF89a").Word(width).Word(height).Raw({sizeBits >= 0 ? 0x80 | sizeBits : 0, 0, 0});
    if (sizeBits >= 0) Table(sizeBits);
    return *this;
  }
  Bytes& Descriptor(int left, int top, int width, int height, int flags) {
    Raw({0x2C}).Word(left).Word(top).Word(width).Word(height).Raw({flags});
    return *this;
  }
  // The minimum code size, the code bytes in sub-blocks of at most BlockSize bytes, and the terminator.
  Bytes& Data(int minCodeSize, const std::vector<uint8_t>& codes, size_t blockSize = 255) {
    Raw({minCodeSize});
    for (size_t pos = 0; pos < codes.size(); pos += blockSize) {
      const size_t n = std::min(blockSize, codes.size() - pos);
      b.push_back(static_cast<uint8_t>(n));
      b.insert(b.end(), codes.begin() + static_cast<long>(pos), codes.begin() + static_cast<long>(pos + n));
    }
    return Raw({0});
  }
  Bytes& Gce(int flags, int delay, int transparent) { return Raw({0x21, 0xF9, 4, flags}).Word(delay).Raw({transparent, 0}); }
  Bytes& Trailer() { return Raw({0x3B}); }
};

// Codes packed least significant bit first, each with its own width.
std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes) {
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    buffer |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>(buffer));
  return out;
}

// The LZW code bytes of pixels as our encoder writes them (without code size byte and sub-blocks).
std::vector<uint8_t> LzwBytes(const std::vector<uint8_t>& pixels, int bitsPerPixel) {
  TMemoryStream out;
  TLZWEncoder encoder;
  static_cast<TGIFEncoder&>(encoder).Encode(out, bitsPerPixel, 1 << bitsPerPixel, pixels.data(), false, 1,
                                            static_cast<int>(pixels.size()));
  std::vector<uint8_t> codes;
  const std::vector<uint8_t>& file = out.Bytes();
  for (size_t pos = 1; file[pos] != 0; pos += file[pos] + 1u)
    codes.insert(codes.end(), file.begin() + static_cast<long>(pos) + 1, file.begin() + static_cast<long>(pos + 1 + file[pos]));
  return codes;
}

struct Loaded {
  std::unique_ptr<TGIFImage> gif = std::make_unique<TGIFImage>();
  std::vector<std::string> warnings;
  std::string error;
};

Loaded Load(const std::vector<uint8_t>& bytes) {
  Loaded l;
  l.gif->OnWarning = [&w = l.warnings](const TPersistent*, TGIFSeverity, const std::string& m) { w.push_back(m); };
  TMemoryStream stream(bytes.data(), bytes.size());
  try {
    l.gif->LoadFromStream(stream);
  } catch (const GIFException& e) {
    l.error = e.what();
  }
  return l;
}

std::vector<uint8_t> SaveBytes(TGIFImage& gif) {
  TMemoryStream out;
  gif.SaveToStream(out);
  return out.Bytes();
}

bool Has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// A 4 x 3 frame of a 4-colour global table: pixels i % 4.
std::vector<uint8_t> SmallPixels() { return {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}; }
Bytes SmallFile() {
  Bytes f;
  f.Header(4, 3, 1).Descriptor(0, 0, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2));
  return f;
}

const TGIFSubImage& Frame0(const Loaded& l) { return *l.gif->Images[0]; }
std::vector<uint8_t> Pixels(const TGIFSubImage& s) { return std::vector<uint8_t>(s.Data(), s.Data() + s.DataSize()); }

}  // namespace

// ---- Our own files ----

TEST(GIFReader, ReadsBackWhatWeWrite) {
  TGIFImage gif;
  for (TColor c : {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12)}) gif.Header.ColorMap.Add(c);
  gif.Header.BackgroundColorIndex = 3;
  gif.Header.AspectRatio = 49;
  std::mt19937 rng(3);
  for (int f = 0; f < 3; ++f) {
    auto frame = std::make_unique<TGIFSubImage>(&gif);
    if (f == 1)
      for (int i = 0; i < 200; ++i) frame->ColorMap.Add(rng() & 0xFFFFFF);
    frame->SetBounds(f * 3, f, 20 - f, 9 + f);
    const int colors = f == 1 ? 200 : 4;
    for (int64_t i = 0; i < frame->DataSize(); ++i) frame->Data()[i] = static_cast<uint8_t>(rng() % colors);
    frame->SetInterlaced(f == 2);
    auto gce = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    gce->Delay = static_cast<uint16_t>(7 + f);
    gce->SetDisposal(f);
    gce->SetTransparent(f == 1);
    gce->SetTransparentColorIndex(f == 1 ? 150 : 0);
    frame->Extensions.Add(std::move(gce));
    if (f == 0) {
      auto loop = std::make_unique<TGIFAppExtNSLoop>(frame.get());
      loop->Loops = 5;
      frame->Extensions.Insert(0, std::move(loop));
      auto text = std::make_unique<TGIFTextExtension>(frame.get());
      text->Left = 2;
      text->CharHeight = 9;
      text->Text = {"hello", std::string(300, 'q')};
      frame->Extensions.Add(std::move(text));
    }
    gif.Add(std::move(frame));
  }
  // A comment after the last image: kept as a frame of extensions only, written back in place.
  auto tail = std::make_unique<TGIFSubImage>(&gif);
  auto comment = std::make_unique<TGIFCommentExtension>(tail.get());
  comment->Text = {"bye", std::string(255, 'c')};
  tail->Extensions.Add(std::move(comment));
  gif.Add(std::move(tail));
  for (TGIFCompression compression : {gcLZW, gcRLE}) {
    gif.Compression = compression;
    const std::vector<uint8_t> bytes = SaveBytes(gif);
    Loaded l = Load(bytes);
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(l.warnings, std::vector<std::string>{});
    ASSERT_EQ(l.gif->Images.Count(), 4);
    EXPECT_TRUE(Expected(*l.gif).frames == Expected(gif).frames);
    EXPECT_EQ(l.gif->Header.AspectRatio, 49);
    EXPECT_TRUE(l.gif->Images[1]->Transparent());
    const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(l.gif->Images[0]->Extensions[0]);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Loops, 5);
    const auto* text = dynamic_cast<const TGIFTextExtension*>(l.gif->Images[0]->Extensions[2]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text, (std::vector<std::string>{"hello", std::string(255, 'q'), std::string(45, 'q')}));
    const auto* back = dynamic_cast<const TGIFCommentExtension*>(l.gif->Images[3]->Extensions[0]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Text, (std::vector<std::string>{"bye", std::string(255, 'c')}));
    l.gif->Compression = compression;
    EXPECT_EQ(SaveBytes(*l.gif), bytes);
  }
}

TEST(GIFReader, LoadsThroughThePictureRegistry) {
  InitImagingLibrary();
  TTempDir dir;
  const std::string path = dir.File("small.GIF");
  WriteBytes(path, SmallFile().Trailer().b);
  std::unique_ptr<TGraphic> picture = LoadPictureFromFile(path);
  auto* gif = dynamic_cast<TGIFImage*>(picture.get());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(Pixels(*gif->Images[0]), SmallPixels());
  // Any image takes it through drawing: the first frame at its place.
  TDibGraphic dib;
  dib.Assign(gif);
  ASSERT_EQ(dib.GetWidth(), 4);
  for (int i = 0; i < 12; ++i) {
    const uint32_t c = i % 4;  // entry c is red c, green 255 - c, blue 3c; true colour holds blue low
    EXPECT_EQ(dib.GetPixelColor(i % 4, i / 4), (3 * c) | ((255 - c) << 8) | (c << 16));
  }
}

// ---- Other encoders' files, against giflib and Pillow ----

TEST(GIFReaderOracles, FilesOfOtherEncodersReadLikeGiflibAndPillowReadThem) {
  if (PillowPython().empty()) GTEST_SKIP() << "Pillow is not available";
  TTempDir dir;
  // Pillow writes interlaced files from 16 x 16 pixels on; gifsicle rewrites them in its own way.
  static const char* script =
      "import sys, random\n"
      "from PIL import Image\n"
      "random.seed(int(sys.argv[4]))\n"
      "w, h, n = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[5])\n"
      "im = Image.new('P', (w, h))\n"
      "im.putpalette([random.randrange(256) for _ in range(3 * n)])\n"
      "im.putdata([random.randrange(n) if random.random() < 0.3 else (x // 5) % n for x in range(w * h)])\n"
      "im.save(sys.argv[1], optimize=False)\n";
  struct Case {
    int width, height, colors;
  } cases[] = {{1, 1, 2}, {16, 16, 2}, {17, 5, 16}, {64, 64, 256}, {200, 150, 256}, {33, 99, 7}};
  int seed = 0;
  for (const Case& c : cases) {
    const std::string pillowFile = dir.File("p" + std::to_string(seed) + ".gif");
    ASSERT_EQ(RunProgram({PillowPython(), "-c", script, pillowFile, std::to_string(c.width), std::to_string(c.height),
                          std::to_string(++seed), std::to_string(c.colors)}),
              0);
    std::vector<std::string> files = {pillowFile};
    if (HaveProgram("gifsicle")) {
      for (const char* option : {"--interlace", "--no-interlace", "-O3"}) {
        const std::string out = dir.File("g" + std::to_string(seed) + option + ".gif");
        if (RunProgram({"gifsicle", option, pillowFile, "-o", out}) == 0) files.push_back(out);
      }
    }
    for (const std::string& path : files) {
      SCOPED_TRACE(path);
      Loaded l = Load(ReadBytes(path));
      ASSERT_EQ(l.error, "");
      const Decoded mine = Expected(*l.gif);
#ifdef QUOREL_HAVE_GIFLIB
      const Decoded giflib = DecodeWithGiflib(path);
      ASSERT_EQ(giflib.error, "");
      EXPECT_TRUE(giflib.frames == mine.frames);
#endif
      const Decoded pillow = DecodeWithPillow(path);
      ASSERT_EQ(pillow.error, "");
      ASSERT_EQ(mine.frames.size(), 1u);
      EXPECT_EQ(pillow.frames[0].indices, mine.frames[0].indices);
      const std::vector<uint8_t>& pal = pillow.frames[0].palette;
      ASSERT_GE(pal.size(), mine.frames[0].palette.size());
      EXPECT_TRUE(std::equal(mine.frames[0].palette.begin(), mine.frames[0].palette.end(), pal.begin()));
    }
  }
}

// The GIF files of the gdk-pixbuf test suite: every file giflib reads (with frames of a size) reads to the
// same frames; every other file loads with warnings or stops with a GIF error.
TEST(GIFReaderOracles, GdkPixbufTestFiles) {
  const std::filesystem::path root = "/usr/libexec/installed-tests/gdk-pixbuf";
  if (!std::filesystem::exists(root)) GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
  int compared = 0, files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".gif") continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    Loaded l = Load(ReadBytes(entry.path().string()));  // a crash or a foreign exception fails here
#ifdef QUOREL_HAVE_GIFLIB
    const Decoded giflib = DecodeWithGiflib(entry.path().string());
    bool sized = giflib.error.empty();
    for (const Frame& f : giflib.frames) sized = sized && f.width > 0 && f.height > 0;
    if (!sized) continue;
    EXPECT_EQ(l.error, "");
    EXPECT_TRUE(Expected(*l.gif).frames == giflib.frames);
    ++compared;
#endif
  }
  EXPECT_GT(files, 50);
#ifdef QUOREL_HAVE_GIFLIB
  EXPECT_GT(compared, 30);
#endif
}

// ---- The parser's rules ----

TEST(GIFReader, SignatureMayHaveFourBytesInFront) {
  for (int junk : {0, 4, 5}) {
    Bytes f;
    for (int i = 0; i < junk; ++i) f.Raw({'x'});
    f.Append(SmallFile().Trailer().b);
    Loaded l = Load(f.b);
    EXPECT_EQ(l.error, junk == 5 ? "Invalid GIF signature" : "") << junk;
  }
  EXPECT_EQ(Load({}).error, "Invalid GIF signature");
  EXPECT_EQ(Load({'G', 'I', 'F', '8', '9', 'a', 1, 0}).error, "Premature end of data");
}

TEST(GIFReader, ZeroBytesBetweenBlocksAndMissingTrailer) {
  Bytes f;
  f.Header(4, 3, 1).Raw({0, 0}).Descriptor(0, 0, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Raw({0, 0, 0});
  Loaded l = Load(f.b);
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(Pixels(Frame0(l)), SmallPixels());
  EXPECT_EQ(l.warnings, std::vector<std::string>{"Premature end of data"});  // no trailer
  f.Raw({0x3B});
  EXPECT_EQ(Load(f.b).warnings, std::vector<std::string>{});
  f.b.back() = 0x3C;
  EXPECT_EQ(Load(f.b).warnings, (std::vector<std::string>{"Unknown GIF block type", "Premature end of data"}));
  // A stray byte after an extension ends the extensions; the frame is kept.
  f.b.back() = 0x21;
  f.Raw({0xFE, 0, 0x3C});
  Loaded stray = Load(f.b);
  EXPECT_EQ(stray.error, "");
  EXPECT_TRUE(Has(stray.warnings, "Invalid extension introducer"));
  EXPECT_EQ(stray.gif->Images.Count(), 2);
}

TEST(GIFReader, ZeroSizedFrameTakesTheScreenSize) {
  Bytes f;
  f.Header(4, 3, 1).Descriptor(0, 0, 0, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Trailer();
  Loaded l = Load(f.b);
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(Frame0(l).Width(), 4);
  EXPECT_EQ(Pixels(Frame0(l)), SmallPixels());
  EXPECT_TRUE(Has(l.warnings, "Image exceeds Logical Screen size"));
}

TEST(GIFReader, ShortDataKeepsTheFillAndTheFramesAfterIt) {
  // The first frame's data stops after 4 pixels (no end code, two whole bytes of codes); the frame is
  // transparent with index 3. A second frame follows and is read whole.
  const std::vector<std::pair<int, int>> codes = {{4, 3}, {0, 3}, {1, 3}, {2, 3}, {1, 4}};
  Bytes f;
  f.Header(4, 3, 1).Gce(1, 0, 3).Descriptor(0, 0, 4, 3, 0).Data(2, PackCodes(codes));
  f.Descriptor(0, 0, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Trailer();
  Loaded l = Load(f.b);
  ASSERT_EQ(l.error, "");
  ASSERT_EQ(l.gif->Images.Count(), 2);
  EXPECT_EQ(Pixels(Frame0(l)), (std::vector<uint8_t>{0, 1, 2, 1, 3, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(l.warnings, std::vector<std::string>{"Decoder bit buffer under-run"});
  EXPECT_EQ(Pixels(*l.gif->Images[1]), SmallPixels());
}

TEST(GIFReader, CorruptCodesEndTheFrameWithAWarning) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> codes;
    std::vector<uint8_t> pixels;  // the first pixels (the rest keep the fill 0)
    bool warned;
  } cases[] = {
      {"code beyond the next free one", {{4, 3}, {1, 3}, {7, 3}, {2, 3}}, {1}, true},
      {"first code after a clear is not a pixel", {{4, 3}, {6, 3}, {1, 3}}, {}, true},
      {"first code after a clear is the end", {{4, 3}, {5, 3}}, {}, false},
      {"code equal to the next free one", {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, {1, 1, 1}, false},
      {"clears in a row", {{4, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}}, {2}, false},
      {"end code then garbage", {{4, 3}, {3, 3}, {5, 3}, {7, 3}, {7, 3}, {7, 3}}, {3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f;
    f.Header(4, 3, 1).Descriptor(0, 0, 4, 3, 0).Data(2, PackCodes(c.codes));
    f.Raw({0x21, 0xFE, 2, 'o', 'k', 0}).Trailer();  // a block after the frame is still read
    Loaded l = Load(f.b);
    ASSERT_EQ(l.error, "");
    std::vector<uint8_t> expected = c.pixels;
    expected.resize(12, 0);
    EXPECT_EQ(Pixels(Frame0(l)), expected);
    EXPECT_EQ(Has(l.warnings, "Invalid GIF data"), c.warned);
    ASSERT_EQ(l.gif->Images.Count(), 2);
  }
}

TEST(GIFReader, LongChainsOfTheSameCodeAndFullTables) {
  // A picture of one colour coded as growing runs (every code the next free one) fills the table; the
  // decoder stops adding at 4096 entries and reads on with 12-bit codes.
  const int width = 4000, height = 2500;
  std::vector<std::pair<int, int>> codes = {{256, 9}, {7, 9}};
  int next = 258, bits = 9;
  int64_t pixels = 1;
  while (pixels < int64_t(width) * height) {
    int code = next < 4096 ? next : 4095;
    int run = next < 4096 ? next - 256 : 4095 - 256;
    codes.push_back({code, bits});
    pixels += run;
    if (next < 4096) ++next;
    if (next >= (1 << bits) && bits < 12) ++bits;
  }
  codes.push_back({257, bits});
  Bytes f;
  f.Header(width, height, 7).Descriptor(0, 0, width, height, 0).Data(8, PackCodes(codes)).Trailer();
  Loaded l = Load(f.b);
  ASSERT_EQ(l.error, "");
  const TGIFSubImage& s = Frame0(l);
  EXPECT_TRUE(std::all_of(s.Data(), s.Data() + s.DataSize(), [](uint8_t v) { return v == 7; }));
#ifdef QUOREL_HAVE_GIFLIB
  TTempDir dir;
  WriteBytes(dir.File("chain.gif"), f.b);
  const Decoded giflib = DecodeWithGiflib(dir.File("chain.gif"));
  ASSERT_EQ(giflib.error, "");
  EXPECT_TRUE(giflib.frames == Expected(*l.gif).frames);
#endif
}

TEST(GIFReader, CodeSizes) {
  for (int size : {0, 1, 2, 8, 9, 10, 11, 12, 255}) {
    SCOPED_TRACE(size);
    Bytes f;
    f.Header(4, 3, 1).Descriptor(0, 0, 4, 3, 0).Data(size, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}).Trailer();
    Loaded l = Load(f.b);
    EXPECT_EQ(l.error, size > 11 ? "Invalid GIF data" : "");
    EXPECT_EQ(l.gif->Images.Count(), size > 11 ? 0 : 1);  // a failed load keeps nothing
  }
}

TEST(GIFReader, CodeSizesAboveEightDecode) {
  // Minimum code sizes 9 to 11: literals that fit a byte are pixels, larger ones read as index 0 with
  // one warning; strings built from them repeat what they stand for.
  for (int size : {9, 10, 11}) {
    SCOPED_TRACE(size);
    const int clear = 1 << size, end = clear + 1, bits = size + 1;
    Bytes f;
    f.Header(6, 1, 1)
        .Descriptor(0, 0, 6, 1, 0)
        .Data(size, PackCodes({{clear, bits}, {3, bits}, {clear - 1, bits}, {200, bits}, {clear + 2, bits},
                               {end, bits}}))
        .Trailer();
    Loaded l = Load(f.b);
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(Pixels(Frame0(l)), (std::vector<uint8_t>{3, 0, 200, 3, 0, 0}));
    EXPECT_EQ(std::count(l.warnings.begin(), l.warnings.end(), "Invalid color index"), 1);
  }
  // A real file of 11-bit minimum codes, against Pillow.
  const std::string path = "/usr/libexec/installed-tests/gdk-pixbuf/test-images/gif-test-suite/max-codes.gif";
  if (!std::filesystem::exists(path) || PillowPython().empty()) GTEST_SKIP() << "gdk-pixbuf-tests or Pillow missing";
  Loaded l = Load(ReadBytes(path));
  ASSERT_EQ(l.error, "");
  const Decoded pillow = DecodeWithPillow(path);
  ASSERT_EQ(pillow.error, "");
  EXPECT_EQ(Pixels(Frame0(l)), pillow.frames[0].indices);
  EXPECT_TRUE(l.warnings.empty());
}

TEST(GIFReader, TheStoredScreenStandsAndFramesBeyondItAreClipped) {
  // A 2 x 2 screen with a 4 x 4 frame at (0, 0) and a 1 x 1 frame at (5, 5), wholly outside.
  std::vector<uint8_t> pixels(16);
  for (int i = 0; i < 16; ++i) pixels[size_t(i)] = static_cast<uint8_t>(i % 4);
  Bytes f;
  f.Header(2, 2, 1).Descriptor(0, 0, 4, 4, 0).Data(2, LzwBytes(pixels, 2));
  f.Descriptor(5, 5, 1, 1, 0).Data(2, LzwBytes({1}, 2)).Trailer();
  Loaded l = Load(f.b);
  ASSERT_EQ(l.error, "");
  EXPECT_EQ(l.gif->GetWidth(), 2);
  EXPECT_EQ(l.gif->GetHeight(), 2);
  EXPECT_TRUE(l.warnings.empty()) << l.warnings.front();
  EXPECT_EQ(Frame0(l).Width(), 4);  // the frame itself is kept whole
  // A re-save writes the stored screen.
  Loaded again = Load(SaveBytes(*l.gif));
  EXPECT_EQ(again.gif->GetWidth(), 2);
  EXPECT_EQ(again.gif->GetHeight(), 2);
#ifdef QUOREL_HAVE_GIFLIB
  {
    TTempDir dir;
    const std::string path = dir.File("screen.gif");
    WriteBytes(path, f.b);
    const Decoded giflib = DecodeWithGiflib(path);
    EXPECT_EQ(giflib.screenWidth, 2);
    EXPECT_EQ(giflib.screenHeight, 2);
  }
#endif
  // Drawn into a larger picture at an offset, only the screen's 2 x 2 are painted.
  TDibGraphic canvasPicture;
  canvasPicture.NewImage(8, 8, ifTrueColor, nullptr, 0, 0);
  TDibCanvas canvas(canvasPicture);
  canvas.FillRect(Rect(0, 0, 8, 8), RGB(1, 2, 3));
  l.gif->DrawOptions &= TGIFDrawOptions(~doAnimate);
  l.gif->Draw(canvas, Rect(3, 3, 5, 5));
  int painted = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) painted += canvasPicture.GetPixelColor(x, y) != canvasPicture.GetPixelColor(0, 0);
  EXPECT_EQ(painted, 4);
  const uint32_t entry1 = 3 | (254u << 8) | (1u << 16);  // pixel (1, 0) is index 1
  EXPECT_EQ(canvasPicture.GetPixelColor(4, 3), entry1);
  // The plain picture of the file is the screen's size.
  TDibGraphic dib;
  dib.Assign(l.gif.get());
  EXPECT_EQ(dib.GetWidth(), 2);
  EXPECT_EQ(dib.GetHeight(), 2);
  EXPECT_EQ(dib.GetPixelColor(1, 0), entry1);

  // A file that stores no screen size is as large as its frames reach.
  Bytes unsized;
  unsized.Header(0, 0, 1).Descriptor(1, 1, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Trailer();
  Loaded u = Load(unsized.b);
  ASSERT_EQ(u.error, "");
  EXPECT_EQ(u.gif->GetWidth(), 5);
  EXPECT_EQ(u.gif->GetHeight(), 4);
  EXPECT_TRUE(u.warnings.empty());
}

TEST(GIFReader, AFileWithoutColoursSaysSoWhenDrawn) {
  Bytes f;
  f.Header(4, 3, -1).Descriptor(0, 0, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Trailer();
  Loaded l = Load(f.b);
  ASSERT_EQ(l.error, "");
  TDibGraphic dib;
  try {
    dib.Assign(l.gif.get());
    ADD_FAILURE() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "No global or local color table defined");
  }
}

TEST(GIFReader, OneByteSubBlocks) {
  std::mt19937 rng(4);
  std::vector<uint8_t> pixels(61 * 17);
  for (auto& p : pixels) p = static_cast<uint8_t>(rng() % 16);
  for (size_t block : {1, 2, 3, 254}) {
    Bytes f;
    f.Header(61, 17, 3).Descriptor(0, 0, 61, 17, 0).Data(4, LzwBytes(pixels, 4), block).Trailer();
    Loaded l = Load(f.b);
    ASSERT_EQ(l.error, "");
    EXPECT_EQ(Pixels(Frame0(l)), pixels) << block;
    EXPECT_EQ(l.warnings, std::vector<std::string>{});
  }
}

TEST(GIFReader, InterlacedFramesOfEveryHeight) {
  // Rows are stored in pass order; each row holds its own number.
  for (int height = 1; height <= 9; ++height) {
    std::vector<uint8_t> stored;
    for (int start : {0, 4, 2, 1})
      for (int y = start; y < height; y += start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2)
        stored.insert(stored.end(), 3, static_cast<uint8_t>(y));
    Bytes f;
    f.Header(3, height, 3).Descriptor(0, 0, 3, height, 0x40).Data(4, LzwBytes(stored, 4)).Trailer();
    Loaded l = Load(f.b);
    ASSERT_EQ(l.error, "");
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y) rows.insert(rows.end(), 3, static_cast<uint8_t>(y));
    EXPECT_EQ(Pixels(Frame0(l)), rows) << height;
  }
}

TEST(GIFReader, SizesAreCheckedBeforeAllocating) {
  struct Limits {
    int64_t frame = GIFMaxFramePixels, file = GIFMaxDecodedBytes;
    ~Limits() {
      GIFMaxFramePixels = frame;
      GIFMaxDecodedBytes = file;
    }
  } saved;
  Bytes huge;
  huge.Header(65535, 65535, 1).Trailer();
  EXPECT_EQ(Load(huge.b).error, "Image is too large");
  Bytes frame;
  frame.Header(4, 3, 1).Descriptor(0, 0, 65535, 65535, 0).Data(2, {}).Trailer();
  EXPECT_EQ(Load(frame.b).error, "Image is too large");
  // Frames within the per-frame limit that together exceed the budget of the file.
  GIFMaxFramePixels = 10000;
  GIFMaxDecodedBytes = 40000;
  Bytes many;
  many.Header(100, 100, 1);
  for (int i = 0; i < 5; ++i) many.Descriptor(0, 0, 100, 100, 0).Data(2, {});
  many.Trailer();
  EXPECT_EQ(Load(many.b).error, "Image is too large");
  many.b.resize(many.b.size() - 13);  // four frames
  many.Trailer();
  EXPECT_EQ(Load(many.b).error, "");
  Bytes wide;
  wide.Header(4, 3, 1).Descriptor(0, 0, 10001, 1, 0).Data(2, {}).Trailer();
  EXPECT_EQ(Load(wide.b).error, "Image is too large");
}

TEST(GIFReader, Extensions) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    std::string error;
    std::string warning;
  } cases[] = {
      {"unknown label (skipped)", {0x21, 0x99, 3, 1, 2, 3, 0}, "", "Unknown extension type"},
      {"application block of 5 bytes", {0x21, 0xFF, 5, 1, 2, 3, 4, 5, 0}, "Unsupported Application Extension block size", ""},
      {"loop sub-block too short", {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 2, 1, 0, 0},
       "Invalid GIF data", ""},
      {"graphic control cut short", {0x21, 0xF9, 2, 0, 0, 0}, "", "Premature end of data"},
      {"transparent index beyond the colours", {0x21, 0xF9, 4, 1, 0, 0, 9, 0}, "", "Invalid color index"},
      {"comment longer than the file", {0x21, 0xFE, 200, 'a'}, "", "Premature end of data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f;
    f.Header(4, 3, 1).Append(c.block).Descriptor(0, 0, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Trailer();
    Loaded l = Load(f.b);
    EXPECT_EQ(l.error, c.error);
    if (!c.warning.empty()) {
      EXPECT_TRUE(Has(l.warnings, c.warning));
    }
  }
  // An "ANIMEXTS1.0" block is a loop extension and is written back with its own identifier; a 10-byte
  // application header is an unknown application extension.
  Bytes f;
  f.Header(4, 3, 1).Raw({0x21, 0xFF, 11}).Text("ANIMEXTS1.0").Raw({3, 1, 9, 0, 0});
  f.Raw({0x21, 0xFF, 10}).Text("TENBYTEAPP").Raw({2, 7, 8, 0});
  f.Descriptor(0, 0, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Trailer();
  Loaded l = Load(f.b);
  ASSERT_EQ(l.error, "");
  const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(Frame0(l).Extensions[0]);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->Loops, 9);
  EXPECT_EQ(loop->IdentifierString(), "ANIMEXTS1.0");
  const auto* ten = dynamic_cast<const TGIFUnknownAppExtension*>(Frame0(l).Extensions[1]);
  ASSERT_NE(ten, nullptr);
  EXPECT_EQ(ten->IdentifierString(), std::string("TENBYTEAPP") + char(2));
  ASSERT_EQ(ten->Blocks.size(), 1u);
  EXPECT_EQ(ten->Blocks[0].Data, (std::vector<uint8_t>{7, 8}));
  const std::vector<uint8_t> saved = SaveBytes(*l.gif);
  const std::string text(saved.begin(), saved.end());
  EXPECT_NE(text.find("ANIMEXTS1.0"), std::string::npos);
  EXPECT_EQ(text.find("NETSCAPE2.0"), std::string::npos);
  EXPECT_NE(text.find(std::string("\x21\xFF\x0ATENBYTEAPP\x02\x07\x08\x00", 17)), std::string::npos);
  // The 11th identifier byte of a 10-byte header is the first sub-block's length; written back with an
  // 11-byte header, "NETSCAPE2." and a 48-byte sub-block would read as a (broken) loop extension.
  Bytes netscape;
  netscape.Header(4, 3, 1).Raw({0x21, 0xFF, 10}).Text("NETSCAPE2.").Raw({48}).Append(std::vector<uint8_t>(48, 0));
  netscape.Raw({1, 1, 0}).Descriptor(0, 0, 4, 3, 0).Data(2, LzwBytes(SmallPixels(), 2)).Trailer();
  Loaded first = Load(netscape.b);
  ASSERT_EQ(first.error, "");
  Loaded again = Load(SaveBytes(*first.gif));
  ASSERT_EQ(again.error, "");
  EXPECT_NE(dynamic_cast<const TGIFUnknownAppExtension*>(Frame0(again).Extensions[0]), nullptr);
}

// Every cut of a file: a load that succeeds with warnings or stops with a GIF error, and a failed load
// leaves the stream where it was.
TEST(GIFReader, TruncatedFiles) {
  TGIFImage gif;
  std::mt19937 rng(8);
  for (int f = 0; f < 2; ++f) {
    auto frame = std::make_unique<TGIFSubImage>(&gif);
    for (int i = 0; i < 16; ++i) frame->ColorMap.Add(rng() & 0xFFFFFF);
    frame->SetBounds(0, 0, 23, 11);
    for (int64_t i = 0; i < frame->DataSize(); ++i) frame->Data()[i] = static_cast<uint8_t>(rng() % 16);
    auto gce = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    frame->Extensions.Add(std::move(gce));
    auto comment = std::make_unique<TGIFCommentExtension>(frame.get());
    comment->Text = {"a comment"};
    frame->Extensions.Add(std::move(comment));
    gif.Add(std::move(frame));
  }
  const std::vector<uint8_t> whole = SaveBytes(gif);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<long>(cut));
    part.insert(part.begin(), {'j', 'u', 'n', 'k'});
    TMemoryStream stream(part.data(), part.size());
    stream.SetPosition(4);
    TGIFImage back;
    try {
      back.LoadFromStream(stream);
    } catch (const GIFException& e) {
      EXPECT_TRUE(std::string(e.what()) == "Premature end of data" || std::string(e.what()) == "Invalid GIF signature")
          << cut << ": " << e.what();
      EXPECT_EQ(stream.Position(), 4) << cut;
    }
  }
}

TEST(GIFFrame, IndicesBeyondTheColourTableShowEntryZeroRowByRow) {
  // A 4-colour frame: rows wholly inside the table are taken as they are; in a row with an index beyond
  // it, that pixel shows entry 0, with one warning for the frame.
  for (int width : {1, 5, 37}) {
    SCOPED_TRACE(width);
    TGIFImage gif;
    std::vector<std::string> warnings;
    gif.OnWarning = [&](const TPersistent*, TGIFSeverity, const std::string& m) { warnings.push_back(m); };
    auto frame = std::make_unique<TGIFSubImage>(&gif);
    for (uint32_t c : {0x102030u, 0x405060u, 0x708090u, 0xA0B0C0u}) frame->ColorMap.Add(c);
    frame->SetBounds(0, 0, width, 4);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < width; ++x) {
        const bool beyond = (y == 1 && x == width / 2) || (y == 3 && x == width - 1);
        const uint8_t v = beyond ? uint8_t(4 + x % 200) : uint8_t((x + y) % 4);
        frame->Data()[size_t(y) * size_t(width) + size_t(x)] = v;
        expected.push_back(beyond ? 0 : v);
      }
    TGIFSubImage& added = *frame;
    gif.Add(std::move(frame));
    const TDibGraphic& bitmap = added.Bitmap();
    std::vector<uint8_t> got;
    for (int y = 0; y < 4; ++y) got.insert(got.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + width);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Invalid color index"), 1);
  }
}
