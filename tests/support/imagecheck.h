#pragma once
// Small checks shared by the image tests: an image's real colours, the exception a call raises, and a
// stream that fills up as a full disk does. Header-only: the framework tests link without the image
// library.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/dibgraphic.h"

namespace quorel {

// Every pixel's real colour, top row first, as R, G, B.
inline std::vector<uint8_t> RgbOf(const TDibGraphic& image) {
  std::vector<uint8_t> out, bgr(size_t(image.Width()) * 3);
  for (int y = 0; y < image.Height(); ++y) {
    ReadRowBgr(image, y, bgr.data());
    for (int x = 0; x < image.Width(); ++x) out.insert(out.end(), {bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]});
  }
  return out;
}

// "<class name>: <message>" of the exception F raises, or "no error".
inline std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.what();
  }
  return "no error";
}

// A small damaged BMP file (1,080 bytes) that claims a picture of Width x Height: 8 bits, run-length
// coded, its data one "end of bitmap".
inline std::string BmpClaimingAHugePicture(uint32_t width, uint32_t height) {
  auto le = [](std::string& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  std::string bmp(14 + 40 + 1024 + 2, '\0');
  bmp[0] = 'B', bmp[1] = 'M';
  le(bmp, 2, static_cast<uint32_t>(bmp.size()), 4);
  le(bmp, 10, 14 + 40 + 1024, 4);
  le(bmp, 14, 40, 4);
  le(bmp, 18, width, 4);
  le(bmp, 22, height, 4);
  le(bmp, 26, 1, 2);
  le(bmp, 28, 8, 2);
  le(bmp, 30, 1, 4);  // RLE8
  bmp[bmp.size() - 1] = 1;
  return bmp;
}

// A small damaged PNG file (66 bytes) that claims a grey picture of Width x Height: its compressed data
// holds one row filter byte and no pixel.
inline std::string PngClaimingAHugePicture(uint32_t width, uint32_t height) {
  const auto crc = [](const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
      c ^= byte;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  const auto big = [](std::string& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b += char(v >> (8 * i));
  };
  const auto chunk = [&](std::string& b, const std::string& typeAndData) {
    big(b, uint32_t(typeAndData.size() - 4));
    b += typeAndData;
    big(b, crc(typeAndData));
  };
  std::string b = "\x89PNG\r\n\x1A\n";
  std::string ihdr = "IHDR";
  big(ihdr, width);
  big(ihdr, height);
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, no filter, no interlace
  chunk(b, ihdr);
  chunk(b, std::string("IDAT\x78\x01\x63\x00\x00\x00\x01\x00\x01", 13));  // zlib of one 0 byte
  chunk(b, "IEND");
  return b;
}

// A memory stream that takes only Limit bytes in all, as a full disk does.
class TFullDiskStream : public TMemoryStream {
public:
  explicit TFullDiskStream(int64_t limit) : limit_(limit) {}
  int64_t Write(const void* buffer, int64_t count) override {
    return TMemoryStream::Write(buffer, std::min(count, std::max<int64_t>(0, limit_ - Position())));
  }

private:
  int64_t limit_;
};

}  // namespace quorel
