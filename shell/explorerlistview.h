#pragma once
// The explorer list view: the contents of one shell folder in five view styles (large icons, small
// icons, list, report with columns, thumbnails), like the right-hand pane of a file manager.
//
// One widget (TGXCustomListView: a list pane and a report pane over one model and one selection model)
// over the records of its TGXItemDataList. The model holds only a row count; before a pane paints, the
// view finds its first and last visible rows and completes their records (FetchItemRange), and the
// model reports only what has been fetched. Type-ahead is the one search over every record's name.
// The view reads its folder through the shell namespace, watches it with a folder watcher (what it
// does with the reports is the change handling's business), filters by wildcard masks, remembers column
// layouts per folder in the column-size store, sorts by a click on a column header and draws its own
// header with a sort arrow. A linked path combo box shows the same folder.
//
// GUI thread only; the thumbnail worker and the folder watcher's threads reach it only through queued
// calls, and both are joined before the view goes.
#include <QColor>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/core/columnsizes.h"
#include "shell/core/explorerlist.h"
#include "shell/core/fileoperation.h"
#include "shell/core/itemdatalist.h"
#include "shell/core/threadfilenotifier.h"
#include "shell/customviews.h"
#include "shell/pathcombobox.h"

namespace quorel {

QUOREL_EXCEPTION(EExplorerListError, Exception);

class TGXExplorerListView;

// The rows as Qt sees them: a row count, and each row's texts and pictures as its record has them.
class TGXExplorerListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TGXExplorerListModel(TGXExplorerListView& view);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The row count follows the records only when told (the owner-data protocol).
  void SetRowCount(int count);
  void SetColumns(std::vector<std::string> captions, std::vector<Qt::Alignment> alignments);
  const std::vector<std::string>& Columns() const { return captions_; }
  void RemoveRow(int row);
  void AppendRows(int count);
  void RowsChanged(int first, int last);

private:
  TGXExplorerListView& view_;
  int rows_ = 0;
  std::vector<std::string> captions_;
  std::vector<Qt::Alignment> alignments_;
};

// The report pane's header: every section painted as the view's own (button face, caption with an
// ellipsis, the sort arrow in the sort column).
class TGXListHeader : public QHeaderView {
  Q_OBJECT
public:
  TGXListHeader(TGXExplorerListView& view, QWidget* parent);

protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
  TGXExplorerListView& view_;
};

class TGXExplorerListView : public TGXCustomListView, public TGXItemDataView {
  Q_OBJECT
public:
  explicit TGXExplorerListView(TShellNamespace& ns, QWidget* parent = nullptr);
  ~TGXExplorerListView() override;

  // The shown folder's path ("" for a folder without one). Setting it shows that folder; a path that is
  // not an existing folder raises EExplorerListError "Directory does not exist" and changes nothing. The
  // path keeps its case; only a trailing "/" is dropped.
  std::string Directory() const;
  void SetDirectory(const std::string& path);

