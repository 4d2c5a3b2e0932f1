// Records following the shown folder: a new item, a rename accepted or refused, a deletion, and column
// widths fitted to the texts.
#include <gtest/gtest.h>

#include "shell/core/fakefilesystem.h"
#include "shell/core/listfollow.h"
#include "support/fakemachine.h"
#include "support/plainitemview.h"

using namespace quorel;

namespace {

// Fixture: a one-disk machine holding a 3000-byte a.txt and a one-byte b.png in /home/u/w, a
// namespace over it, and a record list filled from that folder, so every test starts with exactly
// two records at indexes 0 and 1.
class ListFollowTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs = MakeOneDiskMachine();
    fs->AddFile("/home/u/w/a.txt", std::string(3000, 'a'));
    fs->AddFile("/home/u/w/b.png", "b");
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    // The thumbnail callback discards its result; nothing here looks at thumbnails.
    list = std::make_unique<TGXItemDataList>(view, *ns, [](TThumbResult) {});
    view.folder = ns->Bind(*ns->ParsePath("/home/u/w"));
    // Each enumerated item gets a fresh record, filled from the item and its bound object, so
    // enumeration order decides the record indexes.
    for (const TItemIdList& item : view.folder->EnumObjects(kEnumFolders | kEnumNonFolders))
      list->GetItemData(list->Add(), item, view.folder->BindToObject(item));
  }
  // Joins the shown folder's absolute list with the parsed relative name; the parse result is
  // dereferenced, so the name must already exist in the file system.
  TItemIdList Absolute(const char* name) { return view.folder->AbsoluteList() + *view.folder->ParseDisplayName(name); }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  TPlainView view;
  std::unique_ptr<TGXItemDataList> list;
};

TEST_F(ListFollowTest, NewItemsGetARecordAtTheEnd) {
  fs->AddFile("/home/u/w/new.txt", std::string(10, 'n'));
  // The two SetUp records take indexes 0 and 1, so the appended record lands at 2.
  const int index = AddNewRecord(*list, Absolute("new.txt"));
  EXPECT_EQ(index, 2);
  const TGXItemData& file = list->Item(index);
  // FolderRank is 1 for this file and 0 for the folder added below.
  EXPECT_EQ(file.FolderRank, 1);
  EXPECT_EQ(file.SizeBytes, 10);
  EXPECT_EQ(list->GetPath(file), "/home/u/w/new.txt");
  EXPECT_FALSE(file.ItemFolder);

  fs->AddFolder("/home/u/w/made");
  const TGXItemData& folder = list->Item(AddNewRecord(*list, Absolute("made")));
  EXPECT_EQ(folder.FolderRank, 0);
  EXPECT_TRUE(folder.ItemFolder);
  // Two records from SetUp plus the file and the folder gives 4.
  EXPECT_EQ(list->Count(), 4);
}

TEST_F(ListFollowTest, RenameTakesTheNewNameOrLeavesTheRecordAlone) {
  TGXItemData& a = *list->FindByPIDL(Absolute("a.txt"));
  // Pending and Name are reset first, so the assertions see only what the rename itself sets.
  a.Pending = 0;
  a.Name = "a.txt";
  std::string error;
  EXPECT_TRUE(RenameRecord(*list, a, "c.png", &error)) << error;
  EXPECT_EQ(a.Name, "c.png");
  EXPECT_EQ(list->GetPath(a), "/home/u/w/c.png");
  EXPECT_TRUE(ns->IsEqual(a.AbsolutePIDL, Absolute("c.png")));
  EXPECT_EQ(a.Pending, kPendingIcon | kPendingColumns);
  EXPECT_TRUE(fs->Exists("/home/u/w/c.png"));

  // Onto an existing name: refused, nothing changes.
  a.Pending = 0;
  // Kept so the refused rename can be shown to leave the record's list untouched.
  const TItemIdList before = a.AbsolutePIDL;
  EXPECT_FALSE(RenameRecord(*list, a, "b.png", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(a.Name, "c.png");
  EXPECT_EQ(a.AbsolutePIDL, before);
  EXPECT_EQ(a.Pending, 0);
  EXPECT_TRUE(fs->Exists("/home/u/w/c.png"));
  // Empty names, names containing a slash, and ".." are refused as well.
  for (const char* bad : {"", "x/y", ".."}) EXPECT_FALSE(RenameRecord(*list, a, bad, &error)) << bad;
}

TEST_F(ListFollowTest, DeletedItemsLoseTheirRecord) {
  const TItemIdList b = Absolute("b.png");
  const int at = list->IndexOf(list->FindByPIDL(b));
  ASSERT_GE(at, 0);
  // The return value is the index the record held before it was removed.
  EXPECT_EQ(DeleteRecordOf(*list, b), at);
  EXPECT_EQ(list->Count(), 1);
  // A second deletion of the same item finds no record and returns -1.
  EXPECT_EQ(DeleteRecordOf(*list, b), -1);
}

TEST_F(ListFollowTest, ColumnsFitTheirWidestTexts) {
  // One unit per character: the name column gets 24 more, the others 20 more, at most 11 columns.
  const auto widths = FitColumnWidths(*list, 5, [](const std::string& s) { return static_cast<int>(s.size()); });
  ASSERT_EQ(widths.size(), 5u);
  EXPECT_EQ(widths[0], 5 + 24);  // "a.txt", "b.png"
  // With one unit per character, this is the longer of the two records' first sub-item texts plus
  // 20.
  EXPECT_EQ(widths[1], static_cast<int>(list->Item(0).SubItems[0].size() > list->Item(1).SubItems[0].size()
                                            ? list->Item(0).SubItems[0].size()
                                            : list->Item(1).SubItems[0].size()) + 20);
  // Fitting the widths also clears the name and column pending flags on every record.
  for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->Item(i).Pending & (kPendingName | kPendingColumns), 0);
  // Asking for 30 columns still yields 11, the cap stated above.
  EXPECT_EQ(FitColumnWidths(*list, 30, [](const std::string&) { return 1; }).size(), 11u);
}

}  // namespace
