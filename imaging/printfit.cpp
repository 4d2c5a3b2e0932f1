#include "imaging/printfit.h"

#include <algorithm>
#include <cstdint>

namespace quorel {

TRect GetPrintRect(int width, int height, int pageWidth, int pageHeight, int screenWidth, int screenHeight) {
  if (width <= 0 || height <= 0 || pageWidth <= 0 || pageHeight <= 0) return TRect{};
  screenWidth = std::max(1, screenWidth);
  screenHeight = std::max(1, screenHeight);
  const double w0 = width, h0 = height;
  int w = 0, h = 0;
  if (height > width) {
    h = static_cast<int>(pageWidth * kScreenHeightToWidth * (h0 / screenHeight));
    // Held to the page's width: the largest h whose width fits, found directly and checked.
    w = static_cast<int>(h * (w0 / h0));
    if (w > pageWidth) {
      h = std::min(h, static_cast<int>((pageWidth + 1) * (h0 / w0)) + 1);
      while (h > 1 && static_cast<int>(h * (w0 / h0)) > pageWidth) --h;
      w = static_cast<int>(h * (w0 / h0));
    }
  } else {
    w = std::min(pageWidth, static_cast<int>(pageWidth * (w0 / screenWidth)));
    h = static_cast<int>(w * (h0 / w0));
    if (h > pageHeight) {
      w = std::min(w, static_cast<int>((pageHeight + 1) * (w0 / h0)) + 1);
      while (w > 1 && static_cast<int>(w * (h0 / w0)) > pageHeight) --w;
      h = static_cast<int>(w * (h0 / w0));
    }
  }
  return TRect{0, 0, std::max(1, w), std::max(1, h)};
}

std::vector<TPrintPage> PlanRegularPrint(int width, int height, int pageWidth, int pageHeight, int screenWidth,
                                         int screenHeight) {
  std::vector<TPrintPage> pages;
  const TRect r = GetPrintRect(width, height, pageWidth, pageHeight, screenWidth, screenHeight);
  if (r.IsEmpty()) return pages;
  const int w = r.Width(), h = r.Height();
  if (h <= pageHeight) {
    const int x = (pageWidth - w) / 2, y = (pageHeight - h) / 2;
    pages.push_back({0, height, TRect{x, y, x + w, y + h}});
    return pages;
  }
  // Strips of whole rows, each on its own page at the top-left corner, w wide and as high as its share
  // of the whole picture's printed height h.
  const int strip = static_cast<int>(std::max<int64_t>(1, int64_t(height) * pageHeight / h));
  for (int first = 0; first < height; first += strip) {
    const int rows = std::min(strip, height - first);
    const int printed = static_cast<int>(std::max<int64_t>(1, int64_t(rows) * h / height));
    pages.push_back({first, rows, TRect{0, 0, w, printed}});
  }
  return pages;
}

}  // namespace quorel
