#pragma once
// The image model's Qt side: pictures as QImages (copies and no-copy views), images from QImages (the
// clipboard, the screen), a TCanvas over a QPainter, and painting with QPainter on an image's own pixels.
#include <QImage>
#include <QPainter>
#include <memory>

#include "imaging/canvas.h"
#include "imaging/dibgraphic.h"

namespace quorel {

// A top-down copy of the picture: 1-bit as Mono, 4- and 8-bit as Indexed8 with the palette's colours,
// true colour as RGB888. An empty image gives a null QImage.
QImage DibToQImage(const TDibGraphic& image);

// The picture's own memory seen as a QImage without copying (rows bottom-up: draw it through
// DrawDib, which flips it). Null for 4-bit images, which Qt has no format for.
QImage DibMemoryView(const TDibGraphic& image);

// Fills Image from a QImage as a bitmap handle is read: 1-bit and 8-bit indexed pictures keep their
// bit count and colour table (a table of 1-256 entries becomes the palette, else the default one),
// every other depth becomes true colour; the resolution is taken from the dots per metre (a value
// outside 0..65535 dpi means the screen's). A null QImage raises EInvalidGraphic "Invalid bitmap".
void AssignFromQImage(TDibGraphic& image, const QImage& source);

// Draws SrcRect of the picture into Target on a painter, scaled (nearest: no smoothing).
void DrawDib(QPainter& painter, const QRectF& target, const TDibGraphic& image, const QRect& srcRect);

// The clipboard: CopyToClipboard puts the picture on the system clipboard as a bitmap;
// PasteFromClipboard reads the clipboard's bitmap into Image and raises EInvalidGraphic
// "Unknown clipboard format, %d" when the clipboard holds no picture. ClipboardPicture is the
// clipboard's picture as it stands, null when it holds none.
void CopyToClipboard(const TDibGraphic& image);
void PasteFromClipboard(TDibGraphic& image);
bool ClipboardHasPicture();
QImage ClipboardPicture();

// A canvas over a QPainter (windows, printers, QImages).
class TQtCanvas : public TCanvas {
public:
  explicit TQtCanvas(QPainter& painter) : painter_(painter) {}
  void StretchDraw(const TRect& dstRect, const TDibGraphic& src, const TRect& srcRect, TStretchMode mode,
                   const TDibGraphic* mask = nullptr) override;
  void FillRect(const TRect& rect, TColor color) override;
  TRect ClipRect() const override;
  // Reads back pictures painted on a QImage or a QPixmap (other devices cannot be read).
  bool CopyRect(const TRect& rect, TDibGraphic& dest) const override;
  bool Valid() const override { return painter_.isActive(); }
  QPainter& Painter() { return painter_; }

private:
  QPainter& painter_;
};

// Painting with QPainter straight onto a true-colour image's pixels, in picture coordinates (row 0 at
// the top): the painter's transform flips the bottom-up rows. Palette images are painted through a
// true-colour copy that is mapped back to the palette when the painter ends.
class TDibPainter {
public:
  explicit TDibPainter(TDibGraphic& image);
  ~TDibPainter();
  TDibPainter(const TDibPainter&) = delete;
  TDibPainter& operator=(const TDibPainter&) = delete;
  QPainter& Painter() { return painter_; }

private:
  TDibGraphic& image_;
  std::unique_ptr<TDibGraphic> trueColor_;  // set while painting a palette image
  QImage view_;
  QPainter painter_;
};

}  // namespace quorel
