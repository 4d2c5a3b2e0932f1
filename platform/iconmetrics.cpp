/*
 * Keeps the process-wide icon size behind a mutex and builds a one-image icon file in memory: a
 * 6-byte header, one 16-byte directory entry, a 40-byte bitmap info header, then the caller's
 * colour and mask rows copied as given.
 */
#include "platform/iconmetrics.h"

#include <mutex>
#include <stdexcept>

namespace quorel::platform {
namespace {
std::mutex g_mutex;
IconMetrics g_metrics;

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
}  // namespace

IconMetrics GetIconMetrics() {
  std::lock_guard lock(g_mutex);
  return g_metrics;
}

void SetIconMetrics(const IconMetrics& metrics) {
  std::lock_guard lock(g_mutex);
  g_metrics = metrics;
}

std::vector<uint8_t> MakeIconFile(int width, int height, const uint8_t* colorBits, const uint8_t* maskBits) {
  if (width < 1 || width > 256 || height < 1 || height > 256) throw std::invalid_argument("icon size out of range");
  // Rows are padded to whole 32-bit words: a width of 10 gives a colour stride of (240 + 31) / 32
  // * 4 = 32 bytes and a mask stride of (10 + 31) / 32 * 4 = 4 bytes.
  const uint32_t colorStride = (uint32_t(width) * 24 + 31) / 32 * 4;
  const uint32_t maskStride = (uint32_t(width) + 31) / 32 * 4;
  const uint32_t colorSize = colorStride * uint32_t(height), maskSize = maskStride * uint32_t(height);
  std::vector<uint8_t> f;
  // Icon directory with one entry; a size of 256 is written as 0.
  Put16(f, 0);
  Put16(f, 1);
  Put16(f, 1);
  f.push_back(static_cast<uint8_t>(width & 0xFF));
  f.push_back(static_cast<uint8_t>(height & 0xFF));
  f.push_back(0);  // no colour table
  f.push_back(0);
  Put16(f, 1);
  Put16(f, 24);
  // The image's byte size, then its offset: 22 is just past the 6-byte header and this 16-byte
  // entry.
  Put32(f, 40 + colorSize + maskSize);
  Put32(f, 22);
  // The image: an info header of twice the height (colour rows, then mask rows).
  Put32(f, 40);
  Put32(f, uint32_t(width));
  Put32(f, uint32_t(height) * 2);
  Put16(f, 1);
  Put16(f, 24);
  Put32(f, 0);
  Put32(f, colorSize + maskSize);
  for (int i = 0; i < 4; ++i) Put32(f, 0);
  // The caller must supply at least colorSize and maskSize bytes; exactly that many are copied
  // from each.
  f.insert(f.end(), colorBits, colorBits + colorSize);
  f.insert(f.end(), maskBits, maskBits + maskSize);
  return f;
}

}  // namespace quorel::platform
