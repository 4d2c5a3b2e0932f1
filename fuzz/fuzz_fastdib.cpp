// Feeds arbitrary bytes to the fast bitmap's BMP reader through its memory and its stream entry
// points: every input must load or raise the library's exceptions, both the same way. A loaded bitmap
// is written back and must read again to the same pixels, then goes through the resizers, rotation,
// wave and blur.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "editor/core/fastdib.h"
#include "editor/core/fastfiles.h"
#include "editor/core/fastfx.h"
#include "editor/core/fastsize.h"
#include "framework/exceptions.h"
#include "framework/streams.h"

using namespace quorel;

namespace {

// A stream over the bytes that is not a memory stream, so the reader takes its streaming path.
class TPlainStream : public TStream {
public:
  TPlainStream(const uint8_t* data, size_t size) : data_(data), size_(int64_t(size)) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = std::max<int64_t>(0, std::min(count, size_ - pos_));
    if (n) std::memcpy(buffer, data_ + pos_, size_t(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? pos_ : size_;
    if (base + offset < 0) return -1;
    return pos_ = base + offset;
  }
  void SetSize(int64_t) override {}

private:
  const uint8_t* data_;
  int64_t size_, pos_ = 0;
};

// Large pictures are legal but only make the fuzzer slow: at most 2^20 pixels.
bool SmallEnough(const uint8_t* d, size_t size) {
  if (size < 26) return true;  // refused by the reader anyway
  auto u16 = [&](size_t at) { return int64_t(d[at] | d[at + 1] << 8); };
  auto i32 = [&](size_t at) { return int64_t(int32_t(uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24)); };
  const bool core = d[14] == 12 && d[15] == 0 && d[16] == 0 && d[17] == 0;
  const int64_t w = core ? u16(18) : i32(18), h = core ? u16(20) : std::abs(i32(22));
  return w * h <= (int64_t(1) << 20);
}

bool SameBitmap(const TFastDIB& a, const TFastDIB& b) {
  return a.Width() == b.Width() && a.AbsHeight() == b.AbsHeight() && a.Bpp() == b.Bpp() &&
         a.BitFormat() == b.BitFormat() && std::memcmp(a.Bits(), b.Bits(), size_t(a.ImageSize())) == 0 &&
         (a.Bpp() > 8 || std::memcmp(a.Colors().data(), b.Colors().data(), sizeof(TFColorA) << a.Bpp()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!SmallEnough(data, size)) return 0;
  TFastDIB fromMemory, fromStream;
  bool memoryOk = true, streamOk = true;
  try {
    TMemoryStream memory(data, size);
    LoadFromStream(fromMemory, memory);
  } catch (const Exception&) {
    memoryOk = false;
  }
  try {
    TPlainStream plain(data, size);
    LoadFromStream(fromStream, plain);
  } catch (const Exception&) {
    streamOk = false;
  }
  if (memoryOk != streamOk || (memoryOk && !SameBitmap(fromMemory, fromStream))) std::abort();
  if (!memoryOk) return 0;

  // What we write reads back to the same pixels.
  TMemoryStream out;
  SaveToStream(fromMemory, out);
  TFastDIB again;
  LoadFromMemory(again, out.Memory(), size_t(out.Size()));
  if (!SameBitmap(fromMemory, again)) std::abort();

  // The effects, with parameters taken from the input's last bytes.
  const uint8_t p = data[size - 1], q = data[size - 2];
  const int w = fromMemory.Width(), h = fromMemory.AbsHeight();
  TFastDIB resized;
  resized.SetSize(std::max(1, w * (1 + p % 3) / 2), std::max(1, h * (1 + q % 3) / 2), fromMemory.BitFormat(),
                  fromMemory.Bpp());
  FastResize(fromMemory, resized);
  FastBilinear(fromMemory, resized);
  RotateClip(fromMemory, resized, p - 64, (long double)(q * 1.7), int(q) - 100);
  RotateWrap(fromMemory, resized, p, (long double)(p * -2.3), q);
  WaveClip(fromMemory, resized, 0.5L + p / 16.0L, 0.5L + q / 16.0L, (long double)(p ^ q));
  WaveWrap(fromMemory, resized, 0.01L + q / 8.0L, 0.01L + p / 8.0L, (long double)(p - q));
  BlurFastDIB(resized, p % 5 - 2);
  return 0;
}
