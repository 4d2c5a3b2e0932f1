// TFastIMG as a user sees it: what each drawing style paints (grabbed offscreen), pictures of every
// depth at 1:1, and loading pictures through its Picture property.
#include <gtest/gtest.h>

#include <QImage>
#include <random>

#include "editor/core/fastfiles.h"
#include "editor/core/fastsize.h"
#include "editor/fastimg.h"
#include "support/imagecheck.h"
#include "support/peers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

TFastDIB RandomDib(int w, int h, int bpp, int bitFormat, unsigned seed) {
  TFastDIB dib;
  dib.SetSize(w, h, bitFormat, bpp);
  std::mt19937 rng(seed);
  for (int64_t i = 0; i < dib.ImageSize(); ++i) dib.Bits()[i] = uint8_t(rng());
  for (auto& c : dib.Colors()) c = TFColorA{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  return dib;
}

// The colour of a pixel as the bitmap means it (16-bit channels widened by repeating their top bits).
QRgb ColorOf(const TFastDIB& dib, int x, int y) {
  const uint8_t* row = dib.Scanlines(y);
  auto widen = [](uint32_t v, int bits) { return int((v << (8 - bits)) | (v >> (2 * bits - 8))); };
  switch (dib.Bpp()) {
    case 1:
    case 4:
    case 8: {
      const int bits = dib.Bpp(), perByte = 8 / bits;
      const int index = (row[x / perByte] >> (8 - bits * (x % perByte + 1))) & ((1 << bits) - 1);
      const TFColorA c = dib.Colors()[size_t(index)];
      return qRgb(c.r, c.g, c.b);
    }
    case 16: {
      const uint32_t p = uint32_t(row[2 * x] | row[2 * x + 1] << 8);
      const int g = dib.BitFormat() == 565 ? 6 : 5;
      return qRgb(widen((p >> (5 + g)) & 31, 5), widen((p >> 5) & ((1u << g) - 1), g), widen(p & 31, 5));
    }
    default: {
      const uint8_t* p = row + x * (dib.Bpp() / 8);
      return qRgb(p[2], p[1], p[0]);
    }
  }
}

QImage Grab(TFastIMG& control) { return control.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// "" when the grabbed area at (Left, Top) shows the bitmap 1:1, else the first difference.
std::string Shows(const QImage& shot, int left, int top, const TFastDIB& dib) {
  for (int y = 0; y < dib.AbsHeight(); ++y)
    for (int x = 0; x < dib.Width(); ++x)
      if (shot.pixel(left + x, top + y) != ColorOf(dib, x, y))
        return std::to_string(x) + "," + std::to_string(y);
  return "";
}

// Number of pixels inside Area that are not the colour.
int NotColour(const QImage& shot, const QRect& area, QRgb colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += shot.pixel(x, y) != colour;
  return n;
}

struct FastImg : testing::Test {
  FastImg() { TestApp(); }
};

}  // namespace

TEST_F(FastImg, DrawsEveryDepthOneToOne) {
  const struct {
    int bpp, format;
  } depths[] = {{1, 0}, {4, 0}, {8, 0}, {16, 565}, {16, 555}, {24, 0}, {32, 888}};
  for (const auto& d : depths) {
    TFastIMG control;
    control.Bmp = RandomDib(13, 9, d.bpp, d.format, unsigned(d.bpp));
    control.resize(13, 9);
    EXPECT_EQ(Shows(Grab(control), 0, 0, control.Bmp), "") << d.bpp << " bits " << d.format;
  }
}

TEST_F(FastImg, StylesPlaceThePictureAndFillTheRest) {
  TFastIMG control;
  control.resize(60, 40);
  const QRgb brush = control.palette().color(control.backgroundRole()).rgb();
  EXPECT_EQ(NotColour(Grab(control), control.rect(), brush), 0) << "empty: all background";

  control.Bmp = RandomDib(20, 10, 24, 0, 3);
  control.SetDrawStyle(dsDraw);
  QImage shot = Grab(control);
  EXPECT_EQ(Shows(shot, 0, 0, control.Bmp), "");
  EXPECT_EQ(NotColour(shot, QRect(20, 0, 40, 40), brush) + NotColour(shot, QRect(0, 10, 20, 30), brush), 0);

  control.SetDrawStyle(dsCenter);
  shot = Grab(control);
  EXPECT_EQ(Shows(shot, 20, 15, control.Bmp), "");
  EXPECT_EQ(NotColour(shot, QRect(0, 0, 60, 15), brush) + NotColour(shot, QRect(0, 25, 60, 15), brush), 0);

  control.SetDrawStyle(dsTile);
  shot = Grab(control);
  for (int y = 0; y < 40; y += 7)
    for (int x = 0; x < 60; x += 3) EXPECT_EQ(shot.pixel(x, y), ColorOf(control.Bmp, x % 20, y % 10)) << x << "," << y;

  // Stretched by the fast resizers: exactly what they compute for the control's size.
  for (TSizeMode mode : {smFast, smBilinear}) {
    control.SetDrawStyle(dsStretch);
    control.SetSizeMode(mode);
    TFastDIB want;
    want.SetSize(60, 40, 0, 24);
    (mode == smFast ? FastResize : FastBilinear)(control.Bmp, want);
    EXPECT_EQ(Shows(Grab(control), 0, 0, want), "") << mode;
  }
  // dsResize keeps the aspect: 20 x 10 in 60 x 40 is 60 x 30, centred between two bands of 5 rows.
  control.SetDrawStyle(dsResize);
  control.SetSizeMode(smFast);
  shot = Grab(control);
  TFastDIB want;
  want.SetSize(60, 30, 0, 24);
  FastResize(control.Bmp, want);
  EXPECT_EQ(Shows(shot, 0, 5, want), "");
  EXPECT_EQ(NotColour(shot, QRect(0, 0, 60, 5), brush) + NotColour(shot, QRect(0, 35, 60, 5), brush), 0);

  // Stretched by Qt (smGDI): whole pixels repeated, no smoothing between them.
  control.SetDrawStyle(dsStretch);
  control.SetSizeMode(smGDI);
  control.resize(40, 20);
  shot = Grab(control);
  EXPECT_EQ(shot.pixel(1, 1), ColorOf(control.Bmp, 0, 0));
  EXPECT_EQ(shot.pixel(2, 2), ColorOf(control.Bmp, 1, 1));
  // A control with no width paints nothing and divides nothing by zero.
  control.SetSizeMode(smFast);
  control.resize(0, 20);
  control.grab();
}

TEST_F(FastImg, PicturePropertyLoadsEmptiesAndRefuses) {
  TTempDir dir;
  const TFastDIB picture = RandomDib(30, 20, 24, 0, 5);
  SaveToFile(picture, dir.File("good.bmp"));
  WriteFileBytes(dir.File("bad.bmp"), "BM and nothing that makes a picture");
  TFastIMG control;
  EXPECT_EQ(control.Picture(), "(None)");
  EXPECT_EQ(control.size(), QSize(100, 100));
  control.SetAutoSize(true);
  control.SetPicture(dir.File("good.bmp"));
  EXPECT_EQ(control.Picture(), "(TFastDIB)");
  EXPECT_EQ(control.size(), QSize(30, 20));
  EXPECT_EQ(Shows(Grab(control), 0, 0, picture), "");

  EXPECT_EQ(ErrorOf([&] { control.SetPicture(dir.File("bad.bmp")); }), "EInvalidGraphic: Bitmap image is not valid");
  EXPECT_EQ(control.Picture(), "(TFastDIB)");
  EXPECT_TRUE(std::equal(picture.Bits(), picture.Bits() + picture.ImageSize(), control.Bmp.Bits()));

  control.SetPicture(dir.File("missing.bmp"));
  EXPECT_EQ(control.Picture(), "(None)");
  EXPECT_TRUE(control.Bmp.Empty());
}
