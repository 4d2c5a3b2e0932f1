#pragma once
// The explorer list view's rows: one TGXItemData record per item of the shown folder, made cheaply when
// the folder is read (item lists and folder rank) and completed part by part the first time its row is
// needed (name, icon and attributes, column texts, thumbnail). The list also holds the sort comparers,
// the drop-target highlight and the thumbnail queue.
//
// The list runs on the GUI thread and reaches its view only through TGXItemDataView. Thumbnails are made
// by one worker per list (TThumbWorker, thumbnail.h), started at first need and joined when the list is
// destroyed: the list hands it the oldest queued job, one at a time, and the worker posts the result
// back to the GUI thread, where it goes to UpdateItem: through the event loop (framework/eventloop.h)
// by default, or through an injected poster whose owner passes it on. Queue entries
// and results name records by id, so sorting, deleting and clearing never let a result land on another
// record; Clear starts a new generation and does not wait for the worker.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/eventloop.h"
#include "shell/core/itemidlist.h"
#include "shell/core/shellnamespace.h"
#include "shell/core/thumbnail.h"

namespace quorel {

enum TGXViewStyle : uint8_t { gvsIcon, gvsSmallIcon, gvsList, gvsReport, gvsThumb };
enum TGXSortDirection : uint8_t { sdAsc, sdDesc };
enum TGXSizeStyle : uint8_t { ssAbbreviated, ssFull };

// Parts of a record still to fetch (TGXItemData::Pending).
enum : uint8_t {
  kPendingName = 1,     // name and compressed flag
  kPendingIcon = 2,     // icon, overlay and ghosted state
  kPendingColumns = 4,  // column texts
  kPendingThumb = 8,    // thumbnail
  kPendingAll = 15,
};

// OverlayIndex values (the views draw overlay number OverlayIndex + 1).
constexpr int kOverlayNone = -1, kOverlayShare = 0, kOverlayLink = 1;

// The captions of the five standard columns of a file-system folder, in order.
inline constexpr const char* kStandardColumns[5] = {"Name", "Size", "Type", "Modified", "Attributes"};

struct TGXItemData {
  uint64_t Id = 0;  // unique within its list, never reused
  std::string Name;  // the normal display name
  int IconIndex = 0;  // system image list
  int OverlayIndex = kOverlayNone;
  int FolderRank = 1;  // 0 folders, 1 everything else; the first sort key
  bool Compressed = false;
  // Texts of the columns after the name, in column order (for a file-system folder: Size, Type,
  // Modified, Attributes).
  std::vector<std::string> SubItems;
  int64_t ModifiedNs = 0;  // the item's modification time (0 when unknown): CompareModified's key
  bool DropTarget = false;
  uint8_t Pending = kPendingAll;
  bool Ghosted = false;
  // The file's size in bytes, for file-system items that are not folders (HasSize); see SizeKB.
  int64_t SizeBytes = 0;
  bool HasSize = false;
  int ThumbIndex = 0;  // picture in the view's thumbnail list; 0 the blank placeholder
  bool SavedSelected = false, SavedFocused = false;
  // While the list sorts: the record's name order, worked out once (CompareName's key); null otherwise.
  const TShellFolder::TNameKey* SortNameKey = nullptr;
  std::unique_ptr<TShellFolder> ItemFolder;  // the item bound as a folder (none for files)
  TItemIdList RelativePIDL;  // in the shown folder
  TItemIdList AbsolutePIDL;  // from the desktop

  // Bytes / 1024 rounded half to even, at least 1; 0 without a size.
  int64_t SizeKB() const;
  // The size in the unit the view shows: bytes with ssFull, SizeKB with ssAbbreviated.
  int64_t SizeIn(TGXSizeStyle style) const { return style == ssFull ? (HasSize ? SizeBytes : 0) : SizeKB(); }
};

// What the list asks of its list view (S35's TGXExplorerListView; a fake in tests). Rows are record
// positions (the view runs in owner-data mode). Everything is called on the GUI thread.
class TGXItemDataView {
public:
  virtual ~TGXItemDataView() = default;
  virtual TGXViewStyle ViewStyleEx() const = 0;
  virtual bool FastScrolling() const = 0;  // the user drags the scroll box (quick icons, no thumbnails)
  virtual bool ShowImages() const = 0;
  virtual bool SortByExtension() const = 0;
  virtual TGXSizeStyle SizeStyle() const = 0;
  // The shown folder (null when none) and whether it is a file-system folder (standard columns).
  virtual const TShellFolder* Folder() const = 0;
  virtual bool IsFileSystemFolder() const = 0;
  virtual std::string ColumnCaption(int column) const = 0;  // "" past the last column

  virtual bool RowSelected(int row) const = 0;
  virtual void SetRowSelected(int row, bool selected) = 0;
  virtual int FocusedRow() const = 0;  // -1 for none
  virtual void SetFocusedRow(int row) = 0;  // -1 for none
  virtual void RedrawRow(int row) = 0;

  // The thumbnail image list: its picture size, the frame colours (the system colours), adding a
  // picture (answering its index) and replacing one in place.
  virtual int ThumbWidth() const = 0;
  virtual int ThumbHeight() const = 0;
  virtual TThumbColors ThumbColors() const = 0;
  virtual int AddThumbnail(const TDibGraphic& picture) = 0;
  virtual void ReplaceThumbnail(int index, const TDibGraphic& picture) = 0;
  // The item's large shell icon drawn on ThumbColors().btnFace (a true-colour picture), or null when
  // the shell has none: what a thumbnail shows for folders and files that are no pictures.
  virtual std::unique_ptr<TDibGraphic> LargeIcon(const TGXItemData& item) = 0;
};

class TGXItemDataList {
public:
  // Called on the worker thread with each result: it must hand the result to the GUI thread (a queued
  // call in the program, a locked queue in tests), where the owner passes it to UpdateItem.
  using TThumbPoster = std::function<void(TThumbResult)>;

