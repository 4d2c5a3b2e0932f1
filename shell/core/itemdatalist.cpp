/*
 * Keeps one record per item of the view's folder and fills it lazily. Add gives each record an id
 * that is never reused, GetItemData and TakeListing store what the listing or the disk says, and
 * Pending flags mark the name, column texts, icon and thumbnail that EnsureItemData still has to
 * fetch. Thumbnails go by id through a queue to a worker that holds at most one job at a time;
 * each result comes back to UpdateItem, which starts the next job. Clear bumps a generation number
 * so results of older jobs are ignored. Sort picks a comparer from the column, saves the selection
 * in the records, reorders them and restores the selection by row.
 */
#include "shell/core/itemdatalist.h"

#include <algorithm>
#include <cctype>

#include "imaging/registry.h"
#include "shell/core/shellcommon.h"

namespace quorel {

namespace {

// Reduces a 64-bit difference to -1, 0 or 1, so a large gap in sizes or times is not cut down to
// an int.
int Sign(int64_t v) { return v < 0 ? -1 : v > 0; }

// The item's own file name (the last component of its list).
std::string_view ItemName(const TItemIdList& list) {
  // The desktop's list has no items, so it has no name.
  return list.IsDesktop() ? std::string_view() : list.Item(list.Count() - 1).name;
}

// The extension from the last dot, with the dot ("" when there is none).
std::string_view Extension(std::string_view name) {
  // "a.tar.gz" gives ".gz"; "README" gives ""; ".bashrc" gives the whole name.
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Compares byte by byte ignoring case; it is used to match column captions.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// An index out of range gives an empty text, so records whose sub items are not fetched yet still
// compare. The static empty string keeps the returned reference valid.
const std::string& Entry(const std::vector<std::string>& texts, int index) {
  static const std::string empty;
  return index >= 0 && static_cast<size_t>(index) < texts.size() ? texts[static_cast<size_t>(index)] : empty;
}

}  // namespace

// Rounds to the nearest KB, with a tie going to the even count, and never gives less than 1. For
// example 1536 bytes is 1 KB plus 512, and 1 is odd, so the result is 2; 2560 bytes stays 2; 100
// bytes and an empty file both show 1.
int64_t TGXItemData::SizeKB() const {
  if (!HasSize) return 0;
  int64_t kb = SizeBytes / 1024;
  const int64_t rest = SizeBytes % 1024;
  if (rest > 512 || (rest == 512 && kb % 2 != 0)) ++kb;
  return std::max<int64_t>(kb, 1);
}

// Results from the worker are posted to loop_, so UpdateItem runs on the loop's thread and not on
// the worker's.
TGXItemDataList::TGXItemDataList(TGXItemDataView& view, const TShellNamespace& ns)
    : view_(view), ns_(ns), loop_(std::make_unique<TLoopPoster>()) {
  poster_ = [this](TThumbResult result) { loop_->Post([this, result] { UpdateItem(result); }); };
}

// No loop is made here; the given poster decides where results go.
TGXItemDataList::TGXItemDataList(TGXItemDataView& view, const TShellNamespace& ns, TThumbPoster poster)
    : view_(view), ns_(ns), poster_(std::move(poster)) {}

TGXItemDataList::~TGXItemDataList() {
  worker_.reset();  // joins before the records go
  Clear();
}

int TGXItemDataList::IndexOf(const TGXItemData* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

int TGXItemDataList::IndexOfId(uint64_t id) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Id == id) return static_cast<int>(i);
  return -1;
}

// Ids come from nextId_, which Clear does not reset, so an id names one record for the life of the
// list even after the records are sorted.
TGXItemData& TGXItemDataList::Add() {
  auto item = std::make_unique<TGXItemData>();
  item->Id = nextId_++;
  items_.push_back(std::move(item));
  return *items_.back();
}

// Clears the drop target and the record's queued thumbnail before erasing it, so neither is left
// pointing at a record that is gone.
void TGXItemDataList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  TGXItemData* item = items_[static_cast<size_t>(index)].get();
  if (item == dropTarget_) dropTarget_ = nullptr;
  DropQueued(item->Id);
  items_.erase(items_.begin() + index);
}

