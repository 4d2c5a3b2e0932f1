#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>

#include "countedtimers.h"
#include "framework/dialogs.h"
#include "framework/eventloop.h"
#include "imaging/dibgraphic.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/formats/gifimage.h"
#include "imaging/formats/pnggraphic.h"
#include "imaging/formats/tiffgraphic.h"
#include "platform/displayinfo.h"
#include "support/imagecheck.h"

using namespace quorel;

namespace {

// Expands a 6-bit VGA level to 8 bits.
uint8_t Vga(int v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The 256-colour default palette regenerated from the VGA default palette (6-bit levels), written as
// R, G, B into bytes 0, 1, 2 (red and blue exchanged against the colour-table order).
std::vector<TRGBQuad> GeneratedColor256() {
  std::vector<TRGBQuad> p;
  auto add = [&](int r, int g, int b) { p.push_back(TRGBQuad{Vga(r), Vga(g), Vga(b), 0}); };
  const int ega[16][3] = {{0, 0, 0},   {0, 0, 42},  {0, 42, 0},  {0, 42, 42}, {42, 0, 0},  {42, 0, 42},
                          {42, 21, 0}, {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (auto& c : ega) add(c[0], c[1], c[2]);
  for (int g : {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63}) add(g, g, g);
  const int levels[9][5] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                            {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                            {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  for (auto& l : levels) {
    // 24 hues around the colour wheel, starting at blue: one component rises or falls a step at a time.
    int rgb[3] = {0, 0, 4};  // level indices of R, G, B
    const int moves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
    for (auto& m : moves)
      for (int step = 0; step < 4; ++step) {
        add(l[rgb[0]], l[rgb[1]], l[rgb[2]]);
        rgb[m[0]] += m[1];
      }
  }
  for (int i = 0; i < 8; ++i) add(0, 0, 0);
  return p;
}

}  // namespace

TEST(ImageFormat, NamesAndBitCounts) {
  const char* names[] = {"Black and white", "16 shades of gray", "256 shades of gray", "16 color", "256 color",
                         "True color"};
  const int bits[] = {1, 4, 8, 4, 8, 24};
  for (int f = 0; f <= 5; ++f) {
    EXPECT_EQ(ImageFormatName(f), names[f]);
    EXPECT_EQ(ImageFormatToBitCount(f), bits[f]);
  }
  EXPECT_EQ(ImageFormatName(6), "");
  try {
    ImageFormatToBitCount(6);
    FAIL();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "Internal error: Invalid image format");
  }
  EXPECT_EQ(BitCountToImageFormat(4), ifColor16);  // a 4- or 8-bit file is always read as colour
  EXPECT_EQ(BitCountToImageFormat(8), ifColor256);
  EXPECT_THROW(BitCountToImageFormat(16), EOstrivoError);
}

TEST(DefaultPalettes, MatchTheirDefinitions) {
  const TLogPalette* c256 = DefaultPalette(ifColor256);
  std::vector<TRGBQuad> gen = GeneratedColor256();
  ASSERT_EQ(gen.size(), 256u);
  ASSERT_EQ(c256->palNumEntries, 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(c256->palPalEntry[i], gen[i]) << "entry " << i;
  const TLogPalette* c16 = DefaultPalette(ifColor16);
  ASSERT_EQ(c16->palNumEntries, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(c16->palPalEntry[i], gen[i]);
  EXPECT_EQ(DefaultPalette(ifGray16)->palPalEntry[15], (TRGBQuad{255, 255, 255, 0}));
  EXPECT_EQ(DefaultPalette(ifGray16)->palPalEntry[3], (TRGBQuad{51, 51, 51, 0}));
  EXPECT_EQ(DefaultPalette(ifBlackWhite)->palNumEntries, 2);
  EXPECT_EQ(DefaultPalette(ifTrueColor), nullptr);
  EXPECT_EQ(c256->palVersion, 0x300);
}

TEST(DibGraphic, LayoutAndStride) {
  struct Case {
    TImageFormat f;
    int width, stride;
  } cases[] = {{ifBlackWhite, 1, 4}, {ifBlackWhite, 33, 8}, {ifGray16, 9, 8},
               {ifColor256, 5, 8},   {ifTrueColor, 1, 4},   {ifTrueColor, 5, 16}};
  for (const Case& c : cases) {
    TDibGraphic g;
    g.NewImage(c.width, 3, c.f, nullptr, 0, 0);
    EXPECT_EQ(g.RowStride(), c.stride) << int(c.f) << " " << c.width;
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biSizeImage, uint32_t(3 * c.stride));
    // Row 0 is the last row in memory.
    EXPECT_EQ(g.ScanLine(0), g.Bits() + 2 * c.stride);
    EXPECT_EQ(g.ScanLine(2), g.Bits());
    for (int i = 0; i < 3 * c.stride; ++i) ASSERT_EQ(g.Bits()[i], 0) << "new pixels are zero";
  }
}

TEST(DibGraphic, PackedPixelsAndColourConventions) {
  TDibGraphic bw;
  bw.NewImage(10, 2, ifBlackWhite, nullptr, 0, 0);
  bw.SetPixelIndex(1, 0, 1);
  bw.SetPixelIndex(9, 0, 5);  // any value of 1 or more sets the bit
  EXPECT_EQ(bw.ScanLine(0)[0], 0x40);
  EXPECT_EQ(bw.ScanLine(0)[1], 0x40);
  EXPECT_EQ(bw.GetPixelColor(1, 0), 0xFFFFFFu & 0xFFFFFF);

  TDibGraphic c16;
  c16.NewImage(3, 1, ifColor16, nullptr, 0, 0);
  c16.SetPixelIndex(0, 0, 0xA);
  c16.SetPixelIndex(1, 0, 0x3);
  EXPECT_EQ(c16.ScanLine(0)[0], 0xA3);  // the even pixel in the high nibble
  // Entry 1 holds bytes 00 00 aa (byte 2 is red): read as a COLORREF, red sits in the low byte.
  c16.SetPixelIndex(2, 0, 1);
  EXPECT_EQ(c16.GetPixelColor(2, 0), 0x0000AAu);
  // A colour read from a palette image and written back lands on the same entry.
  for (int i = 0; i < 16; ++i) {
    c16.SetPixelIndex(0, 0, uint8_t(i));
    TColor c = c16.GetPixelColor(0, 0);
    c16.SetPixelColor(1, 0, c);
    EXPECT_EQ(c16.GetPixelIndex(1, 0), i);
  }

  TDibGraphic tc;
  tc.NewImage(2, 1, ifTrueColor, nullptr, 0, 0);
  tc.SetPixelColor(1, 0, 0x123456);
  EXPECT_EQ(tc.ScanLine(0)[3], 0x56);  // blue in bits 0-7 is byte 0
  EXPECT_EQ(tc.ScanLine(0)[5], 0x12);
  EXPECT_EQ(tc.GetPixelColor(1, 0), 0x123456u);
  try {
    tc.GetPixelIndex(0, 0);
    FAIL();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "The image does not have a palette");
  }
}

TEST(DibGraphic, NewImageRefusesBadSizesAndKeepsResolution) {
  platform::DisplayInfo d;
  d.pixelsPerInchX = d.pixelsPerInchY = 96;
  platform::SetDisplayInfo(d);
  TDibGraphic g;
  g.NewImage(4, 4, ifTrueColor, nullptr, 0, 300);
  EXPECT_EQ(g.BitmapInfo().bmiHeader.biXPelsPerMeter, 3780);
  EXPECT_EQ(g.XDpi(), 96);
  EXPECT_EQ(g.YDpi(), 300);
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {1 << 20, 1 << 20}}) {
    try {
      g.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
      FAIL();
    } catch (const EOstrivoError& e) {
      EXPECT_STREQ(e.what(), "CreateDibSection failed");
    }
    EXPECT_TRUE(g.IsEmpty()) << "a failed NewImage leaves an empty image";
  }
  EXPECT_THROW(g.NewImage(1, 1, TImageFormat(7), nullptr, 0, 0), EOstrivoError);
  EXPECT_THROW(g.SetWidth(5), EOstrivoError);
}

// A pixel budget holds for the thread that set it, while it lives: a larger picture (an image or a GIF
// frame) is refused before anything is allocated, the innermost of nested budgets holds, and another
// thread, or the same one afterwards, makes pictures as before.
TEST(DibGraphic, APixelBudgetRefusesLargerPicturesOnItsThreadOnly) {
  TDibGraphic g;
  {
    const TPixelBudget budget(100);
    g.NewImage(10, 10, ifColor256, nullptr, 0, 0);
    try {
      g.NewImage(11, 10, ifTrueColor, nullptr, 0, 0);
      FAIL();
    } catch (const EPictureTooLarge& e) {
      EXPECT_STREQ(e.what(), "The picture has 11 x 10 pixels, more than the 100 allowed");
    }
    EXPECT_TRUE(g.IsEmpty());
    {
      const TPixelBudget inner(1000);
      g.NewImage(20, 50, ifTrueColor, nullptr, 0, 0);
    }
    EXPECT_THROW(g.NewImage(20, 50, ifTrueColor, nullptr, 0, 0), EPictureTooLarge);
    // A GIF of one frame of 101 x 1 pixels (two colours, no pixel data but the end code).
    const uint8_t bytes[] = {'G', 'I', 'F', '8', '9', 'a', 101, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                             ',', 0, 0, 0, 0, 101, 0, 1, 0, 0, 2, 1, 0x2C, 0, ';'};
    TMemoryStream stream(bytes, sizeof bytes);
    TGIFImage gif;
    EXPECT_THROW(gif.LoadFromStream(stream), EPictureTooLarge);
    std::thread([] {
      TDibGraphic other;
      other.NewImage(200, 200, ifTrueColor, nullptr, 0, 0);
      EXPECT_EQ(other.Width(), 200);
    }).join();
  }
  g.NewImage(200, 200, ifTrueColor, nullptr, 0, 0);
  EXPECT_EQ(g.Height(), 200);
}

// NewImageToOverwrite is the class's own NewImage, its settings included, without the clearing, and for
// that call only: a refused size raises as NewImage does, and a later NewImage clears again.
TEST(DibGraphic, NewImageToOverwriteIsTheClassesNewImageForOneCall) {
  TTiffGraphic t;
  t.NewImage(8, 8, ifTrueColor, nullptr, 96, 96);
  t.SetCompression(tcNone);
  t.NewImageToOverwrite(8, 6, ifTrueColor, nullptr, 96, 96);
  EXPECT_EQ(t.Compression(), tcPackbits);
  EXPECT_EQ(t.GetWidth(), 8);
  EXPECT_EQ(t.GetHeight(), 6);
  EXPECT_THROW(t.NewImageToOverwrite(0, 5, ifTrueColor, nullptr, 0, 0), EOstrivoError);
  EXPECT_TRUE(t.IsEmpty());
  for (int i = 0; i < 2; ++i) {
    // The bytes of a freed picture of the same size, which the allocator tends to hand back.
    t.NewImage(8, 8, ifTrueColor, nullptr, 96, 96);
    std::memset(t.Bits(), 0xA5, size_t(t.RowStride()) * 8);
    t.NewImage(8, 8, ifTrueColor, nullptr, 96, 96);
    for (int k = 0; k < t.RowStride() * 8; ++k) ASSERT_EQ(t.Bits()[k], 0) << k;
  }
}

TEST(DibGraphic, PaletteCountsAreClampedAndCopied) {
  TLogPalette big = *DefaultPalette(ifColor256);
  TDibGraphic g;
  g.NewImage(2, 2, ifColor16, &big, 0, 0);  // 256 entries offered to a 4-bit image
  EXPECT_EQ(g.ColorCount(), 16);
  EXPECT_EQ(g.GetLogPalette()->palNumEntries, 16);
  big.palPalEntry[0] = TRGBQuad{1, 2, 3, 0};  // the caller's palette changes afterwards
  g.SetPixelColor(0, 0, RGB(0, 0, 0));
  EXPECT_EQ(g.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(g.GetLogPalette()->palPalEntry[0], (TRGBQuad{0, 0, 0, 0}));
}

TEST(DibGraphic, AssignCopiesAndSelfAssignKeeps) {
  TDibGraphic a;
  a.NewImage(3, 2, ifColor256, nullptr, 150, 72);
  a.SetPixelIndex(2, 1, 77);
  a.FrameInterval = 50;
  TDibGraphic b;
  b.Assign(&a);
  EXPECT_EQ(b.GetWidth(), 3);
  EXPECT_EQ(b.ImageFormat(), ifColor256);
  EXPECT_EQ(b.GetPixelIndex(2, 1), 77);
  EXPECT_EQ(b.XDpi(), 150);
  EXPECT_EQ(b.YDpi(), 72);
  EXPECT_EQ(b.FrameInterval, 50);
  b.Assign(&b);
  EXPECT_EQ(b.GetPixelIndex(2, 1), 77);
  // Remaking an image from its own palette works too.
  b.NewImage(3, 2, ifColor256, b.GetLogPalette(), 0, 0);
  EXPECT_EQ(b.GetLogPalette()->palNumEntries, 256);
  TDibGraphic empty;
  b.Assign(&empty);
  EXPECT_TRUE(b.IsEmpty());
  b.Assign(nullptr);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(DibGraphic, AssignTakingGivesWhatAssignGivesAndEmptiesTheSource) {
  TLogPalette two{};
  two.palNumEntries = 2;
  two.palPalEntry[0] = TRGBQuad{10, 20, 30, 0};
  two.palPalEntry[1] = TRGBQuad{200, 100, 50, 0};
  const struct {
    TImageFormat format;
    int width, height;
    const TLogPalette* palette;
  } cases[] = {{ifBlackWhite, 13, 5, &two}, {ifColor16, 7, 3, nullptr}, {ifTrueColor, 5, 4, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ImageFormatName(c.format));
    TDibGraphic source;
    source.NewImage(c.width, c.height, c.format, c.palette, 150, 72);
    for (int i = 0; i < source.RowStride() * c.height; ++i) source.Bits()[i] = uint8_t(i * 29 + 3);
    source.SetXDpi(151);  // a pels-per-metre value of its own, copied as it is
    source.FrameInterval = 70;
    TTiffGraphic copied, taken;
    copied.Assign(&source);
    const uint8_t* pixels = source.Bits();
    taken.AssignTaking(source);
    EXPECT_EQ(taken.Bits(), pixels);  // the buffer itself, not a copy
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(std::memcmp(&taken.BitmapInfo(), &copied.BitmapInfo(), sizeof(TBitmapInfo)), 0);
    EXPECT_EQ(std::memcmp(taken.GetLogPalette(), copied.GetLogPalette(), sizeof(TLogPalette)), 0);
    EXPECT_EQ(std::vector<uint8_t>(taken.Bits(), taken.Bits() + taken.RowStride() * c.height),
              std::vector<uint8_t>(copied.Bits(), copied.Bits() + copied.RowStride() * c.height));
    EXPECT_EQ(taken.RowStride(), copied.RowStride());
    EXPECT_EQ(taken.FrameInterval, 70);
    // The class's own settings for the format (black and white is written as fax by default).
    EXPECT_EQ(taken.Compression(), copied.Compression());
    EXPECT_EQ(taken.GetPixelColor(c.width - 1, 0), copied.GetPixelColor(c.width - 1, 0));
  }
  TTiffGraphic target;
  target.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
  TDibGraphic empty;
  target.AssignTaking(empty);
  EXPECT_TRUE(target.IsEmpty());
}

TEST(DibGraphic, AssignToOtherClassesNamesBoth) {
  struct TOther : TDibGraphic {};
  struct TNotDib : TGraphic {
    const char* ClassName() const override { return "TIcon"; }
    std::unique_ptr<TGraphic> NewInstance() const override { return nullptr; }
    void Assign(const TGraphic*) override {}
    void Draw(TCanvas&, const TRect&) const override {}
    bool GetEmpty() const override { return true; }
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream&) override {}
  } icon;
  TDibGraphic a;
  try {
    a.AssignTo(icon);
    FAIL();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TDibGraphic to a TIcon");
  }
}

TEST(PaletteConverter, NearestAndCacheCollisions) {
  TLogPalette pal = *DefaultPalette(ifColor16);
  TRgbToPaletteConverter conv(pal);
  EXPECT_EQ(conv.Lookup(RGB(0xAA, 0, 0)), 1);  // entry 1 has red 0xAA in byte 2
  // Two colours 1020 apart share a slot and evict each other without changing results.
  const TColor a = RGB(0xFF, 0xFF, 0xFF), b = a - 1020;
  const uint16_t ia = conv.Lookup(a), ib = conv.Lookup(b);
  EXPECT_EQ(conv.Lookup(a), ia);
  EXPECT_EQ(conv.Lookup(b), ib);
  EXPECT_EQ(ia, 15);
  TLogPalette empty{};
  TRgbToPaletteConverter none(empty);
  EXPECT_EQ(none.Lookup(RGB(1, 2, 3)), 0);
}

namespace {
// A two-image format used to drive frames: each image is one byte, the image's grey level.
struct TTwoFrames : TDibGraphic {
  const char* ClassName() const override { return "TTwoFrames"; }
  std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TTwoFrames>(); }
  int GetImageCount(TStream& s) override { return static_cast<int>(s.Size() - s.Position()); }
  void ReadImage(TStream& s, int index) override {
    s.Seek(index - 1, TSeekOrigin::soCurrent);
    uint8_t v;
    s.ReadBuffer(&v, 1);
    NewImage(1, 1, ifGray256, nullptr, 0, 0);
    SetPixelIndex(0, 0, v);
  }
};
}  // namespace

// A frame step runs no pending events: one of them may free the picture (a viewer loading another file)
// while the step still runs. Here the pending event frees it; it runs only after the tick.
TEST(DibGraphic, FrameStepRunsNoPendingEvents) {
  auto g = std::make_unique<TTwoFrames>();
  g->SetLoadAllImages(true);
  TMemoryStream s(std::vector<uint8_t>{10, 20, 30});
  g->LoadFromStream(s);
  g->SetAnimate(true);
  int events = 0;
  SetProcessMessagesHandler([&] {
    ++events;
    g.reset();
  });
  struct Restore {
    ~Restore() { SetProcessMessagesHandler(nullptr); }
  } restore;
  g->FrameTimer()->Fire();
  EXPECT_EQ(events, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->CurrentFrame(), 2);
  EXPECT_EQ(g->GetPixelIndex(0, 0), 20);
  EXPECT_TRUE(g->FrameTimer()->Enabled());
  g->SetCurrentFrame(3);
  EXPECT_EQ(events, 0);
  ProcessMessages();  // the event loop, after the step
  EXPECT_EQ(g, nullptr);
}

TEST(DibGraphic, FramesAndTimerWrap) {
  TTwoFrames g;
  g.SetLoadAllImages(true);
  TMemoryStream s(std::vector<uint8_t>{10, 20, 30});
  g.LoadFromStream(s);
  ASSERT_EQ(g.FrameCount(), 3);
  EXPECT_EQ(g.CurrentFrame(), 1);
  EXPECT_EQ(g.GetPixelIndex(0, 0), 10);
  int changes = 0;
  g.OnChange = [&](TGraphic&) { ++changes; };
  g.FrameInterval = 40;
  g.SetAnimate(true);
  EXPECT_TRUE(g.FrameTimer()->Enabled());
  EXPECT_EQ(g.FrameTimer()->Interval(), 40);
  g.FrameTimer()->Fire();
  g.FrameTimer()->Fire();
  EXPECT_EQ(g.GetPixelIndex(0, 0), 30);
  g.FrameTimer()->Fire();  // wraps to frame 1
  EXPECT_EQ(g.CurrentFrame(), 1);
  EXPECT_EQ(g.GetPixelIndex(0, 0), 10);
  EXPECT_EQ(changes, 3);
  try {
    g.GetFrame(4);
    FAIL();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "Frame 4 does not exist");
  }
  // Loading again replaces the frames instead of adding to them.
  TMemoryStream s2(std::vector<uint8_t>{1, 2});
  g.LoadFromStream(s2);
  EXPECT_EQ(g.FrameCount(), 2);
  EXPECT_TRUE(g.FrameTimer()->Enabled());
  // A one-image stream, and then a plain load, leave no old frames for the timer to step back to.
  for (bool loadAll : {true, false}) {
    g.SetLoadAllImages(true);
    TMemoryStream many(std::vector<uint8_t>{1, 2, 3});
    g.LoadFromStream(many);
    ASSERT_EQ(g.FrameCount(), 3);
    g.SetLoadAllImages(loadAll);
    TMemoryStream next(std::vector<uint8_t>{7});
    g.LoadFromStream(next);
    EXPECT_EQ(g.FrameCount(), 0) << loadAll;
    EXPECT_EQ(g.CurrentFrame(), -1) << loadAll;
    EXPECT_FALSE(g.FrameTimer()->Enabled()) << loadAll;
    EXPECT_EQ(g.GetPixelIndex(0, 0), 7) << loadAll;
  }

  // A one-image stream loads as a plain image and switches LoadAllImages off.
  TTwoFrames single;
  single.SetLoadAllImages(true);
  TMemoryStream one(std::vector<uint8_t>{5});
  single.LoadFromStream(one);
  EXPECT_FALSE(single.LoadAllImages());
  EXPECT_EQ(single.FrameCount(), 0);
  single.SetAnimate(true);
  EXPECT_EQ(single.FrameTimer(), nullptr);  // nothing to step through: no timer is made
  try {
    single.AppendToStream(one);
    FAIL();
  } catch (const EOstrivoError& e) {
    EXPECT_STREQ(e.what(), "The TTwoFrames format does not support multiple images");
  }
}

// A picture owns a frame timer only once an animation starts on the event loop's thread: making and
// reading multi-image pictures makes none, and neither does animating one on a worker thread.
TEST(DibGraphic, TheFrameTimerIsMadeWhenAnAnimationStartsOnTheLoopThreadOnly) {
  TCallQueue loop;  // this thread runs the event loop
  test::TCountedTimers timers;
  const std::atomic<int>& made = timers.made;
  auto readTwo = [] {
    auto g = std::make_unique<TTwoFrames>();
    g->SetLoadAllImages(true);
    TMemoryStream s(std::vector<uint8_t>{10, 20});
    g->LoadFromStream(s);
    return g;
  };

  std::unique_ptr<TTwoFrames> onWorker;
  std::thread worker([&] {
    onWorker = readTwo();
    onWorker->SetAnimate(true);
  });
  worker.join();
  EXPECT_TRUE(onWorker->Animate());
  EXPECT_EQ(onWorker->FrameTimer(), nullptr);
  EXPECT_EQ(made, 0);

  const std::unique_ptr<TTwoFrames> here = readTwo();
  EXPECT_EQ(made, 0);
  here->SetAnimate(true);
  ASSERT_NE(here->FrameTimer(), nullptr);
  EXPECT_EQ(made, 1);
  here->FrameTimer()->Fire();
  EXPECT_EQ(here->CurrentFrame(), 2);
}

TEST(DibCanvas, DrawScalesAndConverts) {
  TDibGraphic src;
  src.NewImage(2, 2, ifColor16, nullptr, 0, 0);
  src.SetPixelIndex(0, 0, 15);  // white top-left
  TDibGraphic dst;
  dst.NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
  TDibCanvas canvas(dst);
  src.Draw(canvas, Rect(0, 0, 4, 4));  // enlarging replicates pixels
  EXPECT_EQ(dst.GetPixelColor(1, 1), 0xFFFFFFu);
  EXPECT_EQ(dst.GetPixelColor(2, 1), 0u);
  TDibGraphic small;
  small.NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
  TDibCanvas c2(small);
  dst.Draw(c2, Rect(0, 0, 1, 1));  // true colour samples the centre pixel: black, not a quarter white
  EXPECT_EQ(small.GetPixelColor(0, 0), 0u);
  TDibGraphic grey;
  grey.NewImage(1, 1, ifGray256, nullptr, 0, 0);
  TDibCanvas c3(grey);
  src.Draw(c3, Rect(0, 0, 1, 1));  // palette images average the box: a quarter white
  EXPECT_EQ(grey.GetPixelIndex(0, 0), 64);
}

TEST(DibCanvas, FillRectIsClippedAndTakesTheNearestEntry) {
  for (TImageFormat f : {ifTrueColor, ifColor16, ifBlackWhite}) {
    TDibGraphic g;
    g.NewImage(4, 3, f, nullptr, 0, 0);
    TDibCanvas(g).FillRect(Rect(2, -5, 9, 2), RGB(250, 250, 250));  // partly outside the image
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool inside = x >= 2 && y < 2;
        const TColor c = g.GetPixelColor(x, y) & 0xFFFFFF;
        if (f == ifTrueColor) EXPECT_EQ(c, inside ? 0xFAFAFAu : 0u) << x << "," << y;
        else EXPECT_EQ(c, inside ? 0xFFFFFFu : 0u) << int(f) << " " << x << "," << y;  // nearest entry: white
      }
  }
}

