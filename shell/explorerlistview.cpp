/*
 * Shows a shell folder's items as rows of an item view. The model answers from the view's records
 * (items_) and keeps its own row count (rows_), so records may be added before the rows that show
 * them. The view binds a folder and then, in order, saves the old folder's column layout, clears
 * the rows, builds the columns, fills the records and starts the folder watcher. Records are
 * completed lazily: each paint of the active pane first fetches the rows it shows, then starts the
 * thumbnail worker and queues a column fit. BeginUpdate and EndUpdate defer refills until the
 * outermost update ends.
 */
#include "shell/explorerlistview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QTimer>

#include "imaging/qt/dibqt.h"
#include "shell/core/columnsizes.h"
#include "shell/core/shellcommon.h"
#include "shell/qtshellprovider.h"

namespace quorel {

namespace {

// Roles beyond Qt's own, which data() answers with the record's Compressed and DropTarget flags
// for the delegate below.
constexpr int kCompressedRole = Qt::UserRole + 1;
constexpr int kDropTargetRole = Qt::UserRole + 2;

// The hourglass for the length of a scope.
class TWaitCursor {
public:
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  // Not copyable, so each setOverrideCursor is matched by exactly one restoreOverrideCursor.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Keeps red, green and blue only: the QColor's alpha is dropped.
TColor ToColor(const QColor& c) {
  return RGB(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

// A one-level relative list whose entry is of any kind but Item counts as a folder; deeper lists
// never do, so only direct children are bound as folders.
bool IsFolderItem(const TItemIdList& relative) {
  return relative.Count() == 1 && relative.Item(0).kind != TItemKind::Item;
}

// Compressed rows that are not selected are written in the view's CompressedColor; the drop target's
// row is drawn highlighted, as a selected row. In the list pane every row takes its grid cell (less a
// margin between icons), whatever its text: rows whose records are not fetched have no text yet, and Qt
// sizes all rows like one of them.
class TExplorerItemDelegate : public QStyledItemDelegate {
public:
  TExplorerItemDelegate(TGXExplorerListView& view, QObject* parent) : QStyledItemDelegate(parent), view_(view) {}

  // Only the list pane with a valid grid: icon mode takes the grid less 2 pixels on each side (an
  // 80×70 grid gives 76×66), other modes the whole cell; every other case gets the base measure.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QListView* list = view_.ListPane();
    if (option.widget == list && list->gridSize().isValid())
      return list->viewMode() == QListView::IconMode ? list->gridSize().shrunkBy(QMargins(2, 2, 2, 2)) : list->gridSize();
    return QStyledItemDelegate::sizeHint(option, index);
  }

protected:
  // The drop target is marked selected before the compressed test, so a compressed drop-target row
  // keeps the selected text colour rather than CompressedColor.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(kDropTargetRole).toBool()) option->state |= QStyle::State_Selected;
    if (index.data(kCompressedRole).toBool() && !(option->state & QStyle::State_Selected))
      option->palette.setColor(QPalette::Text, view_.CompressedColor());
  }

private:
  // Read on each paint for CompressedColor and the list pane's grid.
  TGXExplorerListView& view_;
};

}  // namespace

// ---- Model ----------------------------------------------------------------------------------------

TGXExplorerListModel::TGXExplorerListModel(TGXExplorerListView& view) : QAbstractTableModel(&view), view_(view) {}

// A flat table: any valid parent has no children; the count is rows_, not the record count, so
// rows appear only when the view publishes them.
int TGXExplorerListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TGXExplorerListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(captions_.size());
}

QVariant TGXExplorerListModel::data(const QModelIndex& index, int role) const {
  const int row = index.row(), column = index.column();
  // An invalid index, or a row past the records, answers nothing; this holds while rows_ and the
  // record count differ (records appended before AppendRows, or rows left while the records go).
  if (!index.isValid() || row >= view_.items_->Count()) return {};
  // Only what the record has fetched so far: rows are completed before they are painted.
  const TGXItemData& item = view_.items_->Item(row);
  switch (role) {
    case Qt::DisplayRole:
      // Column 0 is the name and column n the (n-1)th sub-item: column 2 reads SubItems[1]; a
      // sub-item not fetched yet shows as empty text.
      if (column == 0) return QString::fromStdString(item.Name);
      if (static_cast<size_t>(column - 1) < item.SubItems.size())
        return QString::fromStdString(item.SubItems[static_cast<size_t>(column - 1)]);
      return QString();
    case Qt::DecorationRole:
      // Only the name column carries a picture, and only while images are shown.
      if (column != 0 || !view_.showImages_) return {};
      return view_.RowPicture(item);
    case Qt::TextAlignmentRole:
      // The name keeps each pane's own alignment (centred under an icon, left in rows).
      if (column > 0 && static_cast<size_t>(column) < alignments_.size())
        return QVariant::fromValue(alignments_[static_cast<size_t>(column)] | Qt::AlignVCenter);
      return {};
    case Qt::ToolTipRole:
      // No tip without info tips on or without a bound folder; an empty tip gives none.
      if (!view_.infoTips_ || !view_.folder_) return {};
      if (const std::string tip = view_.folder_->GetInfoTip(item.RelativePIDL); !tip.empty())
        return QString::fromStdString(tip);
      return {};
    case kCompressedRole:
      return item.Compressed;
    case kDropTargetRole:
      return item.DropTarget;
    default:
      return {};
  }
}

QVariant TGXExplorerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal sections within the captions; any other request answers nothing.
  if (orientation != Qt::Horizontal || section < 0 || static_cast<size_t>(section) >= captions_.size()) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(captions_[static_cast<size_t>(section)]);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(alignments_[static_cast<size_t>(section)]);
  return {};
}

Qt::ItemFlags TGXExplorerListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // No ItemIsEditable: renaming in place does not go through the model.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// A reset: the panes drop their selection and layout, so this is used when the records are rebuilt
// wholesale.
void TGXExplorerListModel::SetRowCount(int count) {
  beginResetModel();
  rows_ = count;
  endResetModel();
}

