/*
 * Carries out the area capture arithmetic on 3-byte true-colour rows reached through ScanLine. It
 * normalises and clips the stored repeat rectangle, cuts an area out of a whole-screen picture,
 * whitens everything outside the inscribed ellipse, sizes the magnifier's grab area and stretches
 * the grab by nearest sampling. Nothing is kept between calls.
 */
#include "app/core/areacapture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/core/choicefiles.h"

namespace quorel {

namespace {

constexpr int kBytesPerPixel = 3;  // true colour: blue, green, red

// The old image is freed first, so any earlier picture in Dest is discarded before the new one is
// made.
void NewTrueColor(TDibGraphic& dest, int width, int height) {
  dest.FreeImage();
  dest.NewImage(width, height, ifTrueColor, nullptr, 0, 0);
}

void Fill(uint8_t* pixel, uint8_t value) { std::memset(pixel, value, kBytesPerPixel); }

}  // namespace

platform::Rect NormalizeRect(platform::Point a, platform::Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

std::optional<platform::Rect> ReadRepeatRect(const std::string& path, const platform::Rect& screen) {
  const std::optional<std::vector<int>> n = ReadIntLines(path, 4);
  if (!n) return std::nullopt;
  // The corners may be stored in any order: a file holding 500, 400, 100, 100 gives (100, 100,
  // 500, 400) before it is clipped to Screen.
  const platform::Rect r = NormalizeRect({(*n)[0], (*n)[1]}, {(*n)[2], (*n)[3]}).Intersect(screen);
  if (r.IsEmpty()) return std::nullopt;
  return r;
}

void WriteRepeatRect(const std::string& path, const platform::Rect& r) {
  WriteLines(path, {std::to_string(r.left), std::to_string(r.top), std::to_string(r.right), std::to_string(r.bottom)});
}

void CutScreenPicture(const TDibGraphic& screen, const platform::Rect& r, TDibGraphic& dest) {
  dest.FreeImage();
  if (r.IsEmpty()) return;
  NewTrueColor(dest, r.Width(), r.Height());
  // For R = (-10, 0, 20, 5), Shown is (0, 0, 20, 5). Each row copies 20 pixels to byte offset 30,
  // and R's first 10 pixels stay black from the memset.
  const platform::Rect shown = r.Intersect({0, 0, screen.Width(), screen.Height()});
  for (int y = 0; y < r.Height(); ++y) {
    uint8_t* row = dest.ScanLine(y);
    // The whole row is zeroed first, so rows off the picture, or a screen that is not true colour,
    // come out black.
    std::memset(row, 0, size_t(r.Width()) * kBytesPerPixel);
    const int sy = r.top + y;
    if (shown.IsEmpty() || sy < shown.top || sy >= shown.bottom || screen.ImageFormat() != ifTrueColor) continue;
    std::memcpy(row + size_t(shown.left - r.left) * kBytesPerPixel,
                screen.ScanLine(sy) + size_t(shown.left) * kBytesPerPixel, size_t(shown.Width()) * kBytesPerPixel);
  }
}

bool InsideCaptureEllipse(int x, int y, int width, int height) {
  // The ellipse inscribed in (1, 1, width - 1, height - 1): centre (width / 2, height / 2).
  const double rx = (width - 2) / 2.0;
  const double ry = (height - 2) / 2.0;
  // A width or height of 2 or less has no inside pixels. Coordinates off the picture count as
  // outside, so the outline test in ClipToEllipse marks a picture's edge pixels as rim.
  if (rx <= 0 || ry <= 0 || x < 0 || y < 0 || x >= width || y >= height) return false;
  const double dx = (x + 0.5 - width / 2.0) / rx;
  const double dy = (y + 0.5 - height / 2.0) / ry;
  // For a 10 x 6 picture, rx is 4 and ry is 2. Pixel (0, 2) gives dx = -1.125, so it is outside;
  // pixel (1, 2) gives 0.766 + 0.0625 = 0.83, so it is inside.
  return dx * dx + dy * dy <= 1.0;
}

void ClipToEllipse(TDibGraphic& picture, bool outline) {
  const int w = picture.Width();
  const int h = picture.Height();
  if (picture.Empty() || picture.ImageFormat() != ifTrueColor) return;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      uint8_t* pixel = row + size_t(x) * kBytesPerPixel;
      if (!InsideCaptureEllipse(x, y, w, h)) {
        Fill(pixel, 0xFF);
      } else if (outline && (!InsideCaptureEllipse(x - 1, y, w, h) || !InsideCaptureEllipse(x + 1, y, w, h) ||
                             !InsideCaptureEllipse(x, y - 1, w, h) || !InsideCaptureEllipse(x, y + 1, w, h))) {
        Fill(pixel, 0);
      }
    }
  }
}

platform::Rect ZoomGrabRect(platform::Point cursor, int imageWidth, int imageHeight, int factor) {
  // nearbyint rounds in the current rounding mode, halves to even by default.
  const int w = static_cast<int>(std::nearbyint(double(imageWidth) / factor));
  const int h = static_cast<int>(std::nearbyint(double(imageHeight) / factor));
  // At factor 2 the grab is 147 x 85 pixels starting at the cursor.
  return {cursor.x, cursor.y, cursor.x + w, cursor.y + h};
}

bool PointerOnMagnifier(platform::Point p, const platform::Rect& frame) {
  // The strict tests put p.x from frame.left to frame.right inclusive. Since Right is exclusive,
  // frame.right is the one pixel beyond; the same holds for y.
  return frame.left - 1 < p.x && p.x < frame.right + 1 && frame.top - 1 < p.y && p.y < frame.bottom + 1;
}

int ReadZoomFactor(const std::string& path) {
  const std::optional<int> factor = ReadIntLine(path, 2, 8);
  // A number that reads but is not 2, 4 or 8, such as 6, falls back to 2.
  return factor && (*factor == 2 || *factor == 4 || *factor == 8) ? *factor : 2;
}

void WriteZoomFactor(const std::string& path, int factor) { WriteLine(path, std::to_string(factor)); }

void StretchNearest(const TDibGraphic& source, int width, int height, TDibGraphic& dest) {
  NewTrueColor(dest, width, height);
  const int sw = source.Width();
  const int sh = source.Height();
  const bool usable = !source.Empty() && source.ImageFormat() == ifTrueColor && sw > 0 && sh > 0;
  std::vector<int> columns(size_t(std::max(width, 0)));
  // Source columns are worked out once for every row. Stretching 147 to 294 maps x = 0 and 1 to
  // column 0 and x = 2 to column 1, so each column is used twice. When Source is not usable, these
  // values are never read.
  for (int x = 0; x < width; ++x) columns[size_t(x)] = std::min(sw - 1, int((x + 0.5) * sw / width));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dest.ScanLine(y);
    if (!usable) {
      std::memset(row, 0, size_t(width) * kBytesPerPixel);
      continue;
    }
    // Rows are sampled like columns, with the index clamped to the last row.
    const uint8_t* src = source.ScanLine(std::min(sh - 1, int((y + 0.5) * sh / height)));
    for (int x = 0; x < width; ++x)
      std::memcpy(row + size_t(x) * kBytesPerPixel, src + size_t(columns[size_t(x)]) * kBytesPerPixel,
                  kBytesPerPixel);
  }
}

}  // namespace quorel