// jobOut_ stays set: the job already handed out still reports back, and UpdateItem clears the flag
// and discards the stale result.
void TGXItemDataList::Clear() {
  ++generation_;  // results of jobs already handed out are now stale
  queue_.clear();
  dropTarget_ = nullptr;
  items_.clear();
}

TGXItemData* TGXItemDataList::FindByPIDL(const TItemIdList& absolute) {
  for (auto& item : items_)
    if (ns_.IsEqual(item->AbsolutePIDL, absolute)) return item.get();
  return nullptr;
}

// Takes ownership of itemFolder. The absolute list is the folder's list plus the relative one.
// Size is reset first, so an item described only by attributes ends up with no size.
void TGXItemDataList::GetItemData(TGXItemData& item, TItemIdList relative, std::unique_ptr<TShellFolder> itemFolder,
                                  const TShellFolder::TListedItem* listed) {
  const TShellFolder* folder = view_.Folder();
  item.ItemFolder = std::move(itemFolder);
  item.RelativePIDL = std::move(relative);
  item.AbsolutePIDL = folder ? folder->AbsoluteList() + item.RelativePIDL : item.RelativePIDL;
  item.HasSize = false;
  item.SizeBytes = 0;
  // An item of a file-system folder is described by what its listing learnt, else by its find data
  // (one look at the disk); other items by their attributes.
  if (listed && listed->known && folder && folder->IsFileSystem()) {
    item.FolderRank = listed->folder ? 0 : 1;
    item.SizeBytes = listed->size;
    item.HasSize = !listed->folder;
    item.ModifiedNs = listed->mtimeNs;
    return;
  }
  if (folder && folder->IsFileSystem()) {
    if (const std::optional<TFindData> find = folder->GetFindData(item.RelativePIDL)) {
      item.FolderRank = (find->attributes & findattr::Directory) ? 0 : 1;
      item.SizeBytes = find->size;
      item.HasSize = item.FolderRank == 1;
      item.ModifiedNs = find->mtimeNs;
      return;
    }
  }
  // Only the Folder bit is read; an item with no folder, or no attributes, ranks as a file (1).
  const std::optional<uint32_t> attributes =
      folder ? folder->GetAttributesOf({&item.RelativePIDL, 1}, shellattr::Folder | shellattr::FileSystem) : std::nullopt;
  item.FolderRank = attributes && (*attributes & shellattr::Folder) ? 0 : 1;
}

// Empty for items with no file-system path; FetchName and FetchColumnTexts use that to tell real
// files apart.
std::string TGXItemDataList::GetPath(const TGXItemData& item) const {
  return ns_.PathOf(item.AbsolutePIDL).value_or(std::string());
}

// Answers true only when the listing changed the size or the time, for example from 100 to 120
// bytes. Only then are the icon, columns and thumbnail marked for a new fetch; the name is not.
bool TGXItemDataList::TakeListing(TGXItemData& item, const TShellFolder::TListedItem& listed) {
  if (!listed.known) return false;
  const int64_t size = listed.folder ? 0 : listed.size;
  if (item.SizeBytes == size && item.ModifiedNs == listed.mtimeNs) return false;
  item.SizeBytes = size;
  item.HasSize = !listed.folder;
  item.ModifiedNs = listed.mtimeNs;
  item.Pending |= kPendingIcon | kPendingColumns | kPendingThumb;
  return true;
}

// The name comes before the columns because FetchColumnTexts reads the Compressed flag that
// FetchName sets.
void TGXItemDataList::EnsureItemData(TGXItemData& item) {
  if (item.Pending == 0) return;
  if (item.Pending & kPendingName) FetchName(item);
  if (item.Pending & kPendingColumns) {
    item.Pending &= ~kPendingColumns;
    FetchColumnTexts(item);
  }
  FetchItem(item);
}