// A small file whose header claims more pixels than any picture is loaded with (2^28) is refused before
// its pixels are made, whatever its format, with the message a thumbnail gives; a tighter budget around
// the load (a thumbnail's) still holds, and a claim within the limit is read as before.
TEST(DibGraphic, AFileClaimingMorePixelsThanTheLoadLimitIsRefused) {
  struct Case {
    const char* kind;
    std::unique_ptr<TDibGraphic> picture;
    std::string bytes;
    int64_t budget;
    const char* message;
  };
  Case cases[] = {
      {"BMP", std::make_unique<TBitmapGraphic>(), BmpClaimingAHugePicture(30000, 30000), 0,
       "The picture has 30000 x 30000 pixels, more than the 268435456 allowed"},
      {"BMP", std::make_unique<TBitmapGraphic>(), BmpClaimingAHugePicture(16384, 16385), 0,
       "The picture has 16384 x 16385 pixels, more than the 268435456 allowed"},
      {"PNG", std::make_unique<TPngGraphic>(), PngClaimingAHugePicture(30000, 30000), 0,
       "The picture has 30000 x 30000 pixels, more than the 268435456 allowed"},
      {"BMP", std::make_unique<TBitmapGraphic>(), BmpClaimingAHugePicture(10000, 10000), kThumbnailPixelBudget,
       "The picture has 10000 x 10000 pixels, more than the 64000000 allowed"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.message);
    TDibGraphic* picture = c.picture.get();
    TMemoryStream stream(c.bytes.data(), c.bytes.size());
    const std::optional<TPixelBudget> budget = c.budget ? std::optional<TPixelBudget>(std::in_place, c.budget) : std::nullopt;
    EXPECT_EQ(ErrorOf([&] { picture->LoadFromStream(stream); }), std::string("EPictureTooLarge: ") + c.message);
    EXPECT_TRUE(picture->IsEmpty());
  }
  const std::string bytes = BmpClaimingAHugePicture(300, 200);
  TMemoryStream stream(bytes.data(), bytes.size());
  TBitmapGraphic small;
  small.LoadFromStream(stream);
  EXPECT_EQ(small.Width() * small.Height(), 60000);
}
