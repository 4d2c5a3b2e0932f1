#pragma once
// The page layouts of the program's print commands, worked out as plans before anything is drawn: the
// pages, each with its placed pictures and text lines, computed only from the page size, the screen
// size, the height of a text line and the sizes of the pictures. The drawing (imaging/qt/printlayouts.h)
// only walks a plan. All values are printer pixels; every conversion to an integer truncates toward zero
// unless a function says otherwise.
//
// Also here: the thumbnail of a picture (FitImageToThumb) and the 160 x 120 cell of a thumbnail sheet,
// which the thumbnails viewer shares.
#include <memory>
#include <vector>

#include "imaging/canvas.h"
#include "imaging/dibgraphic.h"
#include "imaging/printfit.h"

namespace quorel {

// Gap between pictures and between rows (many to a page, thumbnail sheet).
inline constexpr int kPrintGap = 50;
// From a picture's bottom to the top of its name line.
inline constexpr int kPrintNameOffset = 10;
// Between a caption line and its picture.
inline constexpr int kPrintCaptionGap = 20;
// Pictures this many rows high or higher are refused by the stretch, many-to-a-page and caption prints.
inline constexpr int kTooTallToPrint = 1025;
// The cell of a thumbnail sheet, in screen pixels.
inline constexpr int kThumbCellWidth = 160;
inline constexpr int kThumbCellHeight = 120;

inline bool IsTooTallToPrint(int height) { return height >= kTooTallToPrint; }

// What every plan is computed from. Screen sizes below 1 count as 1.
struct TPageGeometry {
  int pageWidth = 0;  // PW
  int pageHeight = 0;  // PH
  int screenWidth = 1;  // SW
  int screenHeight = 1;  // SH
  int lineHeight = 0;  // L, the height of a text line
};

struct TPictureSize {
  int width = 0;
  int height = 0;
};

// A picture of the input (by its index) drawn into Target.
struct TPlacedPicture {
  int item = 0;
  TRect target;
  friend bool operator==(const TPlacedPicture&, const TPlacedPicture&) = default;
};
// The name line of a picture of the input (by its index); At is the top-left corner of the line.
struct TPlacedName {
  int item = 0;
  TPoint at;
  friend bool operator==(const TPlacedName&, const TPlacedName&) = default;
};
struct TPlannedPage {
  std::vector<TPlacedPicture> pictures;
  std::vector<TPlacedName> names;
};
struct TPrintPlan {
  std::vector<TPlannedPage> pages;
  // Pictures that cannot be placed even alone on an empty page (their printed height and name line
  // are higher than the page), in input order. Pictures without pixels are left out silently.
  std::vector<int> refused;
};

// Many to a page: the pictures in input order, each at its page-fit size (printfit.h) with its name
// line below, left to right in rows. A picture that does not fit the rest of a row lets the following
// pictures try that place; when none fits the row, a new row starts below the lowest name line. A page
// is full when the picture tried does not fit below. Refused pictures are listed before any page.
TPrintPlan PlanManyToAPage(const std::vector<TPictureSize>& pictures, const TPageGeometry& page);

// The thumbnail sheet of Count cells: each cell at the page-fit size of a 160 x 120 picture with its
// name line below, as many columns as fit the page's width and as many rows as fit its height (at least
// one of each); a new page only when another cell follows a full page.
TPrintPlan PlanThumbnailSheet(int count, const TPageGeometry& page);

// A picture with a caption line: the picture at its page-fit size centred on the page, the line
// LineWidth wide centred above it (20 pixels above its top) or below it (20 pixels below its bottom),
// at the left edge when wider than the page, and held on the page. Picture is empty for a picture
// without pixels.
struct TCaptionPlan {
  TRect picture;
  TPoint line;
};
TCaptionPlan PlanCaption(const TPictureSize& picture, const TPageGeometry& page, int lineWidth, bool above);

// The size a Width x Height picture is shrunk (or enlarged) to so that it fills MaxWidth x MaxHeight
// in one direction: the full width for a picture wider than high, else the full height, the other side
// in proportion (rounded to nearest, halves to even), then stepped down until it fits. Never below 1 x 1;
// an empty picture or bound gives 0 x 0.
TPictureSize ThumbSize(int width, int height, int maxWidth, int maxHeight);
// A true-colour copy of Picture at its ThumbSize, resampled with the Hermite filter on Threads threads
// (0: one per processor). Empty when Picture is empty.
std::unique_ptr<TDibGraphic> FitImageToThumb(const TDibGraphic& picture, int maxWidth, int maxHeight,
                                             int threads = 0);
// The 160 x 120 white cell of a thumbnail sheet with Picture's thumbnail centred in it.
std::unique_ptr<TDibGraphic> MakeThumbCell(const TDibGraphic& picture);
// The same cell around a thumbnail already fitted (FitImageToThumb with 160 x 120).
std::unique_ptr<TDibGraphic> ThumbCell(const TDibGraphic& thumb);
// Cell as printed: stretched to Width x Height, with a dotted black frame one pixel wide on its border.
std::unique_ptr<TDibGraphic> FramedThumb(const TDibGraphic& cell, int width, int height);

}  // namespace quorel