void TGXItemDataList::FetchName(TGXItemData& item) {
  item.Pending &= ~kPendingName;
  const TShellFolder* folder = view_.Folder();
  if (!folder) return;
  item.Name = folder->GetDisplayNameOf(item.RelativePIDL, TDisplayName::Normal);
  const std::optional<uint32_t> attributes = folder->GetAttributesOf({&item.RelativePIDL, 1}, shellattr::Compressed);
  item.Compressed = attributes && (*attributes & shellattr::Compressed) && !GetPath(item).empty();
}

// Outside a file system, column 0 is the name, so sub item c-1 holds column c. A file-system view
// always has four sub items: size, type, modified and attributes.
void TGXItemDataList::FetchColumnTexts(TGXItemData& item) {
  item.SubItems.clear();
  const TShellFolder* folder = view_.Folder();
  if (!folder) return;
  if (!view_.IsFileSystemFolder()) {
    const size_t columns = folder->ColumnNames().size();
    for (size_t c = 1; c < columns; ++c) item.SubItems.push_back(folder->GetDetailsOf(item.RelativePIDL, static_cast<int>(c)));
    return;
  }

  item.SubItems.resize(4);
  const std::optional<TFindData> find = folder->GetFindData(item.RelativePIDL);
  // Only an object with find data, that is not a folder, ranks 1 and has a path, gets a size.
  const bool isFile = find && !(find->attributes & findattr::Directory) && item.FolderRank == 1 && !GetPath(item).empty();

  // Size.
  item.HasSize = isFile;
  item.SizeBytes = isFile ? find->size : 0;
  if (isFile) {
    const TGXSizeStyle style = view_.SizeStyle();
    const std::string digits = std::to_string(item.SizeIn(style));
    item.SubItems[0] = FormatThousands(ns_, digits) + (style == ssFull ? "" : "KB");
  }

  // Type.
  std::string type = folder->TypeOf(item.RelativePIDL).description;
  // With no description from the folder, "notes.txt" gives "txt File"; a name ending in a bare dot
  // gives no type.
  if (type.empty()) {
    const std::string_view ext = Extension(ItemName(item.RelativePIDL));
    if (ext.size() > 1) type = std::string(ext.substr(1)) + " File";
  }
  item.SubItems[1] = type;

  // Modified.
  item.ModifiedNs = find ? find->mtimeNs : 0;
  item.SubItems[2] = find ? ns_.Provider().FormatDateTime(find->mtimeNs) : std::string();

  // Attributes (there is no archive bit here).
  std::string letters;
  if (find) {
    if (find->attributes & findattr::ReadOnly) letters += 'R';
    if (find->attributes & findattr::Hidden) letters += 'H';
    if (find->attributes & findattr::System) letters += 'S';
    // The icon fetch in FetchItem later sets Ghosted from the folder's attributes and replaces
    // this value.
    if (find->attributes & findattr::Hidden) item.Ghosted = true;
  }
  if (item.Compressed) letters += 'C';
  item.SubItems[3] = letters;
}

