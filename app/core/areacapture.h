#pragma once
// The plain arithmetic of the capture modes in which the user points out the area: the rectangle and
// ellipse drawn with the mouse, the rectangle kept in "repeat.dat" for the repeat modes, the ellipse's
// cut of a picture, and the magnifier's grab area and its stored factor in "zoommode.dat".
//
// Rectangles are in root (screen) device pixels, right and bottom edges exclusive (platform/geometry.h).
// Pictures are true-colour TDibGraphic images. Nothing here keeps state between calls; the file routines
// raise EFCreateError when a file cannot be written and never raise on reading.
#include <optional>
#include <string>

#include "imaging/dibgraphic.h"
#include "platform/geometry.h"

namespace quorel {

// The rectangle spanned by two corners: smaller coordinates left and top.
platform::Rect NormalizeRect(platform::Point a, platform::Point b);

// "repeat.dat": four lines Left, Top, Right and Bottom in decimal, each ended by CR LF.
// ReadRepeatRect reads four whole numbers (C locale), normalises them and clips them to Screen; nothing
// when the file is missing, holds fewer than four numbers or anything else, or the rectangle is empty
// once clipped, so that a damaged file counts as no file at all.
std::optional<platform::Rect> ReadRepeatRect(const std::string& path, const platform::Rect& screen);
// Replaces the file through a temporary file and rename; raises EFCreateError (the old file stays).
void WriteRepeatRect(const std::string& path, const platform::Rect& r);

// Dest := area R of Screen, a picture of the whole root whose top-left pixel is root (0, 0); parts of R
// off the picture are black. An empty R leaves Dest empty.
void CutScreenPicture(const TDibGraphic& screen, const platform::Rect& r, TDibGraphic& dest);

// Whether pixel (X, Y) of a Width x Height picture lies in its ellipse: the ellipse inscribed in
// (1, 1, Width - 1, Height - 1), a pixel being inside when its centre is.
bool InsideCaptureEllipse(int x, int y, int width, int height);
// Makes every pixel of Picture outside its ellipse white; with Outline the ellipse's rim (its inside
// pixels that touch an outside pixel, left, right, above or below) becomes black, a 1-pixel outline.
void ClipToEllipse(TDibGraphic& picture, bool outline);

// The magnifier: its picture is 294 x 170 pixels and enlarges 2, 4 or 8 times.
inline constexpr int kZoomImageWidth = 294;
inline constexpr int kZoomImageHeight = 170;
// The area the magnifier grabs with the pointer at Cursor: from the cursor right and down, the picture's
// size divided by Factor, rounded to the nearest whole number with halves to even (294 / 4 = 73.5 gives
// 74, 170 / 4 = 42.5 gives 42).
platform::Rect ZoomGrabRect(platform::Point cursor, int imageWidth, int imageHeight, int factor);
// Whether the pointer is on the magnifier's own frame WR: its edges and one pixel beyond the right and
// bottom edges count as on it.
bool PointerOnMagnifier(platform::Point p, const platform::Rect& frame);
// "zoommode.dat": one line "2", "4" or "8". Anything else, or no file, gives 2.
int ReadZoomFactor(const std::string& path);
void WriteZoomFactor(const std::string& path, int factor);  // raises EFCreateError
// Dest := Source stretched to Width x Height by nearest sampling at each target pixel's centre. An
// empty Source gives a black picture.
void StretchNearest(const TDibGraphic& source, int width, int height, TDibGraphic& dest);

}  // namespace quorel
