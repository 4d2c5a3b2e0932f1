// The LZW encoder against a plain one: a string table in a std::map, codes packed one bit at a time,
// the sub-blocks cut afterwards. The encoder's table is one per thread, kept between frames and emptied
// by each; whatever it does to be quick, its bytes must be these.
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
  // The last pictures raised midway: the thread's table must have been left empty all the same.
  for (const Pixels& p : Pictures()) {
    SCOPED_TRACE(testing::Message() << p.name << " after a frame that raised");
    bool raised = false;
    EXPECT_EQ(Encoded(p, false, raised), PlainLzw(p, false));
  }
}

// ---- the LZW decoder against a plain one ----

namespace {

// A code stream made at random as a decoder sees it: literals, codes of the table (and the one being
// defined), clear codes now and then, and an ending: the end code, an invalid code, or nothing (the data
// runs out). Codes are packed with the widths the decoder reads them with.
struct TCodeStream {
  int minCodeSize;
  std::vector<int> codes;
  std::vector<uint8_t> file;  // code size byte, sub-blocks of Block bytes, terminator
};

TCodeStream RandomCodes(int minCodeSize, int count, int ending, int block, unsigned seed) {
  std::mt19937 rng(seed);
  TCodeStream s{minCodeSize, {}, {}};
  const int clear = 1 << minCodeSize, end = clear + 1;
  int next = clear + 2, width = minCodeSize + 1;
  bool afterClear = true;
  std::vector<std::pair<int, int>> packed;  // code, width
  auto emit = [&](int code) {
    s.codes.push_back(code);
    packed.push_back({code, width});
  };
  for (int i = 0; i < count; ++i) {
    const unsigned roll = rng() % 100;
    if (roll < 2 && !afterClear) {
      emit(clear);
      next = clear + 2;
      width = minCodeSize + 1;
      afterClear = true;
      continue;
    }
    // Mostly literals and recent codes, some the code being defined; literals beyond a byte when the
    // minimum code size allows them.
    int code;
    if (afterClear || roll < 40) code = int(rng() % unsigned(std::min(clear, 300)));
    else if (roll < 50) code = next;
    else code = next - 1 - int(rng() % unsigned(std::min(next - clear - 2, 64) + 1));
    if (code == clear || code == end || (code > end && afterClear)) code = 0;
    emit(code);
    if (!afterClear && next < 4096) {
      ++next;
      if (next >= (1 << width) && width < 12) ++width;
    }
    afterClear = false;
  }
  if (ending == 1) emit(end);
  if (ending == 2) emit(std::min(next + 1 + int(rng() % 50), (1 << width) - 1));
  // Bits, low first; sub-blocks of Block bytes.
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, w] : packed) {
    buffer |= uint32_t(code) << bits;
    bits += w;
    while (bits >= 8) {
      bytes.push_back(uint8_t(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) bytes.push_back(uint8_t(buffer));
  s.file.push_back(uint8_t(minCodeSize));
  for (size_t at = 0; at < bytes.size(); at += size_t(block)) {
    const size_t n = std::min(bytes.size() - at, size_t(block));
    s.file.push_back(uint8_t(n));
    s.file.insert(s.file.end(), bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + n));
  }
  s.file.push_back(0);
  return s;
}

// The plain decoder: a table of whole strings, codes read from the data bits (also from the padding bits
// of the last byte, as a decoder does). Answers the pixels (Fill where none arrived) in file order and the
// warnings.
std::vector<uint8_t> PlainDecode(const TCodeStream& s, int64_t pixels, uint8_t fill, std::vector<std::string>& warnings) {
  std::vector<uint8_t> data;  // the sub-blocks' bytes
  for (size_t at = 1; at < s.file.size() && s.file[at] != 0; at += size_t(s.file[at]) + 1)
    data.insert(data.end(), s.file.begin() + ptrdiff_t(at + 1), s.file.begin() + ptrdiff_t(at + 1 + s.file[at]));
  size_t bit = 0;
  const int clear = 1 << s.minCodeSize, end = clear + 1;
  int width = s.minCodeSize + 1;
  auto readCode = [&]() {
    if (bit + size_t(width) > 8 * data.size()) {
      if (bit == 8 * data.size()) warnings.push_back(gifmsg::kDecoderUnderrun);
      return -1;
    }
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
    return code;
  };
  std::vector<uint8_t> out;
  std::vector<std::vector<uint8_t>> table;
  bool badLiteral = false;
  auto literal = [&](int code) -> uint8_t {
    if (code > 255) {
      if (!badLiteral) warnings.push_back(gifmsg::kInvalidColor);
      badLiteral = true;
      return 0;
    }
    return uint8_t(code);
  };
  auto reset = [&] {
    table.assign(size_t(clear + 2), {});
    width = s.minCodeSize + 1;
  };
  reset();
  std::vector<uint8_t> previous;
  bool afterClear = true;
  while (int64_t(out.size()) < pixels) {
    const int code = readCode();
    if (code < 0) break;
    if (code == clear) {
      reset();
      afterClear = true;
      continue;
    }
    if (code == end) break;
    std::vector<uint8_t> string;
    if (afterClear) {
      if (code > clear) {
        warnings.push_back(gifmsg::kInvalidData);
        break;
      }
      string = {literal(code)};
      afterClear = false;
    } else {
      if (code > int(table.size())) {
        warnings.push_back(gifmsg::kInvalidData);
        break;
      }
      if (code == int(table.size())) {
        string = previous;
        string.push_back(previous[0]);
      } else if (code < clear) {
        string = {literal(code)};
      } else {
        string = table[size_t(code)];
      }
      if (table.size() < 4096) {
        std::vector<uint8_t> entry = previous;
        entry.push_back(string[0]);
        table.push_back(entry);
        if (table.size() >= (size_t(1) << width) && width < 12) ++width;
      }
    }
    previous = string;
    for (uint8_t v : string)
      if (int64_t(out.size()) < pixels) out.push_back(v);
  }
  out.resize(size_t(pixels), fill);
  return out;
}

}  // namespace

