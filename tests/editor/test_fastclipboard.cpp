// CopyFastDIBToClipboard on a real X server: a private Xvfb, our picture put on the clipboard, read back
// by xclip as PNG and decoded by ImageMagick.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "editor/fastimg.h"
#include "support/peers.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;

TEST(FastClipboard, OtherProgramsReadTheCopiedPicture) {
  if (!HaveProgram("Xvfb") || !HaveProgram("xclip") || !HaveProgram("convert"))
    GTEST_SKIP() << "Xvfb, xclip or ImageMagick is missing";
  TXServer server("320x240x24");
  ASSERT_TRUE(server.Running()) << "Xvfb did not start";
  auto app = MakeXcbApplication();  // ends before the server

  TTempDir dir;
  const TRgbImage picture = PatternImage(23, 17, 0, 8);
  for (int bpp : {8, 16, 24, 32}) {
    TFastDIB dib;
    // Only 16 bits passes 565 as the third argument, matching the five-six-five packing written
    // below.
    dib.SetSize(picture.width, picture.height, bpp == 16 ? 565 : 0, bpp);
    TRgbImage want = picture;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const uint8_t* p = picture.At(x, y);
        uint8_t* shown = want.rgb.data() + (size_t(y) * picture.width + x) * 3;
        if (bpp == 8) {  // a palette entry per pixel of the first row's colours
          // Index (x + y) % 256 keeps to one byte; for x 3, y 2 it is 5, the entry is {5, 250,
          // 15}, and the expected pixel is red 15, green 250, blue 5, because entries hold blue
          // first.
          const int index = (x + y) % 256;
          dib.Scanlines(y)[x] = uint8_t(index);
          dib.Colors()[size_t(index)] = TFColorA{uint8_t(index), uint8_t(255 - index), uint8_t(index * 3), 0};
          shown[0] = uint8_t(index * 3), shown[1] = uint8_t(255 - index), shown[2] = uint8_t(index);
        } else if (bpp == 16) {
          // Keeps the top 5, 6 and 5 bits; red 200, green 100, blue 50 pack as 25<<11 | 25<<5 | 6.
          const uint16_t v = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
          dib.Pixels16(y)[x] = v;
          // The expected colour refills the low bits from the high ones, so 200, 100, 50 read back
          // as 206, 101, 49.
          shown[0] = uint8_t((p[0] & 0xF8) | p[0] >> 5), shown[1] = uint8_t((p[1] & 0xFC) | p[1] >> 6),
          shown[2] = uint8_t((p[2] & 0xF8) | p[2] >> 5);
        } else {
          // At 24 and 32 bits the bytes go blue, green, red, so want stays the unchanged picture.
          uint8_t* q = dib.Scanlines(y) + x * (bpp / 8);
          q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
      }
    CopyFastDIBToClipboard(dib);
    // A failed run becomes an empty array, which the next assertion reports.
    const QByteArray png = RunServingEvents("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"})
                               .value_or(QByteArray());
    ASSERT_FALSE(png.isEmpty()) << bpp << " bits: xclip read nothing";
    WriteFileBytes(dir.File("clip.png"), png.toStdString());
    TRgbImage got;
    ASSERT_TRUE(ReadWithProgram({"convert", dir.File("clip.png"), "-depth", "8", "ppm:-"}, &got));
    // An empty string means every pixel matched.
    EXPECT_EQ(FirstDifference(got, want), "") << bpp << " bits";
  }
}
