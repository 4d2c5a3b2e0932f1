#include "imaging/qt/imagescrollbox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <optional>

#include "framework/dialogs.h"
#include "imaging/osmisc.h"
#include "imaging/qt/dibqt.h"
#include "imaging/registry.h"
#include "imaging/transforms.h"

namespace quorel {
namespace {

// A shrunk display up to this many pixels is rendered whole once per layout; a larger one is rendered
// only where it is visible.
constexpr int64_t kMaxRenderedDisplayPixels = int64_t(4096) * 4096;

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

TPoint ToPoint(QPoint p) { return TPoint{p.x(), p.y()}; }

bool Contains(const TRect& outer, const TRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

}  // namespace

// ---- Mouse handlers: what a press, a move and a release on the picture do in each mouse mode ----

class TMouseHandler {
public:
  explicit TMouseHandler(TImageScrollBox& viewer) : viewer_(viewer) {}
  virtual ~TMouseHandler() = default;
  TMouseHandler(const TMouseHandler&) = delete;
  TMouseHandler& operator=(const TMouseHandler&) = delete;

  // Points are in display coordinates (pixels of the zoomed picture).
  virtual void MouseDown(Qt::MouseButton, TPoint) { pressed_ = true; }
  virtual void MouseUp(Qt::MouseButton, TPoint) { pressed_ = false; }
  virtual void MouseMove(Qt::MouseButtons, TPoint) {}
  bool Pressed() const { return pressed_; }
  // The cursor over the picture; none means the viewer's own.
  virtual bool HasPictureCursor() const { return false; }

protected:
  TImageScrollBox& viewer_;
  bool pressed_ = false;
};

// Pans the picture: the point pressed stays under the mouse. While dragging a picture that scrolls the
// closed hand shows; the cursor of before comes back on release (or when the handler goes mid-drag).
class TDragMouseHandler : public TMouseHandler {
public:
  using TMouseHandler::TMouseHandler;
  ~TDragMouseHandler() override { RestoreCursor(); }

  void MouseDown(Qt::MouseButton button, TPoint p) override {
    TMouseHandler::MouseDown(button, p);
    viewer_.model_.BeginDrag(p);
    if (viewer_.model_.HorzBarVisible() || viewer_.model_.VertBarVisible()) {
      QWidget* vp = viewer_.viewport();
      savedCursor_ = vp->testAttribute(Qt::WA_SetCursor) ? std::optional<QCursor>(vp->cursor()) : std::nullopt;
      vp->setCursor(crHandClosed);
      closed_ = true;
    }
  }
  void MouseMove(Qt::MouseButtons, TPoint p) override {
    if (!pressed_) return;
    viewer_.model_.DragTo(p);
    // Setting one bar reads both back into the model: take both positions first.
    const int horz = viewer_.model_.HorzPos(), vert = viewer_.model_.VertPos();
    viewer_.horizontalScrollBar()->setValue(horz);
    viewer_.verticalScrollBar()->setValue(vert);
  }
  void MouseUp(Qt::MouseButton button, TPoint p) override {
    TMouseHandler::MouseUp(button, p);
    RestoreCursor();
  }
  bool HasPictureCursor() const override { return true; }

private:
  void RestoreCursor() {
    if (!closed_) return;
    closed_ = false;
    if (savedCursor_) viewer_.viewport()->setCursor(*savedCursor_);
    else viewer_.viewport()->unsetCursor();
  }

  bool closed_ = false;
  std::optional<QCursor> savedCursor_;
};

// Draws a rubber band; on release the part of the displayed picture inside it goes to OnQuickSelect.
class TQuickSelectMouseHandler : public TMouseHandler {
public:
  using TMouseHandler::TMouseHandler;

