#pragma once
// What the explorer list view does with one shell change notification (its FileChange): the decision,
// made on the view's records, of which single change the event asks for. The view carries it out on
// its rows (shell/core/listfollow.h has the record operations). GUI thread only.
//
// Rules, in this order; the first that applies ends the handling:
// - nothing while no folder is shown; item events (renames, creations, deletions, updates) count only
//   while the folder watcher does not cover the shown folder, the others always;
// - neRenameFolder, or neRenameItem while non-folders are shown (first list: the old name, second: the
//   new one): the shown folder itself renamed with no tree view linked -> refill under the new list;
//   an item with a record renamed -> the record takes the new list when it stays in the folder, else it
//   is removed; an item without a record arriving in the folder under its new name -> a new record;
// - neUpdateItem for an item of the shown folder, neUpdateDir for the shown folder while no label is
//   being edited, and neFreeSpace -> a refresh;
// - neDriveRemoved, neDelete, neRmDir -> the item's record is removed;
// - neDriveAddGUI, neCreate, neMkDir for an item of the shown folder that has no record -> a new record;
// - neMediaRemoved, neMediaInserted on a drive root that has a record -> its icon and name again.
#include "shell/core/filenotifier.h"
#include "shell/core/itemdatalist.h"

namespace quorel {

struct TListChangeContext {
  const TItemIdList* shownFolder = nullptr;  // null while no folder is shown
  bool folderWatched = false;     // the folder watcher covers the shown folder
  bool showsNonFolders = true;    // FolderTypes holds ftNonFolders
  bool labelEditing = false;
  bool treeLinked = false;
};

enum class TListChangeKind { None, RefillFolder, RenameRecord, RemoveRecord, AddRecord, Refresh, MediaChanged };

struct TListChange {
  TListChangeKind kind = TListChangeKind::None;
  TItemIdList list;               // RefillFolder, RenameRecord, AddRecord: the (new) absolute list
  TGXItemData* record = nullptr;  // RenameRecord, RemoveRecord, MediaChanged
};

TListChange PlanFileChange(TGXItemDataList& list, const TListChangeContext& context, TGXNotifyEvents events,
                           const TItemIdList& item1, const TItemIdList& item2);

// A renamed item that stays in the shown folder: the record takes the new lists, its own folder bound
// again, the new display name, and fetches its icon and column texts again.
void RenameRecordTo(TGXItemDataList& list, TGXItemData& record, const TItemIdList& absolute);

}  // namespace quorel
