#pragma once
// What the explorer list view does to its records when the user or the file system changes the shown
// folder: a new item gets a record, a renamed item takes its new lists and name, a deleted one loses its
// record, and Ctrl with the keypad plus sizes the columns to their texts. Plain operations on the view's
// TGXItemDataList; the view then adjusts its rows (count, redraws, scrolling the new row into view) and
// its total size. GUI thread only.
#include <functional>
#include <string>
#include <vector>

#include "shell/core/itemdatalist.h"

namespace quorel {

// Appends a record for Absolute, an item new in the shown folder: bound from the desktop as a folder
// (none for a file), filled by GetItemData with the last item of the list; an item the folder does not
// rank as a folder but whose path is a directory becomes a folder record (FolderRank 0, no size, only
// the name still to fetch, the folder icon of its path). Returns its index.
int AddNewRecord(TGXItemDataList& list, const TItemIdList& absolute);

// Renames the record's item in the shown folder to NewName. On success the record takes the new
// relative and absolute lists, Name := NewName, and its icon, attributes and column texts are fetched again; on
// failure the record is unchanged and *Error says why.
bool RenameRecord(TGXItemDataList& list, TGXItemData& record, const std::string& newName, std::string* error);

// Deletes the record of Absolute; its index, or -1 when it has none.
int DeleteRecordOf(TGXItemDataList& list, const TItemIdList& absolute);

// Column widths that fit every record's texts (their names and column texts are fetched first):
// column 0 the widest name + 24, every other column its widest text + 20; at most 11 columns.
inline constexpr int kMaxSizedColumns = 11;
std::vector<int> FitColumnWidths(TGXItemDataList& list, int columnCount,
                                 const std::function<int(const std::string&)>& textWidth);

}  // namespace quorel
