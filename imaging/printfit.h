#pragma once
// The page-fit rule of the program's regular print: an image's printed size chosen so that it looks on
// paper as it looks on screen, and the plan for printing it: one page with the image centred when it is
// no higher than the page, else page-high strips of whole image rows, one per page. Plain arithmetic
// in printer pixels; every conversion to an integer truncates toward zero.
#include <vector>

#include "imaging/canvas.h"

namespace quorel {

// The ratio of height to width assumed for the screen when a tall image is fitted.
inline constexpr double kScreenHeightToWidth = 0.75;

// The printed rectangle (0, 0, w, h) of a Width x Height image on a page of PageWidth x PageHeight
// printer pixels, seen on a ScreenWidth x ScreenHeight screen. A tall image (higher than wide) is held
// to the page's width only, so its height may exceed the page; others fit both ways. Sides are at
// least 1 for a non-empty image.
TRect GetPrintRect(int width, int height, int pageWidth, int pageHeight, int screenWidth, int screenHeight);

// One page of a regular print: image rows FirstRow .. FirstRow + Rows - 1 drawn into Target.
struct TPrintPage {
  int FirstRow = 0;
  int Rows = 0;
  TRect Target;
  friend bool operator==(const TPrintPage&, const TPrintPage&) = default;
};
// The pages of the regular print of an image: one centred page when its printed size (w, h) fits, else
// strips of max(1, trunc(Height x PageHeight / h)) rows (the last shorter), each drawn at the page's
// top-left corner, w wide and trunc(rows x h / Height) high. Empty for an empty image or page.
std::vector<TPrintPage> PlanRegularPrint(int width, int height, int pageWidth, int pageHeight, int screenWidth,
                                         int screenHeight);

}  // namespace quorel
