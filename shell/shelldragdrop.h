#pragma once
// Drag and drop of shell items in Qt: the data a drag offers as a QMimeData (the bytes come from
// shell/core/dragdrop.h), the drag source over QDrag::exec that cancels when another mouse button goes
// down, the drop target that picks the effect and performs the drop through the file operations (a
// right-button drag ends in a Copy Here / Move Here / Link Here / Cancel menu), the scrolling of a view
// while a drag hovers near its edges, and the drag image of several items. GUI thread only.
//
// QDrag::exec runs a nested event loop: the data given to a drag is a copy, so a view may refresh or
// drop its records meanwhile; a view that needs its rows after the drag finds them again by id.
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <string>

#include "shell/core/dragdrop.h"

class QAbstractScrollArea;
class QFont;
class QMimeData;
class QWidget;

namespace quorel {

Qt::DropActions ToDropActions(uint32_t effects);
uint32_t FromDropAction(Qt::DropAction action);

// The three formats of a drag, in their order.
QMimeData* MakeShellMimeData(const TDragData& data);
// The item-list block of a drop (nullptr when the data has none) and its uri-list.
struct TDropFormats {
  bool hasIdList = false;
  std::vector<uint8_t> idList;
  std::string uriList;
};
TDropFormats ReadDropFormats(const QMimeData* data);

// The mouse button of the drag this program is running, Qt::NoButton when none.
Qt::MouseButton CurrentDragButton();

// Drags Data out of Source with the allowed effects and the drag image (hot spot at its top left),
// started with Button. Escape, or another mouse button going down, cancels it. Returns the effect the
// target answered.
Qt::DropAction StartShellDrag(QWidget* source, const TDragData& data, uint32_t allowedEffects, const QPixmap& image,
                              Qt::MouseButton button);

// The effect a drop of Data into TargetFolder would have with Modifiers (Qt::IgnoreAction when the
// data brings nothing, the folder is the items' own, or the effect is not allowed).
Qt::DropAction DropActionFor(const TShellNamespace& ns, const QMimeData* data, const std::string& targetFolder,
                             Qt::KeyboardModifiers modifiers);
// Performs a drop of Data into TargetFolder with Action; after a right-button drag the menu at
// ScreenPoint chooses instead. Returns the action carried out (Qt::IgnoreAction when none).
Qt::DropAction PerformShellDrop(QWidget* owner, const TShellNamespace& ns, const QMimeData* data,
                                const std::string& targetFolder, Qt::DropAction action, const QPoint& screenPoint);
// The effect chosen in the right-button drop menu among the allowed ones (deNone for Cancel). The menu
// is shown at ScreenPoint.
uint32_t AskDropEffect(QWidget* owner, uint32_t allowedEffects, const QPoint& screenPoint);

// Scrolls a view while a drag hovers over it: Start on drag enter, Hover on every move, Stop on leave
// and drop. A 50 ms timer calls the scroller, since Qt reports only moves.
class TDragScrollDriver : public QObject {
public:
  explicit TDragScrollDriver(QAbstractScrollArea* view, std::function<int64_t()> clockMs = {});
  void Hover(const QPoint& viewportPoint);
  void Stop();
  // One step now (what the timer does); true when the view scrolled.
  bool Tick();

private:
  QAbstractScrollArea* view_;
  TDragScroller scroller_;
  QTimer timer_;
  QPoint point_;
};

// The drag image of Count items: the paper stack picture and Count + " objects" in Font, on olive,
// which is transparent.
QPixmap CreateMultiDragImage(int count, const QFont& font);

}  // namespace quorel
