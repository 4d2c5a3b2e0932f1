#pragma once
// Column layouts per folder for the report-style file list: for each folder shown, the widths and the
// visual order of its columns and its sort column and direction, so that returning to a folder brings
// its layout back. A most-recently-used list of at most MaxEntries folders, in memory only.
//
// A layout is plain numbers (what a header view reports: section sizes by logical index, logical index
// by visual position), so this unit needs no widgets. At most kMaxLayoutColumns columns are recorded;
// columns beyond them are left out of the record, never written past it.
// One process-wide store (ColumnSizeManager), used from the GUI thread only; it is not locked.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shell/core/itemidlist.h"

namespace quorel {

constexpr int kMaxLayoutColumns = 11;  // the record's fixed size; the list view has five columns

// A view's layout as the header reports it.
struct TColumnLayout {
  std::vector<int> widths;  // by logical column
  std::vector<int> order;   // logical column at each visual position
  int sortColumn = 0;
  uint8_t sortDirection = 0;  // 0 ascending, 1 descending
};

struct TGXColumnSizes {
  TItemIdList folder;
  std::array<int32_t, kMaxLayoutColumns> widths{};  // 0: column not recorded
  std::array<int32_t, kMaxLayoutColumns> order{};
  int32_t sortColumn = 0;
  uint8_t sortDirection = 0;

  // Zeroes widths and order, then records both for the columns present (the first kMaxLayoutColumns).
  void Capture(const TColumnLayout& layout);
  // True when any order value is not 0 (an all-zero order is never applied).
  bool HasOrder() const;
};

class TGXColumnSizeManager {
public:
  // Folder equality and "has a file-system path": the namespace's rules; plain bytes and "none" by default.
  using TEqual = std::function<bool(const TItemIdList&, const TItemIdList&)>;
  using THasPath = std::function<bool(const TItemIdList&)>;

  TGXColumnSizeManager();
  void SetFolderRules(TEqual equal, THasPath hasPath);

  // Records Layout for Folder and moves its entry to the front; drops the oldest beyond MaxEntries. With
  // CommonFileSystemRecord and a folder that has a path, only the shared record's widths and order change.
  void AddColumns(const TItemIdList& folder, const TColumnLayout& layout);
  const TGXColumnSizes* Find(const TItemIdList& folder) const;
  // The shared record: the first entry whose folder has a file-system path, or nothing.
  const TGXColumnSizes* FindCommon() const;
  int IndexOf(const TItemIdList& folder) const;
  int Count() const { return static_cast<int>(entries_.size()); }
  const TGXColumnSizes& Items(int index) const { return *entries_.at(static_cast<size_t>(index)); }
  void Delete(int index);
  void Clear() { entries_.clear(); }

  int MaxEntries = 100;
  bool CommonFileSystemRecord = false;

private:
  std::vector<std::unique_ptr<TGXColumnSizes>> entries_;
  TEqual equal_;
  THasPath hasPath_;
  int IndexOfCommon() const;
};

// The process-wide store.
TGXColumnSizeManager& ColumnSizeManager();

}  // namespace quorel
