/*
 * Moves pictures between TDibGraphic and Qt and draws them with a QPainter. DibToQImage copies the
 * pixels into a separate QImage, while DibMemoryView wraps the graphic's own buffer without
 * copying. DrawDib uses the view where the bit depth allows, flipping it, and falls back to the
 * copy otherwise. AssignFromQImage goes the other way and serves both the clipboard paste and
 * TQtCanvas::CopyRect. TQtCanvas carries the library's canvas calls onto a caller's QPainter, and
 * TDibPainter lets a QPainter draw into a graphic through a true-colour buffer that its destructor
 * writes back.
 */
#include "imaging/qt/dibqt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <cstring>
#include <vector>

#include "platform/displayinfo.h"

namespace quorel {
namespace {

// This number is used only to word the error that PasteFromClipboard raises.
constexpr int kClipboardBitmapFormat = 2;  // the bitmap clipboard format's number

// The table has 2 entries for 1-bit images and 256 for all others, 4-bit included. Entries the
// palette lacks stay black, and palette entries past the table are ignored.
QVector<QRgb> ColorTableOf(const TDibGraphic& image) {
  const int size = 1 << (image.BitCount() == 1 ? 1 : 8);
  QVector<QRgb> table(size, qRgb(0, 0, 0));
  const TLogPalette* pal = image.GetLogPalette();
  for (int i = 0; i < pal->palNumEntries && i < size; ++i) {
    const TRGBQuad& e = pal->palPalEntry[i];
    table[i] = qRgb(e.rgbRed, e.rgbGreen, e.rgbBlue);
  }
  return table;
}

// Shrinking draws are averaged by the library's own halftone stretch before Qt sees them; Qt draws
// the rest without smoothing. Beyond this many destination pixels Qt scales directly.
constexpr int64_t kMaxAveragedPixels = int64_t(4096) * 4096;

}  // namespace

QImage DibToQImage(const TDibGraphic& image) {
  if (image.IsEmpty()) return QImage();
  const int w = image.GetWidth(), h = image.GetHeight();
  QImage out;
  switch (image.BitCount()) {
    case 1:
      out = QImage(w, h, QImage::Format_Mono);
      out.setColorTable(ColorTableOf(image));
      for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), image.ScanLine(y), static_cast<size_t>((w + 7) / 8));
      break;
    case 4:
      out = QImage(w, h, QImage::Format_Indexed8);
      out.setColorTable(ColorTableOf(image));
      for (int y = 0; y < h; ++y) {
        const uint8_t* src = image.ScanLine(y);
        uint8_t* dst = out.scanLine(y);
        // The high nibble holds the even pixel: a source byte 0x3A gives pixel 3 at x 0 and pixel
        // 10 at x 1.
        for (int x = 0; x < w; ++x) dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
      }
      break;
    case 8:
      out = QImage(w, h, QImage::Format_Indexed8);
      out.setColorTable(ColorTableOf(image));
      for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), image.ScanLine(y), static_cast<size_t>(w));
      break;
    default:
      out = QImage(w, h, QImage::Format_BGR888);
      for (int y = 0; y < h; ++y) std::memcpy(out.scanLine(y), image.ScanLine(y), static_cast<size_t>(3 * w));
      out = out.convertToFormat(QImage::Format_RGB888);
      break;
  }
  out.setDotsPerMeterX(image.BitmapInfo().bmiHeader.biXPelsPerMeter);
  out.setDotsPerMeterY(image.BitmapInfo().bmiHeader.biYPelsPerMeter);
  return out;
}

// No pixels are copied: the QImage keeps pointing at the graphic's buffer, so the graphic must
// outlive the view and keep its size. Only 1, 8 and 24 bits are wrapped; any other depth gives a
// null image, which DrawDib takes as the cue to copy instead.
QImage DibMemoryView(const TDibGraphic& image) {
  if (image.IsEmpty()) return QImage();
  const int w = image.GetWidth(), h = image.GetHeight();
  switch (image.BitCount()) {
    case 1: {
      QImage v(image.Bits(), w, h, image.RowStride(), QImage::Format_Mono);
      v.setColorTable(ColorTableOf(image));
      return v;
    }
    case 8: {
      QImage v(image.Bits(), w, h, image.RowStride(), QImage::Format_Indexed8);
      v.setColorTable(ColorTableOf(image));
      return v;
    }
    case 24:
      return QImage(image.Bits(), w, h, image.RowStride(), QImage::Format_BGR888);
    default:
      return QImage();
  }
}