  TGXViewStyle ViewStyleEx() const override { return viewStyle_; }
  void SetViewStyleEx(TGXViewStyle style);
  TGXFolderTypes FolderTypes() const { return folderTypes_; }
  void SetFolderTypes(TGXFolderTypes types);  // refreshes the shown folder
  const std::vector<std::string>& Filters() const { return filters_; }
  void SetFilters(std::vector<std::string> masks);  // refills
  TGXFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptions(TGXFilterOptions options);
  int SortColumn() const { return items_->SortColumn(); }
  // An existing column; the sort column again reverses the direction.
  void SetSortColumn(int column);
  TGXSortDirection SortDirection() const { return items_->SortDirection(); }
  void SetSortDirection(TGXSortDirection direction);
  bool SortByExtension() const override { return sortByExtension_; }
  void SetSortByExtension(bool on);
  TGXSizeStyle SizeStyle() const override { return sizeStyle_; }
  void SetSizeStyle(TGXSizeStyle style);  // refills
  bool ShowImages() const override { return showImages_; }
  void SetShowImages(bool on);  // refills
  bool FastScroll() const { return fastScroll_; }
  void SetFastScroll(bool on) { fastScroll_ = on; }
  bool AutoRefresh() const { return autoRefresh_; }
  void SetAutoRefresh(bool on);
  QColor CompressedColor() const { return compressedColor_; }
  void SetCompressedColor(const QColor& color);
  int ThumbWidth() const override { return thumbWidth_; }
  int ThumbHeight() const override { return thumbHeight_; }
  void SetThumbSize(int width, int height);
  int ThumbSpaceWidth() const { return thumbSpaceWidth_; }
  int ThumbSpaceHeight() const { return thumbSpaceHeight_; }
  void SetThumbSpace(int width, int height);
  bool InfoTips() const { return infoTips_; }
  void SetInfoTips(bool on) { infoTips_ = on; }
  bool ColumnDragDrop() const { return columnDragDrop_; }
  void SetColumnDragDrop(bool on);
  // With StickySelect a plain left click toggles its row's selection, as a click with Ctrl does; a
  // click with Shift still selects a range.
  bool StickySelect() const { return stickySelect_; }
  void SetStickySelect(bool on) { stickySelect_ = on; }
  // Gives a left-button mouse event on a pane the Ctrl key when StickySelect asks for it (the panes and
  // the change handling's own filter call it, so everything that reads the click reads it alike).
  void ApplyStickySelect(QEvent* event) const;
  TGXFileOperation& FileOperation() { return fileOperation_; }
  // The linked path box (nullptr for none): it shows the view's folder, and a location picked there is
  // shown here. The link ends when the box is destroyed.
  TGXPathComboBox* PathComboBox() const { return pathCombo_; }
  void SetPathComboBox(TGXPathComboBox* box);

  // The shown folder (null for none), its absolute list and whether it is a file-system folder.
  const TShellFolder* Folder() const override { return folder_.get(); }
  const TItemIdList& FolderPIDL() const { return folderList_; }
  bool IsFileSystemFolder() const override { return isFileSystem_; }
  TGXItemDataList& Items() { return *items_; }
  TGXExplorerListModel& Model() { return *model_; }
  TShellNamespace& Namespace() const { return ns_; }
  // The total size of the listed files, in kilobytes (bytes with ssFull).
  int64_t TotalSize() const { return totalSize_; }
  // Sums the records' sizes again (after records were added or dropped outside the view's own fills)
  // and fires OnTotalSizeChange.
  void RecountTotalSize();
  TGXThreadFileNotifier& FolderWatcher() { return watcher_; }

  // Shows Folder (whose absolute list is List).
  void SetFolderandPIDL(std::unique_ptr<TShellFolder> folder, const TItemIdList& list);
  // Lets the folder go: stops watching it and records its column layout; with Clear also empties the view.
  void ClearFolder(bool clear);
  void ClearView();
  void AddBlankThumbImage();
  void FillView();
  // Merges the folder's current contents into the rows: rows of items that are gone are deleted, new
  // items are appended (unsorted), and a row whose file changed size or time (also one replaced by a
  // file renamed over it) is read again as it comes into view; with Redraw every row is fetched afresh.
  // The total is counted again and OnTotalSizeChange fires when anything changed.
  void RefreshView(bool redraw);
  // After a change of sizes, attributes or times only: every row's size and time as the folder lists
  // them now (a changed row is read again as it comes into view), the total counted again
  // (OnTotalSizeChange when it differs). No row comes or goes.
  void RereadDetails();
  bool MatchFilter(const TItemIdList& relative) const;
  void FetchItemRange(int first, int last);
  // Type-ahead's search: fetches every record's name, then the first row from Start whose name begins
  // with Text (ignoring case), going on from row 0 with Wrap; -1 for none.
  int OwnerDataFind(const QString& text, int start, bool wrap);
  // The first and last rows the shown pane shows (-1, -1 for none).
  std::pair<int, int> VisibleRows() const;
  // Holds fills back until the matching EndUpdate (which then runs a fill that was asked for).
  void BeginUpdate();
  void EndUpdate();
  // The window that owns the view's dialogs and menus.
  QWidget* GetOwnerWindow() const;
  // Draws the sort arrow into a header section of Column.
  void DrawSortArrow(int column, QPainter& painter, const QRect& rect) const;
  // The picture the model shows for a record (icon with overlay, half opaque when ghosted; or the
  // thumbnail in gvsThumb).
  QPixmap RowPicture(const TGXItemData& item) const;

