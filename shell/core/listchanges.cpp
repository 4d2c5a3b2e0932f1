// One shell change notification to one change of the list view.
#include "shell/core/listchanges.h"

#include "shell/core/shellcommon.h"

namespace quorel {

namespace {

// The events the folder watcher also reports for the shown folder; PlanFileChange drops all of
// them while that watcher covers it, so only drive, media and free-space events are left.
constexpr TGXNotifyEvents kItemEvents =
    EventSet(neRenameItem) | EventSet(neRenameFolder) | EventSet(neCreate) | EventSet(neDelete) |
    EventSet(neMkDir) | EventSet(neRmDir) | EventSet(neAttributes) | EventSet(neUpdateDir) | EventSet(neUpdateItem);

TListChange Change(TListChangeKind kind, TItemIdList list = {}, TGXItemData* record = nullptr) {
  return {kind, std::move(list), record};
}

}  // namespace

TListChange PlanFileChange(TGXItemDataList& list, const TListChangeContext& context, TGXNotifyEvents events,
                           const TItemIdList& item1, const TItemIdList& item2) {
  if (!context.shownFolder) return {};
  if (context.folderWatched) events &= ~kItemEvents;
  if (!events) return {};
  const TShellNamespace& ns = list.Namespace();
  const TItemIdList& shown = *context.shownFolder;
  // inShown asks the namespace whether the shown folder is a parent of the item, passing true as
  // IsParent's third argument.
  const auto inShown = [&](const TItemIdList& item) { return ns.IsParent(shown, item, true); };

  if (Holds(events, neRenameFolder) || (Holds(events, neRenameItem) && context.showsNonFolders)) {
    // With a tree view linked, a rename of the shown folder itself is not refilled here and goes
    // on to the record lookups below.
    if (!context.treeLinked && ns.IsEqual(item1, shown)) return Change(TListChangeKind::RefillFolder, item2);
    if (TGXItemData* record = list.FindByPIDL(item1)) {
      if (inShown(item2)) return Change(TListChangeKind::RenameRecord, item2, record);
      return Change(TListChangeKind::RemoveRecord, {}, record);
    }
    // When neither the old nor the new name leads to a change, the rename block ends without a
    // result and the later rules still test the same events.
    if (inShown(item2) && !list.FindByPIDL(item2)) return Change(TListChangeKind::AddRecord, item2);
  }
  if ((Holds(events, neUpdateItem) && inShown(item1)) ||
      (Holds(events, neUpdateDir) && !context.labelEditing && ns.IsEqual(item1, shown)))
    return Change(TListChangeKind::Refresh);
  if (Holds(events, neDriveRemoved) || Holds(events, neDelete) || Holds(events, neRmDir)) {
    if (TGXItemData* record = list.FindByPIDL(item1)) return Change(TListChangeKind::RemoveRecord, {}, record);
  }
  if ((Holds(events, neDriveAddGUI) || Holds(events, neCreate) || Holds(events, neMkDir)) && inShown(item1) &&
      !list.FindByPIDL(item1))
    return Change(TListChangeKind::AddRecord, item1);
  if (Holds(events, neMediaRemoved) || Holds(events, neMediaInserted)) {
    if (IsDriveRoot(ns, item1))
      if (TGXItemData* record = list.FindByPIDL(item1)) return Change(TListChangeKind::MediaChanged, {}, record);
  }
  if (Holds(events, neFreeSpace)) return Change(TListChangeKind::Refresh);
  return {};
}

void RenameRecordTo(TGXItemDataList& list, TGXItemData& record, const TItemIdList& absolute) {
  const TShellNamespace& ns = list.Namespace();
  record.AbsolutePIDL = absolute;
  record.RelativePIDL = absolute.Last();
  record.ItemFolder = ns.Bind(absolute);
  // Without a shown folder the record keeps its old Name, although its lists and folder are
  // already replaced.
  if (const TShellFolder* folder = list.View().Folder())
    record.Name = folder->GetDisplayNameOf(record.RelativePIDL, TDisplayName::Normal);
  // These flags stay set until the icon and column texts are fetched later; FitColumnWidths, for
  // one, clears kPendingColumns before fetching.
  record.Pending |= kPendingIcon | kPendingColumns;
}

}  // namespace quorel