// The captions decide columnCount; the alignments are indexed by the same column numbers.
void TGXExplorerListModel::SetColumns(std::vector<std::string> captions, std::vector<Qt::Alignment> alignments) {
  beginResetModel();
  captions_ = std::move(captions);
  alignments_ = std::move(alignments);
  endResetModel();
}

// The record goes inside the removal bracket, so records and model rows shift down together and
// row n keeps naming record n.
void TGXExplorerListModel::RemoveRow(int row) {
  beginRemoveRows({}, row, row);
  view_.items_->Delete(row);
  --rows_;
  endRemoveRows();
}

// The records must already be appended; with rows_ 10 and count 3 the panes are told of rows 10 to
// 12.
void TGXExplorerListModel::AppendRows(int count) {
  if (count <= 0) return;
  beginInsertRows({}, rows_, rows_ + count - 1);
  rows_ += count;
  endInsertRows();
}

void TGXExplorerListModel::RowsChanged(int first, int last) {
  // No columns means no valid index to report; otherwise the whole width of rows first to last is
  // repainted.
  if (first < 0 || last < first || captions_.empty()) return;
  emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

// ---- Header ---------------------------------------------------------------------------------------

TGXListHeader::TGXListHeader(TGXExplorerListView& view, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), view_(view) {
  // Clickable sections are what makes a click change the sort column.
  setSectionsClickable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
  setMinimumSectionSize(0);  // columns may be made as narrow as the user likes
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void TGXListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  // Saved and restored, so the pen, font and brush set here do not leak into the header's other
  // painting.
  painter->save();
  painter->fillRect(rect, palette().color(QPalette::Button));
  // The divider between sections.
  painter->setPen(palette().color(QPalette::Mid));
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  const bool sortColumn = logicalIndex == view_.SortColumn();
  // QRect's right and bottom are inclusive, hence the +1 for an exclusive Rect; the text box
  // depends on whether this section is the sort column.
  const TRect t = HeaderTextRect(Rect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1), sortColumn);
  // Sections may be sized down to nothing, so a negative width or height is clamped to zero.
  const QRect textRect(t.Left, t.Top, std::max(0, t.Width()), std::max(0, t.Height()));
  painter->setFont(view_.font());
  painter->setPen(palette().color(QPalette::ButtonText));
  const QString caption = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
  // A caption wider than its box ends in an ellipsis.
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    painter->fontMetrics().elidedText(caption, Qt::ElideRight, textRect.width()));
  view_.DrawSortArrow(logicalIndex, *painter, rect);
  painter->restore();
}

// ---- View -----------------------------------------------------------------------------------------

TGXExplorerListView::TGXExplorerListView(TShellNamespace& ns, QWidget* parent)
    : TGXCustomListView(parent), ns_(ns) {
  // The thumbnail worker's and the folder watcher's results come back through the event loop.
  items_ = std::make_unique<TGXItemDataList>(*this, ns_);
  // Watcher reports become the view's signals, which listeners such as the list interaction
  // follow.
  watcher_.OnChange = [this](TGXThreadFileNotifier&, TGXNotifyFilters filters, const std::string&) {
    emit FolderChanged(filters);
  };
  watcher_.OnDirectoryGone = [this](TGXThreadFileNotifier&, TGXNotifyFilters, const std::string&) {
    // The watched path is forgotten so a later Unwatch does not ask to remove a directory that no
    // longer exists.
    watchedPath_.clear();
    emit FolderGone();
  };
  // Until set, compressed rows are written in the ordinary text colour.
  compressedColor_ = palette().color(QPalette::Text);

  model_ = new TGXExplorerListModel(*this);
  SetModel(model_);
  header_ = new TGXListHeader(*this, ReportPane());
  ReportPane()->setHeader(header_);
  header_->setSectionsClickable(true);  // the tree view sets its own header unclickable
  // A click on the sort column reverses the direction (see SetSortColumn); on another column it
  // sorts by that one.
  connect(header_, &QHeaderView::sectionClicked, this, [this](int column) {
    header_->viewport()->update();
    SetSortColumn(column);
  });
  // Resizes made while sizingColumns_ is set are the view's own; any other marks the column as
  // sized by the user, so fitting leaves it alone.
  connect(header_, &QHeaderView::sectionResized, this, [this](int column) {
    if (!sizingColumns_) userSizedColumns_.insert(column);
  });
  // A column's fit measures the rows shown only: the others have not fetched their texts.
  header_->setResizeContentsPrecision(0);
  // Both panes get the same delegate, extended selection and no edit triggers; with fast scrolling
  // on, dragging the scroll bar sets fastScrolling_ until release.
  for (QAbstractItemView* pane : {static_cast<QAbstractItemView*>(ListPane()), static_cast<QAbstractItemView*>(ReportPane())}) {
    pane->setItemDelegate(new TExplorerItemDelegate(*this, pane));
    pane->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pane->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(pane->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] {
      if (fastScroll_) fastScrolling_ = true;
    });
    connect(pane->verticalScrollBar(), &QScrollBar::sliderReleased, this, &TGXExplorerListView::SliderReleased);
  }
  // The viewports are filtered so sticky selection can change mouse events before the panes see
  // them.
  for (QAbstractItemView* pane : {static_cast<QAbstractItemView*>(ListPane()), static_cast<QAbstractItemView*>(ReportPane())})
    pane->viewport()->installEventFilter(this);
  // Uniform sizes fit the delegate, which gives every list-pane row the same grid cell.
  ListPane()->setUniformItemSizes(true);
  {
    // Windows-like cells: icons with two lines of name under them; small icons and list rows with a name
    // of about 26 average characters (longer names end in an ellipsis).
    const QFontMetrics metrics(font());
    // With an average character width of 6 the icon cell is 80 wide (max of 80 and 72); at 8 it is
    // 96. Its height is the large icon, 12 pixels and two lines.
    iconSpacing_ = QSize(std::max(80, 12 * metrics.averageCharWidth()),
                         TSystemImageList::Large + 12 + 2 * metrics.lineSpacing());
    // The small-icon and list cell holds the small icon, 8 pixels and 26 average characters: at
    // width 7 that is the icon plus 190, and the height is the taller of the icon and the font
    // plus 4.
    nameCell_ = QSize(TSystemImageList::Small + 8 + 26 * metrics.averageCharWidth(),
                      std::max<int>(TSystemImageList::Small, metrics.height()) + 4);
  }
  ReportPane()->setUniformRowHeights(true);
  ReportPane()->setAllColumnsShowFocus(true);
  ReportPane()->setIconSize(QSize(TSystemImageList::Small, TSystemImageList::Small));
  // Puts the blank thumbnail at index 0 before any record can name ThumbIndex 0.
  AddBlankThumbImage();
  ApplyPaneStyle();
}

