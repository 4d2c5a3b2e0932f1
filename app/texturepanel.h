#pragma once
// TTexturePanel: a panel that fills itself with its colour and then draws a texture over it, tiled,
// centred or stretched (where, is app/core/texturelayout.h). Its children (labels) are drawn on top.
#include <QColor>
#include <QFrame>
#include <QImage>

#include "app/core/texturelayout.h"

namespace quorel {

class TTexturePanel : public QFrame {
  Q_OBJECT
public:
  explicit TTexturePanel(QWidget* parent = nullptr);

  const QImage& Texture() const { return texture_; }
  // A copy of Picture is kept.
  void SetTexture(const QImage& picture);
  TTexturePanelStyle TextureStyle() const { return style_; }
  void SetTextureStyle(TTexturePanelStyle style);
  // With TextureTransparent the texture's pixels of TextureTransColor are not drawn.
  bool TextureTransparent() const { return transparent_; }
  void SetTextureTransparent(bool on);
  QColor TextureTransColor() const { return transColor_; }
  void SetTextureTransColor(const QColor& colour);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QImage texture_;
  TTexturePanelStyle style_ = TTexturePanelStyle::txNone;
  bool transparent_ = false;
  QColor transColor_{0x80, 0x80, 0x80};
};

}  // namespace quorel
