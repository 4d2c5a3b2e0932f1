/*
 * Reads and writes BMP files for TFastDIB. Every source is loaded as one byte range. ReadHeaders
 * validates the headers, compression, masks and colour table and sizes a fresh bitmap; rows are
 * then copied (flipped unless the file stores them top-down) or decoded from RLE. The caller's
 * bitmap is replaced only after parsing succeeds, so bad data, reported as EInvalidGraphic, leaves
 * it unchanged. Saving writes a core or 40-byte header, then masks or a colour table, then the
 * rows bottom row first, straight into a plain memory stream or in blocks to any other stream.
 */
#include "editor/core/fastfiles.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>
#include <vector>

#include "framework/exceptions.h"

namespace quorel {

namespace {

// These are the compression codes of the info header.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
constexpr int kFileHeader = 14;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

// All header fields are little-endian.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// What the headers say, once checked.
struct THeader {
  int width = 0;
  // Height is 64-bit so that negating any 32-bit height cannot overflow.
  int64_t height = 0;  // negative: rows stored top-down
  int bits = 0;
  uint32_t compression = kRgb;
  int bitFormat = 0;
  uint64_t dataOffset = 0;
};

// Reads and checks the file and info headers and the colour table into Read, a new bitmap that this
// sizes (pixels 0).
THeader ReadHeaders(const uint8_t* d, size_t size, TFastDIB& read) {
  // The file header must be followed by at least the 4-byte size of the info header.
  if (size < kFileHeader + 4 || d[0] != 'B' || d[1] != 'M') Invalid();
  THeader h;
  h.dataOffset = U32(d + 10);
  const uint32_t headerSize = U32(d + 14);
  if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
      headerSize != 124)
    Invalid();
  if (kFileHeader + uint64_t(headerSize) > size) Invalid();
  const uint8_t* info = d + kFileHeader;
  const bool core = headerSize == 12;
  uint32_t colorsUsed = 0;
  int planes;
  if (core) {
    // Core sizes are unsigned 16-bit, so core files are always bottom-up.
    h.width = U16(info + 4);
    h.height = U16(info + 6);
    planes = U16(info + 8);
    h.bits = U16(info + 10);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) Invalid();
  } else {
    const int32_t width = int32_t(U32(info + 4));
    h.width = width;
    h.height = int32_t(U32(info + 8));
    planes = U16(info + 12);
    h.bits = U16(info + 14);
    h.compression = U32(info + 16);
    colorsUsed = U32(info + 32);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32) Invalid();
  }
  if (h.width < 1 || h.height == 0 || planes != 1) Invalid();
  const int64_t absHeight = h.height < 0 ? -h.height : h.height;
  const int64_t rowBytes = ((int64_t(h.bits) * h.width + 31) & ~int64_t(31)) / 8;
  // The limit is checked here so that oversized files raise EInvalidGraphic before SetSize could
  // raise its own Exception.
  if (rowBytes * absHeight > TFastDIB::kMaxBytes) Invalid();

  uint64_t headersEnd = kFileHeader + uint64_t(headerSize);
  switch (h.compression) {
    case kRgb:
      // Uncompressed 16- and 32-bit files take the default layouts 555 and 888.
      if (h.bits == 16) h.bitFormat = 555;
      if (h.bits == 32) h.bitFormat = 888;
      break;
    case kRle8:
    case kRle4:
      // RLE data must match its bit count and be stored bottom-up, because DecodeRle fills rows
      // from the bottom.
      if (h.bits != (h.compression == kRle8 ? 8 : 4) || h.height < 0) Invalid();
      break;
    case kBitFields: {
      if (h.bits != 16 && h.bits != 32) Invalid();
      // Bytes 54 to 65 hold the three masks: just after a 40-byte header, or inside any larger
      // header at the same place.
      if (headerSize == 40) headersEnd += 12;  // the masks follow the 40-byte header
      if (headersEnd > size) Invalid();
      const uint32_t r = U32(d + 54), g = U32(d + 58), b = U32(d + 62);
      h.bitFormat = MaskFormat(r, g, b);
      const bool known = h.bits == 16 ? (h.bitFormat == 555 || h.bitFormat == 565) : h.bitFormat == 888;
      if (!known) Invalid();
      uint32_t wantR, wantG, wantB;
      MasksOfFormat(h.bitFormat, h.bits, &wantR, &wantG, &wantB);
      // Exact masks are required, because MaskFormat counts only each mask's lowest run and could
      // match unusual masks.
      if (r != wantR || g != wantG || b != wantB) Invalid();
      break;
    }
    default:
      Invalid();
  }
  // This bound keeps the colour table loop within the 256 entries of Colors().
  if (h.bits < 32 && colorsUsed > (uint32_t(1) << h.bits)) Invalid();
  // Pixel data may not start inside the headers or masks, or beyond the data.
  if (h.dataOffset < headersEnd || h.dataOffset > size) Invalid();

  read.SetSize(h.width, int(absHeight), h.bitFormat, h.bits);
  if (h.bits <= 8) {
    // Core files always carry a full table; in an info header, a count of 0 also means a full
    // table.
    const uint32_t entries = core || colorsUsed == 0 ? uint32_t(1) << h.bits : colorsUsed;
    const uint32_t entrySize = core ? 3 : 4;
    const uint64_t paletteAt = kFileHeader + uint64_t(headerSize);
    if (paletteAt + uint64_t(entries) * entrySize > size) Invalid();
    for (uint32_t i = 0; i < entries; ++i) {
      const uint8_t* e = d + paletteAt + i * entrySize;
      // The fourth byte of every entry is set to 0, including for core files, whose entries have
      // only three bytes.
      read.Colors()[i] = TFColorA{e[0], e[1], e[2], 0};
    }
  }
  return h;
}

