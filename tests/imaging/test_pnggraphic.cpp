/*
 * Tests the PNG picture class against its own writer, files written directly with libpng, files
 * from Pillow and ImageMagick, and pngcheck. Save and Load pass whole files through memory
 * streams, so each test sees the exact bytes written and read. Chunks walks those bytes so tests
 * can inspect single chunks such as IHDR or tRNS. Some tests build files with TPngStream and raw
 * libpng calls to reach depths and chunks the class never writes. TRecordedWarnings replaces the
 * warning sink only while it is in scope; outside that scope warnings go to message boxes, which
 * the damaged-file test relies on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "framework/dialogs.h"
#include "imaging/formats/pnggraphic.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "support/imagecheck.h"
#include "support/python.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Records libpng's warnings instead of showing them, for the lifetime of the object.
struct TRecordedWarnings {
  // The sink captures this object, so the recorder must stay alive across every load whose
  // warnings it is meant to collect.
  TRecordedWarnings() {
    SetPngWarningSink([this](const std::string& m) { messages.push_back(m); });
  }
  // Resetting the sink to null brings back the program's own handling, a message box, which the
  // damaged-file test checks after its recorder is gone.
  ~TRecordedWarnings() { SetPngWarningSink(nullptr); }
  std::vector<std::string> messages;
};

std::vector<uint8_t> Save(TPngGraphic& image) {
  TMemoryStream s;
  image.SaveToStream(s);
  return s.Bytes();
}

// BackgroundColor and ForceBackground are set before LoadFromStream because transparent pixels are
// composited while reading. The defaults, black and unforced, let a file's own bKGD decide, as the
// transparency test expects.
std::unique_ptr<TPngGraphic> Load(const std::vector<uint8_t>& bytes, uint32_t background = 0, bool force = false) {
  auto image = std::make_unique<TPngGraphic>();
  image->BackgroundColor = background;
  image->ForceBackground = force;
  TMemoryStream s(bytes);
  image->LoadFromStream(s);
  return image;
}

// An image of the format with varied pixels (every palette index used).
std::unique_ptr<TPngGraphic> Pattern(TImageFormat format, int width = 13, int height = 7,
                                     const TLogPalette* palette = nullptr) {
  auto image = std::make_unique<TPngGraphic>();
  image->NewImage(width, height, format, palette, 150, 75);
  // Palette and grey formats get 2^bits indices; true colour gets 0, which picks the colour
  // branch. For ifGray16 on 13 x 7, (x * 7 + y * 3) spans 0..105, so every index 0..15 appears.
  const int colors = format == ifTrueColor ? 0 : 1 << ImageFormatToBitCount(format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (colors) image->SetPixelIndex(x, y, static_cast<uint8_t>((x * 7 + y * 3) % colors));
      else image->SetPixelColor(x, y, static_cast<TColor>((x * 19 + y * 40) | ((x * y * 13) % 256) << 8 | (y * 31) << 16));
    }
  return image;
}

// The chunks of a PNG file: type and data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& png) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
  // Starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type,
  // the data and a 4-byte CRC, hence the 12 added to the length. Each declared length is expected
  // to fit inside the buffer.
  for (size_t p = 8; p + 12 <= png.size();) {
    const size_t length = size_t(png[p]) << 24 | size_t(png[p + 1]) << 16 | size_t(png[p + 2]) << 8 | png[p + 3];
    chunks.emplace_back(std::string(png.begin() + long(p) + 4, png.begin() + long(p) + 8),
                        std::vector<uint8_t>(png.begin() + long(p) + 8, png.begin() + long(p + 8 + length)));
    p += 12 + length;
  }
  return chunks;
}

// Returns the first chunk of that type, or an empty vector when there is none, so a missing chunk
// fails any comparison with expected data.
std::vector<uint8_t> Chunk(const std::vector<uint8_t>& png, const std::string& type) {
  for (auto& [t, data] : Chunks(png))
    if (t == type) return data;
  return {};
}

}  // namespace

TEST(PngGraphic, EveryFormatRoundTripsWithItsColoursAndResolution) {
  for (TImageFormat format : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor})
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(ImageFormatName(format) + (interlaced ? ", interlaced" : ""));
      auto image = Pattern(format);
      image->Interlaced = interlaced;
      // Pattern set 150 x 75 dpi, which must come back through pHYs. The test never sets Gamma,
      // yet expects about 1/2.2 on reading.
      auto back = Load(Save(*image));
      EXPECT_EQ(back->ImageFormat(), format);
      EXPECT_EQ(RgbOf(*back), RgbOf(*image));
      EXPECT_EQ(back->XDpi(), 150);
      EXPECT_EQ(back->YDpi(), 75);
      EXPECT_NEAR(back->Gamma, 1 / 2.2, 1e-4);
    }
}

TEST(PngGraphic, GreyFormatsWithOtherPalettesAreWrittenAsPalettePictures) {
  TLogPalette sepia{0x300, 256, {}};
  for (int i = 0; i < 256; ++i) sepia.palPalEntry[i] = TRGBQuad{uint8_t(i / 2), uint8_t(i * 3 / 4), uint8_t(i), 0};
  TLogPalette redBlue{0x300, 2, {}};
  redBlue.palPalEntry[0] = TRGBQuad{0, 0, 255, 0};
  redBlue.palPalEntry[1] = TRGBQuad{255, 0, 0, 0};
  struct Case {
    TImageFormat format;
    const TLogPalette* palette;
    int colorType;
    TImageFormat readAs;
  } cases[] = {
      {ifBlackWhite, nullptr, PNG_COLOR_TYPE_GRAY, ifBlackWhite},
      {ifBlackWhite, &redBlue, PNG_COLOR_TYPE_PALETTE, ifBlackWhite},
      {ifGray256, nullptr, PNG_COLOR_TYPE_GRAY, ifGray256},
      {ifGray256, &sepia, PNG_COLOR_TYPE_PALETTE, ifColor256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ImageFormatName(c.format) + (c.palette ? " with its own palette" : ""));
    auto image = Pattern(c.format, 9, 4, c.palette);
    const std::vector<uint8_t> png = Save(*image);
    // In IHDR's data the colour type is byte 9, after width (4 bytes), height (4) and bit depth
    // (1).
    EXPECT_EQ(Chunk(png, "IHDR").at(9), c.colorType);
    auto back = Load(png);
    // A 1-bit palette file still reads as black and white, but a 256-entry palette file reads as
    // ifColor256. So the format may change while RgbOf stays equal.
    EXPECT_EQ(back->ImageFormat(), c.readAs);
    EXPECT_EQ(RgbOf(*back), RgbOf(*image));
  }
}

TEST(PngGraphic, FileGammaIsAppliedAndKept) {
  auto image = Pattern(ifGray256, 4, 1);
  image->SetPixelIndex(0, 0, 128);
  image->Gamma = 1.0;  // linear samples: brighter on the display
  auto back = Load(Save(*image));
  EXPECT_DOUBLE_EQ(back->Gamma, 1.0);
  // A file gamma of 1.0 is corrected for the display: index 128 becomes 255 * (128 / 255)^(1 /
  // 2.2), about 186.4, and the test allows 1 either way.
  EXPECT_NEAR(back->GetPixelIndex(0, 0), 255 * std::pow(128 / 255.0, 1 / 2.2), 1.0);
}

TEST(PngGraphic, TransparencyIsCompositedOntoTheBackground) {
  TLogPalette four{0x300, 4, {}};
  for (int i = 0; i < 4; ++i) four.palPalEntry[i] = TRGBQuad{uint8_t(60 * i), uint8_t(20 + 50 * i), uint8_t(200 - 40 * i), 0};
  auto palette = Pattern(ifColor256, 6, 2, &four);  // indices 0..3 only
  for (int x = 0; x < 6; ++x) palette->SetPixelIndex(x, 0, uint8_t(x % 4)), palette->SetPixelIndex(x, 1, 2);
  palette->SaveTransparent = true;
  palette->TransparentColor = 0x78 << 16 | 0x78 << 8 | 0x78;  // nearest entry: 2 (120, 120, 120)
  palette->SaveBackground = true;
  palette->BackgroundColor = 0x0000FF;  // blue: the file's background is its nearest entry, 3
  const std::vector<uint8_t> png = Save(*palette);
  // Only entry 2 is zero, because the grey 0x787878 matched it.
  EXPECT_EQ(Chunk(png, "tRNS"), (std::vector<uint8_t>{255, 255, 0, 255}));  // one entry per colour

  // The file's background, unless another is forced.
  const std::vector<uint8_t> seen = RgbOf(*Load(png));
  // TRGBQuad holds blue, green, red. Pixel (2,0) has index 2 and is transparent, so it takes entry
  // 3: blue 180, green 170, red 80, read as RGB (80, 170, 180). Pixel (0,0) keeps entry 0 as (200,
  // 20, 0).
  EXPECT_EQ(std::vector<uint8_t>(seen.begin() + 6, seen.begin() + 9), (std::vector<uint8_t>{80, 170, 180}));
  EXPECT_EQ(std::vector<uint8_t>(seen.begin(), seen.begin() + 3), (std::vector<uint8_t>{200, 20, 0}));
  const std::vector<uint8_t> forced = RgbOf(*Load(png, 0x00FF00, true));
  EXPECT_EQ(std::vector<uint8_t>(forced.begin() + 6, forced.begin() + 9), (std::vector<uint8_t>{0, 255, 0}));

  auto rgb = Pattern(ifTrueColor, 3, 1);
  rgb->SetPixelColor(1, 0, 0x102030);  // blue 0x30, green 0x20, red 0x10
  rgb->SaveTransparent = true;
  rgb->TransparentColor = 0x102030;    // red 0x10, green 0x20, blue 0x30
  // True-colour tRNS holds three 16-bit big-endian samples in red, green, blue order, so each
  // 8-bit value is preceded by a zero byte.
  EXPECT_EQ(Chunk(Save(*rgb), "tRNS"), (std::vector<uint8_t>{0, 0x10, 0, 0x20, 0, 0x30}));
  // Pixel 1 equals the transparent colour, so the forced white replaces it. Bytes 3..5 are that
  // pixel.
  const std::vector<uint8_t> composited = RgbOf(*Load(Save(*rgb), 0xFFFFFF, true));
  EXPECT_EQ(std::vector<uint8_t>(composited.begin() + 3, composited.begin() + 6), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(PngGraphic, GreyPicturesTakeTheBackgroundsGrey) {
  struct Case {
    int bits;
    int seen;  // the grey level 0x80 becomes at that depth
  } cases[] = {{1, 255}, {2, 170}, {4, 136}, {8, 128}, {16, 128}};
  for (const Case& c : cases) {
    TMemoryStream s;
    {
      TPngStream png(TPngStream::pdWrite, s, nullptr);
      // Four zero bytes cover one pixel at any depth tested, 16 bits included. Zero is the level
      // tRNS marks transparent, so the single pixel is always composited.
      uint8_t row[4] = {0, 0, 0, 0};
      png_color_16 transparent{};  // level 0 is transparent
      png.Call([&] {
        png_set_IHDR(png.Png(), png.Info(), 1, 1, c.bits, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
        png_set_tRNS(png.Png(), png.Info(), nullptr, 0, &transparent);
        png_write_info(png.Png(), png.Info());
        png_write_row(png.Png(), row);
        png_write_end(png.Png(), nullptr);
      });
    }
    // The file has no bKGD, so the unforced 0x808080 is used, reduced to the file's depth. At 2
    // bits it becomes level 2 of 3, 2 * 85 = 170. At 4 bits it becomes level 8 of 15, 8 * 17 =
    // 136.
    EXPECT_EQ(RgbOf(*Load(s.Bytes(), 0x808080)), std::vector<uint8_t>(3, uint8_t(c.seen))) << c.bits << " bits";
  }
}

TEST(PngGraphic, GreyTransparencyIsRefused) {
  for (TImageFormat format : {ifBlackWhite, ifGray16, ifGray256}) {
    auto image = Pattern(format, 2, 2);
    image->SaveTransparent = true;
    try {
      Save(*image);
      ADD_FAILURE() << ImageFormatName(format);
    } catch (const EPNGError& e) {
      // The message holds a carriage return between its two sentences, and the comparison is
      // exact.
      EXPECT_STREQ(e.what(),
                   "Gray scale transparent PNG images are not supported.\rUse the ifColor16 or ifColor256 image format "
                   "instead.");
    }
  }
}

TEST(PngGraphic, ResolutionOnlyFromMetricUnitsAndInRange) {
  platform::SetDisplayInfo(platform::DisplayInfo{});  // 96 dpi screen
  struct Case {
    png_uint_32 perUnit;
    int unit;
    uint16_t dpi;
  } cases[] = {
      {3780, PNG_RESOLUTION_METER, 96},
      {11811, PNG_RESOLUTION_METER, 300},
      {3780, PNG_RESOLUTION_UNKNOWN, 96},     // aspect ratio only: the screen's
      {2000000000, PNG_RESOLUTION_METER, 96}, // beyond 65535 dpi: the screen's
      {1, PNG_RESOLUTION_METER, 96},          // below 1 dpi: the screen's
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    {
      TPngStream png(TPngStream::pdWrite, s, nullptr);
      uint8_t row[1] = {0};
      png.Call([&] {
        png_set_IHDR(png.Png(), png.Info(), 1, 1, 8, PNG_COLOR_TYPE_GRAY, 0, 0, 0);
        png_set_pHYs(png.Png(), png.Info(), c.perUnit, c.perUnit, c.unit);
        png_write_info(png.Png(), png.Info());
        png_write_row(png.Png(), row);
        png_write_end(png.Png(), nullptr);
      });
    }
    auto image = Load(s.Bytes());
    // 3780 per metre is 3780 * 0.0254, about 96.01 dpi, which gives 96; 11811 per metre gives
    // 299.99, which gives 300. Values outside 1..65535 dpi, or in unknown units, fall back to the
    // 96 dpi screen.
    EXPECT_EQ(image->XDpi(), c.dpi) << c.perUnit << " per unit " << c.unit;
  }
}

TEST(PngGraphic, TwoBitPicturesUseTheSixteenLevelFormats) {
  for (int colorType : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_PALETTE}) {
    TMemoryStream s;
    {
      TPngStream png(TPngStream::pdWrite, s, nullptr);
      png_color plte[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
      uint8_t row[2] = {0b00011011, 0b11000000};  // 0 1 2 3 3
      png.Call([&] {
        png_set_IHDR(png.Png(), png.Info(), 5, 1, 2, colorType, 0, 0, 0);
        if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png.Png(), png.Info(), plte, 4);
        png_write_info(png.Png(), png.Info());
        png_write_row(png.Png(), row);
        png_write_end(png.Png(), nullptr);
      });
    }
    auto image = Load(s.Bytes());
    const bool grey = colorType == PNG_COLOR_TYPE_GRAY;
    // Two-bit files have no format of their own, so they widen to the sixteen-level formats.
    EXPECT_EQ(image->ImageFormat(), grey ? ifGray16 : ifColor16);
    std::vector<int> indices;
    for (int x = 0; x < 5; ++x) indices.push_back(image->GetPixelIndex(x, 0));
    // The row bytes unpack to indices 0, 1, 2, 3, 3. Grey levels scale by 5 onto 0..15, while
    // palette indices stay as they are.
    EXPECT_EQ(indices, grey ? (std::vector<int>{0, 5, 10, 15, 15}) : (std::vector<int>{0, 1, 2, 3, 3}));
  }
}

TEST(PngGraphic, DamagedFilesRaiseAndWarningsGoToTheSink) {
  const std::vector<uint8_t> good = Save(*Pattern(ifColor256));
  try {
    // A file that does not start with the PNG signature gets the generic message, not a libpng
    // one.
    Load(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0});
    ADD_FAILURE();
  } catch (const EPNGError& e) {
    EXPECT_STREQ(e.what(), "PNG file is not valid or corrupted");
  }
  // Cutting 40 bytes removes IEND and the end of the image data. Keeping 30 bytes stops inside
  // IHDR, which ends at byte 33. Both must raise, not return a partial picture.
  EXPECT_THROW(Load(std::vector<uint8_t>(good.begin(), good.end() - 40)), EPNGError);
  EXPECT_THROW(Load(std::vector<uint8_t>(good.begin(), good.begin() + 30)), EPNGError);

  // An ancillary chunk with a bad checksum: a warning, and the picture still loads.
  std::vector<uint8_t> damaged = good;
  // begin + 4 leaves out the string literal's terminating zero. gama points at the type, so index
  // 8 is past the type and the 4-byte gamma value.
  const auto gama = std::search(damaged.begin(), damaged.end(), std::begin("gAMA"), std::begin("gAMA") + 4);
  ASSERT_NE(gama, damaged.end());
  gama[8] ^= 0x5A;  // first CRC byte (4-byte chunk)
  {
    TRecordedWarnings warnings;
    // A CRC error in an ancillary chunk is only a warning, so the pixels must match those of the
    // undamaged file.
    EXPECT_EQ(RgbOf(*Load(damaged)), RgbOf(*Load(good)));
    EXPECT_EQ(warnings.messages, std::vector<std::string>{"gAMA: CRC error"});
  }
  // Without a sink of its own the program shows it in a message box.
  TScriptedMessages boxes;
  // No recorder is alive now, so the same warning must reach TScriptedMessages as exactly one
  // warning box.
  Load(damaged);
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].caption, "PNG Error");
  EXPECT_EQ(boxes.Requests()[0].text, "gAMA: CRC error");
  EXPECT_EQ(boxes.Requests()[0].type, TMsgDlgType::mtWarning);
}

TEST(PngGraphic, ChunksClaimingHugeLengthsAreNeverReadWhole) {
  // A stream that remembers the largest read asked of it.
  class TReadSizeStream : public TMemoryStream {
  public:
    using TMemoryStream::TMemoryStream;
    // Records the size of every request before passing it on, so the test sees whether the reader
    // ever asked for the declared length at once.
    int64_t Read(void* buffer, int64_t count) override {
      largest = std::max(largest, count);
      return TMemoryStream::Read(buffer, count);
    }
    int64_t largest = 0;
  };
  const std::vector<uint8_t> good = Save(*Pattern(ifGray256));
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "quRl"}) {
    SCOPED_TRACE(type);
    // The header chunk, then a chunk that claims 1.3 GB and holds a few bytes.
    std::vector<uint8_t> hostile(good.begin(), good.begin() + 33);
    hostile.insert(hostile.end(), {0x50, 0x4E, 0x47, 0x0D});
    hostile.insert(hostile.end(), type, type + 4);
    hostile.insert(hostile.end(), {'k', 'e', 'y', 0, 'x'});
    TRecordedWarnings warnings;
    TReadSizeStream stream(hostile);
    TPngGraphic image;
    EXPECT_EQ(ErrorOf([&] { image.LoadFromStream(stream); }), "EPNGError: Read Error");
    // No single read may ask for 1 MiB or more, even though the chunk claims about 1.3 GB.
    EXPECT_LT(stream.largest, 1 << 20);
  }
}

TEST(PngGraphic, RegisteredForPng) {
  InitImagingLibrary();
  // The extension is upper case here, so lookup must not depend on case.
  EXPECT_EQ(GraphicClassForFile("picture.PNG"), ClassOf<TPngGraphic>());
  const std::string filter = PictureFileFilter();
  EXPECT_NE(filter.find("Portable Network Graphic (*.png)"), std::string::npos) << filter;
}

// ---- other programs' files and checks ----

namespace {

// Writes PNGs of every colour type and bit depth with Pillow and ImageMagick into Dir, each with the
// RGB pixels it must decode to ("<name>.rgb", transparent pixels black) and a manifest line
// "name bitdepth colortype interlace".
const char* kMakePeerPngs = R"PY(
import os, struct, subprocess, sys, zlib
import numpy as np
from PIL import Image
out = sys.argv[1]
W, H = 13, 7
y, x = np.mgrid[0:H, 0:W]
manifest = []

def ihdr(path):
    b = open(path, 'rb').read(33)
    return b[24], b[25], b[28]

def add(name, expected):
    path = os.path.join(out, name + '.png')
    depth, ctype, interlace = ihdr(path)
    np.asarray(expected, dtype=np.uint8).reshape(H, W, 3).tofile(os.path.join(out, name + '.rgb'))
    manifest.append('%s %d %d %d' % (name, depth, ctype, interlace))

def grey3(v):
    return np.stack([v, v, v], axis=-1)

def magick(src, name, *args):
    subprocess.run(['convert', src] + list(args) + [os.path.join(out, name + '.png')], check=True)

levels = lambda n: ((x * 3 + y * 5) % n) * (255 // (n - 1))
rgb = np.stack([(x * 19 + y) % 256, (y * 37) % 256, (x * y * 11) % 256], axis=-1).astype(np.uint8)
alpha = np.where((x + y) % 3 == 0, 0, 255).astype(np.uint8)
keep = (alpha == 255)[..., None]

g = levels(2).astype(np.uint8)
Image.fromarray(g).convert('1').save(os.path.join(out, 'pil-1bit.png')); add('pil-1bit', grey3(g))
g = ((x * 20 + y * 7) % 256).astype(np.uint8)
Image.fromarray(g, 'L').save(os.path.join(out, 'pil-grey8.png')); add('pil-grey8', grey3(g))
Image.fromarray(np.stack([g, alpha], -1), 'LA').save(os.path.join(out, 'pil-greyalpha8.png'))
add('pil-greyalpha8', grey3(g) * keep)
Image.fromarray(g.astype(np.uint16) * 257, 'I;16').save(os.path.join(out, 'pil-grey16.png')); add('pil-grey16', grey3(g))
Image.fromarray(rgb, 'RGB').save(os.path.join(out, 'pil-rgb8.png')); add('pil-rgb8', rgb)
# The same with an sRGB chunk (perceptual intent) after the header: read without gamma correction.
data = open(os.path.join(out, 'pil-rgb8.png'), 'rb').read()
srgb = b'sRGB\x00'
open(os.path.join(out, 'pil-rgb8-srgb.png'), 'wb').write(
    data[:33] + struct.pack('>I', 1) + srgb + struct.pack('>I', zlib.crc32(srgb) & 0xffffffff) + data[33:])
add('pil-rgb8-srgb', rgb)
Image.fromarray(np.concatenate([rgb, alpha[..., None]], -1), 'RGBA').save(os.path.join(out, 'pil-rgba8.png'))
add('pil-rgba8', rgb * keep)
for bits in (1, 2, 4, 8):
    n = 1 << bits
    pal = [(i * 53 % 256, i * 101 % 256, (255 - i * 29) % 256) for i in range(n)]
    idx = ((x * 7 + y * 3) % n).astype(np.uint8)
    im = Image.fromarray(idx, 'P'); im.putpalette([c for p in pal for c in p])
    im.save(os.path.join(out, 'pil-palette%d.png' % bits), bits=bits)
    add('pil-palette%d' % bits, np.array(pal, dtype=np.uint8)[idx])
    if bits == 8:
        im.save(os.path.join(out, 'pil-palette8-trns.png'), transparency=5)
        add('pil-palette8-trns', np.array(pal, dtype=np.uint8)[idx] * (idx != 5)[..., None])
Image.fromarray(g, 'L').save(os.path.join(out, 'pil-grey8-trns.png'), transparency=int(g[0, 1]))
add('pil-grey8-trns', grey3(g) * (g != g[0, 1])[..., None])
Image.fromarray(rgb, 'RGB').save(os.path.join(out, 'pil-rgb8-trns.png'), transparency=tuple(int(c) for c in rgb[2, 3]))
add('pil-rgb8-trns', rgb * (rgb != rgb[2, 3]).any(-1)[..., None])

src = os.path.join(out, 'source-rgba.png')
Image.fromarray(np.concatenate([rgb, alpha[..., None]], -1), 'RGBA').save(src)
for bits in (2, 4):
    g = levels(1 << bits).astype(np.uint8)
    s = os.path.join(out, 'source-grey%d.png' % bits)
    Image.fromarray(g, 'L').save(s)
    magick(s, 'im-grey%d' % bits, '-depth', str(bits))
    add('im-grey%d' % bits, grey3(g))
subprocess.run(['convert', os.path.join(out, 'pil-rgb8.png'), '-depth', '16', 'PNG48:' + os.path.join(out, 'im-rgb16.png')],
               check=True)
add('im-rgb16', rgb)
subprocess.run(['convert', src, '-depth', '16', 'PNG64:' + os.path.join(out, 'im-rgba16.png')], check=True)
add('im-rgba16', rgb * keep)
subprocess.run(['convert', os.path.join(out, 'pil-greyalpha8.png'), '-depth', '16', '-define', 'png:color-type=4',
                '-define', 'png:bit-depth=16', os.path.join(out, 'im-greyalpha16.png')], check=True)
g = ((x * 20 + y * 7) % 256).astype(np.uint8)
add('im-greyalpha16', grey3(g) * keep)
subprocess.run(['convert', os.path.join(out, 'pil-rgb8.png'), '-interlace', 'PNG',
                'PNG24:' + os.path.join(out, 'im-rgb8-interlaced.png')], check=True)
add('im-rgb8-interlaced', rgb)
subprocess.run(['convert', os.path.join(out, 'pil-rgb8.png'), 'PNG8:' + os.path.join(out, 'im-palette8.png')], check=True)
add('im-palette8', rgb)
open(os.path.join(out, 'manifest'), 'w').write('\n'.join(manifest) + '\n')
)PY";

}  // namespace

TEST(PngGraphicPeers, PicturesOfEveryTypeAndDepthDecodeToTheirPixels) {
  const std::string python = PythonWith("numpy,PIL");
  // PythonWith returns an empty string when no interpreter with those modules is found, and the
  // test then skips.
  if (python.empty() || !HaveProgram("convert")) GTEST_SKIP() << "needs Python with numpy and Pillow, and ImageMagick";
  TTempDir dir;
  std::string err;
  // The script receives the directory as its first argument and writes the .png, .rgb and manifest
  // files there.
  ASSERT_EQ(RunProgram({python, "-c", kMakePeerPngs, dir.path}, nullptr, &err), 0) << err;

  // What each file must be, so that a peer that wrote something else is noticed.
  const std::map<std::string, std::string> expectedHeader = {
      {"pil-1bit", "1 0 0"},          {"pil-grey8", "8 0 0"},         {"pil-greyalpha8", "8 4 0"},
      {"pil-grey16", "16 0 0"},       {"pil-rgb8", "8 2 0"},          {"pil-rgb8-srgb", "8 2 0"},
      {"pil-rgba8", "8 6 0"},
      {"pil-palette1", "1 3 0"},      {"pil-palette2", "2 3 0"},      {"pil-palette4", "4 3 0"},
      {"pil-palette8", "8 3 0"},      {"pil-palette8-trns", "8 3 0"}, {"pil-grey8-trns", "8 0 0"},
      {"pil-rgb8-trns", "8 2 0"},     {"im-grey2", "2 0 0"},          {"im-grey4", "4 0 0"},
      {"im-rgb16", "16 2 0"},         {"im-rgba16", "16 6 0"},        {"im-greyalpha16", "16 4 0"},
      {"im-rgb8-interlaced", "8 2 1"}, {"im-palette8", "8 3 0"},
  };
  std::ifstream manifest(dir.File("manifest"));
  std::string line;
  size_t checked = 0, withSrgb = 0;
  // Peers' files load without a single libpng warning (one with an sRGB chunk among them).
  TRecordedWarnings warnings;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, header;
    fields >> name;
    // The rest of the line is "depth colortype interlace", as read from the file's IHDR.
    std::getline(fields >> std::ws, header);
    SCOPED_TRACE(name);
    // at() throws for a name missing from the map, so an extra file from the script fails the
    // test.
    EXPECT_EQ(header, expectedHeader.at(name));
    auto image = std::make_unique<TPngGraphic>();
    // BackgroundColor stays 0, so every transparent pixel becomes black, as the script zeroed
    // those pixels in each .rgb file.
    image->ForceBackground = true;  // black, whatever background the peer wrote
    image->LoadFromFile(dir.File(name + ".png"));
    EXPECT_EQ(RgbOf(*image), ReadWholeFile(dir.File(name + ".rgb")));
    EXPECT_EQ(warnings.messages, std::vector<std::string>{});
    // Clearing after each file ties any warning to the file that raised it.
    warnings.messages.clear();
    const std::vector<uint8_t> bytes = ReadWholeFile(dir.File(name + ".png"));
    // end - 1 leaves out the literal's terminating zero. Any file holding the bytes counts, and
    // the rewritten Pillow file must be among them.
    withSrgb += std::search(bytes.begin(), bytes.end(), std::begin("sRGB"), std::end("sRGB") - 1) != bytes.end();
    ++checked;
  }
  // Together with the at() lookups, this shows the manifest named as many files as the map holds.
  EXPECT_EQ(checked, expectedHeader.size());
  EXPECT_GT(withSrgb, 0u);
}

TEST(PngGraphicPeers, PngcheckAcceptsWhatWeWrite) {
  if (!HaveProgram("pngcheck")) GTEST_SKIP() << "pngcheck is missing";
  TTempDir dir;
  int n = 0;
  for (TImageFormat format : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor})
    for (bool options : {false, true}) {
      auto image = Pattern(format, 37, 11);
      image->Interlaced = options;
      image->SaveBackground = options;
      // Grey formats are left out of transparency because saving it raises EPNGError, as
      // GreyTransparencyIsRefused shows.
      image->SaveTransparent = options && (format == ifColor16 || format == ifColor256 || format == ifTrueColor);
      // Levels 0 and 2 are both tried, with every other option switched on or off.
      image->CompressionLevel = options ? 2 : 0;
      const std::string path = dir.File("ours" + std::to_string(n++) + ".png");
      image->SaveToFile(path);
      std::string out;
      EXPECT_EQ(RunProgram({"pngcheck", "-v", path}, &out), 0) << ImageFormatName(format) << "\n" << out;
      EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    }
}

TEST(PngGraphicPeers, HostileFilesGiveErrorsNotCrashes) {
  const std::string root = "/usr/libexec/installed-tests/gdk-pixbuf";
  std::vector<std::string> files;
  for (const char* name : {"test-images/fail/bug793470-crasher.png", "test-images/fail/invalid.1.png",
                           "test-images/fail/invalid.2.png", "test-images/fail/invalid.3.png",
                           "test-images/fail/invalid.4.png", "premature-end.png", "test-images/randomly-modified/valid.1.png",
                           "large.png", "icc-profile.png", "dpi.png"})
    if (std::ifstream(root + "/" + name)) files.push_back(root + "/" + name);
  if (files.empty()) GTEST_SKIP() << "gdk-pixbuf-tests is missing";
  TRecordedWarnings warnings;
  int failed = 0;
  for (const std::string& path : files) {
    TPngGraphic image;
    try {
      image.LoadFromFile(path);
    } catch (const Exception& e) {
      ++failed;
      // Failures must come as one of these two error classes; any other Exception subclass is
      // reported with its path and message.
      EXPECT_TRUE(dynamic_cast<const EPNGError*>(&e) || dynamic_cast<const EOstrivoError*>(&e)) << path << ": " << e.what();
    }
  }
  // Files that load are accepted too; only the count of failures is bounded from below.
  EXPECT_GE(failed, 4);  // the files made to fail do
}
