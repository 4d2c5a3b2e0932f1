#include "imaging/imageviewmodel.h"

#include <algorithm>
#include <cmath>

namespace quorel {
namespace {

// Trunc(Length x Zoom / 100), at least 1 and at most kMaxDisplayExtent. The tiny relative allowance keeps
// a fitted side from losing a pixel to the rounding of Client / Length x Length.
int DisplayExtent(int length, double zoom) {
  const double exact = double(length) * zoom / 100.0;
  const double value = std::floor(exact + exact * 1e-9);
  return static_cast<int>(std::clamp(value, 1.0, double(kMaxDisplayExtent)));
}

}  // namespace

void TImageViewModel::SetPicture(int width, int height) {
  pictureWidth_ = std::max(width, 0);
  pictureHeight_ = std::max(height, 0);
}

bool TImageViewModel::SetZoomPercent(float value) {
  if (PictureEmpty() || !(value > 0.1f)) return false;
  zoomPercent_ = value;
  zoomMode_ = zmPercent;
  return true;
}

// The zoom of the current mode, computed from the area without scroll bars in one step, so that the
// result never depends on which bars showed before (no search, no back and forth on a tiny window).
double TImageViewModel::ComputeZoom() const {
  const double w = pictureWidth_, h = pictureHeight_;
  const double areaW = std::max(area_.width, 0), areaH = std::max(area_.height, 0);
  double zoom = 100.0;
  switch (zoomMode_) {
    case zmOriginalSize: zoom = 100.0; break;
    case zmFullPage:
    case zmFitToPage:
      zoom = 100.0 * std::min(areaW / w, areaH / h);
      if (zoomMode_ == zmFitToPage) zoom = std::min(zoom, 100.0);
      break;
    case zmFitWidth:
      // The width of the area; when the picture is then too high, the width left beside the vertical
      // scroll bar it needs.
      zoom = 100.0 * areaW / w;
      if (DisplayExtent(pictureHeight_, zoom) > areaH)
        zoom = 100.0 * std::max(areaW - area_.vertBarWidth, 0.0) / w;
      break;
    case zmFitHeight: zoom = 100.0 * areaH / h; break;
    case zmPercent: zoom = zoomPercent_; break;
  }
  return std::min(zoom, 100.0 * kMaxDisplayExtent / std::max(w, h));
}

bool TImageViewModel::Layout() {
  horzPos_ = vertPos_ = 0;
  if (PictureEmpty()) {
    displayWidth_ = displayHeight_ = 0;
    horzBar_ = vertBar_ = false;
    origin_ = TPoint{};
    return false;
  }
  const float old = zoomPercent_;
  const double zoom = ComputeZoom();
  zoomPercent_ = static_cast<float>(zoom);
  const bool changed = std::nearbyint(old) != zoomPercent_;

  displayWidth_ = DisplayExtent(pictureWidth_, zoom);
  displayHeight_ = DisplayExtent(pictureHeight_, zoom);

  // A bar shows when the picture does not fit; one bar taking room can make the other one needed.
  horzBar_ = displayWidth_ > area_.width;
  vertBar_ = displayHeight_ > area_.height;
  if (horzBar_ && !vertBar_) vertBar_ = displayHeight_ > area_.height - area_.horzBarHeight;
  if (vertBar_ && !horzBar_) horzBar_ = displayWidth_ > area_.width - area_.vertBarWidth;

  origin_ = TPoint{};
  if (centered_) {
    if (displayWidth_ < ClientWidth()) origin_.X = (ClientWidth() - displayWidth_) / 2;
    if (displayHeight_ < ClientHeight()) origin_.Y = (ClientHeight() - displayHeight_) / 2;
  }
  return changed;
}

int TImageViewModel::ClientWidth() const { return std::max(area_.width - (vertBar_ ? area_.vertBarWidth : 0), 0); }
int TImageViewModel::ClientHeight() const {
  return std::max(area_.height - (horzBar_ ? area_.horzBarHeight : 0), 0);
}

int TImageViewModel::HorzMax() const { return horzBar_ ? std::max(displayWidth_ - ClientWidth(), 0) : 0; }
int TImageViewModel::VertMax() const { return vertBar_ ? std::max(displayHeight_ - ClientHeight(), 0) : 0; }

void TImageViewModel::SetScrollPos(int horz, int vert) {
  horzPos_ = std::clamp(horz, 0, HorzMax());
  vertPos_ = std::clamp(vert, 0, VertMax());
}

TRect TImageViewModel::VisibleDisplayRect() const {
  const TPoint topLeft = ClientToDisplay(TPoint{0, 0});
  return IntersectRect(Rect(topLeft.X, topLeft.Y, topLeft.X + ClientWidth(), topLeft.Y + ClientHeight()),
                       Rect(0, 0, displayWidth_, displayHeight_));
}

TRect TImageViewModel::DisplayRectToPicture(const TRect& r) const {
  if (PictureEmpty() || displayWidth_ <= 0 || displayHeight_ <= 0) return TRect{};
  auto down = [](int v, int picture, int display) {
    return static_cast<int>(int64_t(std::clamp(v, 0, display)) * picture / display);
  };
  auto up = [](int v, int picture, int display) {
    return static_cast<int>((int64_t(std::clamp(v, 0, display)) * picture + display - 1) / display);
  };
  return Rect(down(r.Left, pictureWidth_, displayWidth_), down(r.Top, pictureHeight_, displayHeight_),
              up(r.Right, pictureWidth_, displayWidth_), up(r.Bottom, pictureHeight_, displayHeight_));
}

void TImageViewModel::DragTo(TPoint displayPoint) {
  SetScrollPos(horzPos_ + dragStart_.X - displayPoint.X, vertPos_ + dragStart_.Y - displayPoint.Y);
}

TPoint TImageViewModel::ClampInside(TPoint p) const {
  return TPoint{std::clamp(p.X, 0, std::max(displayWidth_ - 1, 0)), std::clamp(p.Y, 0, std::max(displayHeight_ - 1, 0))};
}

void TImageViewModel::BeginSelect(TPoint displayPoint) { selStart_ = selEnd_ = ClampInside(displayPoint); }

void TImageViewModel::SelectTo(TPoint displayPoint) { selEnd_ = ClampInside(displayPoint); }

TRect TImageViewModel::EndSelect(TPoint displayPoint) const {
  const int x = std::clamp(displayPoint.X, 0, displayWidth_);
  const int y = std::clamp(displayPoint.Y, 0, displayHeight_);
  return Rect(std::min(selStart_.X, x), std::min(selStart_.Y, y), std::max(selStart_.X, x), std::max(selStart_.Y, y));
}

TRect TImageViewModel::BandRect() const {
  return Rect(std::min(selStart_.X, selEnd_.X), std::min(selStart_.Y, selEnd_.Y), std::max(selStart_.X, selEnd_.X),
              std::max(selStart_.Y, selEnd_.Y));
}

}  // namespace quorel
