#include "imaging/formats/gifcodec.h"

#include <algorithm>
#include <cstring>

#include "imaging/formats/gifimage.h"

namespace quorel {

// ---- TGIFWriter ----

int64_t TGIFWriter::Read(void*, int64_t) { throw GIFException(gifmsg::kInvalidStreamOperation); }
int64_t TGIFWriter::Seek(int64_t, TSeekOrigin) { throw GIFException(gifmsg::kInvalidStreamOperation); }
void TGIFWriter::SetSize(int64_t) { throw GIFException(gifmsg::kInvalidStreamOperation); }

int64_t TGIFWriter::Write(const void* buffer, int64_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  for (int64_t i = 0; i < count; ++i) WriteByte(p[i]);
  return count;
}

void TGIFWriter::Flush() {
  if (position_ <= 1) return;
  buffer_[0] = static_cast<uint8_t>(position_ - 1);
  stream_.WriteBuffer(buffer_, position_);
  position_ = 1;
}

// ---- THashTable ----

void THashTable::Clear() { std::memset(slots_, 0xFF, sizeof(slots_)); }

void THashTable::Insert(uint32_t key, int code) {
  int slot;
  Find(key, slot);
  Store(slot, key, code);
}

// ---- TGIFEncoder ----

void TGIFEncoder::Encode(TStream& stream, int bitsPerPixel, int maxColor, const uint8_t* data, bool interlace,
                         int height, int width) {
  maxColor_ = maxColor;
  data_ = data;
  interlace_ = interlace;
  height_ = height;
  width_ = width;
  bitsPerPixel_ = bitsPerPixel < 2 ? 2 : bitsPerPixel;
  initialBits_ = bitsPerPixel_ + 1;
  const uint8_t codeSize = static_cast<uint8_t>(bitsPerPixel_);
  stream.WriteBuffer(&codeSize, 1);

  codeBits_ = initialBits_;
  maxCode_ = (1 << codeBits_) - 1;
  clearCode_ = 1 << (initialBits_ - 1);
  eoiCode_ = clearCode_ + 1;
  baseCode_ = clearCode_ + 2;
  bitBuffer_ = 0;
  bitCount_ = 0;
  pixelsLeft_ = interlace ? width : int64_t(width) * height;
  row_ = 0;
  pass_ = 0;
  pixel_ = data;

  TGIFWriter writer(stream);
  writer_ = &writer;
  if (data && width >= 1 && height >= 1) Compress();
  Output(eoiCode_);
  writer.Flush();
  writer_ = nullptr;
  const uint8_t terminator = 0;
  stream.WriteBuffer(&terminator, 1);
}

bool TGIFEncoder::NextRow() {
  if (!interlace_) return false;
  pixelsLeft_ = width_;
  // Interlace passes: rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3 ... A pass whose first row lies
  // beyond the frame is skipped, so frames of 2 to 4 rows keep all their rows.
  static constexpr int kStart[4] = {0, 4, 2, 1};
  static constexpr int kStep[4] = {8, 8, 4, 2};
  row_ += kStep[pass_];
  while (row_ >= height_ && pass_ < 3) {
    ++pass_;
    row_ = kStart[pass_];
  }
  if (row_ >= height_) return false;
  pixel_ = data_ + int64_t(row_) * width_;
  return true;
}

void TGIFEncoder::ColorNotInTable() { throw GIFException(gifmsg::kColorNotInTable); }

void TGIFEncoder::Output(int code) { PutCode(code); }

void TGIFEncoder::Clear() {
  justCleared_ = true;
  Output(clearCode_);
}

// ---- TLZWEncoder ----

void TLZWEncoder::Output(int code) { PutCodeAndGrow(code); }

namespace {

// The string table of the thread's LZW encoder: 256 pixels x 4096 codes. Made once per thread and left
// empty by every frame, so a frame clears only the entries it set, not 2 MB.
uint16_t* ThreadStringTable() {
  thread_local std::unique_ptr<uint16_t[]> table;
  if (!table) table.reset(new uint16_t[size_t(256) << 12]());
  return table.get();
}

}  // namespace

void TLZWEncoder::EmptyTable() {
  for (int i = 0; i < madeCount_; ++i) longer_[made_[i]] = 0;
  madeCount_ = 0;
}

void TLZWEncoder::Clear() {
  TGIFEncoder::Clear();
  EmptyTable();
  freeCode_ = clearCode_ + 2;
}

void TLZWEncoder::Compress() {
  longer_ = ThreadStringTable();
  made_ = std::make_unique<uint32_t[]>(4096);
  madeCount_ = 0;
  // The table is left empty however the frame ends: a failed write or a pixel outside the colour
  // table raises midway.
  struct TEmptyAtEnd {
    TLZWEncoder& encoder;
    ~TEmptyAtEnd() { encoder.EmptyTable(); }
  } emptyAtEnd{*this};
  Clear();
  int prefix = TakePixel();
  // The walk hands out whole stretches of pixels: the frame at once, or one row at a time when
  // interlaced; the first pixel of the first stretch is taken already.
  int64_t count = pixelsLeft_ - 1;
  for (;;) {
    CompressRun(pixel_, count, prefix);
    if (!NextRow()) break;
    count = pixelsLeft_;
  }
  Output(prefix);
}

void TLZWEncoder::CompressRun(const uint8_t* pixel, int64_t count, int& prefix) {
  uint16_t* const longer = longer_;
  // The pixels before the first one outside the colour table are compressed, then the error raised.
  const uint8_t* const end = pixel + count;
  const uint8_t* const stop =
      maxColor_ > 255 ? end : std::find_if(pixel, end, [this](uint8_t c) { return c >= maxColor_; });
  uint32_t code = static_cast<uint32_t>(prefix);  // the current string
  while (pixel != stop) {
    const uint32_t c = *pixel++;
    const uint32_t index = (c << 12) | code;
    const uint32_t found = longer[index];
    if (found != 0) {
      code = found;
      continue;
    }
    PutCodeAndGrow(static_cast<int>(code));
    if (freeCode_ >= 0xFFF) {
      TLZWEncoder::Clear();
    } else {
      longer[index] = static_cast<uint16_t>(freeCode_++);
      made_[madeCount_++] = index;
    }
    code = c;
  }
  prefix = static_cast<int>(code);
  if (stop != end) ColorNotInTable();
}

// ---- TRLEEncoder ----

int64_t ISqrt(int64_t x) {
  if (x < 2) return x;
  int64_t r = 1;
  for (int64_t v = x; v != 0; v >>= 2) r <<= 1;
  for (;;) {
    const int64_t v = (x / r + r) / 2;
    if (v == r || v == r + 1) return r;
    r = v;
  }
}

int64_t TriangleCount(int64_t count, int64_t nRepCodes) {
  int64_t cost = 0;
  const int64_t perRep = nRepCodes * (nRepCodes + 1) / 2;
  while (count >= perRep) {
    cost += nRepCodes;
    count -= perRep;
  }
  if (count > 0) {
    int64_t n = ISqrt(count);
    while (n * (n + 1) >= 2 * count) --n;
    while (n * (n + 1) < 2 * count) ++n;
    cost += n;
  }
  return cost;
}

void TRLEEncoder::Clear() {
  outBump_ = outBumpInit_;
  outClear_ = outClearInit_;
  outCount_ = 0;
  tableMax_ = 0;
  TGIFEncoder::Clear();
  codeBits_ = initialBits_;
}

void TRLEEncoder::OutputPlain(int code) {
  justCleared_ = false;
  Output(code);
  ++outCount_;
  if (outCount_ >= outBump_) {
    ++codeBits_;
    outBump_ += int64_t(1) << (codeBits_ - 1);
  }
  if (outCount_ >= outClear_) Clear();
}

void TRLEEncoder::ResetOutClear() {
  outClear_ = outClearInit_;
  if (outCount_ >= outClear_) Clear();
}

void TRLEEncoder::FlushFromClear(int64_t count) {
  MaxOutClear();
  tablePixel_ = runPixel_;
  int64_t n = 1;
  while (count > 0) {
    if (n == 1) {
      tableMax_ = 1;
      OutputPlain(runPixel_);
      --count;
    } else if (count >= n) {
      tableMax_ = static_cast<int>(n);
      OutputPlain(baseCode_ + static_cast<int>(n) - 2);
      count -= n;
    } else if (count == 1) {
      ++tableMax_;
      OutputPlain(runPixel_);
      count = 0;
    } else {
      ++tableMax_;
      OutputPlain(baseCode_ + static_cast<int>(count) - 2);
      count = 0;
    }
    n = outCount_ == 0 ? 1 : n + 1;
  }
  ResetOutClear();
}

void TRLEEncoder::FlushClearOrRep(int64_t count) {
  const int64_t withClear = 1 + TriangleCount(count, maxCodes_);
  if (withClear < count) {
    Clear();
    FlushFromClear(count);
  } else {
    for (; count > 0; --count) OutputPlain(runPixel_);
  }
}

void TRLEEncoder::FlushWithTable(int64_t count) {
  int64_t repMax = count / tableMax_;
  int64_t leftover = count % tableMax_;
  int64_t repLeft = leftover > 0 ? 1 : 0;
  if (outCount_ + repMax + repLeft > maxCodes_) {
    repMax = maxCodes_ - outCount_;
    leftover = count - repMax * tableMax_;
    repLeft = 1 + TriangleCount(leftover, maxCodes_);
  }
  if (1 + TriangleCount(count, maxCodes_) < repMax + repLeft) {
    Clear();
    FlushFromClear(count);
    return;
  }
  MaxOutClear();
  for (; repMax > 0; --repMax) OutputPlain(baseCode_ + tableMax_ - 2);
  if (leftover > 0) {
    if (justCleared_)
      FlushFromClear(leftover);
    else if (leftover == 1)
      OutputPlain(runPixel_);
    else
      OutputPlain(baseCode_ + static_cast<int>(leftover) - 2);
  }
  ResetOutClear();
}

void TRLEEncoder::Flush(int64_t count) {
  if (count == 1)
    OutputPlain(runPixel_);
  else if (justCleared_)
    FlushFromClear(count);
  else if (tableMax_ >= 2 && tablePixel_ == runPixel_)
    FlushWithTable(count);
  else
    FlushClearOrRep(count);
}

void TRLEEncoder::Compress() {
  outBumpInit_ = clearCode_ - 1;
  outClearInit_ = bitsPerPixel_ > 3 ? outBumpInit_ - 1 : 9;
  maxCodes_ = 4095 - baseCode_;
  Clear();
  runPixel_ = -1;
  int64_t count = 0;
  do {
    const int c = TakePixel();
    if (count > 0 && c != runPixel_) {
      Flush(count);
      count = 0;
    }
    if (c != runPixel_) {
      runPixel_ = c;
      count = 1;
    } else {
      ++count;
    }
  } while (NextPixel());
  Flush(count);
}

// ---- TGIFSubBlockReader ----

TGIFSubBlockReader::TGIFSubBlockReader(TStream& stream, TWarning warning)
    : stream_(stream), warning_(std::move(warning)), streamSize_(stream.Size()) {}

bool TGIFSubBlockReader::Next() {
  size_ = 0;
  if (done_) return false;
  uint8_t count = 0;
  if (stream_.Read(&count, 1) != 1 || count == 0) {
    done_ = true;
    return false;
  }
  const int64_t left = streamSize_ - stream_.Position();
  int n = count;
  if (n > left) {
    if (warning_) warning_(gifmsg::kOutOfData);
    n = static_cast<int>(std::max<int64_t>(left, 0));
  }
  size_ = static_cast<int>(stream_.Read(block_, n));
  if (size_ == 0) {
    done_ = true;
    return false;
  }
  return true;
}

void TGIFSubBlockReader::SkipToTerminator() {
  while (!done_) {
    uint8_t count = 0;
    if (stream_.Read(&count, 1) != 1 || count == 0) {
      done_ = true;
      break;
    }
    const int64_t left = streamSize_ - stream_.Position();
    if (count > left) {
      if (warning_) warning_(gifmsg::kOutOfData);
      stream_.Seek(0, TSeekOrigin::soEnd);
      done_ = true;
      break;
    }
    stream_.Seek(count, TSeekOrigin::soCurrent);
  }
  size_ = 0;
}

// ---- TGIFDecoder ----

void TGIFDecoder::Decode(TStream& stream, uint8_t* data, int width, int height, bool interlaced, uint8_t fill) {
  uint8_t codeSize = 0;
  if (stream.Read(&codeSize, 1) != 1) {
    if (data) std::memset(data, fill, static_cast<size_t>(int64_t(width) * height));
    return;
  }
  // Up to 11 the clear code and the codes after it fit the 4096-entry tables; literals beyond a byte
  // are invalid colour indices (read as 0).
  if (codeSize > 11) throw GIFException(gifmsg::kInvalidData);
  TGIFSubBlockReader reader(stream, warning_);
  reader_ = &reader;
  setCodeSize_ = codeSize;
  clearCode_ = 1 << setCodeSize_;
  endCode_ = clearCode_ + 1;
  codeSize_ = setCodeSize_ + 1;
  maxCodeSize_ = 2 * clearCode_;
  maxCode_ = clearCode_ + 2;
  bitBuffer_ = 0;
  bitCount_ = 0;
  blockPos_ = 0;
  fresh_ = true;
  badLiteralSeen_ = false;
  ResetTable();

  const int64_t total = data ? int64_t(width) * height : 0;
  if (!data) {
    DecodePixels(nullptr, 0);
  } else if (!interlaced) {
    const int64_t decoded = DecodePixels(data, total);
    if (decoded < total) std::memset(data + decoded, fill, static_cast<size_t>(total - decoded));
  } else {
    // The rows arrive in the order of the four passes: decoded in file order, then each row moved to
    // its place. The buffer is not cleared: every byte of it that is moved was decoded.
    std::unique_ptr<uint8_t[]> rows(new uint8_t[static_cast<size_t>(std::max<int64_t>(total, 1))]);
    const int64_t decoded = DecodePixels(rows.get(), total);
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    int64_t done = 0;
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < height; y += kStep[pass]) {
        const int64_t n = std::clamp<int64_t>(decoded - done, 0, width);
        uint8_t* row = data + int64_t(y) * width;
        std::memcpy(row, rows.get() + done, static_cast<size_t>(n));
        if (n < width) std::memset(row + n, fill, static_cast<size_t>(width - n));
        done += width;
      }
  }
  // Whatever follows the last pixel (the end code, padding, garbage) up to the terminator is skipped, so
  // the next block is read from its start.
  reader.SkipToTerminator();
  reader_ = nullptr;
}

