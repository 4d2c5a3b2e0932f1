#pragma once
// The GIF pixel-data codecs: the sub-block writer, the LZW string table with its fixed hash, the LZW
// encoder and the run-length encoder (whose code stream every GIF decoder reads, but whose strings are
// only runs of one colour).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/streams.h"

namespace quorel {

// A write-only stream that cuts what is written into GIF data sub-blocks: a count byte and at most 255
// bytes, every sub-block but the last full; Flush writes the last, partial one. Reading, seeking and
// sizing raise GIFException "Invalid stream operation".
class TGIFWriter : public TStream {
public:
  explicit TGIFWriter(TStream& stream) : stream_(stream) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;

  void WriteByte(uint8_t value) {
    buffer_[position_++] = value;
    if (position_ == 256) Flush();
  }
  // Writes the buffered bytes as one sub-block (nothing when none are buffered).
  void Flush();

private:
  TStream& stream_;
  uint8_t buffer_[256]{};
  int position_ = 1;  // buffer_[0] takes the count
};

// The LZW string table: 8009 slots of (Key shl 12) or Code, Key = (prefix code shl 8) or pixel; a slot
// whose high 20 bits are all ones is free.
class THashTable {
public:
  static constexpr int kSize = 8009;
  THashTable() { Clear(); }
  void Clear();
  void Insert(uint32_t key, int code);
  // The code stored for Key, or -1.
  int Lookup(uint32_t key) const {
    int slot;
    return Find(key, slot);
  }
  // The code stored for Key; or -1, with Slot the free slot where Insert would store Key.
  int Find(uint32_t key, int& slot) const {
    int h = Hash(key);
    if (!Free(slots_[h])) {
      const int step = h == 0 ? 1 : kSize - h;
      const uint32_t wanted = key << 12;
      while ((slots_[h] & 0xFFFFF000u) != wanted) {
        h -= step;
        if (h < 0) h += kSize;
        if (Free(slots_[h])) break;
      }
    }
    slot = h;
    return Free(slots_[h]) ? -1 : static_cast<int>(slots_[h] & 0xFFF);
  }
  // Stores Key and Code in the free slot that Find answered for Key.
  void Store(int slot, uint32_t key, int code) { slots_[slot] = (key << 12) | (static_cast<uint32_t>(code) & 0xFFF); }

  // ((Key shr 4) xor Key) mod 8009. Keys are below 2^20, where the remainder is exact with one
  // multiplication by ceil(2^40 / 8009) (the encoder computes it for most pixels).
  static int Hash(uint32_t key) {
    const uint32_t x = (key >> 4) ^ key;
    const uint32_t quotient = static_cast<uint32_t>((uint64_t(x) * 137284509u) >> 40);
    return static_cast<int>(x - quotient * uint32_t(kSize));
  }

private:
  static bool Free(uint32_t slot) { return (slot & 0xFFFFF000u) == 0xFFFFF000u; }
  uint32_t slots_[kSize];
};

// The common part of the encoders: the minimum code size byte, the pixel walk (rows in order, or in the
// four interlace passes), bit packing least significant bit first, the end code and the block terminator.
class TGIFEncoder {
public:
  virtual ~TGIFEncoder() = default;
  // Writes the image data of one frame: the minimum code size (BitsPerPixel, at least 2), the codes in
  // sub-blocks, and the zero terminator. A pixel at or above MaxColor raises "Color not in color table".
  void Encode(TStream& stream, int bitsPerPixel, int maxColor, const uint8_t* data, bool interlace, int height,
              int width);

protected:
  virtual void Output(int code);
  virtual void Clear();
  virtual void Compress() = 0;
  // The walk's step to the next row at the end of one (interlaced frames only).
  bool NextRow();
  [[noreturn]] static void ColorNotInTable();
  // Packs Code in CodeBits bits after those packed before, least significant bit first, writing out the
  // whole bytes; the end code writes out the last, partial byte too.
  void PutCode(int code) {
    // In locals while bytes are written (the writer's bytes could alias the members).
    int count = bitCount_;
    uint32_t buffer = count >= 1 ? (static_cast<uint32_t>(code) << count) | (bitBuffer_ & ((1u << count) - 1))
                                 : static_cast<uint32_t>(code);
    count += codeBits_;
    TGIFWriter& writer = *writer_;
    for (; count >= 8; count -= 8, buffer >>= 8) writer.WriteByte(static_cast<uint8_t>(buffer));
    if (code == eoiCode_)
      for (; count > 0; count -= 8, buffer >>= 8) writer.WriteByte(static_cast<uint8_t>(buffer));
    bitBuffer_ = buffer;
    bitCount_ = count;
  }
  // Steps to the next pixel; false when none is left.
  bool NextPixel() { return --pixelsLeft_ > 0 || NextRow(); }
  // The pixel under the walk, checked against the colour count; the walk moves on by one.
  int TakePixel() {
    const int c = *pixel_++;
    if (c >= maxColor_) ColorNotInTable();
    return c;
  }

