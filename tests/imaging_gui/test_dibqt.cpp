/*
 * Checks the bridge between TDibGraphic and Qt: copying pictures to and from QImage in every pixel
 * format, drawing through a TQtCanvas with stretching and a mask, painting into a picture with
 * TDibPainter, and the clipboard round trip. Fill gives each pixel its own value, and RealColour
 * reads a pixel back as an actual colour, so palette and true-colour pictures compare the same
 * way. Tests that paint or use the clipboard call TestApp first, and the clipboard test skips
 * itself when the platform has no clipboard.
 */
#include <gtest/gtest.h>

#include <QClipboard>

#include "imaging/qt/dibqt.h"
#include "support/qtapp.h"

using namespace quorel;

namespace {

// A picture with a distinct value in every pixel, in any format.
void Fill(TDibGraphic& g, TImageFormat f, int w, int h) {
  // 120 and 72 are the horizontal and vertical resolutions that the round-trip test later expects
  // back from XDpi and YDpi; no palette is passed in.
  g.NewImage(w, h, f, nullptr, 120, 72);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // True colour puts blue in the low byte, then green, then red, so x=2, y=1 gives blue 81,
      // green 52, red 3. Indexed formats take (x*7 + y*3) wrapped at the palette size; black and
      // white has 2 entries, so x=1, y=0 gives 7 % 2 = 1.
      if (f == ifTrueColor) g.SetPixelColor(x, y, uint32_t(x * 40 + 1) | uint32_t(y * 50 + 2) << 8 | uint32_t(x + y) << 16);
      else g.SetPixelIndex(x, y, uint8_t((x * 7 + y * 3) % (1 << ImageFormatToBitCount(f))));
    }
}

// Reads the whole row as three bytes per pixel in blue, green, red order and swaps them into Qt's
// red, green, blue, so an index is compared by the colour it selects.
QRgb RealColour(const TDibGraphic& g, int x, int y) {
  std::vector<uint8_t> row(size_t(g.GetWidth()) * 3);
  ReadRowBgr(g, y, row.data());
  return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

}  // namespace

TEST(DibQt, QImageCopiesKeepColoursRowsAndResolution) {
  for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifColor256, ifTrueColor}) {
    TDibGraphic g;
    Fill(g, f, 5, 3);
    // The copy must keep the size, the resolution and every pixel's colour; alpha is masked off on
    // both sides.
    QImage q = DibToQImage(g);
    ASSERT_EQ(q.size(), QSize(5, 3));
    // Only the horizontal resolution is read from the QImage; the vertical 72 is checked after the
    // copy back.
    EXPECT_EQ(q.dotsPerMeterX(), DpiToPelsPerMeter(120));
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(q.pixel(x, y) & 0xFFFFFF, RealColour(g, x, y) & 0xFFFFFF) << f;
    // And back: 1- and 8-bit keep their depth, 4-bit comes back as 8-bit indexed, true colour stays.
    TDibGraphic back;
    AssignFromQImage(back, q);
    // Every format other than black and white and true colour is expected at 8 bits per pixel,
    // which covers the 4-bit formats as well as 256 colours.
    EXPECT_EQ(back.BitCount(), f == ifBlackWhite ? 1 : f == ifTrueColor ? 24 : 8);
    EXPECT_EQ(back.XDpi(), 120);
    EXPECT_EQ(back.YDpi(), 72);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(RealColour(back, x, y), RealColour(g, x, y));
  }
  TDibGraphic g;
  // A null QImage has no picture to copy and is refused with EInvalidGraphic.
  EXPECT_THROW(AssignFromQImage(g, QImage()), EInvalidGraphic);
}

