#pragma once
// Geometry types and the drawing surface that graphics draw themselves on. The library draws through
// this interface only: a canvas over an image's own pixels lives here (TDibCanvas), and the Qt side
// supplies a canvas over a QPainter for windows, printers and the clipboard.
#include <algorithm>
#include <cstdint>
#include <memory>

namespace quorel {

using TColor = uint32_t;  // a COLORREF: red in bits 0-7, green 8-15, blue 16-23

constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr uint8_t GetRValue(TColor c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(TColor c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(TColor c) { return static_cast<uint8_t>(c >> 16); }

struct TPoint {
  int X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
inline TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.IsEmpty()) return TRect{};
  return r;
}

// How a picture is scaled onto a canvas: nearest samples the source pixel under each destination pixel's
// centre; halftone averages the source box when shrinking and replicates pixels when enlarging.
enum class TStretchMode { smNearest, smHalftone };

class TDibGraphic;

class TCanvas {
public:
  virtual ~TCanvas() { *alive_ = false; }
  // Draws SrcRect of the image into DstRect, scaled. With a mask (a 1-bit image the size of Src),
  // source pixels whose mask bit is 1 are transparent and leave the canvas as it was.
  virtual void StretchDraw(const TRect& dstRect, const TDibGraphic& src, const TRect& srcRect, TStretchMode mode,
                           const TDibGraphic* mask = nullptr) = 0;
  virtual void FillRect(const TRect& rect, TColor color) = 0;
  // The drawable area in canvas coordinates.
  virtual TRect ClipRect() const = 0;
  // Copies the canvas area under Rect into Dest, made a true-colour image of Rect's size; false (and
  // Dest untouched) when the canvas cannot be read back.
  virtual bool CopyRect(const TRect& rect, TDibGraphic& dest) const {
    (void)rect;
    (void)dest;
    return false;
  }
  // False once the canvas can no longer be drawn on (its device has ended).
  virtual bool Valid() const { return true; }
  // True for a canvas on a picture in memory, which keeps what is drawn on it (an animation may paint
  // straight on it); false for a window's canvas, which is painted again from a copy.
  virtual bool KeepsPixels() const { return false; }
  // Turns false when the canvas is destroyed: whoever keeps drawing on it after a call returns (the GIF
  // animation painter) checks it first.
  std::shared_ptr<const bool> AliveFlag() const { return alive_; }

private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A canvas over the pixels of an image (any format): palette images receive the nearest palette entry.
class TDibCanvas : public TCanvas {
public:
  explicit TDibCanvas(TDibGraphic& target) : target_(target) {}
  void StretchDraw(const TRect& dstRect, const TDibGraphic& src, const TRect& srcRect, TStretchMode mode,
                   const TDibGraphic* mask = nullptr) override;
  void FillRect(const TRect& rect, TColor color) override;
  TRect ClipRect() const override;
  bool CopyRect(const TRect& rect, TDibGraphic& dest) const override;
  bool KeepsPixels() const override { return true; }

private:
  TDibGraphic& target_;
};

}  // namespace quorel
