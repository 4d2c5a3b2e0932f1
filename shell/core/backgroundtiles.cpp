#include "shell/core/backgroundtiles.h"

#include <algorithm>

namespace quorel {

TPoint ListTileOrigin(const std::optional<TRect>& firstItem) {
  if (!firstItem) return {};
  return {std::min(firstItem->Left, 0), firstItem->Top};
}

TPoint TreeTileOrigin(const std::optional<TRect>& firstNode) {
  if (!firstNode) return {};
  return {std::min(firstNode->Left, 0), std::min(firstNode->Top, 0)};
}

namespace {

// The first tile start at or after Origin, stepping by Step, whose tile still reaches past 0.
long long FirstVisible(long long origin, long long step) {
  if (origin + step > 0) return origin;
  const long long skipped = (-origin) / step;  // whole tiles that end at or before 0
  long long start = origin + skipped * step;
  if (start + step <= 0) start += step;
  return start;
}

}  // namespace

std::vector<TPoint> TilePositions(int clientWidth, int clientHeight, int tileWidth, int tileHeight, TPoint origin) {
  std::vector<TPoint> tiles;
  if (clientWidth <= 0 || clientHeight <= 0 || tileWidth <= 0 || tileHeight <= 0) return tiles;
  const long long left = FirstVisible(origin.X, tileWidth);
  const long long top = FirstVisible(origin.Y, tileHeight);
  for (long long y = top; y < clientHeight; y += tileHeight)
    for (long long x = left; x < clientWidth; x += tileWidth)
      tiles.push_back({static_cast<int>(x), static_cast<int>(y)});
  return tiles;
}

}  // namespace quorel