TGXExplorerListView::~TGXExplorerListView() {
  // Emitted first, while the folder, records and panes all still exist.
  emit Destroying();
  // Saves the column layout and stops watching without clearing the rows, which the lines below
  // take down.
  ClearFolder(false);
  watcher_.RemoveAllDirectories();
  // The model has no rows before the records go: the base class still hides the panes, and a pane
  // being hidden asks the model about its rows.
  model_->SetRowCount(0);
  items_.reset();  // joins the thumbnail worker while the view still exists
}

// Left-button presses, releases, double clicks and drags without Shift get Ctrl added, so a click
// toggles its row in or out of the selection instead of replacing it; Shift is left alone, so
// ranges still work.
void TGXExplorerListView::ApplyStickySelect(QEvent* event) const {
  if (!stickySelect_) return;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool left = mouse->button() == Qt::LeftButton || (mouse->buttons() & Qt::LeftButton);
      if (left && !(mouse->modifiers() & Qt::ShiftModifier)) mouse->setModifiers(mouse->modifiers() | Qt::ControlModifier);
      break;
    }
    default:
      break;
  }
}

bool TGXExplorerListView::eventFilter(QObject* watched, QEvent* event) {
  // Modifiers are changed before the base filter runs; the event is never consumed here.
  if (watched == ListPane()->viewport() || watched == ReportPane()->viewport()) ApplyStickySelect(event);
  return TGXCustomListView::eventFilter(watched, event);
}

// ---- Folder ---------------------------------------------------------------------------------------

std::string TGXExplorerListView::Directory() const {
  // Empty when no folder is shown or the folder has no file-system path.
  return hasFolder_ ? ns_.PathOf(folderList_).value_or(std::string()) : std::string();
}

void TGXExplorerListView::SetDirectory(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::optional<TItemIdList> list;
  if (IsDirectory(ns_, p)) list = ns_.ParsePath(p);
  std::unique_ptr<TShellFolder> folder = list ? ns_.Bind(*list) : nullptr;
  // Throws before anything is cleared, so a bad path leaves the current folder shown.
  if (!folder) throw EExplorerListError("Directory does not exist");
  // This saves the old layout; the ClearFolder inside SetFolderandPIDL then finds no folder, so it
  // only clears the rows.
  ClearFolder(false);
  SetFolderandPIDL(std::move(folder), *list);
}

void TGXExplorerListView::ShowFolderOf(const TItemIdList& list) {
  std::unique_ptr<TShellFolder> folder = ns_.Bind(list);
  // A list that cannot be bound is ignored, unlike SetDirectory, which throws.
  if (folder) SetFolderandPIDL(std::move(folder), list);
}

void TGXExplorerListView::SetFolderandPIDL(std::unique_ptr<TShellFolder> folder, const TItemIdList& list) {
  // Updates stay off until the end, so the empty rows between clearing and filling are never
  // painted.
  setUpdatesEnabled(false);
  // Saves the old folder's column layout before the columns are replaced.
  ClearFolder(true);
  folder_ = std::move(folder);
  folderList_ = list;
  hasFolder_ = folder_ != nullptr;
  isFileSystem_ = folder_ && folder_->IsFileSystem();
  // Columns first: FillView's records and the restored sort column are read against them.
  CreateColumns();
  FillView();
  // The path box is set only when it shows another place.
  if (pathCombo_ && hasFolder_ && !ns_.IsEqual(pathCombo_->PIDL(), folderList_)) {
    try {
      pathCombo_->SetPIDL(folderList_);
    } catch (const EPathComboError&) {
      // A folder the box cannot place: it keeps its own location.
    }
  }
  // Watching starts only once the listing is in, so reports refer to a folder already shown.
  Watch();
  setUpdatesEnabled(true);
}

void TGXExplorerListView::ClearFolder(bool clear) {
  // The layout is stored per folder list and only for file-system folders; with Clear false the
  // rows stay (destructor and SetDirectory).
  Unwatch();
  if (hasFolder_ && isFileSystem_) ColumnSizeManager().AddColumns(folderList_, CurrentLayout());
  if (clear) ClearView();
  totalSize_ = 0;
  folder_.reset();
  folderList_ = TItemIdList();
  hasFolder_ = false;
}

void TGXExplorerListView::ClearView() {
  // Rows go to zero before the records are cleared, so no pane asks for a row past the records.
  model_->SetRowCount(0);
  SelectionModel()->clear();
  items_->Clear();
  thumbnails_.clear();
  pictureCache_.clear();
  // The thumbnail list restarts with just the blank, and the picture cache is emptied with it.
  AddBlankThumbImage();
  totalSize_ = 0;
}

void TGXExplorerListView::Watch() {
  // Only with auto refresh on and a file-system folder; watchedPath_ is set only when AddDirectory
  // succeeds, so Unwatch removes only what was added.
  if (!autoRefresh_ || !folder_ || !folder_->IsFileSystem()) return;
  watcher_.SetActive(true);
  if (watcher_.AddDirectory(folder_->Path())) watchedPath_ = folder_->Path();
}

void TGXExplorerListView::Unwatch() {
  if (watchedPath_.empty()) return;
  watcher_.RemoveDirectory(watchedPath_);
  watchedPath_.clear();
}

void TGXExplorerListView::SetAutoRefresh(bool on) {
  // Turning off also deactivates the watcher; turning on reactivates it through Watch.
  if (on == autoRefresh_) return;
  autoRefresh_ = on;
  if (on) {
    Watch();
  } else {
    Unwatch();
    watcher_.SetActive(false);
  }
}