TEST(DibQt, ArgbAndOddResolutionBecomeTrueColourAtScreenDpi) {
  QImage argb(2, 2, QImage::Format_ARGB32);
  argb.fill(qRgba(10, 20, 30, 255));
  argb.setDotsPerMeterX(3000000);  // 76200 dpi: out of range, so the screen's
  TDibGraphic g;
  AssignFromQImage(g, argb);
  EXPECT_EQ(g.ImageFormat(), ifTrueColor);
  // The ARGB fill of red 10, green 20, blue 30 comes back packed with blue lowest, as Fill packs
  // true colour.
  EXPECT_EQ(g.GetPixelColor(1, 1), uint32_t(30 | 20 << 8 | 10 << 16));  // blue in the low byte
  EXPECT_EQ(g.XDpi(), 96);  // the screen's
}

TEST(DibQt, CanvasDrawsFlippedRowsAndMaskedPixels) {
  TestApp();
  TDibGraphic g;
  Fill(g, ifTrueColor, 4, 3);
  QImage target(8, 6, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter p(&target);
    TQtCanvas canvas(p);
    // The 4 x 3 picture is stretched to 8 x 6, so each target pixel (x, y) shows picture pixel
    // (x/2, y/2); for example, target (5, 3) shows picture (2, 1).
    g.Draw(canvas, Rect(0, 0, 8, 6));  // doubled in both directions
  }
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(target.pixel(x, y) & 0xFFFFFF, RealColour(g, x / 2, y / 2) & 0xFFFFFF);

  TDibGraphic mask;
  // The mask is a 1-bit picture of the same size; only (0, 0) is set, and the checks below expect
  // that pixel to be left undrawn while its neighbour is drawn.
  mask.NewImage(4, 3, ifBlackWhite, nullptr, 0, 0);
  mask.SetPixelIndex(0, 0, 1);
  // The target is refilled with white so that an undrawn pixel reads as white.
  target.fill(Qt::white);
  {
    QPainter p(&target);
    TQtCanvas canvas(p);
    canvas.StretchDraw(Rect(0, 0, 4, 3), g, Rect(0, 0, 4, 3), TStretchMode::smNearest, &mask);
  }
  EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);  // transparent
  EXPECT_EQ(target.pixel(1, 0) & 0xFFFFFF, RealColour(g, 1, 0) & 0xFFFFFF);
}

TEST(DibQt, PainterWritesPictureCoordinates) {
  TestApp();
  for (TImageFormat f : {ifTrueColor, ifColor256}) {
    TDibGraphic g;
    g.NewImage(10, 10, f, nullptr, 0, 0);
    {
      TDibPainter dp(g);
      // The painter is destroyed at the end of this scope, before the checks read the picture.
      dp.Painter().fillRect(QRect(0, 0, 10, 2), QColor(255, 255, 255));  // the top two rows
    }
    EXPECT_EQ(RealColour(g, 5, 0) & 0xFFFFFF, 0xFFFFFFu) << f;
    EXPECT_EQ(RealColour(g, 5, 1) & 0xFFFFFF, 0xFFFFFFu) << f;
    // Row 2 still reads black, as NewImage left it, so the rectangle landed on rows 0 and 1
    // counted from the top, as QRect counts them.
    EXPECT_EQ(RealColour(g, 5, 2) & 0xFFFFFF, 0u) << f;
    // Painting into a 256-colour picture must not change its format.
    EXPECT_EQ(g.ImageFormat(), f);
  }
}

TEST(DibQt, ClipboardRoundTrip) {
  TestApp();
  TDibGraphic g;
  Fill(g, ifTrueColor, 3, 2);
  CopyToClipboard(g);
  // Some platform plugins accept the copy but offer nothing back; the test then stops instead of
  // failing.
  if (!ClipboardHasPicture()) GTEST_SKIP() << "this platform plugin has no clipboard";
  TDibGraphic back;
  PasteFromClipboard(back);
  ASSERT_EQ(back.GetWidth(), 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(RealColour(back, x, y), RealColour(g, x, y));
  // Text on the clipboard replaces the picture, so the next paste must be refused with the format
  // in its message.
  QGuiApplication::clipboard()->setText("not a picture");
  try {
    PasteFromClipboard(back);
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown clipboard format, 2");
  }
  EXPECT_EQ(back.GetWidth(), 3) << "a failed paste leaves the image";
}
