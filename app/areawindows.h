#pragma once
// The windows in which the user draws the area of a capture with the mouse: the rectangle window
// TfrmBlank (a dotted rubber band) and the ellipse window TfrmDrawCircle (an ellipse outline).
//
// Both work on a frozen screen: the whole root is copied when the window is made, and the window, which
// covers the root without a frame and outside the window manager's control (override-redirect), shows
// that copy pixel for pixel (on a screen scaled by a device pixel ratio too) and draws the band or the
// outline over it at each move. X11 has no clear window over the live screen without a compositor, so a
// frozen copy is what lets the user see what they choose. Shown, the window grabs the pointer and the
// keyboard and shows the cross cursor.
//
// A press, a drag and a release choose the area, in root device pixels; a release that shares its x or
// its y with the press, or Escape, closes the window with nothing chosen. The result is cut from the
// frozen copy: the rectangle without the band drawn on it, the ellipse with its black 1-pixel outline
// and white outside. The windows write no file; the capture mode stores the chosen rectangle.
// GUI thread only.
#include <QDialog>
#include <QImage>
#include <optional>

#include "imaging/dibgraphic.h"
#include "platform/geometry.h"
#include "platform/screengrabber.h"

namespace quorel {

class TFrozenScreenWindow : public QDialog {
  Q_OBJECT
public:
  // Copies the screen now (black when it cannot be read) and sizes the window over the whole root.
  explicit TFrozenScreenWindow(platform::ScreenGrabber* screen, QWidget* parent = nullptr);
  ~TFrozenScreenWindow() override;

  // The mouse on the window, in root device pixels (the handlers below take these).
  virtual void FormMouseDown(platform::Point p) = 0;
  virtual void FormMouseMove(platform::Point p) = 0;
  virtual void FormMouseUp(platform::Point p) = 0;
  // Escape: closes the window as a click without movement does.
  void Cancel();

  // After the window closed: the chosen rectangle and its picture (nothing when none was chosen).
  const std::optional<platform::Rect>& Chosen() const { return chosen_; }
  const TDibGraphic& Picture() const { return picture_; }
  // The frozen copy of the whole root.
  const TDibGraphic& Frozen() const { return frozen_; }

  // A position in Qt's global units in root device pixels.
  platform::Point ToRoot(const QPointF& global) const;

protected:
  // Keeps R and its picture and closes the window; an empty R chooses nothing.
  void Finish(const platform::Rect& r);
  // The picture of a chosen rectangle, cut from the frozen copy.
  virtual void Cut(const platform::Rect& r, TDibGraphic& dest) const = 0;
  // Draws the band or the outline, the painter's unit being one device pixel.
  virtual void PaintShape(QPainter& painter) const = 0;

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The mouse is read on the native window: its events carry positions in fractions of Qt's units,
  // which the widget's events have rounded to whole units (off by a device pixel on a scaled screen).
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void TryGrabInput();

  TDibGraphic frozen_;
  QImage frozenImage_;
  std::optional<platform::Rect> chosen_;
  TDibGraphic picture_;
  int grabTries_ = 0;
  bool grabbed_ = false;
  bool mouseWatched_ = false;
};

// The rectangle window of the modes "User-Defined Rectangle" and its repeat variant.
class TfrmBlank : public TFrozenScreenWindow {
  Q_OBJECT
public:
  explicit TfrmBlank(platform::ScreenGrabber* screen, QWidget* parent = nullptr);

  void FormMouseDown(platform::Point p) override;
  void FormMouseMove(platform::Point p) override;
  void FormMouseUp(platform::Point p) override;

  // The rubber band shows the rectangle spanned by FOrigin and FCorner while FRectShown.
  bool FDragging = false;
  bool FRectShown = false;
  platform::Point FOrigin;
  platform::Point FCorner;

protected:
  void Cut(const platform::Rect& r, TDibGraphic& dest) const override;
  void PaintShape(QPainter& painter) const override;
};

// The ellipse window of the modes "User-Defined Circle" and its repeat variant.
class TfrmDrawCircle : public TFrozenScreenWindow {
  Q_OBJECT
public:
  explicit TfrmDrawCircle(platform::ScreenGrabber* screen, QWidget* parent = nullptr);

  void FormMouseDown(platform::Point p) override;
  void FormMouseMove(platform::Point p) override;
  void FormMouseUp(platform::Point p) override;

  // The outline shows the ellipse in the rectangle spanned by Origin and MovePt while Drawing.
  bool Drawing = false;
  platform::Point Origin;
  platform::Point MovePt;

protected:
  void Cut(const platform::Rect& r, TDibGraphic& dest) const override;
  void PaintShape(QPainter& painter) const override;
};

}  // namespace quorel