void TGIFDecoder::ResetTable() {
  for (int i = 0; i < clearCode_; ++i) entry_[i] = 1;  // a literal: one pixel, written nowhere
}

uint8_t TGIFDecoder::Literal(int code) {
  if (code > 255 && !badLiteralSeen_) {
    badLiteralSeen_ = true;
    if (warning_) warning_(gifmsg::kInvalidColor);
  }
  return code > 255 ? 0 : static_cast<uint8_t>(code);
}

int TGIFDecoder::GetCode(int bits) {
  if (fresh_) {
    // The table starts cleared.
    fresh_ = false;
    return clearCode_;
  }
  // A code may span several sub-blocks (one-byte sub-blocks are legal).
  while (bitCount_ < bits) {
    if (blockPos_ >= reader_->Size()) {
      blockPos_ = 0;
      if (!reader_->Next()) {
        if (bitCount_ == 0 && warning_) warning_(gifmsg::kDecoderUnderrun);
        return -1;
      }
    }
    bitBuffer_ |= static_cast<uint32_t>(reader_->Block()[blockPos_++]) << bitCount_;
    bitCount_ += 8;
  }
  const int code = static_cast<int>(bitBuffer_ & ((1u << bits) - 1));
  bitBuffer_ >>= bits;
  bitCount_ -= bits;
  return code;
}