void TGXExplorerListView::AddBlankThumbImage() {
  // Inserted at the front and then the list cut to one entry: with five thumbnails the list ends
  // up as just the new blank, which any ThumbIndex 0 and any out-of-range index use.
  const auto blank = FrameThumbnail(nullptr, thumbWidth_, thumbHeight_, ThumbColors());
  thumbnails_.insert(thumbnails_.begin(), QPixmap::fromImage(DibToQImage(*blank)));
  if (thumbnails_.size() > 1) thumbnails_.resize(1);
}

// ---- Filling and refreshing -------------------------------------------------------------------------

bool TGXExplorerListView::MatchFilter(const TItemIdList& relative) const {
  // An empty list always passes; otherwise the last entry's name is tested against the masks, with
  // foFilterFolders saying whether folders are filtered too.
  if (relative.Count() == 0) return true;
  const TItemView last = relative.Item(relative.Count() - 1);
  return ::quorel::MatchFilter(filters_, (filterOptions_ & foFilterFolders) != 0, IsFolderItem(relative), last.name);
}

void TGXExplorerListView::FillView() {
  // Deferred while updates are pending; the outermost EndUpdate fills then.
  if (updateCount_ > 0) {
    fillPending_ = true;
    return;
  }
  const TWaitCursor wait;
  // Cleared before the folder test, so with no folder the view is empty.
  ClearView();
  if (!folder_) return;
  const bool filtering = FilteringActive();
  std::vector<TShellFolder::TListedItem> listing = folder_->ListObjects(ListingFlags(folderTypes_));
  for (TShellFolder::TListedItem& listed : listing) {
    const TItemIdList& relative = listed.item;
    bool keep;
    // With filtering, the masks alone decide; without, ftIncludeSystem keeps everything, and
    // otherwise only items with a file-system path stay.
    if (filtering)
      keep = MatchFilter(relative);
    else if (folderTypes_ & ftIncludeSystem)
      keep = true;
    else
      keep = ns_.PathOf(folderList_ + relative).has_value();
    if (!keep) continue;
    // Folder items are bound to their folder object; other items get none.
    std::unique_ptr<TShellFolder> itemFolder = IsFolderItem(relative) ? folder_->BindToObject(relative) : nullptr;
    TGXItemData& item = items_->Add();
    items_->GetItemData(item, std::move(listed.item), std::move(itemFolder), &listed);
  }
  // Sorted before the rows are published, so the panes never see an unsorted order.
  items_->Sort();
  model_->SetRowCount(items_->Count());
  totalSize_ = items_->TotalSize(sizeStyle_);
  detailsColumns_ = !isFileSystem_;
}

// The lists are moved out of the listing entries, so listed[i].item is left empty while lists[i]
// holds it; the index i still pairs the two.
TGXExplorerListView::TFreshListing TGXExplorerListView::ReadListing() const {
  TFreshListing fresh;
  fresh.listed = folder_->ListObjects(ListingFlags(folderTypes_));
  fresh.lists.reserve(fresh.listed.size());
  for (TShellFolder::TListedItem& listed : fresh.listed) fresh.lists.push_back(std::move(listed.item));
  std::vector<const TItemIdList*> rows;
  rows.reserve(static_cast<size_t>(items_->Count()));
  for (int i = 0; i < items_->Count(); ++i) rows.push_back(&items_->Item(i).RelativePIDL);
  std::function<bool(const TItemIdList&)> dropped;
  if (!(folderTypes_ & ftIncludeSystem)) {
    // Without system items, an item whose find data has the System attribute counts as dropped in
    // the plan.
    dropped = [this](const TItemIdList& relative) {
      const auto find = folder_->GetFindData(relative);
      return find && (find->attributes & findattr::System);
    };
  }
  // The plan pairs kept rows with their listing index, names the rows to remove and the listing
  // entries to add.
  fresh.plan = PlanRefresh(rows, fresh.lists, dropped);
  return fresh;
}

bool TGXExplorerListView::TakeListing(const TFreshListing& fresh) {
  bool changed = false;
  for (const auto& [row, index] : fresh.plan.keptRows) {
    // A kept record is redrawn only when taking the new listing changed it; the result says
    // whether any did.
    if (!items_->TakeListing(items_->Item(row), fresh.listed[index])) continue;
    RedrawRow(row);
    changed = true;
  }
  return changed;
}

void TGXExplorerListView::RefreshView(bool redraw) {
  if (!folder_) return;
  const TWaitCursor wait;
  // The hourglass stays up across listing and comparing.
  const TFreshListing fresh = ReadListing();
  // Rows found again stay, but one whose file changed is read again: a file replaced by another under
  // the same name (written elsewhere and renamed over it) is not the file the row described.
  bool changed = TakeListing(fresh);
  // Kept rows are updated first, while their row numbers are still valid; each removal then shifts
  // the later rows and records down by one, so the plan's row numbers are used as they stand after
  // the removals before them.
  for (int row : fresh.plan.removedRows) {
    // Deselected first, so no selection is left on the row number about to take another record.
    SetRowSelected(row, false);
    model_->RemoveRow(row);
    changed = true;
  }
  const bool filtering = FilteringActive();
  int added = 0;
  for (size_t index : fresh.plan.addedItems) {
    const TItemIdList& relative = fresh.lists[index];
    // The filter is applied to new items only; kept rows were filtered when they were added.
    if (filtering && !MatchFilter(relative)) continue;
    std::unique_ptr<TShellFolder> itemFolder = IsFolderItem(relative) ? folder_->BindToObject(relative) : nullptr;
    TGXItemData& item = items_->Add();
    // New records go after the existing ones, unsorted, and reach the panes in one AppendRows
    // below.
    items_->GetItemData(item, relative, std::move(itemFolder), &fresh.listed[index]);
    ++added;
  }
  if (added > 0) {
    model_->AppendRows(added);
    changed = true;
  }
  // Recounting emits OnTotalSizeChange only when something changed.
  if (changed) RecountTotalSize();
  if (redraw) {
    // Every record is marked wholly pending, so the next paint fetches the shown rows again.
    for (int i = 0; i < items_->Count(); ++i) items_->Item(i).Pending = kPendingAll;
    if (items_->Count() > 0) ActivePane()->viewport()->update();
  }
}

