/*
 * Paints a tiled background picture under the items of the explorer's item views and switches
 * their scroll bars and hover tracking. Each of a list view's two panes calls back into its owner
 * around its own paint: the before hook runs once items are laid out, then the background is
 * painted with a painter that is closed before Qt paints the items over it, then the after hook
 * runs. The tiles' origin comes from the first item's rectangle, so they scroll with the items;
 * with hot tracking on or no picture, nothing is tiled.
 */
#include "shell/customviews.h"

#include <QPainter>
#include <QPaintEvent>

#include "shell/core/backgroundtiles.h"

namespace quorel {

namespace {

// The first row's rectangle with exclusive right and bottom edges (QRect's are inclusive, hence
// the +1); none when there is no model, no row, or the row is not laid out.
std::optional<TRect> FirstItemRect(const QAbstractItemView& view) {
  const QAbstractItemModel* model = view.model();
  if (!model || model->rowCount() == 0) return std::nullopt;
  const QRect r = view.visualRect(model->index(0, 0));
  if (!r.isValid()) return std::nullopt;
  return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

void ApplyScrollBars(QAbstractScrollArea& area, bool shown) {
  const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  area.setHorizontalScrollBarPolicy(policy);
  area.setVerticalScrollBarPolicy(policy);
}

// Hover needs mouse tracking and the viewport's WA_Hover; the viewport is repainted because
// whether a background is painted depends on hot tracking.
void ApplyHotTrack(QAbstractItemView& view, bool on) {
  view.setMouseTracking(on);
  view.viewport()->setAttribute(Qt::WA_Hover, on);
  view.viewport()->update();
}

}  // namespace

void PaintTiles(QPainter& painter, const QSize& viewport, const QColor& buttonFace, const QPixmap& picture,
                const QPoint& origin) {
  painter.fillRect(QRect(QPoint(0, 0), viewport), buttonFace);
  const auto tiles = TilePositions(viewport.width(), viewport.height(), picture.width(), picture.height(),
                                   TPoint{origin.x(), origin.y()});
  if (tiles.empty()) return;
  // The tiles form a grid from the first one: one tiled draw covers them all.
  const QPoint first(tiles.front().X, tiles.front().Y);
  // QRect from two points is inclusive, so the bottom-right corner is the viewport's last pixel;
  // the tiled draw starts at the first tile.
  painter.drawTiledPixmap(QRect(first, QPoint(viewport.width() - 1, viewport.height() - 1)), picture);
}

namespace detail {

TBackgroundListPane::TBackgroundListPane(TGXCustomListView& owner) : owner_(owner) {}

void TBackgroundListPane::paintEvent(QPaintEvent* event) {
  // Pending items are laid out first, so the hooks and the first item's rectangle used for the
  // tiles see current positions.
  executeDelayedItemsLayout();
  owner_.BeforePanePaint(*this);
  {
    // The painter is scoped so that it ends before the base class opens its own painter on the
    // same viewport.
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    owner_.PaintBackground(painter, *this);
  }
  QListView::paintEvent(event);
  owner_.AfterPanePaint(*this);
}

void TBackgroundListPane::keyboardSearch(const QString& search) {
  // The owner gets the typed text first; Qt's own search runs only when the owner declines it.
  if (!owner_.KeyboardSearch(*this, search)) QListView::keyboardSearch(search);
}

TBackgroundReportPane::TBackgroundReportPane(TGXCustomListView& owner) : owner_(owner) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
}

void TBackgroundReportPane::paintEvent(QPaintEvent* event) {
  executeDelayedItemsLayout();
  owner_.BeforePanePaint(*this);
  {
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    owner_.PaintBackground(painter, *this);
  }
  QTreeView::paintEvent(event);
  owner_.AfterPanePaint(*this);
}

void TBackgroundReportPane::keyboardSearch(const QString& search) {
  if (!owner_.KeyboardSearch(*this, search)) QTreeView::keyboardSearch(search);
}

}  // namespace detail

TGXCustomListView::TGXCustomListView(QWidget* parent) : QWidget(parent) {
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  listPane_ = new detail::TBackgroundListPane(*this);
  reportPane_ = new detail::TBackgroundReportPane(*this);
  stack_->addWidget(listPane_);
  stack_->addWidget(reportPane_);
  // Focus given to this widget goes to the shown pane; ShowReport moves the proxy along with the
  // pane.
  setFocusProxy(listPane_);
}

void TGXCustomListView::SetModel(QAbstractItemModel* model) {
  QItemSelectionModel* old = selection_;
  listPane_->setModel(model);
  selection_ = new QItemSelectionModel(model, this);
  listPane_->setSelectionModel(selection_);
  reportPane_->setModel(model);
  reportPane_->setSelectionModel(selection_);
  // The old selection model is deleted only after both panes hold the new one, so neither pane is
  // left pointing at a freed model.
  delete old;
}

QAbstractItemView* TGXCustomListView::ActivePane() const {
  return static_cast<QAbstractItemView*>(stack_->currentWidget());
}

void TGXCustomListView::ShowReport(bool report) {
  QAbstractItemView* pane = report ? static_cast<QAbstractItemView*>(reportPane_) : listPane_;
  if (pane == ActivePane()) return;
  // Focus follows the switch only if the pane being hidden had it.
  const bool hadFocus = ActivePane()->hasFocus();
  stack_->setCurrentWidget(pane);
  setFocusProxy(pane);
  if (hadFocus) pane->setFocus();
}

void TGXCustomListView::SetBackground(const QPixmap& picture) {
  background_ = picture;
  listPane_->viewport()->update();
  reportPane_->viewport()->update();
}

void TGXCustomListView::SetScrollBarStyle(TGXScrollBarStyle style) {
  if (style == scrollBarStyle_) return;
  scrollBarStyle_ = style;
  ApplyScrollBars(*listPane_, style != TGXScrollBarStyle::ssNone);
  ApplyScrollBars(*reportPane_, style != TGXScrollBarStyle::ssNone);
}

void TGXCustomListView::SetHotTrack(bool on) {
  hotTrack_ = on;
  ApplyHotTrack(*listPane_, on);
  ApplyHotTrack(*reportPane_, on);
}

void TGXCustomListView::PaintBackground(QPainter& painter, QAbstractItemView& pane) {
  // With no picture, or with hot tracking on, the viewport is left entirely to Qt's own painting.
  if (background_.isNull() || hotTrack_) return;
  const TPoint origin = ListTileOrigin(FirstItemRect(pane));
  PaintTiles(painter, pane.viewport()->size(), palette().color(QPalette::Button), background_, QPoint(origin.X, origin.Y));
}

TGXCustomTreeView::TGXCustomTreeView(QWidget* parent) : QTreeWidget(parent) {
  // The tiles move with the nodes: a node opening or closing moves every node below it.
  connect(this, &QTreeWidget::itemExpanded, this, [this] {
    if (!background_.isNull()) viewport()->update();
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this] {
    if (!background_.isNull()) viewport()->update();
  });
}

void TGXCustomTreeView::SetBackground(const QPixmap& picture) {
  background_ = picture;
  viewport()->update();
}

void TGXCustomTreeView::SetScrollBars(bool on) {
  if (on == scrollBars_) return;
  scrollBars_ = on;
  ApplyScrollBars(*this, on);
}

void TGXCustomTreeView::SetHotTrack(bool on) {
  hotTrack_ = on;
  ApplyHotTrack(*this, on);
}

void TGXCustomTreeView::paintEvent(QPaintEvent* event) {
  if (!background_.isNull() && !hotTrack_) {
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    std::optional<TRect> first;
    if (topLevelItemCount() > 0) {
      // The node's whole row, from the first column's left edge (not from its indented text).
      const QRect r = visualItemRect(topLevelItem(0));
      if (r.isValid()) first = Rect(columnViewportPosition(0), r.top(), r.right() + 1, r.bottom() + 1);
    }
    const TPoint origin = TreeTileOrigin(first);
    PaintTiles(painter, viewport()->size(), palette().color(QPalette::Button), background_, QPoint(origin.X, origin.Y));
  }
  QTreeWidget::paintEvent(event);
}

}  // namespace quorel