// Writes one 4-bit pixel of a row.
inline void PutNibble(uint8_t* row, int x, uint8_t v) {
  uint8_t& byte = row[x >> 1];
  // Even x takes the high nibble: x = 3 sets the low nibble of byte 1.
  byte = (x & 1) ? uint8_t((byte & 0xF0) | (v & 0x0F)) : uint8_t((byte & 0x0F) | (v << 4));
}

// Decodes RLE8 or RLE4 data (bottom-up rows) into Dib. Runs, literals and deltas are clipped to the
// bitmap; decoding ends at an end-of-bitmap code, below the last row, or at the end of the data.
void DecodeRle(const uint8_t* p, const uint8_t* end, TFastDIB& dib, bool fourBits) {
  const int width = dib.Width(), height = dib.AbsHeight();
  int x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](uint8_t v) {
    if (x < width) {
      uint8_t* row = dib.Scanlines(height - 1 - y);
      if (fourBits)
        PutNibble(row, x, v);
      else
        row[x] = v;
      ++x;
    }
  };
  // Every command takes two bytes; a row y at or past the height ends decoding.
  while (end - p >= 2 && y < height) {
    const uint8_t n = p[0], v = p[1];
    p += 2;
    if (n > 0) {
      // In 4-bit data a run alternates the high and low nibbles of v.
      for (int i = 0; i < n && x < width; ++i) put(fourBits ? uint8_t((i & 1) ? v & 0x0F : v >> 4) : v);
      continue;
    }
    if (v == 0) {  // end of line
      x = 0;
      ++y;
    } else if (v == 1) {  // end of bitmap
      return;
    } else if (v == 2) {  // delta
      if (end - p < 2) return;
      // A delta clamps x to the width; a large row step can move y past the last row, which ends
      // the loop.
      x = std::min(width, x + p[0]);
      y += p[1];
      p += 2;
    } else {  // literal of v pixels
      // A 4-bit literal of v = 5 pixels takes 3 bytes, padded to 4.
      const int64_t bytes = fourBits ? (v + 1) / 2 : v;
      const int64_t available = std::min<int64_t>(bytes, end - p);
      for (int i = 0; i < v && x < width; ++i) {
        const int64_t at = fourBits ? i / 2 : i;
        if (at >= available) break;
        put(fourBits ? uint8_t((i & 1) ? p[at] & 0x0F : p[at] >> 4) : p[at]);
      }
      const int64_t padded = (bytes + 1) & ~int64_t(1);  // literals are padded to 16 bits
      // A literal cut short by the end of the data ends decoding.
      if (padded > end - p) return;
      p += padded;
    }
  }
}

}  // namespace