  // TGXItemDataView.
  bool FastScrolling() const override { return fastScrolling_; }
  std::string ColumnCaption(int column) const override;
  bool RowSelected(int row) const override;
  void SetRowSelected(int row, bool selected) override;
  int FocusedRow() const override;
  void SetFocusedRow(int row) override;
  void RedrawRow(int row) override;
  TThumbColors ThumbColors() const override;
  int AddThumbnail(const TDibGraphic& picture) override;
  void ReplaceThumbnail(int index, const TDibGraphic& picture) override;
  std::unique_ptr<TDibGraphic> LargeIcon(const TGXItemData& item) override;

  // Standard column widths of a file-system folder.
  static constexpr int kColumnWidths[5] = {200, 50, 120, 120, 100};

signals:
  void OnTotalSizeChange();
  // The columns of a newly shown folder are in place.
  void OnColumnCreate();
  // The folder watcher's reports for the shown folder (handled by the change following).
  void FolderChanged(TGXNotifyFilters filters);
  void FolderGone();
  // The view is being destroyed: its panes go next, and what watches their events stops now (the
  // panes send events as they go, each after the panes made before it are gone).
  void Destroying();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void BeforePanePaint(QAbstractItemView& pane) override;
  void AfterPanePaint(QAbstractItemView& pane) override;
  bool KeyboardSearch(QAbstractItemView& pane, const QString& search) override;

private:
  friend class TGXExplorerListModel;
  TShellNamespace& ns_;
  std::unique_ptr<TShellFolder> folder_;
  TItemIdList folderList_;
  bool hasFolder_ = false;
  TGXThreadFileNotifier watcher_;
  std::string watchedPath_;
  TGXFileOperation fileOperation_;
  bool detailsColumns_ = false;
  int64_t totalSize_ = 0;
  bool isFileSystem_ = false;
  int updateCount_ = 0;
  bool fillPending_ = false;
  bool fastScrolling_ = false;
  QSize iconSpacing_;  // the large-icon grid
  QSize nameCell_;     // the small-icon and list grid
  QString typed_;  // type-ahead: what was typed so far, and when the last key came
  QElapsedTimer typedClock_;
  std::vector<QPixmap> thumbnails_;  // 0: the blank placeholder
  mutable std::unordered_map<quint64, QPixmap> pictureCache_;  // icons with overlay and ghosting
  std::unique_ptr<TGXItemDataList> items_;
  TGXExplorerListModel* model_;
  TGXListHeader* header_;
  QPointer<TGXPathComboBox> pathCombo_;
  QMetaObject::Connection pathComboLink_;

  TGXViewStyle viewStyle_ = gvsIcon;
  TGXFolderTypes folderTypes_ = ftFolders | ftNonFolders | ftIncludeSystem;
  std::vector<std::string> filters_;
  TGXFilterOptions filterOptions_ = 0;
  bool sortByExtension_ = false;
  TGXSizeStyle sizeStyle_ = ssAbbreviated;
  bool showImages_ = true;
  bool fastScroll_ = true;
  bool autoRefresh_ = true;
  QColor compressedColor_;
  int thumbWidth_ = 60, thumbHeight_ = 80;
  int thumbSpaceWidth_ = 40, thumbSpaceHeight_ = 40;
  bool infoTips_ = false;
  bool columnDragDrop_ = false;
  bool stickySelect_ = false;
  // Report columns grow to fit the texts shown, unless the user has sized them (reset with each folder).
  std::set<int> userSizedColumns_;
  bool sizingColumns_ = false;  // the view itself is sizing columns
  bool fitPending_ = false;

  // The folder read afresh and matched with the rows.
  struct TFreshListing {
    std::vector<TShellFolder::TListedItem> listed;  // their lists moved to Lists
    std::vector<TItemIdList> lists;
    TRefreshPlan plan;
  };
  TFreshListing ReadListing() const;
  // Rows found again take their fresh sizes and times; true when one changed.
  bool TakeListing(const TFreshListing& fresh);
  void CreateColumns();
  void FitColumnsToTexts();
  int CaptionWidth(const std::string& caption) const;
  TColumnLayout CurrentLayout() const;
  void ApplyPaneStyle();
  void ApplyThumbGrid();
  void PathComboChange();
  void ShowFolderOf(const TItemIdList& list);
  void Watch();
  void Unwatch();
  bool FilteringActive() const { return isFileSystem_ && !filters_.empty(); }
  void SliderReleased();
  void Resorted();
};

}  // namespace quorel