// Only kept rows are refreshed: no rows are added or removed, and the signal goes out only when
// the total changes.
void TGXExplorerListView::RereadDetails() {
  if (!folder_) return;
  const int64_t before = totalSize_;
  TakeListing(ReadListing());
  totalSize_ = items_->TotalSize(sizeStyle_);
  if (totalSize_ != before) emit OnTotalSizeChange();
}

void TGXExplorerListView::BeginUpdate() { ++updateCount_; }

void TGXExplorerListView::EndUpdate() {
  // Extra EndUpdate calls stop at zero; the deferred fill runs only when the outermost update
  // ends.
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && fillPending_) {
    fillPending_ = false;
    FillView();
  }
}

// ---- Fetching rows ----------------------------------------------------------------------------------

std::pair<int, int> TGXExplorerListView::VisibleRows() const {
  const int rows = model_->rowCount();
  QAbstractItemView* pane = ActivePane();
  if (rows == 0 || !pane) return {-1, -1};
  // Rows are laid out in order: in rows going down (icons, small icons, report) or, in the list style,
  // in columns going right. So the rows a viewport shows are one range, found by bisection.
  const bool columns = viewStyle_ == gvsList;
  const QSize size = pane->viewport()->size();
  auto rect = [&](int row) { return pane->visualRect(model_->index(row, 0)); };
  auto before = [&](int row) {  // wholly before the viewport
    const QRect r = rect(row);
    return columns ? r.right() < 0 : r.bottom() < 0;
  };
  auto after = [&](int row) {  // wholly after it
    const QRect r = rect(row);
    return columns ? r.left() >= size.width() : r.top() >= size.height();
  };
  // Example: 20-pixel rows with row 50 at the top of a 300-pixel viewport: the first search gives
  // 50; rows from 65 on start at or below 300, so the second gives 65 and the last row shown is
  // 64.
  int low = 0, high = rows;  // first row not before
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (before(mid)) low = mid + 1; else high = mid;
  }
  const int first = low;
  low = first;
  high = rows;  // first row after
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (after(mid)) high = mid; else low = mid + 1;
  }
  const int last = low - 1;
  // Empty when nothing lies in the viewport.
  if (first > last) return {-1, -1};
  return {first, last};
}

void TGXExplorerListView::FetchItemRange(int first, int last) {
  // Clamped to the records: (-3, 2000) over 100 records fetches rows 0 to 99.
  first = std::max(first, 0);
  last = std::min(last, items_->Count() - 1);
  for (int row = first; row <= last; ++row) {
    TGXItemData& item = items_->Item(row);
    // Complete records are skipped, and so are those lacking only a thumbnail outside the
    // thumbnail style.
    if (item.Pending == 0 || (item.Pending == kPendingThumb && viewStyle_ != gvsThumb)) continue;
    items_->EnsureItemData(item);
  }
}

void TGXExplorerListView::BeforePanePaint(QAbstractItemView& pane) {
  // Only the active pane's paint fetches; the hidden pane is not asked.
  if (&pane != ActivePane() || items_->Count() == 0) return;
  const auto [first, last] = VisibleRows();
  // The range must lie within the records, since rows and records may differ for a moment.
  if (first >= 0 && last < items_->Count()) FetchItemRange(first, last);
}

void TGXExplorerListView::AfterPanePaint(QAbstractItemView& pane) {
  // The thumbnail worker is started again after each paint of the thumbnail style.
  if (&pane == ActivePane() && viewStyle_ == gvsThumb) items_->StartThumbThread();
  // The rows just painted are complete: the columns are fitted to them once the paint is over.
  if (&pane == ReportPane() && viewStyle_ == gvsReport && !fitPending_) {
    // fitPending_ folds the paints of one event loop turn into one fit, run once the paint is
    // over.
    fitPending_ = true;
    QTimer::singleShot(0, this, [this] {
      fitPending_ = false;
      FitColumnsToTexts();
    });
  }
}

int TGXExplorerListView::OwnerDataFind(const QString& text, int start, bool wrap) {
  const int count = items_->Count();
  // No rows or an empty text finds nothing, without fetching.
  if (count == 0 || text.isEmpty()) return -1;
  const TWaitCursor wait;
  for (int row = 0; row < count; ++row) {
    TGXItemData& item = items_->Item(row);
    // Every name is fetched first, which can be slow on large folders, hence the hourglass.
    if (item.Pending & kPendingName) items_->FetchName(item);
  }
  // Upper-casing both sides makes the prefix test ignore case.
  const QString wanted = text.toUpper();
  start = std::clamp(start, 0, count);
  // With count 10 and start 7, wrap visits rows 7, 8, 9 and then 0 to 6; without wrap only 7 to 9,
  // and a start of 10 finds nothing.
  const int end = wrap ? start + count : count;
  for (int i = start; i < end; ++i) {
    const int row = i % count;
    if (QString::fromStdString(items_->Item(row).Name).toUpper().startsWith(wanted)) return row;
  }
  return -1;
}

bool TGXExplorerListView::KeyboardSearch(QAbstractItemView& pane, const QString& search) {
  if (search.isEmpty()) return true;
  // Keys typed within the input interval make one text, searched from the focused row (which matches
  // what came before); a key after a pause starts a new text, searched from the row after it, so the
  // same letter again goes on to the next name with that letter.
  const bool goingOn = typedClock_.isValid() && typedClock_.elapsed() <= QApplication::keyboardInputInterval();
  typedClock_.start();
  const int focused = std::max(FocusedRow(), 0);
  int start = focused;
  if (goingOn) {
    typed_ += search;
  } else {
    typed_ = search;
    // With no focused row a new text is searched from row 0.
    if (FocusedRow() >= 0) start = focused + 1;
  }
  const int row = OwnerDataFind(typed_, start, true);
  // Always true: the key counts as handled even when no name matches.
  if (row < 0) return true;
  const QModelIndex index = model_->index(row, 0);
  // The match becomes the only selected row and the current one.
  SelectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  pane.scrollTo(index);
  return true;
}

