/*
 * Paints a panel with an optional drop shadow: each setter stores its value and schedules a
 * repaint, and paintEvent draws, in order, the shadow, the face, the outer bevel, a border in the
 * face colour, the inner bevel and the caption. FaceRect and the Frame3D rings each narrow one
 * rectangle in turn, so every later layer lands inside the earlier ones.
 */
#include "app/shadowpanel.h"

#include <QEvent>
#include <QPainter>

namespace quorel {

TShadowPanel::TShadowPanel(QWidget* parent) : QFrame(parent) {}

void TShadowPanel::SetPanelType(TPanelType value) { panelType_ = value; update(); }
void TShadowPanel::SetXOffSet(int value) { xOffSet_ = value; update(); }
void TShadowPanel::SetYOffSet(int value) { yOffSet_ = value; update(); }
void TShadowPanel::SetShadowColor(const QColor& value) { shadowColor_ = value; update(); }
void TShadowPanel::SetBevelOuter(TPanelBevel value) { bevelOuter_ = value; update(); }
void TShadowPanel::SetBevelInner(TPanelBevel value) { bevelInner_ = value; update(); }
void TShadowPanel::SetBevelWidth(int value) { bevelWidth_ = value; update(); }
void TShadowPanel::SetBorderWidth(int value) { borderWidth_ = value; update(); }
void TShadowPanel::SetCaption(const QString& value) { caption_ = value; update(); }
void TShadowPanel::SetAlignment(Qt::Alignment value) { alignment_ = value; update(); }

// Worked case: R (0,0,100,50) with offsets 5 and -3 gives left 0, right 95, top 3 and bottom 50,
// so the face is (0,3,95,47): five columns freed on the right and three rows on the top.
QRect TShadowPanel::FaceRect(const QRect& r, int xOffSet, int yOffSet) {
  // Edges as exclusive coordinates (right and bottom one past the last pixel).
  const int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
  const int faceLeft = xOffSet >= 0 ? left : left - xOffSet;
  const int faceRight = xOffSet >= 0 ? right - xOffSet : right;
  const int faceTop = yOffSet >= 0 ? top : top - yOffSet;
  const int faceBottom = yOffSet >= 0 ? bottom - yOffSet : bottom;
  return QRect(faceLeft, faceTop, faceRight - faceLeft, faceBottom - faceTop);
}

namespace {

// Width rings of one-pixel lines, top and left in TopLeft, bottom and right in BottomRight, each ring
// inside the one before; R shrinks by the rings drawn.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
  // Stops early once the rectangle has no width or height left, so a width larger than half the
  // panel does not draw past the middle.
  for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    r.adjust(1, 1, -1, -1);
  }
}

void Bevel(QPainter& p, QRect& r, TPanelBevel bevel, int width, const QPalette& palette) {
  if (bevel == TPanelBevel::bvNone) return;
  const QColor light = palette.color(QPalette::Light);
  const QColor dark = palette.color(QPalette::Dark);
  if (bevel == TPanelBevel::bvRaised) Frame3D(p, r, light, dark, width);
  else Frame3D(p, r, dark, light, width);
}

}  // namespace

void TShadowPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor face = palette().color(QPalette::Window);
  QRect r = rect();
  if (panelType_ == TPanelType::DropShadow) {
    // The shadow is the whole panel size moved by the offsets; the part pushed outside the widget
    // is clipped, and the face painted next leaves a strip of it showing on the sides the offsets
    // point to.
    p.fillRect(QRect(r.x() + xOffSet_, r.y() + yOffSet_, width(), height()), shadowColor_);
    r = FaceRect(r, xOffSet_, yOffSet_);
  }
  p.fillRect(r, face);
  Bevel(p, r, bevelOuter_, bevelWidth_, palette());
  // The border uses the face colour on both sides, so it only spends BorderWidth pixels of space
  // between the two bevels.
  Frame3D(p, r, face, face, borderWidth_);
  Bevel(p, r, bevelInner_, bevelWidth_, palette());
  if (!caption_.isEmpty()) {
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    p.drawText(r, static_cast<int>((alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine),
               caption_);
  }
}

void TShadowPanel::changeEvent(QEvent* event) {
  // The parent's colour reaches the panel as a palette change.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
  QFrame::changeEvent(event);
}

}  // namespace quorel
