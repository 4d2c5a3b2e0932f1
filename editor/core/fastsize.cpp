#include "editor/core/fastsize.h"

#include <cstring>
#include <utility>
#include <vector>

#include "framework/targetclones.h"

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
    int x = 0;
    if constexpr (N == 3) {
      // Whole 4-byte words while the word stays inside the source row and the next pixel overwrites
      // the fourth byte.
      const uint32_t lastWord = uint32_t(src.BWidth() - 4);
      for (; x < dw - 1 && col[x] <= lastWord; ++x, d += 3) {
        uint32_t word;
        std::memcpy(&word, s + col[x], 4);
        std::memcpy(d, &word, 4);
      }
    }
    for (; x < dw; ++x, d += N) std::memcpy(d, s + col[x], N);
  }
}

// One destination row of bilinear output, byte by byte: L0/R0 are the left and right neighbours from
// the upper source row, L1/R1 from the lower one, Fx each byte's column fraction. The weights are those
// of the per-pixel description (wTR = fx·(32768 − fy) >> 15, wTL = (32768 − fy) − wTR, wBR = fx·fy >> 15,
// wBL = fy − wBR), so the result is exact; laid out flat, the loop vectorises.
QUOREL_TARGET_CLONES void BilinearSpan(
    uint8_t* __restrict out, const uint8_t* __restrict l0, const uint8_t* __restrict r0, const uint8_t* __restrict l1,
    const uint8_t* __restrict r1, const int32_t* __restrict fx, int32_t fy, size_t count) {
  const int32_t upper = 32768 - fy;
  for (size_t i = 0; i < count; ++i) {
    const int32_t tr = (fx[i] * upper) >> 15, br = (fx[i] * fy) >> 15;
    out[i] = uint8_t((l0[i] * (upper - tr) + r0[i] * tr + l1[i] * (fy - br) + r1[i] * br) >> 15);
  }
}

// N bytes per pixel, of which the first C are interpolated (C < N: the rest are left as they were).
template <int N, int C>
void BilinearRows(const TFastDIB& src, TFastDIB& dst) {
  const int dw = dst.Width(), dh = dst.AbsHeight(), sh = src.AbsHeight();
  const int64_t xStep = (int64_t(src.Width() - 1) << 15) / dw;
  const int64_t yStep = (int64_t(sh - 1) << 15) / dh;
  const size_t count = size_t(dw) * N;  // bytes per destination row
  std::vector<uint32_t> columns(static_cast<size_t>(dw));
  std::vector<int32_t> fractions(count);
  for (int64_t x = 0, acc = 0; x < dw; ++x, acc += xStep) {
    columns[size_t(x)] = uint32_t((acc >> 15) * N);
    for (int c = 0; c < N; ++c) fractions[size_t(x) * N + c] = int32_t(acc & 32767);
  }
  // The left and right neighbours of every destination byte from two source rows, gathered once per
  // source row (enlarging reads each row pair for several destination rows).
  std::vector<uint8_t> pairs(4 * count);
  uint8_t* upper = pairs.data();       // left neighbours, then right ones
  uint8_t* lower = upper + 2 * count;  // the same for the lower row
  int upperRow = -1, lowerRow = -1;
  auto gather = [&](uint8_t* into, int sy) {
    const uint8_t* row = src.Scanlines(sy);
    uint8_t* left = into;
    uint8_t* right = into + count;
    for (int x = 0; x < dw; ++x, left += N, right += N) {
      std::memcpy(left, row + columns[size_t(x)], N);
      std::memcpy(right, row + columns[size_t(x)] + N, N);
    }
  };
  std::vector<uint8_t> out(C < N ? count : 0);
  int64_t yAcc = 0;
  for (int y = 0; y < dh; ++y, yAcc += yStep) {
    const int sy = int(yAcc >> 15);
    const int32_t fy = int32_t(yAcc & 32767);
    const int sy1 = sy + 1 < sh ? sy + 1 : sy;  // the last row pairs with itself
    if (upperRow != sy) {
      if (lowerRow == sy) {
        std::swap(upper, lower);
        std::swap(upperRow, lowerRow);
      } else {
        gather(upper, sy);
        upperRow = sy;
      }
    }
    if (lowerRow != sy1) {
      gather(lower, sy1);
      lowerRow = sy1;
    }
    uint8_t* d = dst.Scanlines(y);
    BilinearSpan(C < N ? out.data() : d, upper, upper + count, lower, lower + count, fractions.data(), fy, count);
    if (C < N)
      for (int x = 0; x < dw; ++x) std::memcpy(d + size_t(x) * N, out.data() + size_t(x) * N, C);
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
