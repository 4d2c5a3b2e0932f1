#include "editor/core/fastsize.h"

#include <cstring>
#include <vector>

namespace quorel {

namespace {

// Copies the whole pixel memory when the sizes agree; true when it did.
bool CopyWhenSameSize(const TFastDIB& src, TFastDIB& dst) {
  if (src.Width() != dst.Width() || src.AbsHeight() != dst.AbsHeight()) return false;
  std::memcpy(dst.Bits(), src.Bits(), size_t(src.ImageSize()));
  return true;
}

template <int N>
void ResizeRows(const TFastDIB& src, TFastDIB& dst) {
  const int dw = dst.Width(), dh = dst.AbsHeight();
  const int64_t xStep = (int64_t(src.Width()) << 16) / dw;
  const int64_t yStep = (int64_t(src.AbsHeight()) << 16) / dh;
  // The source byte offset of every destination column, the same for every row.
  std::vector<uint32_t> columns(static_cast<size_t>(dw));
  for (int64_t x = 0, acc = 0; x < dw; ++x, acc += xStep) columns[size_t(x)] = uint32_t((acc >> 16) * N);
  int previous = -1;
  int64_t yAcc = 0;
  for (int y = 0; y < dh; ++y, yAcc += yStep) {
    const int sy = int(yAcc >> 16);
    uint8_t* d = dst.Scanlines(y);
    if (sy == previous) {  // enlarging: the row above came from the same source row
      std::memcpy(d, dst.Scanlines(y - 1), size_t(dw) * N);
      continue;
    }
    previous = sy;
    const uint8_t* s = src.Scanlines(sy);
    const uint32_t* col = columns.data();
    for (int x = 0; x < dw; ++x, d += N) std::memcpy(d, s + col[x], N);
  }
}

// N bytes per pixel, of which the first C are interpolated.
template <int N, int C>
void BilinearRows(const TFastDIB& src, TFastDIB& dst) {
  const int dw = dst.Width(), dh = dst.AbsHeight(), sh = src.AbsHeight();
  const int64_t xStep = (int64_t(src.Width() - 1) << 15) / dw;
  const int64_t yStep = (int64_t(sh - 1) << 15) / dh;
  std::vector<uint32_t> columns(static_cast<size_t>(dw));
  std::vector<int32_t> fractions(static_cast<size_t>(dw));
  for (int64_t x = 0, acc = 0; x < dw; ++x, acc += xStep) {
    columns[size_t(x)] = uint32_t((acc >> 15) * N);
    fractions[size_t(x)] = int32_t(acc & 32767);
  }
  int64_t yAcc = 0;
  for (int y = 0; y < dh; ++y, yAcc += yStep) {
    const int sy = int(yAcc >> 15);
    const int32_t fy = int32_t(yAcc & 32767);
    const uint8_t* top = src.Scanlines(sy);
    const uint8_t* bottom = sy + 1 < sh ? src.Scanlines(sy + 1) : top;  // the last row pairs with itself
    uint8_t* d = dst.Scanlines(y);
    for (int x = 0; x < dw; ++x, d += N) {
      const int32_t fx = fractions[size_t(x)];
      const int32_t wTR = (fx * (32768 - fy)) >> 15;
      const int32_t wTL = (32768 - fy) - wTR;
      const int32_t wBR = (fx * fy) >> 15;
      const int32_t wBL = fy - wBR;
      const uint8_t* t = top + columns[size_t(x)];
      const uint8_t* b = bottom + columns[size_t(x)];
      for (int c = 0; c < C; ++c)
        d[c] = uint8_t((t[c] * wTL + t[N + c] * wTR + b[c] * wBL + b[N + c] * wBR) >> 15);
    }
  }
}

}  // namespace

void FastResize(const TFastDIB& src, TFastDIB& dst) {
  if (src.Empty() || dst.Empty()) return;
  CheckSameDepth(src, dst);
  if (CopyWhenSameSize(src, dst)) return;
  switch (dst.Bpp()) {
    case 8: ResizeRows<1>(src, dst); break;
    case 16: ResizeRows<2>(src, dst); break;
    case 24: ResizeRows<3>(src, dst); break;
    case 32: ResizeRows<4>(src, dst); break;
    default: break;
  }
}

void FastBilinear(const TFastDIB& src, TFastDIB& dst) {
  if (src.Empty() || dst.Empty()) return;
  CheckSameDepth(src, dst);
  if (src.Width() == 1) return FastResize(src, dst);
  if (CopyWhenSameSize(src, dst)) return;
  switch (dst.Bpp()) {
    case 8: BilinearRows<1, 1>(src, dst); break;
    case 24: BilinearRows<3, 3>(src, dst); break;
    case 32: BilinearRows<4, 3>(src, dst); break;
    default: break;
  }
}

}  // namespace quorel
