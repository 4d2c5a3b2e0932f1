#pragma once
// Points and rectangles of the desktop, in root-window (screen) pixels. A rectangle holds its left and
// top edges and the edges just past its right and bottom, so its width is Right - Left; it is empty
// when either size is zero or negative.
#include <algorithm>

namespace quorel::platform {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // The part both rectangles cover; empty (but not necessarily all zero) when they do not meet.
  Rect Intersect(const Rect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace quorel::platform