  // Results reach UpdateItem through the event loop; calls still waiting when the list goes are dropped.
  TGXItemDataList(TGXItemDataView& view, const TShellNamespace& ns);
  TGXItemDataList(TGXItemDataView& view, const TShellNamespace& ns, TThumbPoster poster);
  virtual ~TGXItemDataList();  // joins the worker
  TGXItemDataList(const TGXItemDataList&) = delete;
  TGXItemDataList& operator=(const TGXItemDataList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TGXItemData& Item(int index) { return *items_[static_cast<size_t>(index)]; }
  const TGXItemData& Item(int index) const { return *items_[static_cast<size_t>(index)]; }
  int IndexOf(const TGXItemData* item) const;  // -1 when not in the list
  int IndexOfId(uint64_t id) const;
  TGXItemData& Add();  // a new record with a new id, appended
  void Delete(int index);  // also drops its queued thumbnail and the drop target
  // Drops every record, the queue and the drop target; results of thumbnails still being made are
  // ignored when they arrive. Does not wait for the worker.
  void Clear();
  // The first record whose AbsolutePIDL names the same object as Absolute (the namespace's IsEqual).
  TGXItemData* FindByPIDL(const TItemIdList& absolute);

  // A new record's item: RelativePIDL, AbsolutePIDL (the shown folder's list joined with it), FolderRank
  // and the size of a file-system file. ItemFolder is the item bound as a folder, or null. Listed, when
  // given, is what the folder's listing learnt of the item (then the disk is not asked again; its list
  // may have been moved into Relative).
  void GetItemData(TGXItemData& item, TItemIdList relative, std::unique_ptr<TShellFolder> itemFolder,
                   const TShellFolder::TListedItem* listed = nullptr);
  // The file-system path of the record's item ("" when it has none).
  std::string GetPath(const TGXItemData& item) const;
  // A record found again when the folder is read afresh (Listed is its entry in the new listing). When
  // the entry's size or modification time differs from the record's (the file was written to, or a new
  // file was renamed over it, as programs save), the record takes the new ones and fetches its icon,
  // column texts and thumbnail again as its row comes into view. True when it changed.
  bool TakeListing(TGXItemData& item, const TShellFolder::TListedItem& listed);

  // Completes what the record still lacks (name; column texts; then FetchItem).
  void EnsureItemData(TGXItemData& item);
  void FetchName(TGXItemData& item);
  void FetchColumnTexts(TGXItemData& item);
  // The icon and thumbnail part.
  virtual void FetchItem(TGXItemData& item);

  // Thumbnails (gvsThumb only): a record is queued once; StartThumbThread hands the worker the oldest
  // job when it has none (the view calls it after each paint in gvsThumb).
  void QueueThumbnail(const TGXItemData& item);
  void StartThumbThread();
  int QueueCount() const { return static_cast<int>(queue_.size()); }
  // A result from the worker: taken only for the current generation and a record that still exists;
  // then the next job is handed on.
  void UpdateItem(const TThumbResult& result);
  uint64_t Generation() const { return generation_; }
  bool ThumbJobOut() const { return jobOut_; }  // the worker holds a job whose result has not come back

  TGXItemData* DropTargetItem() const { return dropTarget_; }
  void SetDropTarget(TGXItemData* item);

  int SortColumn() const { return sortColumn_; }
  void SetSortColumn(int value);
  TGXSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TGXSortDirection value);
  void Sort();
  void SaveSelection();
  void RestoreSelection();

  // The sum of the records' sizes in the unit the view shows.
  int64_t TotalSize(TGXSizeStyle style) const;

  // Negative, zero or positive; the direction applied, ties broken by CompareName (but CompareFolders).
  virtual int CompareModified(const TGXItemData& a, const TGXItemData& b);
  virtual int CompareName(const TGXItemData& a, const TGXItemData& b);
  virtual int CompareSize(const TGXItemData& a, const TGXItemData& b);
  virtual int CompareColumnText(const TGXItemData& a, const TGXItemData& b);
  virtual int CompareType(const TGXItemData& a, const TGXItemData& b);
  virtual int CompareFolders(const TGXItemData& a, const TGXItemData& b);

  TGXItemDataView& View() const { return view_; }
  const TShellNamespace& Namespace() const { return ns_; }

private:
  using TComparer = int (TGXItemDataList::*)(const TGXItemData&, const TGXItemData&);
  void QuickSort(int low, int high, TComparer compare);
  int Directed(int result) const { return sortDirection_ == sdDesc ? -result : result; }
  int TieBreak(int result, const TGXItemData& a, const TGXItemData& b);
  void DropQueued(uint64_t id);

  TGXItemDataView& view_;
  const TShellNamespace& ns_;
  std::unique_ptr<TLoopPoster> loop_;  // the default poster's (outlives the worker)
  TThumbPoster poster_;
  std::vector<std::unique_ptr<TGXItemData>> items_;
  uint64_t nextId_ = 1;
  int sortColumn_ = 0;
  TGXSortDirection sortDirection_ = sdAsc;
  TGXItemData* dropTarget_ = nullptr;
  int genericFileIcon_ = -1, genericProgramIcon_ = -1;
  std::vector<uint64_t> queue_;  // record ids, oldest first, no duplicates; GUI thread only
  uint64_t generation_ = 1;
  bool jobOut_ = false;  // the worker has a job whose result has not come back
  std::unique_ptr<TThumbWorker> worker_;
};

}  // namespace quorel
