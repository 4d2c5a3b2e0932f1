#include "imaging/formats/gifcodec.h"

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
  int h = Hash(key);
  const int step = h == 0 ? 1 : kSize - h;
  while (!Free(slots_[h])) {
    h -= step;
    if (h < 0) h += kSize;
  }
  slots_[h] = (key << 12) | (static_cast<uint32_t>(code) & 0xFFF);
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

void TGIFEncoder::Output(int code) {
  static constexpr uint32_t kMask[16] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F, 0x003F, 0x007F,
                                         0x00FF, 0x01FF, 0x03FF, 0x07FF, 0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF};
  if (bitCount_ >= 1)
    bitBuffer_ = (static_cast<uint32_t>(code) << bitCount_) | (bitBuffer_ & kMask[bitCount_]);
  else
    bitBuffer_ = static_cast<uint32_t>(code);
  bitCount_ += codeBits_;
  while (bitCount_ >= 8) {
    writer_->WriteByte(static_cast<uint8_t>(bitBuffer_));
    bitBuffer_ >>= 8;
    bitCount_ -= 8;
  }
  if (code == eoiCode_) {
    while (bitCount_ > 0) {
      writer_->WriteByte(static_cast<uint8_t>(bitBuffer_));
      bitBuffer_ >>= 8;
      bitCount_ -= 8;
    }
  }
}

void TGIFEncoder::Clear() {
  justCleared_ = true;
  Output(clearCode_);
}

// ---- TLZWEncoder ----

void TLZWEncoder::Output(int code) {
  TGIFEncoder::Output(code);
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

void TLZWEncoder::Clear() {
  TGIFEncoder::Clear();
  hashTable_->Clear();
  freeCode_ = clearCode_ + 2;
}

void TLZWEncoder::Compress() {
  hashTable_ = std::make_unique<THashTable>();
  Clear();
  int prefix = TakePixel();
  while (NextPixel()) {
    const int c = TakePixel();
    const uint32_t key = (static_cast<uint32_t>(prefix) << 8) | static_cast<uint32_t>(c);
    const int code = hashTable_->Lookup(key);
    if (code >= 0) {
      prefix = code;
      continue;
    }
    Output(prefix);
    prefix = c;
    if (freeCode_ >= 0xFFF) {
      Clear();
    } else {
      hashTable_->Insert(key, freeCode_);
      ++freeCode_;
    }
  }
  Output(prefix);
  hashTable_.reset();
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

}  // namespace quorel
