#pragma once
// TShadowPanel: a panel that can paint a drop shadow. With PanelType DropShadow it fills a rectangle
// of the panel's size moved by (XOffSet, YOffSet) with ShadowColor, and the face, the client area
// without the offset's columns and rows on the side the offset points to, with the panel colour
// (the palette's window colour). On the face come the usual panel bevels (outer bevel, border, inner
// bevel; raised is light top-left and dark bottom-right, lowered the reverse) and the caption, one line
// centred vertically with the panel's horizontal alignment. Every setter repaints.
#include <QColor>
#include <QFrame>
#include <QRect>
#include <QString>

namespace quorel {

enum class TPanelType { Plain, DropShadow };
enum class TPanelBevel { bvNone, bvLowered, bvRaised };

class TShadowPanel : public QFrame {
  Q_OBJECT
public:
  explicit TShadowPanel(QWidget* parent = nullptr);

  TPanelType PanelType() const { return panelType_; }
  void SetPanelType(TPanelType value);
  int XOffSet() const { return xOffSet_; }
  void SetXOffSet(int value);
  int YOffSet() const { return yOffSet_; }
  void SetYOffSet(int value);
  QColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(const QColor& value);

  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel value);
  TPanelBevel BevelInner() const { return bevelInner_; }
  void SetBevelInner(TPanelBevel value);
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int value);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& value);
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment value);

  // The face for a client rectangle R: without the offset's columns and rows on the side each offset
  // points to (a negative offset moves the face away from the left or top edge).
  static QRect FaceRect(const QRect& r, int xOffSet, int yOffSet);

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  TPanelType panelType_ = TPanelType::Plain;
  int xOffSet_ = 5;
  int yOffSet_ = 5;
  QColor shadowColor_ = Qt::black;
  TPanelBevel bevelOuter_ = TPanelBevel::bvRaised;
  TPanelBevel bevelInner_ = TPanelBevel::bvNone;
  int bevelWidth_ = 1;
  int borderWidth_ = 0;
  QString caption_;
  Qt::Alignment alignment_ = Qt::AlignHCenter;
};

}  // namespace quorel
