// QDrag source, drop target, drag scrolling and the several-items drag image.
#include "shell/shelldragdrop.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QDrag>
#include <QElapsedTimer>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "shell/core/filetransfer.h"
#include "shell/shellverbs.h"

namespace quorel {

namespace {

// Copies the string's bytes exactly as they are, with no encoding step, so the length is kept and
// zero bytes inside the string are kept too.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Holds the button of the drag in progress. StartShellDrag sets it just before QDrag::exec and
// resets it to Qt::NoButton afterwards. PerformShellDrop reads it through CurrentDragButton to
// recognise a right-button drag.
Qt::MouseButton& DragButton() {
  static Qt::MouseButton button = Qt::NoButton;
  return button;
}

// Cancels the running drag when a mouse button other than the drag's goes down.
class TDragCancelFilter final : public QObject {
public:
  explicit TDragCancelFilter(Qt::MouseButton button) : button_(button) {}
  // This filter is installed on the whole application for the length of the drag, so it sees
  // presses in every window. A press of a different button cancels the drag, and returning true
  // swallows that press so no widget receives it. Every other event passes through unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != button_) {
        QDrag::cancel();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  Qt::MouseButton button_;
};

// The olive of the drag image, which is transparent.
const QColor kOlive(0x80, 0x80, 0x00);
// This is the smallest height the multi-item drag image can have. A font shorter than this still
// gives an image this tall.
constexpr int kPaperSize = 16;

}  // namespace

// Each effect bit is tested separately, so a mask with several bits gives several actions. Bits
// other than deCopy, deMove and deLink are ignored, and deNone gives an empty set.
Qt::DropActions ToDropActions(uint32_t effects) {
  Qt::DropActions actions;
  if (effects & deCopy) actions |= Qt::CopyAction;
  if (effects & deMove) actions |= Qt::MoveAction;
  if (effects & deLink) actions |= Qt::LinkAction;
  return actions;
}

// Converts a single action. Qt::IgnoreAction, and any other action not listed, gives deNone.
uint32_t FromDropAction(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction: return deCopy;
    case Qt::MoveAction: return deMove;
    case Qt::LinkAction: return deLink;
    default: return deNone;
  }
}

namespace {
// Only a single effect matches. A combined value such as deCopy | deMove falls to the default case
// and gives Qt::IgnoreAction.
Qt::DropAction ToDropAction(uint32_t effect) {
  switch (effect) {
    case deCopy: return Qt::CopyAction;
    case deMove: return Qt::MoveAction;
    case deLink: return Qt::LinkAction;
    default: return Qt::IgnoreAction;
  }
}
}  // namespace

// The returned object is newly allocated. StartShellDrag passes it to QDrag::setMimeData. The
// id-list block is stored byte for byte.
QMimeData* MakeShellMimeData(const TDragData& data) {
  auto* mime = new QMimeData;
  mime->setData(kShellIdListMime, QByteArray(reinterpret_cast<const char*>(data.idList.data()),
                                             static_cast<qsizetype>(data.idList.size())));
  mime->setData(kUriListMime, Bytes(data.uriList));
  mime->setData(kPlainTextMime, Bytes(data.text));
  return mime;
}

// Null data gives empty formats. hasIdList separates a present but empty id-list block from a
// missing one.
TDropFormats ReadDropFormats(const QMimeData* data) {
  TDropFormats formats;
  if (!data) return formats;
  if (data->hasFormat(kShellIdListMime)) {
    const QByteArray bytes = data->data(kShellIdListMime);
    formats.hasIdList = true;
    formats.idList.assign(bytes.begin(), bytes.end());
  }
  if (data->hasFormat(kUriListMime)) {
    const QByteArray bytes = data->data(kUriListMime);
    formats.uriList.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  return formats;
}

Qt::MouseButton CurrentDragButton() { return DragButton(); }

Qt::DropAction StartShellDrag(QWidget* source, const TDragData& data, uint32_t allowedEffects, const QPixmap& image,
                              Qt::MouseButton button) {
  const Qt::DropActions actions = ToDropActions(allowedEffects);
  // When no effect is allowed, no drag starts and nothing is allocated.
  if (!actions) return Qt::IgnoreAction;
  auto* drag = new QDrag(source);
  drag->setMimeData(MakeShellMimeData(data));
  // With a null image, Qt's default drag picture is used. A hot spot of (0,0) puts the cursor at
  // the image's top left corner.
  if (!image.isNull()) {
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(0, 0));
  }
  // The filter lives on the stack. This works because exec blocks in a nested event loop until the
  // drag ends, and the filter is removed before the function returns.
  TDragCancelFilter filter(button);
  qApp->installEventFilter(&filter);
  DragButton() = button;
  // Move is the default action whenever it is allowed; otherwise Copy is the default.
  const Qt::DropAction defaultAction = actions & Qt::MoveAction ? Qt::MoveAction : Qt::CopyAction;
  const Qt::DropAction result = drag->exec(actions, defaultAction);
  DragButton() = Qt::NoButton;
  qApp->removeEventFilter(&filter);
  return result;
}

