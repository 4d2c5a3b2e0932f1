/*
 * Wraps a TFastDIB's memory in a QImage, and the drawing, clipboard and control code all go
 * through that one conversion. TFastIMG::paintEvent picks a placement rectangle by draw style and
 * draws the picture there, either 1:1, through Qt's stretch, or through DrawScaled's resized
 * buffer_. It then fills the rest of the client area with the background brush. Loading runs
 * SetPicture, then LoadFromStream, then PictureChanged, which resizes the control when AutoSize is
 * on and schedules a repaint.
 */
#include "editor/fastimg.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>
#include <filesystem>

#include "editor/core/fastfiles.h"
#include "editor/core/fastsize.h"

namespace quorel {

namespace {

// Reads the first Entries palette colours in order, dropping alpha; callers pass 2, 16 or 256 by
// bit depth.
QList<QRgb> ColorTable(const TFastDIB& dib, int entries) {
  QList<QRgb> table;
  table.reserve(entries);
  for (int i = 0; i < entries; ++i) {
    const TFColorA& c = dib.Colors()[size_t(i)];
    table.push_back(qRgb(c.r, c.g, c.b));
  }
  return table;
}

}  // namespace

QImage FastDIBImage(const TFastDIB& dib) {
  if (dib.Empty()) return {};
  const int w = dib.Width(), h = dib.AbsHeight(), stride = dib.BWidth();
  const uchar* bits = dib.Bits();
  switch (dib.Bpp()) {
    case 1: {
      QImage image(bits, w, h, stride, QImage::Format_Mono);
      image.setColorTable(ColorTable(dib, 2));
      return image;
    }
    case 4: {  // Qt has no 4-bit format: spread the nibbles into bytes
      QImage image(w, h, QImage::Format_Indexed8);
      for (int y = 0; y < h; ++y) {
        const uint8_t* row = dib.Scanlines(y);
        uchar* out = image.scanLine(y);
        // Even x takes the high nibble and odd x the low one: x = 5 reads the low four bits of
        // byte 2.
        for (int x = 0; x < w; ++x) out[x] = (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
      }
      image.setColorTable(ColorTable(dib, 16));
      return image;
    }
    case 8: {
      QImage image(bits, w, h, stride, QImage::Format_Indexed8);
      image.setColorTable(ColorTable(dib, 256));
      return image;
    }
    case 16:
      return QImage(bits, w, h, stride, dib.BitFormat() == 555 ? QImage::Format_RGB555 : QImage::Format_RGB16);
    case 24:
      return QImage(bits, w, h, stride, QImage::Format_BGR888);
    case 32:
      return QImage(bits, w, h, stride, QImage::Format_RGB32);
    default:
      return {};
  }
}

void Draw(const TFastDIB& dib, QPainter& painter, int x, int y) {
  const QImage image = FastDIBImage(dib);
  if (!image.isNull()) painter.drawImage(QPoint(x, y), image);
}

void Stretch(const TFastDIB& dib, QPainter& painter, int x, int y, int w, int h) {
  const QImage image = FastDIBImage(dib);
  if (image.isNull() || w <= 0 || h <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRect(x, y, w, h), image);
  painter.restore();
}

void TileDraw(const TFastDIB& dib, QPainter& painter, int x, int y, int w, int h) {
  const QImage image = FastDIBImage(dib);
  if (image.isNull() || w <= 0 || h <= 0) return;
  painter.save();
  painter.setClipRect(QRect(x, y, w, h), Qt::IntersectClip);
  // Tiles start at whole multiples of the picture size; the clip rectangle cuts the last row and
  // column at W x H.
  for (int ty = 0; ty < h; ty += image.height())
    for (int tx = 0; tx < w; tx += image.width()) painter.drawImage(QPoint(x + tx, y + ty), image);
  painter.restore();
}

void CopyFastDIBToClipboard(const TFastDIB& dib) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Cleared first, so an empty bitmap or an unhandled depth leaves the clipboard empty rather than
  // holding an older picture.
  clipboard->clear();
  const QImage image = FastDIBImage(dib);
  if (!image.isNull()) clipboard->setImage(image.copy());  // the clipboard keeps its own pixels
}

TFastIMG::TFastIMG(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted: no background erase first
  resize(100, 100);
}

void TFastIMG::SetPicture(const std::string& fileName) {
  // Any path that is not a regular file, a directory included, empties Bmp and buffer_ but leaves
  // the control's size alone.
  if (!std::filesystem::is_regular_file(fileName)) {
    picture_ = "(None)";
    Bmp.Clear();
    buffer_.Clear();
    update();
    return;
  }
  TFileStream stream(fileName, fmOpenRead | fmRegularOnly);
  LoadFromStream(stream);
}

void TFastIMG::LoadFromStream(TStream& stream) {
  // The qualified name calls the free reader rather than recursing into this member.
  quorel::LoadFromStream(Bmp, stream);
  picture_ = "(TFastDIB)";
  PictureChanged();
}

void TFastIMG::PictureChanged() {
  if (autoSize_ && !Bmp.Empty()) resize(Bmp.Width(), Bmp.AbsHeight());
  update();
}

void TFastIMG::SetAutoSize(bool value) {
  autoSize_ = value;
  PictureChanged();
}

void TFastIMG::SetSizeMode(TSizeMode value) {
  sizeMode_ = value;
  // smGDI draws through Qt, so the resized buffer is no longer needed.
  if (value == smGDI) buffer_.Clear();
  update();
}

void TFastIMG::SetDrawStyle(TDrawStyle value) {
  drawStyle_ = value;
  update();
}

// The picture scaled into Target: resized into the buffer by the fast resizers, or stretched by Qt.
void TFastIMG::DrawScaled(QPainter& painter, const QRect& target) {
  // Pictures under 8 bits go through Qt's stretch whatever the size mode, so the fast resizers
  // only see 8 bits or more.
  if (sizeMode_ == smGDI || Bmp.Bpp() < 8) {
    Stretch(Bmp, painter, target.x(), target.y(), target.width(), target.height());
    return;
  }
  if (target.width() <= 0 || target.height() <= 0) return;
  buffer_.SetSize(target.width(), target.height(), Bmp.BitFormat(), Bmp.Bpp());
  // The palette is copied so an 8-bit buffer indexes the same colours as the picture.
  buffer_.Colors() = Bmp.Colors();
  if (sizeMode_ == smFast || Bmp.Bpp() == 16)
    FastResize(Bmp, buffer_);
  else
    FastBilinear(Bmp, buffer_);
  Draw(buffer_, painter, target.x(), target.y());
}

void TFastIMG::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QBrush brush = palette().brush(backgroundRole());
  const QRect client = rect();
  if (Bmp.Empty()) {
    painter.fillRect(client, brush);
    return;
  }
  const int w = Bmp.Width(), h = Bmp.AbsHeight(), cw = client.width(), ch = client.height();
  QRect picture(0, 0, w, h);  // where the picture lands; the rest of the client area gets the brush
  switch (drawStyle_) {
    case dsDraw:
      Draw(Bmp, painter, 0, 0);
      break;
    case dsStretch:
      picture = client;
      if (w == cw && h == ch)
        Draw(Bmp, painter, 0, 0);
      else
        DrawScaled(painter, client);
      break;
    case dsResize: {
      // Fits by the smaller ratio. A 200 x 100 picture in a 300 x 300 client gives rx 1.5 and ry
      // 3, so the height is 150, the top is (300 - 150) / 2 = 75, and the width is full.
      const double rx = double(cw) / w, ry = double(ch) / h;
      if (rx < ry) {
        const int sh = int(std::nearbyint(h * rx));
        picture = QRect(0, int(std::nearbyint((ch - sh) / 2.0)), cw, sh);
      } else {
        const int sw = int(std::nearbyint(w * ry));
        picture = QRect(int(std::nearbyint((cw - sw) / 2.0)), 0, sw, ch);
      }
      DrawScaled(painter, picture);
      break;
    }
    case dsTile:
      picture = client;
      TileDraw(Bmp, painter, 0, 0, cw, ch);
      break;
    case dsCenter:
      // A picture larger than the client gets a negative offset, so its middle shows: 300 wide in
      // 100 gives x = -100.
      picture.moveTo((cw - w) / 2, (ch - h) / 2);
      Draw(Bmp, painter, picture.x(), picture.y());
      break;
  }
  // Only the bands outside the picture are filled; with WA_OpaquePaintEvent nothing else clears
  // them.
  for (const QRect& band : QRegion(client).subtracted(QRegion(picture))) painter.fillRect(band, brush);
}

}  // namespace quorel
