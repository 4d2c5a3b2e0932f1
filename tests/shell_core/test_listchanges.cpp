// Shell change notifications to list changes: renames of the shown folder and of its items, items that
// arrive and leave, refreshes, media, and item events left to the folder watcher when it covers the
// folder.
#include <gtest/gtest.h>

#include "shell/core/fakefilesystem.h"
#include "shell/core/listchanges.h"
#include "support/fakemachine.h"
#include "support/plainitemview.h"

using namespace quorel;

namespace {

// The shown folder /home/u/w holds a.txt and sub, and /home/u/other/b.txt sits beside it. The list
// gets one record for each object the shown folder enumerates, and the context points at the shown
// folder's absolute list.
class ListChangesTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs = MakeOneDiskMachine();
    fs->AddFile("/home/u/w/a.txt", "a");
    fs->AddFolder("/home/u/w/sub");
    fs->AddFile("/home/u/other/b.txt", "b");
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    list = std::make_unique<TGXItemDataList>(view, *ns, [](TThumbResult) {});
    view.folder = ns->Bind(*ns->ParsePath("/home/u/w"));
    shown = view.folder->AbsoluteList();
    for (const TItemIdList& item : view.folder->EnumObjects(kEnumFolders | kEnumNonFolders))
      list->GetItemData(list->Add(), item, view.folder->BindToObject(item));
    // context keeps only a pointer, so shown has to stay alive while plans are made; being a
    // fixture member, it does.
    context.shownFolder = &shown;
  }
  TItemIdList At(const std::string& path) { return *ns->ParsePath(path); }
  // A list for a path that need not exist: its folder's list and one more item.
  TItemIdList Named(const std::string& folder, const char* name, TItemKind kind = TItemKind::Item) {
    // MakeItem's result is dereferenced unchecked, so only names MakeItem accepts may be passed.
    return At(folder) + *TItemIdList::MakeItem(kind, name);
  }
  TListChange Plan(TGXNotifyEvents events, const TItemIdList& a, const TItemIdList& b = {}) {
    return PlanFileChange(*list, context, events, a, b);
  }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  TPlainView view;
  std::unique_ptr<TGXItemDataList> list;
  TItemIdList shown;
  TListChangeContext context;
};

TEST_F(ListChangesTest, EventsBecomeOneChangeEach) {
  TGXItemData* a = list->FindByPIDL(At("/home/u/w/a.txt"));
  ASSERT_NE(a, nullptr);
  const TItemIdList newA = Named("/home/u/w", "c.txt");
  const TItemIdList gone = Named("/home/u/w", "gone.txt");
  // new.txt is added after the records were filled, so it exists on disk without a record; "moved
  // in" and "created" rely on this.
  fs->AddFile("/home/u/w/new.txt", "n");
  struct TCase {
    const char* what;
    TGXNotifyEvents events;
    TItemIdList item1, item2;
    TListChangeKind kind;
    TGXItemData* record;
  };
  // A rename inside the shown folder renames the record. Out of it removes the record, and into it
  // adds one. The shown folder's own rename refills the view with the new list. A create counts
  // only in the shown folder and only without a record, and a delete only with a record. Updates
  // to an item or to the shown folder refresh. Free space refreshes whatever the path.
  const TCase cases[] = {
      {"item renamed in place", EventSet(neRenameItem), At("/home/u/w/a.txt"), newA, TListChangeKind::RenameRecord, a},
      {"item moved out", EventSet(neRenameItem), At("/home/u/w/a.txt"), At("/home/u/other/b.txt"),
       TListChangeKind::RemoveRecord, a},
      {"item moved in", EventSet(neRenameItem), At("/home/u/other/b.txt"), At("/home/u/w/new.txt"),
       TListChangeKind::AddRecord, nullptr},
      {"shown folder renamed", EventSet(neRenameFolder), shown, At("/home/u/other"), TListChangeKind::RefillFolder,
       nullptr},
      {"unrelated rename", EventSet(neRenameItem), At("/home/u/other/b.txt"), Named("/home/u/other", "x"),
       TListChangeKind::None, nullptr},
      {"created", EventSet(neCreate), At("/home/u/w/new.txt"), {}, TListChangeKind::AddRecord, nullptr},
      {"created, already there", EventSet(neCreate), At("/home/u/w/a.txt"), {}, TListChangeKind::None, nullptr},
      {"created elsewhere", EventSet(neCreate), At("/home/u/other/b.txt"), {}, TListChangeKind::None, nullptr},
      {"deleted", EventSet(neDelete), At("/home/u/w/a.txt"), {}, TListChangeKind::RemoveRecord, a},
      {"deleted, no record", EventSet(neDelete), gone, {}, TListChangeKind::None, nullptr},
      {"item updated", EventSet(neUpdateItem), At("/home/u/w/a.txt"), {}, TListChangeKind::Refresh, nullptr},
      {"folder updated", EventSet(neUpdateDir), shown, {}, TListChangeKind::Refresh, nullptr},
      {"other folder updated", EventSet(neUpdateDir), At("/home/u/other"), {}, TListChangeKind::None, nullptr},
      {"free space", EventSet(neFreeSpace), At("/"), {}, TListChangeKind::Refresh, nullptr},
  };
  for (const TCase& c : cases) {
    const TListChange change = Plan(c.events, c.item1, c.item2);
    EXPECT_EQ(change.kind, c.kind) << c.what;
    EXPECT_EQ(change.record, c.record) << c.what;
    // Only renames and refills carry the new list, so only they are checked for it.
    if (c.kind == TListChangeKind::RenameRecord || c.kind == TListChangeKind::RefillFolder) {
      EXPECT_EQ(change.list, c.item2) << c.what;
    }
  }
}

