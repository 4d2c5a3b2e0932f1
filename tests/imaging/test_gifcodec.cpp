// The LZW encoder against a plain one: a string table in a std::map, codes packed one bit at a time,
// the sub-blocks cut afterwards. The encoder's table is a hash with a memo in front of it; whatever
// it does to be quick, its bytes must be these.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "imaging/formats/gifcodec.h"
#include "imaging/formats/gifimage.h"

using namespace quorel;

namespace {

struct Pixels {
  const char* name;
  int width, height, bitsPerPixel, maxColor;
  std::vector<uint8_t> data;
};

// The rows in the order they are written: top to bottom, or the four interlace passes.
std::vector<int> RowOrder(int height, bool interlace) {
  std::vector<int> rows;
  if (!interlace) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
  return rows;
}

// The image data as the encoder must write it: minimum code size, sub-blocks, terminator. When a pixel
// is at or above MaxColor, only what the encoder has handed to the stream when it stops: the code size
// and the full sub-blocks of the codes before that pixel.
std::vector<uint8_t> PlainLzw(const Pixels& p, bool interlace) {
  const int minCodeSize = std::max(p.bitsPerPixel, 2);
  const int clearCode = 1 << minCodeSize, eoiCode = clearCode + 1;
  std::vector<uint8_t> codeBytes;
  uint64_t bits = 0;
  int bitCount = 0, codeBits = minCodeSize + 1, freeCode = clearCode + 2;
  std::map<std::pair<int, int>, int> table;
  auto output = [&](int code) {
    bits |= uint64_t(code) << bitCount;
    bitCount += codeBits;
    for (; bitCount >= 8; bitCount -= 8, bits >>= 8) codeBytes.push_back(uint8_t(bits));
  };
  auto clear = [&] {
    output(clearCode);
    codeBits = minCodeSize + 1;
    table.clear();
    freeCode = clearCode + 2;
  };
  // After a code goes out, the width grows once the next free code no longer fits (never beyond 12).
  auto outputAndGrow = [&](int code) {
    output(code);
    if (codeBits < 12 && freeCode > (1 << codeBits) - 1) ++codeBits;
  };
  auto finish = [&](bool complete) {
    std::vector<uint8_t> out{uint8_t(minCodeSize)};
    if (complete && bitCount > 0) codeBytes.push_back(uint8_t(bits));
    size_t i = 0;
    for (; i + 255 <= codeBytes.size(); i += 255) {
      out.push_back(255);
      out.insert(out.end(), codeBytes.begin() + i, codeBytes.begin() + i + 255);
    }
    if (complete) {
      if (i < codeBytes.size()) {
        out.push_back(uint8_t(codeBytes.size() - i));
        out.insert(out.end(), codeBytes.begin() + i, codeBytes.end());
      }
      out.push_back(0);
    }
    return out;
  };

  clear();
  int prefix = -1;
  for (int y : RowOrder(p.height, interlace)) {
    for (int x = 0; x < p.width; ++x) {
      const int c = p.data[size_t(y) * p.width + x];
      if (c >= p.maxColor) return finish(false);
      if (prefix < 0) {
        prefix = c;
        continue;
      }
      auto found = table.find({prefix, c});
      if (found != table.end()) {
        prefix = found->second;
        continue;
      }
      outputAndGrow(prefix);
      if (freeCode >= 4095) {
        clear();
      } else {
        table[{prefix, c}] = freeCode++;
      }
      prefix = c;
    }
  }
  outputAndGrow(prefix);
  output(eoiCode);
  return finish(true);
}

std::vector<uint8_t> Encoded(const Pixels& p, bool interlace, bool& raised) {
  TMemoryStream stream;
  TLZWEncoder encoder;
  raised = false;
  try {
    encoder.Encode(stream, p.bitsPerPixel, p.maxColor, p.data.data(), interlace, p.height, p.width);
  } catch (const GIFException&) {
    raised = true;
  }
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

// Runs of every length on a few colours, a screen-like mix of flat areas, text and noise, noise of 256
// colours (many table clears), two colours (code size 2), single rows and columns, one pixel.
std::vector<Pixels> Pictures() {
  std::mt19937 rng(11);
  std::vector<Pixels> pictures;
  auto make = [&](const char* name, int w, int h, int bits, const std::function<int(int, int)>& pixel) {
    Pixels p{name, w, h, bits, 1 << bits, {}};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.data.push_back(uint8_t(pixel(x, y)));
    pictures.push_back(std::move(p));
  };
  int run = 0, color = 0;
  make("runs", 300, 90, 3, [&](int, int) {
    if (run-- <= 0) {
      run = int(rng() % 700);
      color = int(rng() % 8);
    }
    return color;
  });
  make("screen", 517, 203, 8, [&](int x, int y) {
    if (y < 20) return 10 + x / 40;  // title bar
    if (x > 350) return int(rng() % 256);  // photograph
    const uint32_t glyph = (uint32_t(x / 9) * 2654435761u + uint32_t(y / 18) * 40503u) >> 7;
    return (y % 18 > 3 && (glyph >> (x % 9)) & 1) ? 0 : 255;  // text
  });
  make("noise", 211, 173, 8, [&](int, int) { return int(rng() % 256); });
  make("two colours", 64, 64, 1, [&](int x, int y) { return (x * x + y) % 3 == 0; });
  make("row", 1000, 1, 4, [&](int x, int) { return x / 3 % 16; });
  make("column", 1, 37, 5, [&](int, int y) { return y % 32; });
  make("one pixel", 1, 1, 1, [](int, int) { return 1; });
  // A table of 200 colours: bits 8, but pixels 200 and more are refused, here in the middle of row 40.
  make("beyond the table", 120, 80, 8, [&](int x, int y) { return y == 40 && x == 60 ? 230 : int(rng() % 200); });
  pictures.back().maxColor = 200;
  return pictures;
}

}  // namespace

TEST(GifCodec, LzwWritesWhatAPlainEncoderWrites) {
  for (const Pixels& p : Pictures())
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << p.name << (interlace ? " interlaced" : ""));
      bool raised = false;
      const std::vector<uint8_t> bytes = Encoded(p, interlace, raised);
      EXPECT_EQ(raised, p.maxColor < (1 << p.bitsPerPixel));
      EXPECT_EQ(bytes, PlainLzw(p, interlace));
    }
}
