#pragma once
// The bases of the explorer list and tree views: item views that lay a background picture in tiles
// under their items (backgroundtiles.h gives the tiles' places; the tiles move with the items as the
// view scrolls) and can hide their scroll bars.
//
// TGXCustomListView is one widget over two panes that share one model and one selection model: a
// QListView for the icon, small-icon, list and thumbnail styles and a QTreeView without root decoration
// for the report style; ShowReport picks the pane shown. Both panes, and TGXCustomTreeView, paint the
// background on their viewport before their items (item backgrounds stay transparent). With hot tracking
// on (the views' hover highlight) no background is painted.
// GUI thread only.
#include <QListView>
#include <QPixmap>
#include <QStackedLayout>
#include <QTreeView>
#include <QTreeWidget>

namespace quorel {

enum class TGXScrollBarStyle { ssNormal, ssFlat, ssNone };

class TGXCustomListView;

namespace detail {
// The panes: they paint their owner's background before their items.
class TBackgroundListPane : public QListView {
public:
  explicit TBackgroundListPane(TGXCustomListView& owner);
  void keyboardSearch(const QString& search) override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TGXCustomListView& owner_;
};

class TBackgroundReportPane : public QTreeView {
public:
  explicit TBackgroundReportPane(TGXCustomListView& owner);
  void keyboardSearch(const QString& search) override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  TGXCustomListView& owner_;
};
}  // namespace detail

// Fills Viewport's area with ButtonFace and lays Picture in tiles from Origin (the first item's display
// rectangle, already reduced by the view's rule).
void PaintTiles(QPainter& painter, const QSize& viewport, const QColor& buttonFace, const QPixmap& picture,
                const QPoint& origin);

class TGXCustomListView : public QWidget {
  Q_OBJECT
public:
  explicit TGXCustomListView(QWidget* parent = nullptr);

  // The picture is copied; any change repaints the view.
  const QPixmap& Background() const { return background_; }
  void SetBackground(const QPixmap& picture);
  TGXScrollBarStyle ScrollBarStyle() const { return scrollBarStyle_; }
  // ssNone: never any scroll bars; ssNormal and ssFlat: scroll bars as needed (Qt's look for both).
  void SetScrollBarStyle(TGXScrollBarStyle style);
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);

  // Both panes show Model and share one selection model (made here, owned by this widget).
  void SetModel(QAbstractItemModel* model);
  QItemSelectionModel* SelectionModel() const { return selection_; }
  QListView* ListPane() const { return listPane_; }
  QTreeView* ReportPane() const { return reportPane_; }
  // The pane now shown.
  QAbstractItemView* ActivePane() const;
  void ShowReport(bool report);
  bool ReportShown() const { return ActivePane() == reportPane_; }

  // Paints the background of Pane's viewport (called before its items). The picture is drawn when one
  // is assigned and hot tracking is off.
  virtual void PaintBackground(QPainter& painter, QAbstractItemView& pane);

protected:
  friend class detail::TBackgroundListPane;
  friend class detail::TBackgroundReportPane;
  // Called around each paint of a pane, after its items are laid out: what a descendant must know or
  // fetch before the rows are drawn, and what it starts once they are.
  virtual void BeforePanePaint(QAbstractItemView& pane) { (void)pane; }
  virtual void AfterPanePaint(QAbstractItemView& pane) { (void)pane; }
  // Type-ahead: Search is what the user typed into Pane (one key's text). True when taken; otherwise
  // the pane searches its model's texts as Qt does.
  virtual bool KeyboardSearch(QAbstractItemView& pane, const QString& search) {
    (void)pane;
    (void)search;
    return false;
  }

private:
  QStackedLayout* stack_;
  detail::TBackgroundListPane* listPane_;
  detail::TBackgroundReportPane* reportPane_;
  QItemSelectionModel* selection_ = nullptr;
  QPixmap background_;
  TGXScrollBarStyle scrollBarStyle_ = TGXScrollBarStyle::ssNormal;
  bool hotTrack_ = false;
};

// The tree base: a QTreeWidget whose nodes (S36's TGXTreeNode and the explorer tree's) lie over the
// background picture. The tiles start at the first node's display rectangle, never below or right of
// the top-left corner; expanding or collapsing a node repaints the whole tree.
class TGXCustomTreeView : public QTreeWidget {
  Q_OBJECT
public:
  explicit TGXCustomTreeView(QWidget* parent = nullptr);

  const QPixmap& Background() const { return background_; }
  void SetBackground(const QPixmap& picture);
  bool ScrollBars() const { return scrollBars_; }
  void SetScrollBars(bool on);  // False: never any scroll bars
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool on);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap background_;
  bool scrollBars_ = true;
  bool hotTrack_ = false;
};

}  // namespace quorel