void AssignFromQImage(TDibGraphic& image, const QImage& source) {
  if (source.isNull()) throw EInvalidGraphic("Invalid bitmap");
  // The resolution is 0 when the QImage stores none.
  auto dpiOf = [](int dotsPerMeter) -> uint16_t { return dotsPerMeter > 0 ? PelsPerMeterToDpi(dotsPerMeter) : 0; };
  const uint16_t xDpi = dpiOf(source.dotsPerMeterX()), yDpi = dpiOf(source.dotsPerMeterY());
  const int w = source.width(), h = source.height();
  const bool indexed = !platform::GetDisplayInfo().hasPalette &&
                       (source.depth() == 1 || source.format() == QImage::Format_Indexed8);
  if (indexed) {
    // Format_Mono is most-significant-bit first, the order DibToQImage copies 1-bit rows into, so
    // rows move byte for byte in both directions.
    const QImage src = source.depth() == 1 ? source.convertToFormat(QImage::Format_Mono) : source;
    const QVector<QRgb> table = src.colorTable();
    TLogPalette pal{};
    // An empty table, or one with more than 256 entries, passes no palette to NewImage.
    const bool hasPalette = !table.isEmpty() && table.size() <= 256;
    if (hasPalette) {
      pal.palVersion = 0x300;
      pal.palNumEntries = static_cast<uint16_t>(table.size());
      for (int i = 0; i < table.size(); ++i)
        pal.palPalEntry[i] = TRGBQuad{static_cast<uint8_t>(qBlue(table[i])), static_cast<uint8_t>(qGreen(table[i])),
                                      static_cast<uint8_t>(qRed(table[i])), 0};
    }
    const bool mono = src.depth() == 1;
    image.NewImage(w, h, mono ? ifBlackWhite : ifColor256, hasPalette ? &pal : nullptr, xDpi, yDpi);
    const size_t rowBytes = mono ? static_cast<size_t>((w + 7) / 8) : static_cast<size_t>(w);
    for (int y = 0; y < h; ++y) std::memcpy(image.ScanLine(y), src.constScanLine(y), rowBytes);
    return;
  }
  const QImage src = source.convertToFormat(QImage::Format_BGR888);
  image.NewImage(w, h, ifTrueColor, nullptr, xDpi, yDpi);
  for (int y = 0; y < h; ++y) std::memcpy(image.ScanLine(y), src.constScanLine(y), static_cast<size_t>(3 * w));
}

// Smoothing is turned off, so any scaling is nearest-neighbour. The save and restore give the
// caller back its render hints and transform.
void DrawDib(QPainter& painter, const QRectF& target, const TDibGraphic& image, const QRect& srcRect) {
  if (image.IsEmpty() || target.isEmpty() || srcRect.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QImage view = DibMemoryView(image);
  if (view.isNull()) {
    painter.drawImage(target, DibToQImage(image), srcRect);
  } else {
    // The view's rows run bottom-up: flip the target and take the mirrored source rows.
    const QRect flipped(srcRect.x(), image.GetHeight() - srcRect.y() - srcRect.height(), srcRect.width(),
                        srcRect.height());
    // Example: for an image 100 high, source rows 10 to 29 become view rows 70 to 89, and the -1
    // scale turns them back upright inside the target.
    painter.translate(target.left(), target.top() + target.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, target.width(), target.height()), view, flipped);
  }
  painter.restore();
}

void CopyToClipboard(const TDibGraphic& image) {
  if (image.IsEmpty()) return;
  QGuiApplication::clipboard()->setImage(DibToQImage(image));
}

bool ClipboardHasPicture() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime && mime->hasImage();
}

QImage ClipboardPicture() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime && mime->hasImage() ? qvariant_cast<QImage>(mime->imageData()) : QImage();
}

void PasteFromClipboard(TDibGraphic& image) {
  const QImage picture = ClipboardPicture();
  if (picture.isNull()) throw EInvalidGraphic(Format("Unknown clipboard format, %d", kClipboardBitmapFormat));
  AssignFromQImage(image, picture);
}

// ---- TQtCanvas ----