namespace {

// What a drop into TargetFolder would carry and allow.
struct TDropPlan {
  std::vector<std::string> paths;
  uint32_t allowed = deNone;
  bool sameFileSystem = false;
};

// Returns nothing in these cases: the target is empty, no dropped paths can be read, the target is
// one of the dropped paths, or every item already lives in the target. For example, dragging /a/x
// and /a/y onto /a gives nothing, while dragging them onto /b gives a plan.
std::optional<TDropPlan> PlanDrop(const TShellNamespace& ns, const QMimeData* data, const std::string& targetFolder) {
  if (targetFolder.empty()) return std::nullopt;
  const TDropFormats formats = ReadDropFormats(data);
  const auto dropped = ReadDroppedItems(ns, formats.hasIdList ? &formats.idList : nullptr, formats.uriList);
  if (!dropped || dropped->paths.empty()) return std::nullopt;
  TDropPlan plan;
  plan.paths = dropped->paths;
  // Onto the items' own folder, or onto one of the items: nothing to do.
  bool allHere = true;
  for (const std::string& path : plan.paths) {
    if (path == targetFolder) return std::nullopt;
    if (FolderOf(path) != targetFolder) allHere = false;
  }
  // Items gathered from several folders still produce a plan, even when some of them are already
  // in the target.
  if (allHere) return std::nullopt;
  plan.allowed = GetDropEffects(ns, formats.hasIdList ? &formats.idList : nullptr);
  const auto backend = MakeRealFileOperationBackend();
  // This answer lets ChooseDropEffect decide between move and copy when no modifier key is held.
  plan.sameFileSystem = SameFileSystem(*backend, plan.paths, targetFolder);
  return plan;
}

}  // namespace

// Answers the cursor while a drag hovers. Ctrl and Shift go to ChooseDropEffect, and effects the
// items do not allow come back as IgnoreAction.
Qt::DropAction DropActionFor(const TShellNamespace& ns, const QMimeData* data, const std::string& targetFolder,
                             Qt::KeyboardModifiers modifiers) {
  const auto plan = PlanDrop(ns, data, targetFolder);
  if (!plan) return Qt::IgnoreAction;
  return ToDropAction(ChooseDropEffect(plan->allowed, plan->sameFileSystem, modifiers & Qt::ControlModifier,
                                       modifiers & Qt::ShiftModifier));
}

// All three choices are always listed, but the ones not allowed are disabled. Cancel carries 0 as
// its data.
uint32_t AskDropEffect(QWidget* owner, uint32_t allowedEffects, const QPoint& screenPoint) {
  QMenu menu(owner);
  const struct {
    uint32_t effect;
    const char* caption;
  } choices[] = {{deCopy, "&Copy Here"}, {deMove, "&Move Here"}, {deLink, "Create &Link Here"}};
  for (const auto& c : choices) {
    QAction* action = menu.addAction(QString::fromUtf8(c.caption));
    action->setData(c.effect);
    action->setEnabled(allowedEffects & c.effect);
  }
  menu.addSeparator();
  menu.addAction(QStringLiteral("Cancel"))->setData(0u);
  QAction* chosen = menu.exec(screenPoint);
  // Masking with the allowed effects turns both Cancel (0) and a closed menu (null action) into
  // deNone.
  return chosen ? chosen->data().toUInt() & allowedEffects : deNone;
}

