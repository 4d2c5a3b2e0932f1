#pragma once
// The main window's arithmetic and texts, apart from its widgets so they run without a display: the
// zoom box's items and what each means, the "Fit To Window" zoom, the status line of a shown capture,
// the captions of the Send To mail items, and how many cells the thumbnails viewer gets.
#include <array>
#include <string>

#include "imaging/dibgraphic.h"
#include "imaging/imageviewmodel.h"

namespace quorel {

// The zoom box: "Fit To Window", "View 10%", "View 25%", "View 50%", "View 75%", "View 100%", then
// "View 125%" to "View 500%" in steps of 25.
inline constexpr int kZoomBoxItems = 22;
inline constexpr int kZoomFitToWindow = 0;
inline constexpr int kZoomView100 = 5;
const std::array<std::string, kZoomBoxItems>& ZoomBoxTexts();
// The percent of a zoom box item (10, 25, 50, 75, 100, 125, ... 500); 0 for "Fit To Window" and for an
// index outside the box.
int ZoomBoxPercent(int index);

// "Fit To Window": the largest whole percent at which the picture shows without either scroll bar in
// a viewer with Area (its size without bars and the bars' thickness), at least 1.
int FitToWindowPercent(int pictureWidth, int pictureHeight, const TViewArea& area);

// The status line of a capture file shown in the main viewer: the path, ", ", width "x" height, then
// "x256" for a ".gif" file (whatever its real depth) or the colour text of the picture's format
// (", 2 colors", ", 16 gray colors", ", 256 gray colors", ", 16 colors", ", 256 colors", ", High Color").
std::string StatusLineText(const std::string& fileName, int width, int height, TImageFormat format);

// The caption of a Send To mail item: the entry's file name with the letters A to Z lower-cased, cut
// where ".desktop" begins (the whole name when it has none).
std::string SendToCaption(const std::string& path);
// The mail menus list at most this many Send To entries after "Mail Recipient".
inline constexpr int kMaxSendToItems = 20;

// The thumbnails viewer shows at most this many captures.
inline constexpr int kMaxThumbCells = 255;
// The thumbnails viewer's quality when "quality.dat" is missing or does not hold a number.
inline constexpr int kThumbQualityUnknown = 4;

}  // namespace quorel
