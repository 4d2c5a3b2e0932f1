#pragma once
// The fast bitmap's Qt side: drawing a TFastDIB with QPainter (its memory wrapped in a QImage without a
// copy), putting it on the clipboard, and TFastIMG, a control that shows one in several styles.
//
// Drawing never smooths: a stretched picture repeats or drops whole pixels. 4-bit pictures, which Qt has
// no format for, are drawn through an 8-bit copy.
#include <QImage>
#include <QWidget>
#include <string>

#include "editor/core/fastdib.h"
#include "framework/streams.h"

class QPainter;

namespace quorel {

// The bitmap's pixels as a QImage over its own memory (valid while the bitmap is unchanged): 1 bit Mono,
// 8 bits Indexed8, 16 bits RGB16 or RGB555 by its BitFormat, 24 bits BGR888, 32 bits RGB32; 4 bits as an
// Indexed8 copy. Null for an empty bitmap.
QImage FastDIBImage(const TFastDIB& dib);

// The whole bitmap at (X, Y), 1:1.
void Draw(const TFastDIB& dib, QPainter& painter, int x, int y);
// The whole bitmap stretched into the W x H rectangle at (X, Y), without smoothing.
void Stretch(const TFastDIB& dib, QPainter& painter, int x, int y, int w, int h);
// The bitmap repeated from (X, Y) over the W x H rectangle; nothing for an empty bitmap.
void TileDraw(const TFastDIB& dib, QPainter& painter, int x, int y, int w, int h);

// Puts a copy of the bitmap on the system clipboard as a picture.
void CopyFastDIBToClipboard(const TFastDIB& dib);

enum TSizeMode { smGDI, smFast, smBilinear };
enum TDrawStyle { dsDraw, dsStretch, dsResize, dsTile, dsCenter };

// A control that shows Bmp: at its top-left (dsDraw), stretched over the control (dsStretch), scaled to
// fit with its aspect kept and centred (dsResize), repeated (dsTile) or centred 1:1 (dsCenter); what the
// picture leaves uncovered is filled with the control's background colour. Scaled pictures are drawn by
// Qt (smGDI) or resized first into a buffer by FastResize (smFast) or FastBilinear (smBilinear; 16-bit
// pictures use FastResize). Starts 100 x 100 pixels.
class TFastIMG : public QWidget {
public:
  explicit TFastIMG(QWidget* parent = nullptr);

  // The shown picture. After changing it, call PictureChanged.
  TFastDIB Bmp;

  // "(TFastDIB)" while a picture is loaded from a file or stream, "(None)" otherwise.
  const std::string& Picture() const { return picture_; }
  // Loads a BMP file. A missing file empties the control; a damaged one raises the reader's
  // EInvalidGraphic and leaves the control and its Picture text as they were.
  void SetPicture(const std::string& fileName);
  // Loads a BMP from the stream's position (raising as SetPicture does); sizes the control to it when
  // AutoSize is on.
  void LoadFromStream(TStream& stream);
  // After Bmp changed: the control takes its size when AutoSize is on, and repaints.
  void PictureChanged();

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  TSizeMode SizeMode() const { return sizeMode_; }
  void SetSizeMode(TSizeMode value);
  TDrawStyle DrawStyle() const { return drawStyle_; }
  void SetDrawStyle(TDrawStyle value);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void DrawScaled(QPainter& painter, const QRect& target);

  TFastDIB buffer_;  // the picture resized for smFast and smBilinear
  std::string picture_ = "(None)";
  bool autoSize_ = false;
  TSizeMode sizeMode_ = smGDI;
  TDrawStyle drawStyle_ = dsDraw;
};

}  // namespace quorel
