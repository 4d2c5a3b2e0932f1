/*
 * Draws a panel whose contents rectangle is filled with the background colour and then covered by
 * the pieces of a stored texture laid out by TexturePieces; the setters repaint only when the
 * value changes, and the frame is drawn last.
 */
#include "app/texturepanel.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>

namespace quorel {

TTexturePanel::TTexturePanel(QWidget* parent) : QFrame(parent) { setAutoFillBackground(false); }

void TTexturePanel::SetTexture(const QImage& picture) {
  texture_ = picture.copy();
  update();
}

void TTexturePanel::SetTextureStyle(TTexturePanelStyle style) {
  if (style == style_) return;
  style_ = style;
  update();
}

void TTexturePanel::SetTextureTransparent(bool on) {
  if (on == transparent_) return;
  transparent_ = on;
  update();
}

void TTexturePanel::SetTextureTransColor(const QColor& colour) {
  if (colour == transColor_) return;
  transColor_ = colour;
  update();
}

void TTexturePanel::paintEvent(QPaintEvent* event) {
  const QRect r = contentsRect();
  {
    QPainter painter(this);
    painter.fillRect(r, palette().color(backgroundRole()));
    const auto pieces = TexturePieces(style_, texture_.width(), texture_.height(), {r.x(), r.y(), r.width(), r.height()});
    if (!pieces.empty()) {
      QPixmap work = QPixmap::fromImage(texture_);
      if (transparent_) {
        painter.fillRect(r, transColor_);
        // MaskInColor masks out the texture pixels equal to TextureTransColor, so drawPixmap skips
        // them.
        work.setMask(QBitmap::fromImage(texture_.createMaskFromColor(transColor_.rgb(), Qt::MaskInColor)));
      }
      for (const TTexturePiece& p : pieces)
        painter.drawPixmap(QRect(p.target.x, p.target.y, p.target.width, p.target.height), work,
                           QRect(p.source.x, p.source.y, p.source.width, p.source.height));
    }
  }
  QFrame::paintEvent(event);  // the frame, when it has one
}

}  // namespace quorel