  void MouseDown(Qt::MouseButton button, TPoint p) override {
    TMouseHandler::MouseDown(button, p);
    viewer_.model_.BeginSelect(p);
    viewer_.SetBand(viewer_.model_.BandRect(), true);
  }
  void MouseMove(Qt::MouseButtons buttons, TPoint p) override {
    if (!pressed_ || !(buttons & Qt::LeftButton)) return;
    viewer_.model_.SelectTo(p);
    viewer_.SetBand(viewer_.model_.BandRect(), true);
  }
  void MouseUp(Qt::MouseButton button, TPoint p) override {
    TMouseHandler::MouseUp(button, p);  // released whatever the owner's handler does
    if (viewer_.mouseMode_ != mmQuickSelectKeep) viewer_.SetBand(TRect{}, false);
    const TRect rect = viewer_.model_.EndSelect(p);
    if (rect.IsEmpty()) return;
    TDibGraphic selected;
    viewer_.RenderDisplay(selected, rect, viewer_.DisplaySource().ImageFormat());
    if (viewer_.OnQuickSelect) viewer_.OnQuickSelect(viewer_, selected, rect);
  }
};

// ---- TImageScrollBox ----

TImageScrollBox::TImageScrollBox(QWidget* parent)
    : QAbstractScrollArea(parent),
      graphic_(std::make_unique<TDibGraphic>()),
      antiAliasedGraphic_(std::make_unique<TDibGraphic>()),
      animationTimer_(CreateTimer()) {
  const QColor window = palette().color(QPalette::Window);
  color_ = RGB(static_cast<uint8_t>(window.red()), static_cast<uint8_t>(window.green()),
               static_cast<uint8_t>(window.blue()));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setMouseTracking(true);
  animationTimer_->SetEnabled(false);
  animationTimer_->OnTimer = [this] { AnimationTick(); };
  SetMouseMode(mmDrag);
  resize(100, 100);
}

TImageScrollBox::~TImageScrollBox() {
  animationTimer_->SetEnabled(false);
  animationTimer_->OnTimer = nullptr;
  mouseHandler_.reset();
}

void TImageScrollBox::SetGraphic(const TGraphic* source) {
  graphic_->Assign(source);
  // The frames of a file loaded before are not this picture's: the animation must not step back to them.
  if (source != graphic_.get()) graphic_->ClearFrames();
  Redraw(true);
}

std::unique_ptr<TDibGraphic> TImageScrollBox::ReplaceGraphic(std::unique_ptr<TDibGraphic> graphic) {
  if (!graphic) graphic = std::make_unique<TDibGraphic>();
  std::swap(graphic_, graphic);
  Redraw(true);
  return graphic;
}

const TDibGraphic& TImageScrollBox::DisplaySource() const {
  if (graphic_->ImageFormat() == ifBlackWhite && antiAliased_ && !antiAliasedGraphic_->IsEmpty())
    return *antiAliasedGraphic_;
  return *graphic_;
}

TViewArea TImageScrollBox::CurrentArea() const {
  const QRect r = contentsRect();
  return TViewArea{r.width(), r.height(), verticalScrollBar()->sizeHint().width(),
                   horizontalScrollBar()->sizeHint().height()};
}

void TImageScrollBox::Redraw(bool rebuild) {
  indexedCopy_ = QImage();
  shrunk_.reset();
  SetBand(TRect{}, false);
  if (graphic_->IsEmpty()) {
    antiAliasedGraphic_->FreeImage();
    model_.SetPicture(0, 0);
    Layout();
    return;
  }
  if (rebuild) {
    if (graphic_->ImageFormat() == ifBlackWhite) TAntiAliasTransform().ApplyOnDest(*graphic_, *antiAliasedGraphic_);
    else antiAliasedGraphic_->FreeImage();
  }
  Layout();
  if (OnRedraw) OnRedraw(*graphic_);
}

void TImageScrollBox::Layout() {
  model_.SetPicture(graphic_->GetWidth(), graphic_->GetHeight());
  model_.SetArea(CurrentArea());
  if (model_.Layout() && OnZoomChange) OnZoomChange(*this, model_.ZoomPercent());

  setHorizontalScrollBarPolicy(model_.HorzBarVisible() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(model_.VertBarVisible() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  h->setRange(0, model_.HorzMax());
  h->setPageStep(std::max(model_.ClientWidth(), 1));
  h->setValue(0);
  v->setRange(0, model_.VertMax());
  v->setPageStep(std::max(model_.ClientHeight(), 1));
  v->setValue(0);
  model_.SetScrollPos(0, 0);
  viewport()->update();
}

void TImageScrollBox::LoadFromFile(const std::string& fileName, int imageIndex) {
  const bool wasAnimating = animate_;
  SetAnimate(false);
  try {
    TFileStream stream(fileName, fmOpenRead);
    std::unique_ptr<TDibGraphic> g;
    if (GraphicClassForFile(fileName)) {
      g = CreateGraphicForFile(fileName);
      if (imageIndex > 0) g->ImageIndex = imageIndex;
      else g->SetLoadAllImages(true);
      g->LoadFromStream(stream);
    } else {
      // Kinds only the picture registry knows (GIF) are drawn into a plain image.
      std::unique_ptr<TGraphic> picture = LoadPictureFromFile(fileName);
      g = std::make_unique<TDibGraphic>();
      g->Assign(picture.get());
    }
    graphic_ = std::move(g);
    fileName_ = fileName;
  } catch (...) {
    SetAnimate(wasAnimating);
    throw;
  }
  Redraw(true);
  SetAnimate(wasAnimating);
}

void TImageScrollBox::SaveWith(const std::string& ext, const std::function<void(TDibGraphic&)>& write) {
  std::unique_ptr<TDibGraphic> g = CreateGraphicForFile(ext);
  TBusyScope busy;
  g->Assign(graphic_.get());
  if (OnBeforeSave) OnBeforeSave(*this, *g);
  write(*g);
}

void TImageScrollBox::SaveToStream(TStream& stream, const std::string& ext) {
  SaveWith(ext, [&](TDibGraphic& g) { g.SaveToStream(stream); });
}

void TImageScrollBox::SaveToFile(const std::string& fileName) {
  // The format is resolved and the picture handed to it before anything touches the disk.
  SaveWith(ExtractFileExt(fileName),
           [&](TDibGraphic& g) { WriteFileAtomic(fileName, [&](TStream& s) { g.SaveToStream(s); }); });
  fileName_ = fileName;
}

void TImageScrollBox::Clear() {
  graphic_->FreeImage();
  graphic_->ClearFrames();  // else the animation would bring the last file's frames back
  fileName_.clear();
  Redraw(true);
}

void TImageScrollBox::SetFileName(const std::string& fileName) {
  if (fileName.empty()) Clear();
  else LoadFromFile(fileName, 1);
}

void TImageScrollBox::SetZoomMode(TZoomMode mode) {
  model_.SetZoomMode(mode);
  Redraw(false);
}

void TImageScrollBox::SetZoomPercent(float value) {
  if (model_.SetZoomPercent(value)) Redraw(false);
}

void TImageScrollBox::SetAntiAliased(bool value) {
  if (value == antiAliased_) return;
  antiAliased_ = value;
  if (graphic_->ImageFormat() == ifBlackWhite && !graphic_->IsEmpty()) Redraw(false);
}

void TImageScrollBox::SetCentered(bool value) {
  if (value == model_.Centered()) return;
  model_.SetCentered(value);
  Redraw(false);
}

void TImageScrollBox::SetColor(TColor color) {
  color_ = color;
  viewport()->update();
}

void TImageScrollBox::SetMouseMode(TMouseMode mode) {
  if (mode == mouseMode_) return;
  mouseMode_ = mode;
  SetBand(TRect{}, false);
  // An owner's event handler may change the mode from inside the old handler: that one then goes once
  // the mouse event is over.
  if (dispatching_ > 0) retiredHandlers_.push_back(std::move(mouseHandler_));
  mouseHandler_.reset();
  switch (mode) {
    case mmDrag: mouseHandler_ = std::make_unique<TDragMouseHandler>(*this); break;
    case mmQuickSelect:
    case mmQuickSelectKeep: mouseHandler_ = std::make_unique<TQuickSelectMouseHandler>(*this); break;
    case mmNone: break;
  }
  UpdateCursor(viewport()->mapFromGlobal(QCursor::pos()));
}

void TImageScrollBox::SetAnimate(bool value) {
  if (value == animate_) return;
  animate_ = value;
  if (animate_ && graphic_->FrameCount() >= 2) {
    animationTimer_->SetInterval(graphic_->FrameInterval);
    animationTimer_->SetEnabled(true);
  } else {
    animationTimer_->SetEnabled(false);
    animate_ = false;
  }
}

void TImageScrollBox::SetFrame(int index) {
  graphic_->SetCurrentFrame(index);
  Redraw(true);
}

void TImageScrollBox::AnimationTick() {
  const int count = graphic_->FrameCount();
  if (count <= 1) return;
  animationTimer_->SetEnabled(false);
  const int next = graphic_->CurrentFrame() >= count ? 1 : graphic_->CurrentFrame() + 1;
  SetFrame(next);
  animationTimer_->SetInterval(graphic_->FrameInterval);
  animationTimer_->SetEnabled(true);
}

// ---- Painting ----

void TImageScrollBox::RenderDisplay(TDibGraphic& dest, const TRect& r, TImageFormat format) const {
  const TDibGraphic& src = DisplaySource();
  const int w = src.GetWidth(), h = src.GetHeight();
  const int dw = model_.DisplayWidth(), dh = model_.DisplayHeight();
  if (dw == w && dh == h && format == src.ImageFormat()) {
    // Unzoomed: the picture's own pixels.
    TCropTransform crop;
    crop.TopMargin = r.Top;
    crop.LeftMargin = r.Left;
    crop.BottomMargin = h - r.Bottom;
    crop.RightMargin = w - r.Right;
    crop.ApplyOnDest(src, dest);
    return;
  }
  dest.NewImage(r.Width(), r.Height(), format, format == src.ImageFormat() ? src.GetLogPalette() : nullptr,
                src.XDpi(), src.YDpi());
  // Small pictures are sampled, larger ones averaged, as the zoomed copy has always been made.
  const TStretchMode mode = int64_t(w) * h > 1024 ? TStretchMode::smHalftone : TStretchMode::smNearest;
  TDibCanvas canvas(dest);
  canvas.StretchDraw(Rect(-r.Left, -r.Top, dw - r.Left, dh - r.Top), src, Rect(0, 0, w, h), mode);
}

void TImageScrollBox::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), ToQColor(color_));
  if (graphic_->IsEmpty() || model_.PictureEmpty()) return;
  PaintPicture(painter, event->rect());
  if (bandVisible_) {
    const TPoint a = model_.DisplayToClient(TPoint{band_.Left, band_.Top});
    const QRect outline(a.X, a.Y, band_.Width(), band_.Height());
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(outline);
  }
}

void TImageScrollBox::PaintPicture(QPainter& painter, const QRect& dirty) {
  const TPoint dirtyTopLeft = model_.ClientToDisplay(ToPoint(dirty.topLeft()));
  const TRect visible =
      IntersectRect(model_.VisibleDisplayRect(),
                    Rect(dirtyTopLeft.X, dirtyTopLeft.Y, dirtyTopLeft.X + dirty.width(), dirtyTopLeft.Y + dirty.height()));
  if (visible.IsEmpty()) return;
  const TDibGraphic& src = DisplaySource();
  const int w = src.GetWidth(), h = src.GetHeight();
  const int dw = model_.DisplayWidth(), dh = model_.DisplayHeight();
  const TPoint offset = model_.DisplayToClient(TPoint{0, 0});

  if (dw < w || dh < h) {
    // Shrunk: averaged by the library (as the zoomed copy always was), rendered once per layout when it
    // is small enough, else only the part in view.
    if (!shrunk_ || !Contains(shrunkRect_, visible)) {
      shrunkRect_ = int64_t(dw) * dh <= kMaxRenderedDisplayPixels ? Rect(0, 0, dw, dh) : model_.VisibleDisplayRect();
      shrunk_ = std::make_unique<TDibGraphic>();
      RenderDisplay(*shrunk_, shrunkRect_, ifTrueColor);
    }
    DrawDib(painter, QRectF(offset.X + shrunkRect_.Left, offset.Y + shrunkRect_.Top, shrunkRect_.Width(),
                            shrunkRect_.Height()),
            *shrunk_, QRect(0, 0, shrunkRect_.Width(), shrunkRect_.Height()));
    return;
  }
  // Shown at full size or enlarged: Qt scales the picture pixels in view, without smoothing.
  const TRect part = model_.DisplayRectToPicture(visible);
  const double sx = double(dw) / w, sy = double(dh) / h;
  const QRectF target(offset.X + part.Left * sx, offset.Y + part.Top * sy, part.Width() * sx, part.Height() * sy);
  const QRect source(part.Left, part.Top, part.Width(), part.Height());
  painter.save();
  painter.setClipRect(QRect(offset.X, offset.Y, dw, dh));
  if (src.BitCount() == 4) {
    if (indexedCopy_.isNull()) indexedCopy_ = DibToQImage(src);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, indexedCopy_, source);
  } else {
    DrawDib(painter, target, src, source);
  }
  painter.restore();
}

