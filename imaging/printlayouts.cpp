/*
 * Works out print pages as rectangles and points before anything is drawn, and builds the
 * thumbnails those pages show. Each planner takes a picture's page-fit size from FitRect and then
 * does only integer arithmetic with the gap, name offset and line height. A plan names each
 * picture by its input index. The image side runs from FitImageToThumb (ThumbSize, then Hermite
 * resampling) to ThumbCell (centred in a white 160 x 120 cell) and FramedThumb (stretched, with a
 * dotted frame).
 */
#include "imaging/printlayouts.h"

#include <algorithm>
#include <cmath>

#include "imaging/resampler.h"

namespace quorel {
namespace {

TRect FitRect(const TPictureSize& p, const TPageGeometry& g) {
  return GetPrintRect(p.width, p.height, g.pageWidth, g.pageHeight, g.screenWidth, g.screenHeight);
}

// Nearest integer, halves going to the even one.
int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

TPrintPlan PlanManyToAPage(const std::vector<TPictureSize>& pictures, const TPageGeometry& g) {
  TPrintPlan plan;
  if (g.pageWidth < 1 || g.pageHeight < 1) return plan;
  struct TWaiting {
    int item;
    int w, h;
  };
  std::vector<TWaiting> list;
  for (size_t k = 0; k < pictures.size(); ++k) {
    const TRect r = FitRect(pictures[k], g);
    if (r.IsEmpty()) continue;
    // Such a picture would never fit even an empty page: it would start page after page.
    if (int64_t(r.Height()) + kPrintNameOffset + g.lineHeight > g.pageHeight)
      plan.refused.push_back(static_cast<int>(k));
    else
      list.push_back({static_cast<int>(k), r.Width(), r.Height()});
  }
  const int L = g.lineHeight;
  while (!list.empty()) {
    TPlannedPage& page = plan.pages.emplace_back();
    // x is the next free place in the row and y is the row's top. nextRow becomes a picture's
    // bottom plus the gap and a line height whenever that bottom lies below it. Example: at y 0
    // with pictures 300 and 200 high, gap 50 and L 20, nextRow is 370 and the next row starts at
    // 390.
    int x = 0, y = 0, nextRow = 0;
    size_t i = 0;
    while (!list.empty()) {
      const TWaiting p = list[i];
      if (x + p.w <= g.pageWidth && y + p.h <= g.pageHeight) {
        page.pictures.push_back({p.item, Rect(x, y, x + p.w, y + p.h)});
        page.names.push_back({p.item, TPoint{x, y + p.h + kPrintNameOffset}});
        x += p.w + kPrintGap;
        if (y + p.h > nextRow) nextRow = y + p.h + kPrintGap + L;
        // The picture that followed now sits at i and tries the next place; past the end, the
        // search starts over at the first waiting picture.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        if (i >= list.size()) i = 0;
      } else if (y + p.h + L > g.pageHeight) {
        // The outer loop then opens a page where the rest start over at (0, 0) with i at 0.
        break;  // the page is full
      } else if (i + 1 == list.size()) {
        // None of the rest fits this row: a new row below the lowest name line.
        i = 0;
        x = 0;
        y = nextRow + L;
      } else {
        ++i;  // the next picture tries the same place
      }
    }
  }
  return plan;
}

// c counts the cells of the current row including the one just placed; r counts the rows begun on
// the page. Example: a page 1000 wide with cells 200 wide gives 1000 / 250 = 4 columns; cells 150
// high with L 30 on a page 1500 high give a row pitch of 230 and 6 rows.
TPrintPlan PlanThumbnailSheet(int count, const TPageGeometry& g) {
  TPrintPlan plan;
  const TRect cell = FitRect({kThumbCellWidth, kThumbCellHeight}, g);
  if (count <= 0 || cell.IsEmpty()) return plan;
  const int tw = cell.Width(), th = cell.Height(), L = g.lineHeight;
  const int columns = std::max(1, g.pageWidth / (tw + kPrintGap));
  const int rows = std::max(1, g.pageHeight / (th + kPrintGap + L));
  int x = 0, y = 0, c = 1, r = 1;
  plan.pages.emplace_back();
  for (int k = 0; k < count; ++k) {
    TPlannedPage& page = plan.pages.back();
    page.pictures.push_back({k, Rect(x, y, x + tw, y + th)});
    page.names.push_back({k, TPoint{x, y + th + kPrintNameOffset}});
    if (c >= columns) {
      c = 0;
      x = 0;
      y = (th + kPrintGap + L) * r;
      ++r;
      // A page is added only when another cell follows, so the last page is never empty.
      if (r == rows + 1 && k + 1 < count) {
        plan.pages.emplace_back();
        y = 0;
        r = 1;
      }
    } else {
      x += tw + kPrintGap;
    }
    ++c;
  }
  return plan;
}

TCaptionPlan PlanCaption(const TPictureSize& picture, const TPageGeometry& g, int lineWidth, bool above) {
  TCaptionPlan plan;
  const TRect r = FitRect(picture, g);
  if (r.IsEmpty()) return plan;
  const int w = r.Width(), h = r.Height();
  // A tall picture may be higher than the page (it is held to the page's width only): its top is then
  // above the page.
  const int x = (g.pageWidth - w) / 2, y = (g.pageHeight - h) / 2;
  plan.picture = Rect(x, y, x + w, y + h);
  plan.line.X = lineWidth > g.pageWidth ? 0 : (g.pageWidth - lineWidth) / 2;
  // Example: page 800 x 1000, picture 600 x 400, L 20: the picture is at (100, 300) and a caption
  // above it starts at 300 - 20 - 20 = 260.
  const int top = above ? y - g.lineHeight - kPrintCaptionGap : y + h + kPrintCaptionGap;
  // The upper bound is kept at 0 or more so that std::clamp never gets a lower bound above its
  // upper one when the line is higher than the page.
  plan.line.Y = std::clamp(top, 0, std::max(0, g.pageHeight - g.lineHeight));
  return plan;
}

// Example: 400 x 390 into 160 x 120 first gives 160 x 156, which is too high, so w steps down to
// 123, where 123 × 390 ÷ 400 = 119.9 rounds to 120. A square picture takes the height branch.
TPictureSize ThumbSize(int width, int height, int maxWidth, int maxHeight) {
  if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) return {};
  int w = maxWidth, h = maxHeight;
  if (width > height) {
    for (;; --w) {
      h = std::max(1, Nearest(double(w) * height / width));
      if (h <= maxHeight || w <= 1) break;
    }
  } else {
    for (;; --h) {
      w = std::max(1, Nearest(double(h) * width / height));
      if (w <= maxWidth || h <= 1) break;
    }
  }
  return {w, h};
}

std::unique_ptr<TDibGraphic> FitImageToThumb(const TDibGraphic& picture, int maxWidth, int maxHeight, int threads) {
  auto thumb = std::make_unique<TDibGraphic>();
  const TPictureSize size = ThumbSize(picture.Width(), picture.Height(), maxWidth, maxHeight);
  if (picture.IsEmpty() || size.width <= 0) return thumb;
  thumb->NewImage(size.width, size.height, ifTrueColor, nullptr, 0, 0);
  ResampleFiltered(picture, *thumb, HermiteFilter, 1.0f, nullptr, threads);
  return thumb;
}

std::unique_ptr<TDibGraphic> MakeThumbCell(const TDibGraphic& picture) {
  // The thumbnail is a temporary that lives until the full expression ends, after ThumbCell has
  // read it.
  return ThumbCell(*FitImageToThumb(picture, kThumbCellWidth, kThumbCellHeight));
}

std::unique_ptr<TDibGraphic> ThumbCell(const TDibGraphic& thumb) {
  auto cell = std::make_unique<TDibGraphic>();
  cell->NewImage(kThumbCellWidth, kThumbCellHeight, ifTrueColor, nullptr, 0, 0);
  TDibCanvas canvas(*cell);
  // The white fill comes first, so an empty thumbnail gives a plain white cell.
  canvas.FillRect(Rect(0, 0, kThumbCellWidth, kThumbCellHeight), RGB(255, 255, 255));
  if (thumb.IsEmpty()) return cell;
  const int w = thumb.Width(), h = thumb.Height();
  // Example: a thumbnail 123 wide gets (160 - 123) / 2 = 18.5, which rounds to 18; one at least as
  // wide as the cell sits at 0.
  const int left = w < kThumbCellWidth ? Nearest((kThumbCellWidth - w) / 2.0) : 0;
  const int top = h < kThumbCellHeight ? Nearest((kThumbCellHeight - h) / 2.0) : 0;
  canvas.StretchDraw(Rect(left, top, left + w, top + h), thumb, Rect(0, 0, w, h), TStretchMode::smNearest);
  return cell;
}

std::unique_ptr<TDibGraphic> FramedThumb(const TDibGraphic& cell, int width, int height) {
  auto framed = std::make_unique<TDibGraphic>();
  if (cell.IsEmpty() || width <= 0 || height <= 0) return framed;
  framed->NewImage(width, height, ifTrueColor, nullptr, 0, 0);
  StretchPixels(*framed, Rect(0, 0, width, height), cell, Rect(0, 0, cell.Width(), cell.Height()),
                TStretchMode::smHalftone);
  // A dotted line: every other pixel of the border, counted along both edges alike.
  const auto dot = [&](int x, int y) {
    // Example: on a 5 x 4 picture the top edge gets dots at x 0, 2 and 4 and the bottom edge at x
    // 1 and 3. Corners visited by both loops pass the same test.
    if ((x + y) % 2 == 0) framed->SetPixelColor(x, y, RGB(0, 0, 0));
  };
  for (int x = 0; x < width; ++x) {
    dot(x, 0);
    dot(x, height - 1);
  }
  for (int y = 0; y < height; ++y) {
    dot(0, y);
    dot(width - 1, y);
  }
  return framed;
}

}  // namespace quorel
