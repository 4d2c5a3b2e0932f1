/*
 * Keeps column records as owned entries in a vector, most recent first. AddColumns creates or
 * moves a folder's entry to the front and trims the tail to MaxEntries, while IndexOf and Find
 * scan from the front with the equality installed by SetFolderRules. With CommonFileSystemRecord,
 * every folder that has a path shares one entry, which is updated where it stands.
 */
#include "shell/core/columnsizes.h"

#include <algorithm>

namespace quorel {

// Zeroing first makes columns that a shorter layout lacks read as unrecorded (width 0) rather than
// keeping older values; the min drops columns beyond kMaxLayoutColumns.
void TGXColumnSizes::Capture(const TColumnLayout& layout) {
  widths.fill(0);
  order.fill(0);
  const size_t nw = std::min(layout.widths.size(), widths.size());
  std::copy_n(layout.widths.begin(), nw, widths.begin());
  const size_t no = std::min(layout.order.size(), order.size());
  std::copy_n(layout.order.begin(), no, order.begin());
}

bool TGXColumnSizes::HasOrder() const {
  return std::any_of(order.begin(), order.end(), [](int32_t v) { return v != 0; });
}

// Installing the defaults here means equal_ and hasPath_ are never empty, so the lookups can call
// them unconditionally.
TGXColumnSizeManager::TGXColumnSizeManager() { SetFolderRules(nullptr, nullptr); }

// Null arguments restore the defaults: byte equality, and no folder with a path, which keeps the
// shared record unused even when CommonFileSystemRecord is set.
void TGXColumnSizeManager::SetFolderRules(TEqual equal, THasPath hasPath) {
  equal_ = equal ? std::move(equal) : TEqual([](const TItemIdList& a, const TItemIdList& b) { return a == b; });
  hasPath_ = hasPath ? std::move(hasPath) : THasPath([](const TItemIdList&) { return false; });
}

int TGXColumnSizeManager::IndexOf(const TItemIdList& folder) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (equal_(entries_[i]->folder, folder)) return static_cast<int>(i);
  return -1;
}

int TGXColumnSizeManager::IndexOfCommon() const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (hasPath_(entries_[i]->folder)) return static_cast<int>(i);
  return -1;
}

const TGXColumnSizes* TGXColumnSizeManager::Find(const TItemIdList& folder) const {
  const int i = IndexOf(folder);
  return i < 0 ? nullptr : entries_[static_cast<size_t>(i)].get();
}

const TGXColumnSizes* TGXColumnSizeManager::FindCommon() const {
  const int i = IndexOfCommon();
  return i < 0 ? nullptr : entries_[static_cast<size_t>(i)].get();
}

void TGXColumnSizeManager::AddColumns(const TItemIdList& folder, const TColumnLayout& layout) {
  // The shared record is created at the back when missing and otherwise updated in place; its sort
  // fields and position stay as they were, and no trimming happens.
  if (CommonFileSystemRecord && hasPath_(folder)) {
    int i = IndexOfCommon();
    if (i < 0) {
      auto entry = std::make_unique<TGXColumnSizes>();
      entry->folder = folder;
      entries_.push_back(std::move(entry));
      i = Count() - 1;
    }
    entries_[static_cast<size_t>(i)]->Capture(layout);
    return;
  }
  std::unique_ptr<TGXColumnSizes> entry;
  // Taking an existing entry out and reinserting it at index 0 keeps one entry per folder, now the
  // most recent.
  if (const int i = IndexOf(folder); i >= 0) {
    entry = std::move(entries_[static_cast<size_t>(i)]);
    entries_.erase(entries_.begin() + i);
  } else {
    entry = std::make_unique<TGXColumnSizes>();
    entry->folder = folder;
  }
  entry->Capture(layout);
  entry->sortColumn = layout.sortColumn;
  entry->sortDirection = layout.sortDirection;
  // After the insert, the tail is trimmed: with MaxEntries 100 and 100 entries, a new folder drops
  // the one now at index 100; a negative MaxEntries counts as 0 and empties the list.
  entries_.insert(entries_.begin(), std::move(entry));
  while (Count() > std::max(MaxEntries, 0)) entries_.pop_back();
}

// An index out of range is ignored.
void TGXColumnSizeManager::Delete(int index) {
  if (index >= 0 && index < Count()) entries_.erase(entries_.begin() + index);
}

TGXColumnSizeManager& ColumnSizeManager() {
  static TGXColumnSizeManager manager;
  return manager;
}

}  // namespace quorel
