// The arithmetic of the rectangle, ellipse and magnifier captures: the stored rectangle read back from
// whatever "repeat.dat" holds, the ellipse's cut, the magnifier's grab area, factor file and stretch.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <memory>
#include <optional>
#include <string>

#include "app/core/areacapture.h"
#include "app_core/filefixtures.h"
#include "framework/exceptions.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace quorel::testing;
using platform::Point;
using PRect = platform::Rect;

namespace {

const PRect kScreen{0, 0, 800, 600};

// A picture whose every pixel tells its place: blue = x, green = y, red = 7.
std::unique_ptr<TDibGraphic> Numbered(int width, int height) {
  auto image = std::make_unique<TDibGraphic>();
  TDibGraphic& p = *image;
  p.NewImage(width, height, ifTrueColor, nullptr, 0, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.SetPixelColor(x, y, RGB(7, uint8_t(y), uint8_t(x)));
  return image;
}

}  // namespace

TEST(AreaCapture, NormalizeRectOrdersTheCorners) {
  EXPECT_EQ(NormalizeRect({300, 200}, {100, 50}), (PRect{100, 50, 300, 200}));
  EXPECT_EQ(NormalizeRect({100, 200}, {300, 50}), (PRect{100, 50, 300, 200}));
  EXPECT_EQ(NormalizeRect({5, 5}, {5, 9}), (PRect{5, 5, 5, 9}));
}

// Whatever the file holds, modes 5 and 7 get a usable rectangle on the screen or none (and then open
// their window).
TEST(AreaCapture, RepeatFileReadsAsARectangleOnTheScreenOrNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::optional<PRect> rect;
  };
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt},
      {"empty", "", std::nullopt},
      {"as written", "100\r\n50\r\n300\r\n200\r\n", PRect{100, 50, 300, 200}},
      {"LF lines, blanks", " 100\n50 \n300\n200", PRect{100, 50, 300, 200}},
      {"three lines", "100\r\n50\r\n300\r\n", std::nullopt},
      {"text", "left\r\n50\r\n300\r\n200\r\n", std::nullopt},
      {"number with text", "100px\r\n50\r\n300\r\n200\r\n", std::nullopt},
      {"decimal", "100.5\r\n50\r\n300\r\n200\r\n", std::nullopt},
      {"beyond 32 bits", "99999999999\r\n50\r\n300\r\n200\r\n", std::nullopt},
      {"reversed corners", "300\r\n200\r\n100\r\n50\r\n", PRect{100, 50, 300, 200}},
      {"partly off screen", "-20\r\n500\r\n100\r\n900\r\n", PRect{0, 500, 100, 600}},
      {"wholly off screen", "900\r\n50\r\n1000\r\n200\r\n", std::nullopt},
      {"above the screen", "10\r\n-80\r\n100\r\n-5\r\n", std::nullopt},
      {"no width", "100\r\n50\r\n100\r\n200\r\n", std::nullopt},
      {"more lines than four", "1\r\n2\r\n3\r\n4\r\n5\r\n", PRect{1, 2, 3, 4}},
  };
  TTempDir dir;
  const std::string path = dir.File("repeat.dat");
  for (const Case& c : cases) {
    ::unlink(path.c_str());
    if (c.content) WriteBytes(path, *c.content);
    EXPECT_EQ(ReadRepeatRect(path, kScreen), c.rect) << c.name;
  }
}

// The file is four CR LF lines, read back in any locale; a folder in its place refuses the write and
// leaves no file.
TEST(AreaCapture, RepeatFileWritesFourCrLfLines) {
  TTempDir dir;
  const std::string path = dir.File("repeat.dat");
  WriteRepeatRect(path, {100, 50, 300, 200});
  EXPECT_EQ(ReadBytes(path), "100\r\n50\r\n300\r\n200\r\n");
  const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
  WriteRepeatRect(path, {1000, 2000, 3000, 4000});
  EXPECT_EQ(ReadBytes(path), "1000\r\n2000\r\n3000\r\n4000\r\n");
  EXPECT_EQ(ReadRepeatRect(path, {0, 0, 5000, 5000}), (PRect{1000, 2000, 3000, 4000}));
  if (old) std::setlocale(LC_ALL, "C");

  const std::string blocked = dir.File("blocked");
  ::mkdir(blocked.c_str(), 0700);
  EXPECT_THROW(WriteRepeatRect(blocked + "/missing/repeat.dat", {1, 1, 2, 2}), EFCreateError);
}

TEST(AreaCapture, CutTakesTheAreaAndBlackOffThePicture) {
  const auto screen = Numbered(40, 30);
  TDibGraphic cut;
  CutScreenPicture(*screen, {10, 5, 14, 8}, cut);
  ASSERT_EQ(cut.Width(), 4);
  ASSERT_EQ(cut.Height(), 3);
  EXPECT_EQ(cut.GetPixelColor(0, 0), RGB(7, 5, 10));
  EXPECT_EQ(cut.GetPixelColor(3, 2), RGB(7, 7, 13));

  CutScreenPicture(*screen, {38, -1, 42, 2}, cut);
  ASSERT_EQ(cut.Width(), 4);
  EXPECT_EQ(cut.GetPixelColor(0, 0), RGB(0, 0, 0));  // row -1
  EXPECT_EQ(cut.GetPixelColor(1, 1), RGB(7, 0, 39));
  EXPECT_EQ(cut.GetPixelColor(2, 1), RGB(0, 0, 0));  // column 40

  CutScreenPicture(*screen, {5, 5, 5, 9}, cut);
  EXPECT_TRUE(cut.Empty());
}