void LoadFromMemory(TFastDIB& dib, const uint8_t* data, size_t size) {
  TFastDIB read;
  const THeader h = ReadHeaders(data, size, read);
  const uint8_t* pixels = data + h.dataOffset;
  if (h.compression == kRle8 || h.compression == kRle4) {
    DecodeRle(pixels, data + size, read, h.compression == kRle4);
  } else {
    const size_t rowBytes = size_t(read.BWidth());
    const int height = read.AbsHeight();
    // Subtracting the offset cannot wrap, because ReadHeaders checked that it is within size.
    if (rowBytes * size_t(height) > size - h.dataOffset) Invalid();
    // Bottom-up files store the picture's last row first.
    const bool topDown = h.height < 0;
    for (int i = 0; i < height; ++i)
      std::memcpy(read.Scanlines(topDown ? i : height - 1 - i), pixels + i * rowBytes, rowBytes);
  }
  dib = std::move(read);
}

void LoadFromStream(TFastDIB& dib, TStream& stream) {
  // Only the exact memory stream type is parsed in place; subclasses take the general path.
  if (typeid(stream) == typeid(TMemoryStream)) {  // parsed in place
    auto* memory = static_cast<TMemoryStream*>(&stream);
    const int64_t at = memory->Position(), size = memory->Size();
    if (at < 0 || at >= size) Invalid();
    LoadFromMemory(dib, memory->Memory() + at, size_t(size - at));
    // The position moves to the end of the stream, whatever the number of bytes the bitmap used.
    memory->SetPosition(size);
    return;
  }
  uint8_t signature[2] = {0, 0};
  const int64_t got = stream.Read(signature, 2);
  // Rewinding lets LoadFromMemory see the signature again, and the signature is checked before the
  // rest is read.
  stream.Seek(-got, TSeekOrigin::soCurrent);
  if (got != 2 || signature[0] != 'B' || signature[1] != 'M') Invalid();
  const int64_t rest = stream.Size() - stream.Position();
  if (rest <= 0) Invalid();
  std::vector<uint8_t> bytes(static_cast<size_t>(rest));
  // A short read shrinks the buffer, and the header checks then reject truncated data.
  bytes.resize(size_t(stream.Read(bytes.data(), rest)));
  LoadFromMemory(dib, bytes.data(), bytes.size());
}

void LoadFromFile(TFastDIB& dib, const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadWholeFile(fileName, kMaxBitmapFileBytes);
  LoadFromMemory(dib, bytes.data(), bytes.size());
}