void TGXExplorerListView::SliderReleased() {
  if (!fastScrolling_) return;
  // Pending events, such as the pane's paints at the slider's last position, are handled before
  // the flag is cleared.
  QCoreApplication::processEvents();
  fastScrolling_ = false;
  const auto [first, last] = VisibleRows();
  if (first < 0) return;
  bool pending = false;
  // Only if a shown row still lacks its icon are the shown rows completed and repainted.
  for (int row = first; row <= last && !pending; ++row) pending = (items_->Item(row).Pending & kPendingIcon) != 0;
  if (!pending) return;
  for (int row = first; row <= last; ++row) items_->EnsureItemData(items_->Item(row));
  model_->RowsChanged(first, last);
}

QPixmap TGXExplorerListView::RowPicture(const TGXItemData& item) const {
  if (viewStyle_ == gvsThumb) {
    const size_t index = static_cast<size_t>(item.ThumbIndex);
    // A thumbnail index past the list shows the blank at index 0.
    return index < thumbnails_.size() ? thumbnails_[index] : thumbnails_.front();
  }
  const auto size = viewStyle_ == gvsIcon ? TSystemImageList::Large : TSystemImageList::Small;
  // The key packs the icon index from bit 16 up, the overlay plus one in bits 8 to 15, bit 0x80
  // for ghosted and the size below it: icon 5 with no overlay, not ghosted, is (5 << 16) | size.
  const quint64 key = (static_cast<quint64>(static_cast<uint32_t>(item.IconIndex)) << 16) |
                      (static_cast<quint64>(item.OverlayIndex + 1) << 8) | (item.Ghosted ? 0x80u : 0u) |
                      static_cast<quint64>(size);
  if (auto cached = pictureCache_.find(key); cached != pictureCache_.end()) return cached->second;
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  // A record whose icon was never looked up names no icon yet: blank, and not kept, since the index may
  // name an icon by the time the record is fetched.
  std::string iconKey;
  bool open = false;
  // A blank returned here is not cached, so the row shows its icon once the record names one.
  if (!SystemIconRegistry().KeyOf(item.IconIndex, iconKey, open)) return picture;
  const QPixmap icon = TSystemImageList::Pixmap(item.IconIndex, size);
  {
    QPainter painter(&picture);
    // Rows of hidden items (and items being cut) show their icon half opaque.
    if (item.Ghosted) painter.setOpacity(0.5);
    painter.drawPixmap(0, 0, icon);
    painter.setOpacity(1.0);
    if (item.OverlayIndex >= 0) {
      const QPixmap overlay = TSystemImageList::Overlay(item.OverlayIndex + 1, size);
      // The overlay takes the lower-left quarter: at size 32, the rectangle from (0, 16) of 16 by
      // 16.
      if (!overlay.isNull()) painter.drawPixmap(QRect(0, size / 2, size / 2, size / 2), overlay);
    }
  }
  pictureCache_.emplace(key, picture);
  return picture;
}

// ---- Columns and sorting ----------------------------------------------------------------------------

void TGXExplorerListView::CreateColumns() {
  // While set, the sections resized here are not taken as user sizing; it is reset when the scope
  // ends.
  const QScopedValueRollback sizing(sizingColumns_, true);
  userSizedColumns_.clear();
  std::vector<std::string> captions;
  std::vector<Qt::Alignment> alignments;
  std::vector<int> widths;
  if (isFileSystem_) {
    for (int i = 0; i < 5; ++i) {
      captions.emplace_back(kStandardColumns[i]);
      // In the five standard columns only column 1 is right-aligned; a non-file-system folder's
      // own columns open at their caption widths.
      alignments.push_back(i == 1 ? Qt::AlignRight : Qt::AlignLeft);
      widths.push_back(kColumnWidths[i]);
    }
  } else if (folder_) {
    captions = folder_->ColumnNames();
    for (const std::string& caption : captions) {
      alignments.push_back(Qt::AlignLeft);
      widths.push_back(CaptionWidth(caption));
    }
  }
  model_->SetColumns(std::move(captions), std::move(alignments));
  // Puts every section back at its logical position: logical v moves to visual v.
  for (int v = 0; v < header_->count(); ++v) header_->moveSection(header_->visualIndex(v), v);
  for (size_t i = 0; i < widths.size(); ++i) header_->resizeSection(static_cast<int>(i), widths[i]);

  const TGXColumnSizeManager& store = ColumnSizeManager();
  const TGXColumnSizes* record =
      store.CommonFileSystemRecord && isFileSystem_ ? store.FindCommon() : store.Find(folderList_);
  if (record) {
    const int count = std::min(header_->count(), kMaxLayoutColumns);
    // The widths the folder had when it was last left are kept as they were.
    for (int i = 0; i < count; ++i)
      if (record->widths[static_cast<size_t>(i)] > 0) {
        header_->resizeSection(i, record->widths[static_cast<size_t>(i)]);
        userSizedColumns_.insert(i);
      }
    if (record->HasOrder()) {
      for (int v = 0; v < count; ++v) {
        const int logical = record->order[static_cast<size_t>(v)];
        // A stored logical index outside the current columns is skipped.
        if (logical >= 0 && logical < header_->count()) header_->moveSection(header_->visualIndex(logical), v);
      }
    }
    SetSortColumn(record->sortColumn);
    SetSortDirection(record->sortDirection ? sdDesc : sdAsc);
  }
  emit OnColumnCreate();
}

// A caption as the header draws it: 6 pixels in, room for the sort arrow, a margin.
int TGXExplorerListView::CaptionWidth(const std::string& caption) const {
  // A caption 40 pixels wide gives a 69-pixel column.
  return QFontMetrics(font()).horizontalAdvance(QString::fromStdString(caption)) + 6 + 15 + 8;
}