// A 200 x 100 cut keeps its size: white corners, the picture inside, a black rim on the ellipse in
// (1, 1, 199, 99), and nothing of the picture outside it.
TEST(AreaCapture, EllipseClipWhitensTheOutsideAndDrawsTheRim) {
  for (bool outline : {false, true}) {
    auto picture = Numbered(200, 100);
    TDibGraphic& p = *picture;
    ClipToEllipse(p, outline);
    ASSERT_EQ(p.Width(), 200);
    const TColor white = RGB(255, 255, 255);
    const TColor black = RGB(0, 0, 0);
    for (Point corner : {Point{0, 0}, Point{199, 0}, Point{0, 99}, Point{199, 99}, Point{10, 10}})
      EXPECT_EQ(p.GetPixelColor(corner.x, corner.y), white) << outline;
    EXPECT_EQ(p.GetPixelColor(0, 50), white);  // the left edge lies outside (1, 1, 199, 99)
    EXPECT_EQ(p.GetPixelColor(1, 50), outline ? black : RGB(7, 50, 1));
    EXPECT_EQ(p.GetPixelColor(198, 50), outline ? black : RGB(7, 50, 198));
    EXPECT_EQ(p.GetPixelColor(100, 1), outline ? black : RGB(7, 1, 100));
    EXPECT_EQ(p.GetPixelColor(100, 98), outline ? black : RGB(7, 98, 100));
    EXPECT_EQ(p.GetPixelColor(100, 50), RGB(7, 50, 100));
    EXPECT_EQ(p.GetPixelColor(2, 50), RGB(7, 50, 2));
    // Symmetric: a pixel and its mirror images are alike inside or outside.
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x)
        ASSERT_EQ(InsideCaptureEllipse(x, y, 200, 100), InsideCaptureEllipse(199 - x, 99 - y, 200, 100)) << x << "," << y;
  }
  // Too small for an ellipse: all white.
  auto tiny = Numbered(2, 5);
  ClipToEllipse(*tiny, true);
  EXPECT_EQ(tiny->GetPixelColor(1, 2), RGB(255, 255, 255));
}

TEST(AreaCapture, ZoomGrabAreaRoundsHalvesToEven) {
  struct Case {
    int factor;
    PRect rect;
  };
  const Case cases[] = {
      {2, {100, 60, 247, 145}},  // 147 x 85
      {4, {100, 60, 174, 102}},  // 73.5 -> 74, 42.5 -> 42
      {8, {100, 60, 137, 81}},   // 36.75 -> 37, 21.25 -> 21
  };
  for (const Case& c : cases) EXPECT_EQ(ZoomGrabRect({100, 60}, 294, 170, c.factor), c.rect) << c.factor;
}

TEST(AreaCapture, PointerOnMagnifierIncludesOnePixelBeyondItsEdges) {
  const PRect frame{100, 50, 400, 300};
  EXPECT_TRUE(PointerOnMagnifier({100, 50}, frame));
  EXPECT_TRUE(PointerOnMagnifier({400, 300}, frame));
  EXPECT_FALSE(PointerOnMagnifier({99, 60}, frame));
  EXPECT_FALSE(PointerOnMagnifier({401, 60}, frame));
  EXPECT_FALSE(PointerOnMagnifier({200, 49}, frame));
  EXPECT_FALSE(PointerOnMagnifier({200, 301}, frame));
}

TEST(AreaCapture, ZoomFactorFileKeepsTwoFourOrEight) {
  struct Case {
    std::optional<std::string> content;
    int factor;
  };
  const Case cases[] = {
      {std::nullopt, 2}, {"2\r\n", 2}, {"4\r\n", 4}, {"8", 8},   {"3\r\n", 2},
      {"16\r\n", 2},     {"", 2},      {"x\r\n", 2}, {"-4", 2}, {" 8 \r\n", 8},
  };
  TTempDir dir;
  const std::string path = dir.File("zoommode.dat");
  for (const Case& c : cases) {
    ::unlink(path.c_str());
    if (c.content) WriteBytes(path, *c.content);
    EXPECT_EQ(ReadZoomFactor(path), c.factor) << c.content.value_or("(none)");
  }
  WriteZoomFactor(path, 8);
  EXPECT_EQ(ReadBytes(path), "8\r\n");
}

// 74 x 42 into 294 x 170: each target pixel takes the source pixel under its centre.
TEST(AreaCapture, StretchSamplesAtPixelCentres) {
  const auto source = Numbered(74, 42);
  TDibGraphic big;
  StretchNearest(*source, 294, 170, big);
  ASSERT_EQ(big.Width(), 294);
  ASSERT_EQ(big.Height(), 170);
  for (int y = 0; y < 170; y += 7)
    for (int x = 0; x < 294; x += 5) {
      const int sx = int((x + 0.5) * 74 / 294);
      const int sy = int((y + 0.5) * 42 / 170);
      ASSERT_EQ(big.GetPixelColor(x, y), RGB(7, uint8_t(sy), uint8_t(sx))) << x << "," << y;
    }
  EXPECT_EQ(big.GetPixelColor(293, 169), RGB(7, 41, 73));
  // Twice the size exactly: every source pixel becomes a 2 x 2 block.
  StretchNearest(*Numbered(3, 2), 6, 4, big);
  EXPECT_EQ(big.GetPixelColor(1, 1), RGB(7, 0, 0));
  EXPECT_EQ(big.GetPixelColor(2, 2), RGB(7, 1, 1));
  EXPECT_EQ(big.GetPixelColor(5, 3), RGB(7, 1, 2));

  TDibGraphic empty;
  StretchNearest(empty, 4, 3, big);
  EXPECT_EQ(big.GetPixelColor(3, 2), RGB(0, 0, 0));
}
