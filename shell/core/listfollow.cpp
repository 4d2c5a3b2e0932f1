// Records that follow the shown folder: new, renamed and deleted items, and fitted column widths.
#include "shell/core/listfollow.h"

#include <algorithm>

#include "shell/core/shellcommon.h"

namespace quorel {

int AddNewRecord(TGXItemDataList& list, const TItemIdList& absolute) {
  const TShellNamespace& ns = list.Namespace();
  // The item's folder is bound from the absolute list before the record exists, and GetItemData
  // takes it over together with the last item as the relative list.
  std::unique_ptr<TShellFolder> itemFolder = ns.Bind(absolute);
  TGXItemData& record = list.Add();
  list.GetItemData(record, absolute.Last(), std::move(itemFolder));
  if (record.FolderRank == 1) {
    const std::string path = list.GetPath(record);
    if (!path.empty() && IsDirectory(ns, path)) {
      record.FolderRank = 0;
      record.HasSize = false;
      record.SizeBytes = 0;
      // Assignment, not OR: any other pending fetch that GetItemData asked for is dropped, leaving
      // only the name.
      record.Pending = kPendingName;
      record.IconIndex = GetPathIconIndex(ns, path, false);
    }
  }
  return list.IndexOf(&record);
}

bool RenameRecord(TGXItemDataList& list, TGXItemData& record, const std::string& newName, std::string* error) {
  const TShellFolder* folder = list.View().Folder();
  if (!folder) {
    if (error) *error = "No folder is shown.";
    return false;
  }
  const TRenameResult renamed = folder->SetNameOf(record.RelativePIDL, newName);
  if (!renamed.ok) {
    if (error) *error = renamed.error;
    return false;
  }
  record.RelativePIDL = renamed.newItem;
  record.AbsolutePIDL = folder->AbsoluteList() + renamed.newItem;
  record.Name = newName;
  record.Pending |= kPendingIcon | kPendingColumns;  // the type may change with the name
  // Only a record that already had a folder of its own is bound again; a record without one keeps
  // none.
  if (record.ItemFolder) record.ItemFolder = list.Namespace().Bind(record.AbsolutePIDL);
  return true;
}

int DeleteRecordOf(TGXItemDataList& list, const TItemIdList& absolute) {
  TGXItemData* record = list.FindByPIDL(absolute);
  if (!record) return -1;
  // The index is read before Delete so it can still be returned to the caller.
  const int index = list.IndexOf(record);
  list.Delete(index);
  return index;
}

std::vector<int> FitColumnWidths(TGXItemDataList& list, int columnCount,
                                 const std::function<int(const std::string&)>& textWidth) {
  // A negative count yields an empty vector and a count above kMaxSizedColumns is cut to it;
  // column c above 0 measures SubItems[c - 1], and a record with fewer sub-items adds nothing to
  // that column.
  const int columns = std::clamp(columnCount, 0, kMaxSizedColumns);
  std::vector<int> widths(static_cast<size_t>(columns), 0);
  for (int i = 0; i < list.Count(); ++i) {
    TGXItemData& record = list.Item(i);
    if (record.Pending & kPendingName) list.FetchName(record);
    if (record.Pending & kPendingColumns) {
      record.Pending &= ~kPendingColumns;
      list.FetchColumnTexts(record);
    }
    if (columns > 0) widths[0] = std::max(widths[0], textWidth(record.Name));
    for (int c = 1; c < columns; ++c) {
      const size_t sub = static_cast<size_t>(c - 1);
      if (sub < record.SubItems.size()) widths[c] = std::max(widths[c], textWidth(record.SubItems[sub]));
    }
  }
  // E.g. names measuring 80 and 120 and one sub-item column whose widest text measures 40 give
  // {144, 60}.
  for (int c = 0; c < columns; ++c) widths[c] += c == 0 ? 24 : 20;
  return widths;
}

}  // namespace quorel