int64_t TGIFDecoder::DecodePixels(uint8_t* out, int64_t count) {
  // Every string but the literals has been written out whole once already: a code's string is the
  // previous code's string where that was written and the one pixel after it. So a code is decoded by
  // copying from earlier in the output (its first pixel read there too), not by walking a chain.
  // The state lives in locals while codes are decoded (the output's bytes could alias the members), and
  // goes back to the members around GetCode, which reads on into the next sub-block.
  int64_t n = 0, previousStart = 0;
  const int clear = clearCode_, endCode = endCode_;
  uint32_t bitBuffer = bitBuffer_;
  int bitCount = bitCount_, blockPos = blockPos_;
  int codeSize = codeSize_, maxCode = maxCode_, maxCodeSize = maxCodeSize_, oldCode = oldCode_;
  const uint8_t* block = reader_->Block();
  int blockSize = reader_->Size();
  uint64_t* const entry = entry_;
  auto nextCode = [&] {
    const int bits = codeSize;
    while (bitCount < bits && blockPos < blockSize) {
      bitBuffer |= static_cast<uint32_t>(block[blockPos++]) << bitCount;
      bitCount += 8;
    }
    if (bitCount >= bits && !fresh_) {
      const int code = static_cast<int>(bitBuffer & ((1u << bits) - 1));
      bitBuffer >>= bits;
      bitCount -= bits;
      return code;
    }
    bitBuffer_ = bitBuffer;
    bitCount_ = bitCount;
    blockPos_ = blockPos;
    const int code = GetCode(bits);
    bitBuffer = bitBuffer_;
    bitCount = bitCount_;
    blockPos = blockPos_;
    block = reader_->Block();
    blockSize = reader_->Size();
    return code;
  };
  // A literal's pixel is the literal itself, but for the invalid ones beyond a byte.
  auto literal = [&](int code) { return code < 256 ? static_cast<uint8_t>(code) : Literal(code); };
  while (n < count) {
    int code = nextCode();
    if (code < 0) break;
    if (code == clear) {
      // The literals' entries never change: a clear only forgets the codes above it.
      codeSize = setCodeSize_ + 1;
      maxCodeSize = 2 * clear;
      maxCode = clear + 2;
      do {
        code = nextCode();
      } while (code == clear);
      if (code < 0 || code == endCode) break;
      if (code > clear) {
        // The first code after a clear must be a pixel.
        if (warning_) warning_(gifmsg::kInvalidData);
        break;
      }
      oldCode = code;
      previousStart = n;
      out[n++] = literal(code);
      continue;
    }
    if (code == endCode) break;
    if (code > maxCode) {
      // A code the table cannot have yet.
      if (warning_) warning_(gifmsg::kInvalidData);
      break;
    }
    // The code just being defined (maxCode) is the previous string and that string's first pixel.
    const bool pending = code == maxCode;
    const int known = pending ? oldCode : code;
    const uint64_t knownEntry = entry[known];
    const int knownLength = static_cast<int>(knownEntry & 0xFFFF);
    const int length = knownLength + (pending ? 1 : 0);
    uint8_t* dest = out + n;
    const uint8_t* source = out + (knownEntry >> 16);
    const uint8_t first = known < clear ? literal(known) : *source;
    if (known < clear) {
      if (n + length > count) {
        dest[0] = first;  // a pending literal's second pixel does not fit
        n = count;
        break;
      }
      dest[0] = first;
    } else if (n + knownLength + 16 <= count) {
      // Copied 16 bytes at a time, past the string's end into output not written yet (the next strings
      // write there). The source ends at or before Dest, so every byte of the string is read before it
      // is written, and the chunks never read what this copy wrote inside the string. A chunk's bytes
      // past the string may lie in Dest's chunk: each chunk is read whole into a register first, as
      // two overlapping ranges may not be handed to memcpy.
      int i = 0;
      do {
        uint8_t chunk[16];
        std::memcpy(chunk, source + i, 16);
        std::memcpy(dest + i, chunk, 16);
        i += 16;
      } while (i < knownLength);
    } else {
      const int fits = static_cast<int>(std::min<int64_t>(knownLength, count - n));
      for (int i = 0; i < fits; ++i) dest[i] = source[i];
      if (n + length > count) {
        n = count;
        break;
      }
    }
    if (pending) {
      if (n + length > count) {
        n = count;
        break;
      }
      dest[knownLength] = first;
    }
    if (maxCode < 4096) {
      entry[maxCode] = (static_cast<uint64_t>(previousStart) << 16) | ((entry[oldCode] & 0xFFFF) + 1);
      ++maxCode;
      if (maxCode >= maxCodeSize && maxCodeSize < 4096) {
        maxCodeSize *= 2;
        ++codeSize;
      }
    }
    oldCode = code;
    previousStart = n;
    n += length;
  }
  bitBuffer_ = bitBuffer;
  bitCount_ = bitCount;
  blockPos_ = blockPos;
  codeSize_ = codeSize;
  maxCode_ = maxCode;
  maxCodeSize_ = maxCodeSize;
  oldCode_ = oldCode;
  return n;
}

}  // namespace quorel