void TGXItemDataList::FetchItem(TGXItemData& item) {
  const bool thumbs = view_.ViewStyleEx() == gvsThumb;
  const bool fastScrolling = view_.FastScrolling();
  if ((item.Pending & kPendingThumb) && thumbs && !fastScrolling) QueueThumbnail(item);

  // While images are hidden, the icon stays or becomes pending, so it is fetched once they are
  // shown again.
  if (!(item.Pending & kPendingIcon) || !view_.ShowImages()) {
    if (!view_.ShowImages()) item.Pending |= kPendingIcon;  // fetched once images are shown again
    return;
  }

  const TShellFolder* folder = view_.Folder();
  // Folders get their real icon even while scrolling fast.
  if (!fastScrolling || item.FolderRank == 0) {
    item.IconIndex = GetShellIconIndex(folder, item.RelativePIDL, false);
    if (item.IconIndex == -1) item.IconIndex = GetPIDLIconIndex(ns_, item.AbsolutePIDL, false);
    const uint32_t mask = shellattr::Link | shellattr::Share | shellattr::ReadOnly | shellattr::Ghosted;
    const uint32_t attributes = folder ? folder->GetAttributesOf({&item.RelativePIDL, 1}, mask).value_or(0) : 0;
    // Share is checked last, so it wins over Link.
    if (attributes & shellattr::Link) item.OverlayIndex = kOverlayLink;
    if (attributes & shellattr::Share) item.OverlayIndex = kOverlayShare;
    item.Ghosted = (attributes & shellattr::Ghosted) != 0;
    item.Pending &= ~kPendingIcon;
    // QueueThumbnail skips an id that is already queued.
    if (thumbs) QueueThumbnail(item);
    return;
  }

  // Scrolling fast: one of two generic icons now, the real one once scrolling has ended.
  if (genericFileIcon_ == -1) {
    constexpr uint32_t kNormal = 0x80;
    genericFileIcon_ = GetIconIndexByName(ns_, "ABC.TTT", kNormal);
    genericProgramIcon_ = GetIconIndexByName(ns_, "ABC.EXE", kNormal);
  }
  const std::string ext = UpperCase(std::string(Extension(ItemName(item.RelativePIDL))));
  item.IconIndex = ext == ".EXE" ? genericProgramIcon_ : genericFileIcon_;
}

void TGXItemDataList::QueueThumbnail(const TGXItemData& item) {
  if (view_.ViewStyleEx() != gvsThumb) return;
  // The queue holds ids, not pointers, and keeps the order in which items asked.
  if (std::find(queue_.begin(), queue_.end(), item.Id) == queue_.end()) queue_.push_back(item.Id);
}

void TGXItemDataList::DropQueued(uint64_t id) {
  const auto it = std::find(queue_.begin(), queue_.end(), id);
  if (it != queue_.end()) queue_.erase(it);
}

void TGXItemDataList::StartThumbThread() {
  // At most one job is out at a time; UpdateItem calls this again when the job reports back.
  if (jobOut_ || queue_.empty()) return;
  const uint64_t id = queue_.front();
  queue_.erase(queue_.begin());
  const int index = IndexOfId(id);
  if (index < 0) return;  // cannot happen: deleting a record drops its entry
  TThumbJob job;
  job.id = id;
  // The job carries the generation, so UpdateItem can tell a result from before a Clear.
  job.generation = generation_;
  job.path = GetPath(Item(index));
  job.width = view_.ThumbWidth();
  job.height = view_.ThumbHeight();
  job.colors = view_.ThumbColors();
  // The worker is made only when the first job is handed out.
  if (!worker_) worker_ = std::make_unique<TThumbWorker>(poster_);
  worker_->Hand(std::move(job));
  jobOut_ = true;
}

void TGXItemDataList::UpdateItem(const TThumbResult& result) {
  jobOut_ = false;
  // A stale result, or one for a deleted record, changes no record but still lets the next job
  // start.
  const int index = result.generation == generation_ ? IndexOfId(result.id) : -1;
  if (index >= 0) {
    TGXItemData& item = Item(index);
    const TDibGraphic* picture = result.picture.get();
    std::unique_ptr<TDibGraphic> iconPicture;
    if (!picture) {
      // No picture: the item's large icon in the frame, drawn here because icons belong to this thread.
      if (std::unique_ptr<TDibGraphic> icon = view_.LargeIcon(item)) {
        iconPicture = FrameThumbnail(icon.get(), view_.ThumbWidth(), view_.ThumbHeight(), view_.ThumbColors());
        picture = iconPicture.get();
      }
    }
    // ThumbIndex 0 means no thumbnail. A record that already has a slot gets it replaced in place;
    // any other record gets a new one.
    if (!picture)
      item.ThumbIndex = 0;
    else if (item.ThumbIndex > 0)
      view_.ReplaceThumbnail(item.ThumbIndex, *picture);
    else
      item.ThumbIndex = view_.AddThumbnail(*picture);
    item.Pending &= ~kPendingThumb;
    view_.RedrawRow(index);
  }
  StartThumbThread();
}