void TImageScrollBox::SetBand(const TRect& band, bool visible) {
  if (!visible && !bandVisible_) return;
  band_ = band;
  bandVisible_ = visible;
  viewport()->update();
}

// ---- Window events ----

void TImageScrollBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The scroll bars showing or hiding resize the viewport only; the layout depends on the area inside
  // the frame, so it runs again only when that changed.
  if (CurrentArea() == model_.Area()) return;
  Redraw(false);
  if (OnResize) OnResize(*this);
}

void TImageScrollBox::scrollContentsBy(int, int) {
  model_.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
  viewport()->update();
}

void TImageScrollBox::Dispatch(const std::function<void()>& call) {
  ++dispatching_;
  try {
    call();
  } catch (const std::exception& e) {
    // Nothing above a mouse event can take an exception (the owner's OnQuickSelect failing, a selection
    // too large to copy): it is reported as the application reports any failure of an event.
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
  }
  if (--dispatching_ == 0) retiredHandlers_.clear();
}

void TImageScrollBox::UpdateCursor(QPoint clientPoint) {
  if (mouseHandler_ && mouseHandler_->Pressed()) return;
  const bool overPicture = !graphic_->IsEmpty() && model_.InsideDisplay(model_.ClientToDisplay(ToPoint(clientPoint)));
  if (overPicture && mouseHandler_ && mouseHandler_->HasPictureCursor()) viewport()->setCursor(crHandOpen);
  else viewport()->unsetCursor();
}

