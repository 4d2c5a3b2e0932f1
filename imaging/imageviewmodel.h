#pragma once
// The arithmetic of the image viewer control, kept apart from the widget so that it runs without a
// display: the zoom of each zoom mode, the displayed size of the picture, which scroll bars show, where a
// centred picture sits, scrolling, panning with the mouse and the rubber-band selection.
//
// Coordinates: "client" points are relative to the viewer's visible area (without scroll bars);
// "display" points are pixels of the zoomed picture (0 .. DisplayWidth - 1); "picture" points are
// pixels of the image itself.
#include <cstdint>

#include "imaging/canvas.h"

namespace quorel {

enum TZoomMode : uint8_t {
  zmOriginalSize = 0,
  zmFullPage = 1,
  zmFitWidth = 2,
  zmFitHeight = 3,
  zmPercent = 4,
  zmFitToPage = 5,
};

enum TMouseMode : uint8_t { mmDrag = 0, mmQuickSelect = 1, mmNone = 2, mmQuickSelectKeep = 3 };

// The largest displayed width or height. The picture is rendered only where it is visible, so this
// bounds coordinates and scroll ranges, not memory; a larger zoom is reduced to fit it.
constexpr int kMaxDisplayExtent = 1 << 24;

// The viewer's inner area when neither scroll bar shows, and the thickness of each bar.
struct TViewArea {
  int width = 0;
  int height = 0;
  int vertBarWidth = 0;
  int horzBarHeight = 0;
  friend bool operator==(const TViewArea&, const TViewArea&) = default;
};

class TImageViewModel {
public:
  // The picture's size; 0 x 0 (or either 0) is an empty picture.
  void SetPicture(int width, int height);
  bool PictureEmpty() const { return pictureWidth_ <= 0 || pictureHeight_ <= 0; }
  int PictureWidth() const { return pictureWidth_; }
  int PictureHeight() const { return pictureHeight_; }

  void SetArea(const TViewArea& area) { area_ = area; }
  const TViewArea& Area() const { return area_; }

  TZoomMode ZoomMode() const { return zoomMode_; }
  void SetZoomMode(TZoomMode mode) { zoomMode_ = mode; }
  float ZoomPercent() const { return zoomPercent_; }
  // Ignored (returns false) when the picture is empty or the value is not above 0.1; otherwise stores
  // it and switches to zmPercent.
  bool SetZoomPercent(float value);
  bool Centered() const { return centered_; }
  void SetCentered(bool value) { centered_ = value; }

  // Computes the zoom of the current mode, the displayed size, the scroll bars and the picture's
  // place, and scrolls back to the top left. Returns true when the zoom counts as changed (the
  // rounded old zoom differs from the new one): the viewer then reports it. Nothing is laid out for
  // an empty picture (no bars, display 0 x 0).
  bool Layout();

  int DisplayWidth() const { return displayWidth_; }
  int DisplayHeight() const { return displayHeight_; }
  bool HorzBarVisible() const { return horzBar_; }
  bool VertBarVisible() const { return vertBar_; }
  // The visible area with the scroll bars that show taken off.
  int ClientWidth() const;
  int ClientHeight() const;
  // Where the displayed picture's top left sits in the client area when not scrolled.
  TPoint Origin() const { return origin_; }

  // Scroll positions, 0 .. HorzMax / VertMax (0 when that bar is hidden).
  int HorzPos() const { return horzPos_; }
  int VertPos() const { return vertPos_; }
  int HorzMax() const;
  int VertMax() const;
  void SetScrollPos(int horz, int vert);

  TPoint ClientToDisplay(TPoint p) const { return TPoint{p.X + horzPos_ - origin_.X, p.Y + vertPos_ - origin_.Y}; }
  TPoint DisplayToClient(TPoint p) const { return TPoint{p.X - horzPos_ + origin_.X, p.Y - vertPos_ + origin_.Y}; }
  bool InsideDisplay(TPoint p) const { return p.X >= 0 && p.Y >= 0 && p.X < displayWidth_ && p.Y < displayHeight_; }
  // The part of the displayed picture inside the client area, in display coordinates.
  TRect VisibleDisplayRect() const;
  // The picture pixels that a rectangle of the displayed picture shows (the smallest rectangle of
  // whole picture pixels covering it, within the picture).
  TRect DisplayRectToPicture(const TRect& r) const;

  // Panning: the display point pressed stays under the mouse while it moves.
  void BeginDrag(TPoint displayPoint) { dragStart_ = displayPoint; }
  void DragTo(TPoint displayPoint);

  // The rubber band: corners in display coordinates. SelectTo clamps the moving corner to the
  // displayed picture; EndSelect clamps the release point to 0 .. DisplayWidth / DisplayHeight and
  // returns the ordered rectangle (empty when thinner than one pixel either way).
  void BeginSelect(TPoint displayPoint);
  void SelectTo(TPoint displayPoint);
  TRect EndSelect(TPoint displayPoint) const;
  // The outline being drawn: from the start corner to the moving corner, ordered, both corners inside.
  TRect BandRect() const;

private:
  double ComputeZoom() const;
  TPoint ClampInside(TPoint displayPoint) const;

  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  TViewArea area_;
  TZoomMode zoomMode_ = zmOriginalSize;
  float zoomPercent_ = 100.0f;
  bool centered_ = false;
  int displayWidth_ = 0;
  int displayHeight_ = 0;
  bool horzBar_ = false;
  bool vertBar_ = false;
  TPoint origin_;
  int horzPos_ = 0;
  int vertPos_ = 0;
  TPoint dragStart_;
  TPoint selStart_;
  TPoint selEnd_;
};

}  // namespace quorel