Qt::DropAction PerformShellDrop(QWidget* owner, const TShellNamespace& ns, const QMimeData* data,
                                const std::string& targetFolder, Qt::DropAction action, const QPoint& screenPoint) {
  const auto plan = PlanDrop(ns, data, targetFolder);
  if (!plan) return Qt::IgnoreAction;
  // An action the items do not allow masks to deNone, and the drop is then ignored.
  uint32_t effect = FromDropAction(action) & plan->allowed;
  // For a right-button drag, the action the target proposed is discarded and the menu decides
  // instead.
  if (CurrentDragButton() == Qt::RightButton) effect = AskDropEffect(owner, plan->allowed, screenPoint);
  TFileOperationKind kind = TFileOperationKind::Copy;
  switch (effect) {
    case deCopy: kind = TFileOperationKind::Copy; break;
    case deMove: kind = TFileOperationKind::Move; break;
    case deLink: kind = TFileOperationKind::Link; break;
    default: return Qt::IgnoreAction;
  }
  const TFileOperationResult r = RunFileOperationWithProgress(owner, kind, plan->paths, targetFolder);
  // Reports the effect only when at least one item was created in the target. Any errors have
  // already been shown by RunFileOperationWithProgress.
  return r.created.empty() ? Qt::IgnoreAction : ToDropAction(effect);
}

// Without clockMs, one static QElapsedTimer shared by all drivers starts on its first call and
// supplies the elapsed milliseconds.
TDragScrollDriver::TDragScrollDriver(QAbstractScrollArea* view, std::function<int64_t()> clockMs)
    : QObject(view), view_(view), scroller_(clockMs ? std::move(clockMs) : [] {
        static QElapsedTimer clock;
        if (!clock.isValid()) clock.start();
        return static_cast<int64_t>(clock.elapsed());
      }) {
  // Ticks keep coming while the cursor rests near an edge. Qt sends no events then, so the timer
  // is what keeps the view scrolling.
  timer_.setInterval(50);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

void TDragScrollDriver::Hover(const QPoint& viewportPoint) {
  point_ = viewportPoint;
  // Only the first Hover starts the timer; later calls just move the point.
  if (!timer_.isActive()) timer_.start();
}

void TDragScrollDriver::Stop() {
  timer_.stop();
  // Resets the scroller so the next drag starts its timing from scratch.
  scroller_.Reset();
}

bool TDragScrollDriver::Tick() {
  QScrollBar* h = view_->horizontalScrollBar();
  QScrollBar* v = view_->verticalScrollBar();
  const QSize size = view_->viewport()->size();
  // An axis can scroll only when its scroll bar's maximum exceeds its minimum. The scroller is
  // told which axes have room to move.
  const auto step = scroller_.Step(point_.x(), point_.y(), size.width(), size.height(), h->maximum() > h->minimum(),
                                   v->maximum() > v->minimum());
  // Only the sign of the step matters: each tick moves each bar by at most one single step.
  if (step.dx) h->triggerAction(step.dx < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  if (step.dy) v->triggerAction(step.dy < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  return step.Scrolled();
}

QPixmap CreateMultiDragImage(int count, const QFont& viewFont) {
  // Without smoothing every pixel is text or olive, so the mask leaves no olive fringe.
  QFont font = viewFont;
  font.setStyleStrategy(QFont::NoAntialias);
  const QString text = QString::number(count) + QStringLiteral(" objects");
  const QFontMetrics metrics(font);
  // A font 13 pixels high gives an image 16 pixels high; a font 20 pixels high gives 20.
  const int height = std::max(kPaperSize, metrics.height());
  // For example, text 60 pixels wide gives an image 80 pixels wide. The text box then runs from
  // x=18 to x=78, which is 61 pixels wide.
  const int width = metrics.horizontalAdvance(text) + 20;
  QImage image(width, height, QImage::Format_RGB32);
  // The image is filled with olive first, so every pixel that neither the paper nor the text
  // covers turns transparent under the mask.
  image.fill(kOlive);
  QPainter painter(&image);
  const QImage paper(QStringLiteral(":/shell/gxmultipaper.png"));
  // The paper picture is drawn unscaled at the top left corner. Any olive pixels in it also turn
  // transparent.
  painter.drawImage(QPoint(0, 0), paper);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(18, 0, width - 1 - 18, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter.end();
  // Olive is the transparent colour.
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(kOlive.rgb(), Qt::MaskInColor)));
  return pixmap;
}

}  // namespace quorel