void TImageScrollBox::mousePressEvent(QMouseEvent* event) {
  const TPoint p = model_.ClientToDisplay(ToPoint(event->position().toPoint()));
  const bool onPicture = !graphic_->IsEmpty() && model_.InsideDisplay(p);
  backgroundPressed_ = !onPicture;
  if (onPicture && mouseHandler_) Dispatch([&] { mouseHandler_->MouseDown(event->button(), p); });
}

void TImageScrollBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint client = event->position().toPoint();
  if (mouseHandler_ && mouseHandler_->Pressed())
    Dispatch([&] { mouseHandler_->MouseMove(event->buttons(), model_.ClientToDisplay(ToPoint(client))); });
  UpdateCursor(client);
}

void TImageScrollBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint client = event->position().toPoint();
  if (mouseHandler_ && mouseHandler_->Pressed()) {
    Dispatch([&] { mouseHandler_->MouseUp(event->button(), model_.ClientToDisplay(ToPoint(client))); });
  } else if (backgroundPressed_ && viewport()->rect().contains(client) && OnClick) {
    OnClick(*this);
  }
  backgroundPressed_ = false;
  UpdateCursor(client);
}

void TImageScrollBox::mouseDoubleClickEvent(QMouseEvent* event) {
  const TPoint p = model_.ClientToDisplay(ToPoint(event->position().toPoint()));
  if (!graphic_->IsEmpty() && model_.InsideDisplay(p)) {
    mousePressEvent(event);  // a second press on the picture
  } else if (OnDblClick) {
    OnDblClick(*this);
  }
}

}  // namespace quorel
