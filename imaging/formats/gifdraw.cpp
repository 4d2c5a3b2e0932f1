// Drawing GIF frames: each frame rendered once into an 8-bit image with its colours (and a 1-bit mask of
// its transparent pixels), drawn at its place in the logical screen scaled into the target rectangle.
#include <cmath>

#include "imaging/formats/gifimage.h"

namespace quorel {
namespace {

// Number x Numerator / Denominator, rounded; 0 when the denominator is 0.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return 0;
  return static_cast<int>(std::lrint(double(number) * numerator / denominator));
}

}  // namespace

const TDibGraphic& TGIFSubImage::Bitmap() const {
  if (bitmap_) return *bitmap_;
  auto bitmap = std::make_unique<TDibGraphic>();
  if (width_ > 0 && height_ > 0) {
    const TGIFColorMap& colors = ActiveColorMap();
    if (colors.Count() == 0) throw GIFException(gifmsg::kEmptyColorMap);
    const TPaletteRef palette = colors.ExportPalette();
    bitmap->NewImage(width_, height_, ifColor256, palette.get(), 0, 0);
    if (!data_.empty()) {
      // Indices beyond the colour table show entry 0 (with one warning per frame).
      const int count = colors.Count();
      bool warned = false;
      for (int y = 0; y < height_; ++y) {
        const uint8_t* in = data_.data() + int64_t(y) * width_;
        uint8_t* out = bitmap->ScanLine(y);
        for (int x = 0; x < width_; ++x) {
          uint8_t v = in[x];
          if (v >= count) {
            if (!warned) Warning(gsWarning, gifmsg::kInvalidColor);
            warned = true;
            v = 0;
          }
          out[x] = v;
        }
      }
    }
  }
  bitmap_ = std::move(bitmap);
  return *bitmap_;
}

const TDibGraphic* TGIFSubImage::Mask() const {
  if (maskMade_) return mask_.get();
  maskMade_ = true;
  if (!transparent_ || !gce_ || data_.empty()) return nullptr;
  const uint8_t index = gce_->TransparentColorIndex();
  auto mask = std::make_unique<TDibGraphic>();
  mask->NewImage(width_, height_, ifBlackWhite, nullptr, 0, 0);
  bool any = false;
  for (int y = 0; y < height_; ++y) {
    const uint8_t* in = data_.data() + int64_t(y) * width_;
    uint8_t* out = mask->ScanLine(y);
    for (int x = 0; x < width_; ++x)
      if (in[x] == index) {
        out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        any = true;
      }
  }
  if (any) mask_ = std::move(mask);
  return mask_.get();
}

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool doTransparent, bool doTile) const {
  if (Empty()) return;
  const TDibGraphic& bitmap = Bitmap();
  const TDibGraphic* mask = doTransparent && transparent_ && NeedMask ? Mask() : nullptr;
  const TRect src = Rect(0, 0, width_, height_);
  const int screenWidth = Image && Image->GetWidth() > 0 ? Image->GetWidth() : width_;
  const int screenHeight = Image && Image->GetHeight() > 0 ? Image->GetHeight() : height_;
  if (doTile) {
    for (int y = rect.Top; y < rect.Bottom; y += screenHeight)
      for (int x = rect.Left; x < rect.Right; x += screenWidth) {
        const TRect dst = Rect(x + left_, y + top_, x + left_ + width_, y + top_ + height_);
        canvas.StretchDraw(dst, bitmap, src, TStretchMode::smNearest, mask);
      }
    return;
  }
  const TRect dst = Rect(rect.Left + MulDiv(left_, rect.Width(), screenWidth),
                         rect.Top + MulDiv(top_, rect.Height(), screenHeight),
                         rect.Left + MulDiv(left_ + width_, rect.Width(), screenWidth),
                         rect.Top + MulDiv(top_ + height_, rect.Height(), screenHeight));
  canvas.StretchDraw(dst, bitmap, src, TStretchMode::smNearest, mask);
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const {
  if (drawing_ || Images.Count() == 0) return;
  drawing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{drawing_};
  Images[0]->Draw(canvas, rect, (DrawOptions & doTransparent) != 0, (DrawOptions & doTile) != 0);
}

void TGIFImage::AssignTo(TGraphic& dest) const {
  auto* dib = dynamic_cast<TDibGraphic*>(&dest);
  if (!dib) {
    TGraphic::AssignTo(dest);
    return;
  }
  if (GetEmpty()) {
    dib->Assign(nullptr);
    return;
  }
  if (!bitmap_) {
    const TGIFSubImage& first = *Images[0];
    auto bitmap = std::make_unique<TDibGraphic>();
    if (first.Width() == GetWidth() && first.Height() == GetHeight()) {
      bitmap->Assign(&first.Bitmap());
    } else {
      const TPaletteRef palette = GetPalette();
      if (!palette) throw GIFException(gifmsg::kNoColorTable);
      bitmap->NewImage(GetWidth(), GetHeight(), ifColor256, palette.get(), 0, 0);
      TDibCanvas canvas(*bitmap);
      first.Draw(canvas, Rect(0, 0, GetWidth(), GetHeight()), false, false);
    }
    bitmap_ = std::move(bitmap);
  }
  dib->Assign(bitmap_.get());
}

void TGIFImage::StopDraw() const { FreeBitmap(); }

}  // namespace quorel