TEST_F(ListChangesTest, TheContextDecidesWhatCounts) {
  const TItemIdList a = At("/home/u/w/a.txt");
  // The folder watcher covers the folder: item events are its business; free space still counts.
  context.folderWatched = true;
  EXPECT_EQ(Plan(EventSet(neDelete), a).kind, TListChangeKind::None);
  EXPECT_EQ(Plan(EventSet(neRenameItem), a, Named("/home/u/w", "z")).kind, TListChangeKind::None);
  EXPECT_EQ(Plan(EventSet(neFreeSpace), At("/")).kind, TListChangeKind::Refresh);
  context.folderWatched = false;
  // Item renames only while files are shown; folder renames always.
  context.showsNonFolders = false;
  EXPECT_EQ(Plan(EventSet(neRenameItem), a, Named("/home/u/w", "z")).kind, TListChangeKind::None);
  // sub is a folder, so its rename is still planned while files are hidden.
  EXPECT_EQ(Plan(EventSet(neRenameFolder), At("/home/u/w/sub"), Named("/home/u/w", "sub2", TItemKind::Folder)).kind,
            TListChangeKind::RenameRecord);
  // With a tree linked, the tree follows its folder's rename.
  context.treeLinked = true;
  // This checks only that no refill is planned; it does not say which change is planned instead.
  EXPECT_NE(Plan(EventSet(neRenameFolder), shown, At("/home/u/other")).kind, TListChangeKind::RefillFolder);
  context.treeLinked = false;
  // No refresh of the folder while a label is edited.
  context.labelEditing = true;
  EXPECT_EQ(Plan(EventSet(neUpdateDir), shown).kind, TListChangeKind::None);
  context.labelEditing = false;
  // Nothing while no folder is shown.
  context.shownFolder = nullptr;
  // Even a delete of a known record plans nothing once shownFolder is null.
  EXPECT_EQ(Plan(EventSet(neDelete), a).kind, TListChangeKind::None);
}

TEST_F(ListChangesTest, ARenamedRecordTakesItsNewName) {
  TGXItemData* a = list->FindByPIDL(At("/home/u/w/a.txt"));
  // Pending is cleared first, so the flags checked below are exactly the ones RenameRecordTo sets.
  a->Pending = 0;
  fs->RenameNoReplace("/home/u/w/a.txt", "/home/u/w/c.txt");
  // The disk is renamed first, and RenameRecordTo gets the new absolute list. The record's name,
  // its path and the lookup by the new list all follow it, and its icon and columns are marked
  // pending.
  RenameRecordTo(*list, *a, At("/home/u/w/c.txt"));
  EXPECT_EQ(a->Name, "c.txt");
  EXPECT_EQ(list->GetPath(*a), "/home/u/w/c.txt");
  EXPECT_EQ(a->Pending, kPendingIcon | kPendingColumns);
  EXPECT_EQ(list->FindByPIDL(At("/home/u/w/c.txt")), a);
}

}  // namespace