void TGXItemDataList::SetDropTarget(TGXItemData* item) {
  // Only one record carries the flag; the old row and the new one are both redrawn.
  if (item == dropTarget_) return;
  if (dropTarget_) {
    dropTarget_->DropTarget = false;
    view_.RedrawRow(IndexOf(dropTarget_));
  }
  dropTarget_ = item;
  if (item) {
    item->DropTarget = true;
    view_.RedrawRow(IndexOf(item));
  }
}

void TGXItemDataList::SetSortColumn(int value) {
  if (value == sortColumn_) return;
  sortColumn_ = value;
  Sort();
}

void TGXItemDataList::SetSortDirection(TGXSortDirection value) {
  if (value == sortDirection_) return;
  sortDirection_ = value;
  Sort();
}

int64_t TGXItemDataList::TotalSize(TGXSizeStyle style) const {
  int64_t total = 0;
  for (const auto& item : items_) total += item->SizeIn(style);
  return total;
}

// The selection is kept in the records because Sort moves them between rows.
void TGXItemDataList::SaveSelection() {
  for (int row = 0; row < Count(); ++row) {
    Item(row).SavedSelected = view_.RowSelected(row);
    Item(row).SavedFocused = false;
  }
  const int focused = view_.FocusedRow();
  if (focused >= 0 && focused < Count()) Item(focused).SavedFocused = true;
}

void TGXItemDataList::RestoreSelection() {
  int focused = -1;
  for (int row = 0; row < Count(); ++row) {
    view_.SetRowSelected(row, Item(row).SavedSelected);
    if (Item(row).SavedFocused) focused = row;
  }
  view_.SetFocusedRow(focused);
}

void TGXItemDataList::Sort() {
  if (items_.empty()) return;
  SaveSelection();
  // Sorting on a column other than 0 reads SubItems, so every record still missing them gets them
  // first.
  if (sortColumn_ > 0)
    for (auto& item : items_)
      if (item->Pending & kPendingColumns) {
        item->Pending &= ~kPendingColumns;
        FetchColumnTexts(*item);
      }

  TComparer compare = &TGXItemDataList::CompareColumnText;
  // In a file-system view the comparer is chosen by the caption, and a caption that is not matched
  // falls back on column text. Elsewhere column 0 sorts by name and any other column by its text.
  if (view_.IsFileSystemFolder()) {
    const std::string caption = view_.ColumnCaption(sortColumn_);
    if (SameText(caption, "Name"))
      compare = &TGXItemDataList::CompareName;
    else if (SameText(caption, "Size"))
      compare = &TGXItemDataList::CompareSize;
    else if (SameText(caption, "Modified"))
      compare = &TGXItemDataList::CompareModified;
    else if (SameText(caption, "Type"))
      compare = view_.SortByExtension() ? &TGXItemDataList::CompareType : &TGXItemDataList::CompareColumnText;
  } else if (sortColumn_ == 0) {
    compare = &TGXItemDataList::CompareName;
  }
  // Every comparer falls back on the name order: work it out once per record, not at each comparison,
  // and let each record point at its key for the length of the sort.
  std::vector<TShellFolder::TNameKey> keys;
  // forget is declared after keys, so it is destroyed first and clears every SortNameKey before
  // the keys go, even on an early exit.
  struct TForget {
    std::vector<std::unique_ptr<TGXItemData>>& items;
    ~TForget() {
      for (auto& item : items) item->SortNameKey = nullptr;
    }
  } forget{items_};
  if (const TShellFolder* folder = view_.Folder()) {
    keys.reserve(items_.size());
    for (const auto& item : items_) keys.push_back(folder->NameKey(item->RelativePIDL));
    // The pointers are taken only after every push_back, so a growing vector cannot move the keys
    // under them.
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->SortNameKey = &keys[i];
  }
  QuickSort(0, Count() - 1, compare);
  RestoreSelection();
}

