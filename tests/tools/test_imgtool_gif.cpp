// imgtool on GIF files: they load through the picture registry and show their first frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "imaging/formats/gifimage.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// A 6 x 4 screen holding two frames: frame 1 (4 x 2 at 1,1, colours by index) and frame 2 elsewhere.
void WriteTwoFrames(const std::string& path) {
  TGIFImage gif;
  gif.Header.Width = 6;
  gif.Header.Height = 4;
  for (TColor c : {RGB(10, 20, 30), RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200)}) gif.Header.ColorMap.Add(c);
  auto first = std::make_unique<TGIFSubImage>(&gif);
  first->SetBounds(1, 1, 4, 2);
  // Each row of the 4 x 2 frame gets indices 0, 1, 2, 3, so both rows show the four colours of the
  // map in order.
  for (int i = 0; i < 8; ++i) first->Data()[i] = static_cast<uint8_t>(i % 4);
  gif.Add(std::move(first));
  auto second = std::make_unique<TGIFSubImage>(&gif);
  // The second frame covers the top-left corner with colour 3; the ppm check expects none of it,
  // so only the first frame may be drawn.
  second->SetBounds(0, 0, 2, 2);
  std::fill(second->Data(), second->Data() + 4, uint8_t(3));
  gif.Add(std::move(second));
  gif.SaveToFile(path);
}

}  // namespace

TEST(ImgtoolGif, InfoPpmAndConvertShowTheFirstFrame) {
  TTempDir dir;
  const std::string gif = dir.File("two.gif");
  WriteTwoFrames(gif);
  std::string out, err;
  ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "info", gif}, &out, &err), 0) << err;
  // GIF goes through the picture registry, which reports one image, so the count stays 1 although
  // the file holds two frames.
  EXPECT_EQ(out, "6x4 ifTrueColor 96x96 1\n");

  ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "ppm", gif}, &out, &err), 0) << err;
  const std::string header = "P6\n6 4\n255\n";
  ASSERT_EQ(out.substr(0, header.size()), header);
  const std::string pixels = out.substr(header.size());
  // 6 x 4 pixels at 3 bytes each: 72 bytes.
  ASSERT_EQ(pixels.size(), 6u * 4 * 3);
  const uint8_t colors[4][3] = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 3;
      // For pixel (3,2): inside, so ((2-1)*4 + (3-1)) % 4 = 6 % 4 = 2, which is green; pixels
      // outside the frame must be black.
      const int index = inside ? ((y - 1) * 4 + (x - 1)) % 4 : -1;
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(uint8_t(pixels[size_t(3 * (y * 6 + x) + c)]), inside ? colors[index][c] : 0) << x << "," << y;
    }

  const std::string jpeg = dir.File("two.jpg");
  EXPECT_EQ(RunProgram({OwnProgram("imgtool"), "convert", gif, jpeg}, &out, &err), 0) << err;
  std::ifstream in(jpeg, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  // 0xFF 0xD8 is the JPEG start-of-image marker.
  EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
  EXPECT_EQ(uint8_t(bytes[1]), 0xD8);

  // And back: a true-colour picture saved as GIF goes through the colour reduction.
  const std::string again = dir.File("again.gif");
  ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "convert", jpeg, again}, &out, &err), 0) << err;
  ASSERT_EQ(RunProgram({OwnProgram("imgtool"), "info", again}, &out, &err), 0) << err;
  // After the JPEG round trip the size and single-image count must survive the reduction to a
  // palette.
  EXPECT_EQ(out, "6x4 ifTrueColor 96x96 1\n");
  // Run only where gifsicle is installed; an empty standard error means it read the written GIF
  // without complaint.
  if (HaveProgram("gifsicle")) {
    EXPECT_EQ(RunProgram({"gifsicle", "--info", again}, &out, &err), 0);
    EXPECT_EQ(err, "");
  }
}

TEST(ImgtoolGif, BrokenFilesGiveTheirMessage) {
  TTempDir dir;
  const std::string path = dir.File("bad.gif");
  // A valid signature followed by a single byte, so reading runs out before the screen header is
  // complete.
  std::ofstream(path, std::ios::binary) << "GIF89a\x01";
  std::string out, err;
  EXPECT_EQ(RunProgram({OwnProgram("imgtool"), "info", path}, &out, &err), 1);
  EXPECT_EQ(err, "Premature end of data\n");
  std::ofstream(path, std::ios::binary) << "PNG not a gif at all";
  EXPECT_EQ(RunProgram({OwnProgram("imgtool"), "ppm", path}, &out, &err), 1);
  EXPECT_EQ(err, "Invalid GIF signature\n");
}