void SaveToStream(const TFastDIB& dib, TStream& stream) {
  if (dib.Empty()) throw EInvalidGraphic("Cannot save an empty bitmap");
  const int bits = dib.Bpp();
  const bool bitFields = bits == 16 || bits == 32;
  // The core header's sizes are 16-bit: larger pictures take the info header.
  const bool core = !bitFields && dib.Width() <= 0xFFFF && dib.AbsHeight() <= 0xFFFF;
  // There are 2, 16 or 256 entries for 1, 4 or 8 bits.
  const uint32_t entries = bits <= 8 ? uint32_t(1) << bits : 0;
  const uint32_t headerSize = core ? 12 : 40;
  // An 8-bit picture with an info header takes 256 × 4 = 1024 bytes, giving pixels at offset 14 +
  // 40 + 1024 = 1078.
  const uint32_t tableBytes = bitFields ? 12 : entries * (core ? 3 : 4);
  const uint32_t offset = kFileHeader + headerSize + tableBytes;
  // This fits in 32 bits, because SetSize caps pixel memory at kMaxBytes.
  const uint32_t imageSize = uint32_t(dib.ImageSize());

  std::vector<uint8_t> head;
  head.reserve(offset);
  head.insert(head.end(), {'B', 'M'});
  // The file size is the headers and table plus the pixel bytes.
  Put32(head, offset + imageSize);
  Put32(head, 0);  // two reserved 16-bit fields
  Put32(head, offset);
  Put32(head, headerSize);
  if (core) {
    Put16(head, uint32_t(dib.Width()));
    Put16(head, uint32_t(dib.AbsHeight()));
    Put16(head, 1);
    Put16(head, uint32_t(bits));
  } else {
    Put32(head, uint32_t(dib.Width()));
    Put32(head, uint32_t(dib.AbsHeight()));  // positive: bottom-up rows
    Put16(head, 1);
    Put16(head, uint32_t(bits));
    Put32(head, bitFields ? kBitFields : kRgb);
    Put32(head, imageSize);
    for (int i = 0; i < 4; ++i) Put32(head, 0);  // resolution, colours used and important
  }
  if (bitFields) {
    Put32(head, dib.RMask());
    Put32(head, dib.GMask());
    Put32(head, dib.BMask());
  }
  for (uint32_t i = 0; i < entries; ++i) {
    const TFColorA& c = dib.Colors()[i];
    // Core entries are three bytes; info entries add a zero byte.
    head.insert(head.end(), {c.b, c.g, c.r});
    if (!core) head.push_back(0);
  }
  const size_t rowBytes = size_t(dib.BWidth());
  // A plain memory stream takes the file straight into its memory (a subclass may write differently).
  if (typeid(stream) == typeid(TMemoryStream)) {
    auto* memory = static_cast<TMemoryStream*>(&stream);
    const int64_t at = memory->Position(), end = at + int64_t(head.size()) + int64_t(imageSize);
    // The stream grows only when needed; any bytes past the end of the written file stay as they
    // were.
    if (memory->Size() < end) memory->SetSize(end);
    uint8_t* out = memory->Memory() + at;
    std::memcpy(out, head.data(), head.size());
    out += head.size();
    // Rows are written bottom row first, matching the positive height in the header.
    for (int y = dib.AbsHeight() - 1; y >= 0; --y, out += rowBytes) std::memcpy(out, dib.Scanlines(y), rowBytes);
    memory->SetPosition(end);
    return;
  }
  // Other streams take the rows, bottom row first, in blocks of about 1 MiB.
  stream.WriteBuffer(head.data(), int64_t(head.size()));
  // Rows of 3000 bytes give 349 rows per block; a row longer than 1 MiB still gets a block of its
  // own.
  const size_t rowsPerBlock = std::max<size_t>(1, (size_t(1) << 20) / rowBytes);
  // The block is never larger than the whole picture.
  std::vector<uint8_t> block(std::min(rowsPerBlock, size_t(dib.AbsHeight())) * rowBytes);
  for (int y = dib.AbsHeight() - 1; y >= 0;) {
    size_t filled = 0;
    for (; y >= 0 && filled < block.size(); --y, filled += rowBytes)
      std::memcpy(block.data() + filled, dib.Scanlines(y), rowBytes);
    // The last block may be only partly filled.
    stream.WriteBuffer(block.data(), int64_t(filled));
  }
}

void SaveToFile(const TFastDIB& dib, const std::string& fileName) {
  WriteFileAtomic(fileName, [&](TStream& stream) { SaveToStream(dib, stream); });
}

}  // namespace quorel