void TGXItemDataList::QuickSort(int low, int high, TComparer compare) {
  int i;
  do {
    i = low;
    int j = high;
    // The pivot points at a record, not at a position, so it keeps naming the same record while
    // the swaps move the records around it.
    const TGXItemData* pivot = items_[static_cast<size_t>((low + high) / 2)].get();
    do {
      // The bounds only matter for a comparer that is not a consistent order.
      while (i < high && (this->*compare)(*items_[static_cast<size_t>(i)], *pivot) < 0) ++i;
      while (j > low && (this->*compare)(*items_[static_cast<size_t>(j)], *pivot) > 0) --j;
      if (i <= j) {
        std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // The left part is sorted by recursion and the right part by the outer loop.
    if (j > low) QuickSort(low, j, compare);
    low = i;
  } while (i < high);
}

// Equal results fall back on CompareName, which applies Directed itself, so ties also follow the
// direction.
int TGXItemDataList::TieBreak(int result, const TGXItemData& a, const TGXItemData& b) {
  result = Directed(result);
  return result != 0 ? result : CompareName(a, b);
}

// Negative when a is a folder (rank 0) and b is a file (rank 1), so folders sort apart from files.
int TGXItemDataList::CompareFolders(const TGXItemData& a, const TGXItemData& b) {
  return a.FolderRank - b.FolderRank;
}

// The precomputed keys are used when both records have them; otherwise the folder compares the
// ids. Equal results are decided by the display names.
int TGXItemDataList::CompareName(const TGXItemData& a, const TGXItemData& b) {
  int result = 0;
  if (a.SortNameKey && b.SortNameKey)
    result = TShellFolder::CompareNameKeys(*a.SortNameKey, *b.SortNameKey);
  else if (const TShellFolder* folder = view_.Folder())
    result = Sign(folder->CompareIDs(0, a.RelativePIDL, b.RelativePIDL));
  if (result == 0) result = ns_.Provider().CompareText(a.Name, b.Name);
  return Directed(result);
}

int TGXItemDataList::CompareSize(const TGXItemData& a, const TGXItemData& b) {
  int result = CompareFolders(a, b);
  if (result == 0) {
    const TGXSizeStyle style = view_.SizeStyle();
    // Folders both have size 0 here, so the name decides between them.
    result = Sign(a.SizeIn(style) - b.SizeIn(style));
  }
  return TieBreak(result, a, b);
}

int TGXItemDataList::CompareModified(const TGXItemData& a, const TGXItemData& b) {
  int result = CompareFolders(a, b);
  if (result == 0) result = Sign(b.ModifiedNs - a.ModifiedNs);  // ascending: the newest first
  return TieBreak(result, a, b);
}

int TGXItemDataList::CompareColumnText(const TGXItemData& a, const TGXItemData& b) {
  int result = CompareFolders(a, b);
  if (result == 0)
    result = ns_.Provider().CompareText(Entry(a.SubItems, sortColumn_ - 1), Entry(b.SubItems, sortColumn_ - 1));
  return TieBreak(result, a, b);
}

int TGXItemDataList::CompareType(const TGXItemData& a, const TGXItemData& b) {
  int result = CompareFolders(a, b);
  if (result == 0) {
    // By extension, "a.TXT" and "b.txt" compare by their text ".TXT" and ".txt"; names with no
    // extension compare as "".
    if (view_.SortByExtension())
      result = ns_.Provider().CompareText(Extension(ItemName(a.RelativePIDL)), Extension(ItemName(b.RelativePIDL)));
    else
      result = ns_.Provider().CompareText(Entry(a.SubItems, 1), Entry(b.SubItems, 1));
  }
  return TieBreak(result, a, b);
}

}  // namespace quorel