TEST(GifDecoder, MatchesAPlainStringTableDecoder) {
  int cases = 0;
  for (int minCodeSize : {2, 4, 8, 9, 11})
    for (int ending : {0, 1, 2})
      for (int block : {255, 1, 7})
        for (auto [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {13, 7}, {160, 90}, {640, 33}}) {
          const unsigned seed = unsigned(minCodeSize * 1000 + ending * 100 + block * 10 + width);
          const TCodeStream s = RandomCodes(minCodeSize, 200 + int(seed % 5000), ending, block, seed);
          for (bool interlaced : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "code size " << minCodeSize << ", ending " << ending << ", blocks of "
                                              << block << ", " << width << "x" << height
                                              << (interlaced ? " interlaced" : ""));
            std::vector<std::string> expectedWarnings, warnings;
            const std::vector<uint8_t> plain = PlainDecode(s, int64_t(width) * height, 0xEE, expectedWarnings);
            // Pixels the data does not reach are set to the fill, whatever the buffer held.
            std::vector<uint8_t> data(size_t(width) * size_t(height), 0x11);
            TMemoryStream stream(s.file);
            TGIFDecoder decoder([&](const std::string& message) { warnings.push_back(message); });
            decoder.Decode(stream, data.data(), width, height, interlaced, 0xEE);
            // File order: rows as they arrive.
            std::vector<uint8_t> fileOrder;
            for (int y : RowOrder(height, interlaced))
              fileOrder.insert(fileOrder.end(), data.begin() + ptrdiff_t(y) * width,
                               data.begin() + ptrdiff_t(y + 1) * width);
            const auto diverge = std::mismatch(fileOrder.begin(), fileOrder.end(), plain.begin());
            ASSERT_EQ(fileOrder, plain) << "first difference at pixel " << (diverge.first - fileOrder.begin());
            EXPECT_EQ(warnings, expectedWarnings);
            EXPECT_EQ(stream.Position(), stream.Size());  // read up to and including the terminator
            ++cases;
          }
        }
  EXPECT_EQ(cases, 5 * 3 * 3 * 4 * 2);
}
