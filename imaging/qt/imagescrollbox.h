#pragma once
// TImageScrollBox: the scrolling, zooming image viewer that every window of the program shows pictures
// in. It owns one TDibGraphic (Graphic), paints only the visible part of the zoomed picture, loads and
// saves files by extension through the format registry, steps through the frames of multi-image files,
// and lets the mouse either pan the picture or draw a rubber band whose contents go to OnQuickSelect.
// The zoom, layout, scrolling and selection arithmetic lives in TImageViewModel.
#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/dibgraphic.h"
#include "imaging/imageviewmodel.h"

namespace quorel {

// The hand cursors shown over a picture that can be dragged.
inline constexpr Qt::CursorShape crHandOpen = Qt::OpenHandCursor;
inline constexpr Qt::CursorShape crHandClosed = Qt::ClosedHandCursor;

class TImageScrollBox;
class TMouseHandler;

using TZoomChangeEvent = std::function<void(TImageScrollBox& sender, float zoom)>;
using TBeforeSaveEvent = std::function<void(TImageScrollBox& sender, TDibGraphic& graphic)>;
using TRedrawEvent = std::function<void(TDibGraphic& graphic)>;
using TQuickSelectEvent = std::function<void(TImageScrollBox& sender, TDibGraphic& graphic, const TRect& rect)>;
using TViewerNotifyEvent = std::function<void(TImageScrollBox& sender)>;

class TImageScrollBox : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TImageScrollBox(QWidget* parent = nullptr);
  ~TImageScrollBox() override;

  // The viewed image. Callers may change it in place and then call Redraw(true).
  TDibGraphic& Graphic() { return *graphic_; }
  // Graphic.Assign(Source), then Redraw(true).
  void SetGraphic(const TGraphic* source);
  // Puts Graphic in place of the viewed image without copying pixels and returns the image it replaces
  // (the editor keeps it as an undo step); then Redraw(true). A null Graphic stands for an empty image.
  std::unique_ptr<TDibGraphic> ReplaceGraphic(std::unique_ptr<TDibGraphic> graphic);

  // Lays the picture out again (zoom, scroll bars, place) and repaints; Rebuild also renews the
  // anti-aliased rendering of a black-and-white picture. Call it after every change of Graphic.
  void Redraw(bool rebuild);

  // Loads a file by its extension; ImageIndex 0 loads every image of the file as frames, n image n only.
  // On failure the old picture stays.
  void LoadFromFile(const std::string& fileName, int imageIndex);
  // Saves in the format of the file's extension, through a temporary file renamed over the target, so
  // an unknown extension, a refused picture or a full disk leave an existing file as it was.
  void SaveToFile(const std::string& fileName);
  // Saves in the format registered for Ext (".png", "PNG"), firing OnBeforeSave with the format object.
  void SaveToStream(TStream& stream, const std::string& ext);
  // Empties the viewer.
  void Clear();

  const std::string& FileName() const { return fileName_; }
  // Empty: frees the picture; otherwise loads image 1 of the file.
  void SetFileName(const std::string& fileName);

  TZoomMode ZoomMode() const { return model_.ZoomMode(); }
  void SetZoomMode(TZoomMode mode);
  float ZoomPercent() const { return model_.ZoomPercent(); }
  // Ignored when the picture is empty or the value is not above 0.1; otherwise switches to zmPercent.
  void SetZoomPercent(float value);
  bool AntiAliased() const { return antiAliased_; }
  void SetAntiAliased(bool value);
  bool Centered() const { return model_.Centered(); }
  void SetCentered(bool value);
  // The background around the picture.
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  TMouseMode MouseMode() const { return mouseMode_; }
  void SetMouseMode(TMouseMode mode);

  bool Animate() const { return animate_; }
  void SetAnimate(bool value);
  int FrameCount() const { return graphic_->FrameCount(); }
  int CurrentFrame() const { return graphic_->CurrentFrame(); }
  // Graphic.SetCurrentFrame(Index), then Redraw(true).
  void SetFrame(int index);
  TTimer& AnimationTimer() { return *animationTimer_; }

  bool HorzScrollBarVisible() const { return model_.HorzBarVisible(); }
  bool VertScrollBarVisible() const { return model_.VertBarVisible(); }
  const TImageViewModel& Model() const { return model_; }

  TZoomChangeEvent OnZoomChange;
  TBeforeSaveEvent OnBeforeSave;
  TRedrawEvent OnRedraw;
  TQuickSelectEvent OnQuickSelect;
  // Clicks on the viewer outside the picture (clicks on the picture go to the mouse mode).
  TViewerNotifyEvent OnClick;
  TViewerNotifyEvent OnDblClick;
  TViewerNotifyEvent OnResize;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  friend class TMouseHandler;
  friend class TDragMouseHandler;
  friend class TQuickSelectMouseHandler;

  // The picture shown: the anti-aliased rendering of a black-and-white picture when AntiAliased is on.
  const TDibGraphic& DisplaySource() const;
  TViewArea CurrentArea() const;
  void Layout();
  void AnimationTick();
  void PaintPicture(QPainter& painter, const QRect& dirty);
  // Renders part of the displayed (zoomed) picture into a new image of the given format.
  void RenderDisplay(TDibGraphic& dest, const TRect& displayRect, TImageFormat format) const;
  // Creates the format object for Ext, hands it the picture and OnBeforeSave, then lets Write encode it.
  void SaveWith(const std::string& ext, const std::function<void(TDibGraphic&)>& write);
  // Runs a mouse handler's operation and reports its failure; a handler replaced meanwhile is freed when
  // the outermost operation returns.
  void Dispatch(const std::function<void()>& call);
  void UpdateCursor(QPoint clientPoint);
  void SetBand(const TRect& band, bool visible);

  std::unique_ptr<TDibGraphic> graphic_;
  std::unique_ptr<TDibGraphic> antiAliasedGraphic_;
  std::unique_ptr<TMouseHandler> mouseHandler_;
  std::vector<std::unique_ptr<TMouseHandler>> retiredHandlers_;
  int dispatching_ = 0;
  std::unique_ptr<TTimer> animationTimer_;
  TImageViewModel model_;
  TMouseMode mouseMode_ = mmNone;
  bool antiAliased_ = false;
  bool animate_ = false;
  std::string fileName_;
  TColor color_;

  // Caches for painting, dropped at every Redraw: a top-down copy of a 4-bit picture (Qt has no
  // 4-bit format) and, when the picture is shrunk, the averaged rendering of a part of the display.
  QImage indexedCopy_;
  std::unique_ptr<TDibGraphic> shrunk_;
  TRect shrunkRect_;

  // The rubber band outline in display coordinates, while selecting or kept after it.
  TRect band_;
  bool bandVisible_ = false;
  bool backgroundPressed_ = false;  // a press outside the picture, which a release turns into a click
};

}  // namespace quorel
