// The list and tree bases paint their background picture in tiles under the items, starting at the
// first item, so that the tiles scroll with the items; hot tracking paints none; the scroll bars can be
// switched off.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStringListModel>

#include "shell/customviews.h"
#include "support/qtapp.h"

using namespace quorel;

namespace {

constexpr int kTile = 32;

// Every pixel of the tile tells where in the tile it is.
QRgb PatternAt(int x, int y) { return qRgb(x * 8, y * 8, 200); }

// Builds the tile from PatternAt pixel by pixel, so any screenshot pixel can be checked against
// the exact tile position the view should have painted there.
QPixmap Pattern() {
  QImage image(kTile, kTile, QImage::Format_RGB32);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x) image.setPixel(x, y, PatternAt(x, y));
  return QPixmap::fromImage(image);
}

// A modulo that never goes negative, so points left of or above the tiling origin still wrap into
// the tile: Mod(-10, 32) is 22, while -10 % 32 is -10.
int Mod(int a, int m) { return ((a % m) + m) % m; }

// Grabs only the viewport, where the background is painted, in RGB32, so pixel() values compare
// directly with the qRgb values from PatternAt.
QImage Shot(QAbstractScrollArea& view) { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The pixel of a tiling from Origin at (X, Y).
QRgb TiledAt(QPoint origin, int x, int y) { return PatternAt(Mod(x - origin.x(), kTile), Mod(y - origin.y(), kTile)); }

// Removes the frame so the viewport gets the whole widget size, then shows the widget and
// processes events so the layout settles. The assertion stops a test whose pixel coordinates would
// land outside the viewport.
void SizeViewport(QWidget& widget, QAbstractScrollArea& pane, QSize size) {
  pane.setFrameShape(QFrame::NoFrame);
  widget.resize(size);
  widget.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(pane.viewport()->size(), size);
}

TEST(CustomListView, TilesAPictureFromTheTopLeftWithTheLastColumnCut) {
  TestApp();
  TGXCustomListView view;
  QStringListModel model;
  view.SetModel(&model);
  view.SetScrollBarStyle(TGXScrollBarStyle::ssNone);
  SizeViewport(view, *view.ListPane(), QSize(100, 70));
  view.SetBackground(Pattern());
  const QImage shot = Shot(*view.ListPane());
  // (97, 65) and (99, 69) sit in the last tile column and row, which the viewport cuts short: at x
  // = 99 the tile x is 99 mod 32 = 3.
  for (QPoint p : {QPoint(5, 5), QPoint(40, 40), QPoint(97, 65), QPoint(99, 69), QPoint(64, 33)})
    EXPECT_EQ(shot.pixel(p), TiledAt({0, 0}, p.x(), p.y())) << p.x() << "," << p.y();

  view.SetHotTrack(true);  // the hover highlight takes the place of the picture
  const QImage plain = Shot(*view.ListPane());
  // Two points from different parts of the tile come out equal, so no picture is painted.
  EXPECT_NE(plain.pixel(5, 5), PatternAt(5, 5));
  EXPECT_EQ(plain.pixel(5, 5), plain.pixel(40, 40));
}

TEST(CustomListView, ReportPaneTilesFollowTheFirstRowWhenScrolled) {
  TestApp();
  TGXCustomListView view;
  QStringList rows;
  for (int i = 0; i < 200; ++i) rows << QString();
  QStringListModel model(rows);
  view.SetModel(&model);
  view.ShowReport(true);
  view.ReportPane()->header()->hide();
  view.SetScrollBarStyle(TGXScrollBarStyle::ssNone);  // scrolled all the same
  view.SetBackground(Pattern());
  SizeViewport(view, *view.ReportPane(), QSize(160, 120));
  // A scroll of 7 moves row 0 above the viewport top, which the next assertion checks, so the
  // expected tiling origin has a negative y.
  view.ReportPane()->verticalScrollBar()->setValue(7);
  QCoreApplication::processEvents();
  const QRect first = view.ReportPane()->visualRect(model.index(0, 0));
  ASSERT_LT(first.top(), 0);
  // The tiling starts at the first row's top. Horizontally it is the row's left edge, but never to
  // the right of the viewport's left side.
  const QPoint origin(std::min(first.left(), 0), first.top());
  const QImage shot = Shot(*view.ReportPane());
  for (QPoint p : {QPoint(120, 3), QPoint(130, 50), QPoint(100, 101)})
    EXPECT_EQ(shot.pixel(p), TiledAt(origin, p.x(), p.y())) << p.x() << "," << p.y();
  // Both panes share one selection model.
  EXPECT_EQ(view.ListPane()->selectionModel(), view.ReportPane()->selectionModel());
}

TEST(CustomViews, ScrollBarsCanBeSwitchedOffAndOnAgain) {
  TestApp();
  TGXCustomListView list;
  TGXCustomTreeView tree;
  EXPECT_EQ(list.ListPane()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  list.SetScrollBarStyle(TGXScrollBarStyle::ssNone);
  tree.SetScrollBars(false);
  // The casts give the braced list a single element type.
  for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(list.ListPane()),
                                    static_cast<QAbstractScrollArea*>(list.ReportPane()),
                                    static_cast<QAbstractScrollArea*>(&tree)}) {
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
  list.SetScrollBarStyle(TGXScrollBarStyle::ssFlat);  // looks as ssNormal
  tree.SetScrollBars(true);
  EXPECT_EQ(list.ReportPane()->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(tree.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(CustomTreeView, AHorizontalScrollShiftsEveryTileRow) {
  TestApp();
  TGXCustomTreeView tree;
  tree.setHeaderHidden(true);
  tree.header()->setStretchLastSection(false);
  tree.header()->setSectionResizeMode(QHeaderView::Fixed);
  // A fixed 1000-pixel column, wider than the 120-pixel viewport, gives the tree a horizontal
  // scroll range.
  tree.header()->resizeSection(0, 1000);
  auto* node = new QTreeWidgetItem(&tree, QStringList{QString()});
  new QTreeWidgetItem(node, QStringList{QString()});
  tree.SetBackground(Pattern());
  tree.SetScrollBars(false);  // scrolled all the same
  SizeViewport(tree, tree, QSize(120, 90));
  const QImage before = Shot(tree);
  tree.horizontalScrollBar()->setValue(10);
  QCoreApplication::processEvents();
  const QImage after = Shot(tree);
  for (int y : {40, 70, 89})
    for (int x = 0; x < 100; x += 7) EXPECT_EQ(after.pixel(x, y), before.pixel(x + 10, y)) << x << "," << y;
  EXPECT_EQ(before.pixel(50, 60), TiledAt({0, 0}, 50, 60));
  // With the origin at -10, x = 50 maps to tile x Mod(60, 32) = 28.
  EXPECT_EQ(after.pixel(50, 60), TiledAt({-10, 0}, 50, 60));

  tree.SetHotTrack(true);
  // As in the list view test, hot tracking replaces the tiled picture.
  EXPECT_NE(Shot(tree).pixel(50, 60), TiledAt({-10, 0}, 50, 60));
}

}  // namespace