void TQtCanvas::StretchDraw(const TRect& dstRect, const TDibGraphic& src, const TRect& srcRect, TStretchMode mode,
                            const TDibGraphic* mask) {
  // A masked draw, an averaged shrink and a direct Qt draw are the three paths; empty input of any
  // kind draws nothing.
  if (src.IsEmpty() || dstRect.IsEmpty() || srcRect.IsEmpty()) return;
  const QRectF target(dstRect.Left, dstRect.Top, dstRect.Width(), dstRect.Height());
  const QRect source(srcRect.Left, srcRect.Top, srcRect.Width(), srcRect.Height());
  if (mask) {
    // Transparent pixels (mask bit 1) get alpha 0 and leave the canvas as it was.
    QImage argb = DibToQImage(src).copy(source).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
      for (int x = 0; x < argb.width(); ++x)
        if (mask->GetPixelIndex(srcRect.Left + x, srcRect.Top + y) != 0) line[x] = 0;
    }
    painter_.save();
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_.drawImage(target, argb);
    painter_.restore();
    return;
  }
  const bool shrinking = dstRect.Width() < srcRect.Width() || dstRect.Height() < srcRect.Height();
  // Example: shrinking 8000 x 6000 to 800 x 600 gives 480,000 destination pixels, far under the
  // 16,777,216 limit, so the picture is averaged first.
  if (mode == TStretchMode::smHalftone && shrinking &&
      int64_t(dstRect.Width()) * dstRect.Height() <= kMaxAveragedPixels) {
    TDibGraphic averaged;
    averaged.NewImage(dstRect.Width(), dstRect.Height(), ifTrueColor, nullptr, 0, 0);
    TDibCanvas canvas(averaged);
    canvas.StretchDraw(Rect(0, 0, dstRect.Width(), dstRect.Height()), src, srcRect, mode);
    // The averaged image already has the target's size, so Qt draws it one to one.
    DrawDib(painter_, target, averaged, QRect(0, 0, dstRect.Width(), dstRect.Height()));
    return;
  }
  // Enlarging, a non-halftone mode, or a target over the limit all go to DrawDib's
  // nearest-neighbour scaling.
  DrawDib(painter_, target, src, source);
}

void TQtCanvas::FillRect(const TRect& rect, TColor color) {
  painter_.fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()),
                    QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}

// Width and height build the result because Rect's right and bottom are exclusive while
// QRect::right() is inclusive: QRect(10, 10, 100, 50) gives Rect(10, 10, 110, 60). Without
// clipping or a device, the result is Rect(0, 0, 0, 0).
TRect TQtCanvas::ClipRect() const {
  QRect r;
  if (painter_.hasClipping()) {
    r = painter_.clipBoundingRect().toAlignedRect();
  } else if (painter_.device()) {
    // The inverse transform turns the device's area into drawing coordinates, the same coordinates
    // the clip is reported in.
    r = painter_.transform().inverted().mapRect(QRect(0, 0, painter_.device()->width(), painter_.device()->height()));
  }
  return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

bool TQtCanvas::CopyRect(const TRect& rect, TDibGraphic& dest) const {
  QPaintDevice* device = painter_.device();
  // False also follows a rotating transform or a device other than an image or a pixmap.
  if (!painter_.isActive() || !device || rect.IsEmpty()) return false;
  const QTransform t = painter_.deviceTransform();
  if (t.isRotating()) return false;
  const QRect area = t.mapRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
  QImage part;
  if (device->devType() == QInternal::Image) part = static_cast<const QImage*>(device)->copy(area);
  else if (device->devType() == QInternal::Pixmap) part = static_cast<const QPixmap*>(device)->copy(area).toImage();
  else return false;
  // A flipping transform (the image painter's bottom-up rows) reads back mirrored.
  part = part.mirrored(t.m11() < 0, t.m22() < 0);
  // A scaling transform yields a device area of another size, so the copy is resized to the
  // requested one.
  if (part.width() != rect.Width() || part.height() != rect.Height()) part = part.scaled(rect.Width(), rect.Height());
  // RGB888 sends AssignFromQImage down its true-colour path.
  AssignFromQImage(dest, part.convertToFormat(QImage::Format_RGB888));
  return true;
}

// ---- TDibPainter ----

TDibPainter::TDibPainter(TDibGraphic& image) : image_(image) {
  // For an empty image the painter never begins and the view stays null.
  if (image.IsEmpty()) return;
  TDibGraphic* target = &image;
  if (image.ImageFormat() != ifTrueColor) {
    trueColor_ = std::make_unique<TDibGraphic>();
    trueColor_->NewImage(image.GetWidth(), image.GetHeight(), ifTrueColor, nullptr, image.XDpi(), image.YDpi());
    for (int y = 0; y < image.GetHeight(); ++y) ReadRowBgr(image, y, trueColor_->ScanLine(y));
    target = trueColor_.get();
  }
  view_ = QImage(target->Bits(), target->GetWidth(), target->GetHeight(), target->RowStride(), QImage::Format_BGR888);
  painter_.begin(&view_);
  // The flip puts y 0 at the top row, matching the bottom-up rows that DrawDib also flips.
  painter_.translate(0, target->GetHeight());
  painter_.scale(1, -1);
}

TDibPainter::~TDibPainter() {
  // The painter must end before the read-back so that all painting is in the buffer. A true-colour
  // image was painted in place and needs nothing more.
  if (painter_.isActive()) painter_.end();
  if (!trueColor_) return;
  for (int y = 0; y < image_.GetHeight(); ++y) {
    const uint8_t* p = trueColor_->ScanLine(y);
    // The buffer's rows are blue, green, red, so the bytes are reversed into RGB.
    for (int x = 0; x < image_.GetWidth(); ++x) image_.SetPixelColor(x, y, RGB(p[3 * x + 2], p[3 * x + 1], p[3 * x]));
  }
}

}  // namespace quorel