// A column opens wide enough for its caption and for the texts of the rows shown, and grows when
// longer texts come into view; it never shrinks, and one the user has sized is left alone.
void TGXExplorerListView::FitColumnsToTexts() {
  // Through the base class, where the measure of a column's rows is public.
  QAbstractItemView* pane = ReportPane();
  // Only while the report pane is shown in the report style.
  if (viewStyle_ != gvsReport || !pane->isVisible()) return;
  const QScopedValueRollback sizing(sizingColumns_, true);
  for (int column = 0; column < header_->count(); ++column) {
    if (userSizedColumns_.count(column) || header_->isSectionHidden(column)) continue;
    // The caption's width against the widest text of the rows shown: caption 69 and texts 120 grow
    // a 100-pixel column to 120; a 150-pixel column stays.
    const int wanted = std::max(CaptionWidth(ColumnCaption(column)), pane->sizeHintForColumn(column));
    if (wanted > header_->sectionSize(column)) header_->resizeSection(column, wanted);
  }
}

// Widths by logical column; order lists the logical column at each visual position; direction 1
// means descending.
TColumnLayout TGXExplorerListView::CurrentLayout() const {
  TColumnLayout layout;
  for (int i = 0; i < header_->count(); ++i) {
    layout.widths.push_back(header_->sectionSize(i));
    layout.order.push_back(header_->logicalIndex(i));
  }
  layout.sortColumn = SortColumn();
  layout.sortDirection = SortDirection() == sdDesc ? 1 : 0;
  return layout;
}

std::string TGXExplorerListView::ColumnCaption(int column) const {
  const auto& columns = model_->Columns();
  return column >= 0 && static_cast<size_t>(column) < columns.size() ? columns[static_cast<size_t>(column)] : std::string();
}

void TGXExplorerListView::SetSortColumn(int column) {
  // Columns outside the model are ignored; the current sort column flips the direction.
  if (column < 0 || column >= model_->columnCount()) return;
  if (column == SortColumn()) {
    SetSortDirection(SortDirection() == sdAsc ? sdDesc : sdAsc);
    return;
  }
  // The records take the new column, then every row and the header are redrawn.
  items_->SetSortColumn(column);
  Resorted();
}

void TGXExplorerListView::SetSortDirection(TGXSortDirection direction) {
  if (direction == SortDirection()) return;
  items_->SetSortDirection(direction);
  Resorted();
}

void TGXExplorerListView::SetSortByExtension(bool on) {
  if (on == sortByExtension_) return;
  sortByExtension_ = on;
  // Only a file-system folder sorted by its "Type" column is sorted again; other sorts keep their
  // order.
  if (!isFileSystem_ || ColumnCaption(SortColumn()) != "Type") return;
  // During an update a refill is queued instead, and it sorts the records anew.
  if (updateCount_ > 0) {
    fillPending_ = true;
    return;
  }
  items_->Sort();
  Resorted();
}

void TGXExplorerListView::Resorted() {
  // With no rows the range 0 to -1 is ignored by RowsChanged.
  model_->RowsChanged(0, model_->rowCount() - 1);
  header_->viewport()->update();
}

void TGXExplorerListView::DrawSortArrow(int column, QPainter& painter, const QRect& rect) const {
  if (column != SortColumn()) return;
  const auto edges = SortArrowEdges(Rect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1),
                                    SortDirection() == sdDesc);
  painter.save();
  // Antialiasing off keeps the one-pixel edges crisp.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const TArrowEdge& edge : edges) {
    QColor color;
    // The arrow's colour names are mapped to palette roles: highlight to Light, shadow to Dark,
    // work space to Mid.
    switch (edge.color) {
      case TArrowColor::BtnHighlight: color = palette().color(QPalette::Light); break;
      case TArrowColor::BtnShadow: color = palette().color(QPalette::Dark); break;
      case TArrowColor::AppWorkSpace: color = palette().color(QPalette::Mid); break;
    }
    painter.setPen(QPen(color, 1));
    painter.drawLine(edge.from.X, edge.from.Y, edge.to.X, edge.to.Y);
  }
  painter.restore();
}

// ---- View styles and options --------------------------------------------------------------------------

void TGXExplorerListView::ApplyThumbGrid() {
  ListPane()->setIconSize(QSize(thumbWidth_, thumbHeight_));
  // The grid is the thumbnail plus its spacing: 120×90 with spacing 10 and 20 gives 130×110.
  ListPane()->setGridSize(QSize(thumbWidth_ + thumbSpaceWidth_, thumbHeight_ + thumbSpaceHeight_));
}

// The list pane serves every style but report; the report pane is shown only for report.
void TGXExplorerListView::ApplyPaneStyle() {
  QListView* list = ListPane();
  const bool icons = viewStyle_ == gvsIcon || viewStyle_ == gvsThumb;
  list->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
  // List and report flow top to bottom, so list rows fill columns going right (as VisibleRows
  // assumes); the icon styles flow left to right.
  list->setFlow(viewStyle_ == gvsList || viewStyle_ == gvsReport ? QListView::TopToBottom : QListView::LeftToRight);
  list->setWordWrap(icons);
  list->setWrapping(true);
  list->setMovement(QListView::Static);
  list->setResizeMode(QListView::Adjust);
  if (viewStyle_ == gvsThumb) {
    ApplyThumbGrid();
  } else if (viewStyle_ == gvsIcon) {
    list->setIconSize(QSize(TSystemImageList::Large, TSystemImageList::Large));
    list->setGridSize(iconSpacing_);
  } else {
    list->setIconSize(QSize(TSystemImageList::Small, TSystemImageList::Small));
    list->setGridSize(nameCell_);
  }
  ShowReport(viewStyle_ == gvsReport);
}

void TGXExplorerListView::SetViewStyleEx(TGXViewStyle style) {
  if (style == viewStyle_) return;
  setUpdatesEnabled(false);
  // The icon spacing in force (as set here or on the pane) comes back whenever large icons do, so
  // leaving thumbnails puts back the spacing from before them.
  if (viewStyle_ == gvsIcon) iconSpacing_ = ListPane()->gridSize();
  viewStyle_ = style;
  // Pictures are cached per size, and the size depends on the style.
  pictureCache_.clear();
  ApplyPaneStyle();
  setUpdatesEnabled(true);
}