  int maxColor_ = 0;
  int bitsPerPixel_ = 0;
  int width_ = 0, height_ = 0;
  bool interlace_ = false;
  const uint8_t* data_ = nullptr;
  TGIFWriter* writer_ = nullptr;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  bool justCleared_ = false;
  int codeBits_ = 0, initialBits_ = 0;
  int maxCode_ = 0, clearCode_ = 0, eoiCode_ = 0, baseCode_ = 0;
  const uint8_t* pixel_ = nullptr;
  int64_t pixelsLeft_ = 0;
  int row_ = 0, pass_ = 0;
};

class TLZWEncoder : public TGIFEncoder {
protected:
  void Output(int code) override;
  void Clear() override;
  void Compress() override;

private:
  // Puts Code out, then widens the codes when the next free code needs more bits.
  void PutCodeAndGrow(int code) {
    PutCode(code);
    // The code went out with the old width; the width grows after it.
    if (justCleared_) {
      codeBits_ = initialBits_;
      maxCode_ = (1 << codeBits_) - 1;
      justCleared_ = false;
    } else if (freeCode_ > maxCode_) {
      ++codeBits_;
      maxCode_ = codeBits_ == 12 ? 4096 : (1 << codeBits_) - 1;
    }
  }
  // Compresses Count pixels from Pixel on, carrying the current string's code in Prefix.
  void CompressRun(const uint8_t* pixel, int64_t count, int& prefix);

  // Empties the entries of the string table set since the last clear.
  void EmptyTable();

  int freeCode_ = 0;
  // The string table, indexed directly: at (Pixel shl 12) or Code the code of the string one pixel
  // longer than Code's, 0 when there is none (no longer string has a code below BaseCode), so one read
  // answers each pixel; strings made one after the other lie side by side. The thread's table, kept
  // empty between frames; Made holds the indices set since the last clear.
  uint16_t* longer_ = nullptr;
  std::unique_ptr<uint32_t[]> made_;
  int madeCount_ = 0;
};

class TRLEEncoder : public TGIFEncoder {
protected:
  void Clear() override;
  void Compress() override;

private:
  void OutputPlain(int code);
  void MaxOutClear() { outClear_ = maxCodes_; }
  void ResetOutClear();
  void FlushFromClear(int64_t count);
  void FlushClearOrRep(int64_t count);
  void FlushWithTable(int64_t count);
  void Flush(int64_t count);

  int64_t maxCodes_ = 0, outBumpInit_ = 0, outClearInit_ = 0;
  int runPixel_ = -1, tableMax_ = 0, tablePixel_ = 0;
  int64_t outCount_ = 0, outClear_ = 0, outBump_ = 0;
};

// Reads data sub-blocks: a count byte and that many bytes, up to a zero count. A count beyond the end of
// the stream warns "Premature end of data" and is cut to what is there.
class TGIFSubBlockReader {
public:
  using TWarning = std::function<void(const std::string& message)>;
  TGIFSubBlockReader(TStream& stream, TWarning warning);
  // Reads the next sub-block into Block; false at the terminator or the end of the stream.
  bool Next();
  // Skips the rest of the sub-blocks up to and including the terminator.
  void SkipToTerminator();
  const uint8_t* Block() const { return block_; }
  int Size() const { return size_; }

private:
  TStream& stream_;
  TWarning warning_;
  int64_t streamSize_;
  uint8_t block_[255];
  int size_ = 0;
  bool done_ = false;
};

// The LZW decoder of one frame's image data. Corrupt data never reaches outside the tables: a first code
// after a clear that is not a pixel, or a code beyond the next free one, ends the frame with the warning
// "Invalid GIF data".
class TGIFDecoder {
public:
  explicit TGIFDecoder(TGIFSubBlockReader::TWarning warning) : warning_(std::move(warning)) {}
  // Reads the minimum code size byte and the data sub-blocks up to their terminator, writing Width x
  // Height pixels into Data (rows in order, or the interlace passes) until the data ends; the pixels the
  // data does not reach (all of them without a code size byte) are set to Fill. A minimum code size above
  // 11 raises "Invalid GIF data"; a literal code beyond a byte is read as index 0 with one "Invalid color
  // index" warning per frame.
  void Decode(TStream& stream, uint8_t* data, int width, int height, bool interlaced, uint8_t fill);

private:
  // Decodes up to Count pixels into Out, in file order; answers how many were written before the data
  // ended (the end code, the end of the data, or corrupt data). Up to 15 bytes after those may have
  // been written too.
  int64_t DecodePixels(uint8_t* out, int64_t count);
  // The next code of Bits bits, the clear code first of all; -1 when the data ran out.
  int GetCode(int bits);
  void ResetTable();
  // The pixel of a literal code (below the clear code).
  uint8_t Literal(int code);

  TGIFSubBlockReader::TWarning warning_;
  TGIFSubBlockReader* reader_ = nullptr;
  uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  int blockPos_ = 0;
  bool fresh_ = true;
  int setCodeSize_ = 0, codeSize_ = 0, clearCode_ = 0, endCode_ = 0, maxCode_ = 0, maxCodeSize_ = 0;
  int oldCode_ = 0;
  // Each code's string: where in the output it was first written whole (codes above the clear code)
  // shifted up by 16, or'd with its length.
  uint64_t entry_[4096]{};
  bool badLiteralSeen_ = false;
};

// The run-length encoder's arithmetic, exposed for tests.
int64_t ISqrt(int64_t x);
// The number of codes needed to send Count pixels of one colour from a cleared table.
int64_t TriangleCount(int64_t count, int64_t nRepCodes);

}  // namespace quorel