void TGXExplorerListView::SetThumbSize(int width, int height) {
  // Sizes below 1 become 1.
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == thumbWidth_ && height == thumbHeight_) return;
  thumbWidth_ = width;
  thumbHeight_ = height;
  thumbnails_.clear();
  AddBlankThumbImage();
  // Every record goes back to the blank thumbnail and is marked pending for a new one.
  for (int i = 0; i < items_->Count(); ++i) {
    items_->Item(i).ThumbIndex = 0;
    items_->Item(i).Pending |= kPendingThumb;
  }
  // The grid is applied and the view refilled only in the thumbnail style; otherwise the records
  // stay marked for later.
  if (viewStyle_ == gvsThumb) {
    ApplyThumbGrid();
    FillView();
  }
}

void TGXExplorerListView::SetThumbSpace(int width, int height) {
  // Negative spacing becomes 0; the grid changes only in the thumbnail style.
  thumbSpaceWidth_ = std::max(width, 0);
  thumbSpaceHeight_ = std::max(height, 0);
  if (viewStyle_ == gvsThumb) ApplyThumbGrid();
}

void TGXExplorerListView::SetFolderTypes(TGXFolderTypes types) {
  if (types == folderTypes_) return;
  folderTypes_ = types;
  // A refresh rather than a refill: rows found again stay.
  if (hasFolder_) RefreshView(false);
}

void TGXExplorerListView::SetFilters(std::vector<std::string> masks) {
  filters_ = std::move(masks);
  // Refilled even when the masks are unchanged.
  FillView();
}

void TGXExplorerListView::SetFilterOptions(TGXFilterOptions options) {
  if (options == filterOptions_) return;
  filterOptions_ = options;
  // Without masks the options change nothing shown, so no refill.
  if (!filters_.empty()) FillView();
}

void TGXExplorerListView::SetSizeStyle(TGXSizeStyle style) {
  if (style == sizeStyle_) return;
  sizeStyle_ = style;
  FillView();
}

void TGXExplorerListView::SetShowImages(bool on) {
  if (on == showImages_) return;
  showImages_ = on;
  FillView();
}

void TGXExplorerListView::SetCompressedColor(const QColor& color) {
  compressedColor_ = color;
  ActivePane()->viewport()->update();
}

void TGXExplorerListView::SetColumnDragDrop(bool on) {
  columnDragDrop_ = on;
  // Moving header sections follows this setting.
  header_->setSectionsMovable(on);
}

void TGXExplorerListView::SetPathComboBox(TGXPathComboBox* box) {
  // The previous box's connection is dropped, so only one box drives the view; a null box just
  // unlinks.
  if (pathComboLink_) disconnect(pathComboLink_);
  pathCombo_ = box;
  if (!box) return;
  pathComboLink_ = connect(box, &TGXPathComboBox::OnPathChange, this, &TGXExplorerListView::PathComboChange);
  // A new box is moved to the shown folder; one that cannot place it keeps its own location.
  if (hasFolder_ && !ns_.IsEqual(box->PIDL(), folderList_)) {
    try {
      box->SetPIDL(folderList_);
    } catch (const EPathComboError&) {
    }
  }
}

void TGXExplorerListView::PathComboChange() {
  // The box's new place is shown if it can be bound; otherwise the view stays where it is.
  if (pathCombo_) ShowFolderOf(pathCombo_->PIDL());
}

QWidget* TGXExplorerListView::GetOwnerWindow() const { return window(); }

void TGXExplorerListView::RecountTotalSize() {
  totalSize_ = items_->TotalSize(sizeStyle_);
  // Always emits, unlike RereadDetails.
  emit OnTotalSizeChange();
}

// ---- TGXItemDataView ----------------------------------------------------------------------------------

bool TGXExplorerListView::RowSelected(int row) const { return SelectionModel()->isRowSelected(row, {}); }

void TGXExplorerListView::SetRowSelected(int row, bool selected) {
  const QModelIndex index = model_->index(row, 0);
  // Sorting puts every row's selection back: leave the rows that are as wanted alone.
  if (!index.isValid() || RowSelected(row) == selected) return;
  SelectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                      QItemSelectionModel::Rows);
}

int TGXExplorerListView::FocusedRow() const {
  const QModelIndex current = SelectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TGXExplorerListView::SetFocusedRow(int row) {
  if (row < 0) {
    // A negative row clears the focus.
    SelectionModel()->clearCurrentIndex();
    return;
  }
  // NoUpdate moves the focus without touching the selection.
  SelectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

void TGXExplorerListView::RedrawRow(int row) { model_->RowsChanged(row, row); }

TThumbColors TGXExplorerListView::ThumbColors() const {
  TThumbColors colors;
  colors.btnFace = ToColor(palette().color(QPalette::Button));
  colors.btnHighlight = ToColor(palette().color(QPalette::Light));
  colors.btnShadow = ToColor(palette().color(QPalette::Dark));
  return colors;
}

// Appended, so the first thumbnail added after the blank gets index 1.
int TGXExplorerListView::AddThumbnail(const TDibGraphic& picture) {
  thumbnails_.push_back(QPixmap::fromImage(DibToQImage(picture)));
  return static_cast<int>(thumbnails_.size()) - 1;
}

void TGXExplorerListView::ReplaceThumbnail(int index, const TDibGraphic& picture) {
  // Index 0 (the blank) is never replaced, and an index past the list is ignored.
  if (index > 0 && static_cast<size_t>(index) < thumbnails_.size())
    thumbnails_[static_cast<size_t>(index)] = QPixmap::fromImage(DibToQImage(picture));
}

std::unique_ptr<TDibGraphic> TGXExplorerListView::LargeIcon(const TGXItemData& item) {
  const QPixmap icon = TSystemImageList::Pixmap(item.IconIndex, TSystemImageList::Large);
  // No icon gives no picture.
  if (icon.isNull()) return nullptr;
  // RGB32 has no alpha: the icon is flattened onto the button colour.
  QImage image(icon.size(), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Button));
  {
    QPainter painter(&image);
    painter.drawPixmap(0, 0, icon);
  }
  auto picture = std::make_unique<TDibGraphic>();
  AssignFromQImage(*picture, image);
  return picture;
}

}  // namespace quorel
