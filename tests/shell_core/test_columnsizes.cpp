// Column layouts per folder: the most-recently-used store of widths, order and sorting.
#include <gtest/gtest.h>

#include "shell/core/columnsizes.h"

using namespace quorel;

namespace {

// A distinct folder list for each number: the computer, the root place, then a folder named f plus
// the number.
TItemIdList Folder(int n) {
  return TItemIdList::Computer() + *TItemIdList::MakeItem(TItemKind::Place, "/") +
         *TItemIdList::MakeItem(TItemKind::Folder, "f" + std::to_string(n));
}

// A five-column layout in natural order. Its first width marks which capture a stored entry came
// from. The last two values are the sort column and the sort direction.
TColumnLayout Layout(int width, int sortColumn = 0) {
  return {{width, 50, 120, 120, 100}, {0, 1, 2, 3, 4}, sortColumn, 0};
}

}  // namespace

TEST(ColumnSizes, KeepsTheHundredMostRecentFolders) {
  TGXColumnSizeManager store;
  // 101 folders go in but the store keeps 100. The oldest, f0, is dropped, the newest, f100, sits
  // at index 0, and f1 ends up last at 99 still holding width 100+1.
  for (int i = 0; i <= 100; ++i) store.AddColumns(Folder(i), Layout(100 + i));
  EXPECT_EQ(store.Count(), 100);
  EXPECT_EQ(store.Find(Folder(0)), nullptr);
  ASSERT_NE(store.Find(Folder(1)), nullptr);
  EXPECT_EQ(store.Find(Folder(1))->widths[0], 101);
  EXPECT_EQ(store.IndexOf(Folder(100)), 0);
  EXPECT_EQ(store.IndexOf(Folder(1)), 99);
}

TEST(ColumnSizes, ReturningToAFolderMovesItToTheFrontOnce) {
  TGXColumnSizeManager store;
  store.AddColumns(Folder(1), Layout(200));
  store.AddColumns(Folder(2), Layout(200));
  // Adding a folder that is already stored replaces its layout and moves it to the front instead
  // of adding a second entry, so the count stays 2.
  store.AddColumns(Folder(1), Layout(333, 3));
  EXPECT_EQ(store.Count(), 2);
  EXPECT_EQ(store.IndexOf(Folder(1)), 0);
  EXPECT_EQ(store.Items(0).widths[0], 333);
  EXPECT_EQ(store.Items(0).sortColumn, 3);
  // Deleting index 0 removes f1, the front entry, so IndexOf no longer finds it.
  store.Delete(0);
  EXPECT_EQ(store.IndexOf(Folder(1)), -1);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
}

TEST(ColumnSizes, OrderIsAppliedOnlyWhenRecorded) {
  TGXColumnSizeManager store;
  // An empty order vector means no order was recorded, so HasOrder is false until a capture brings
  // one.
  store.AddColumns(Folder(1), {{200, 50}, {}, 0, 0});
  EXPECT_FALSE(store.Find(Folder(1))->HasOrder());
  store.AddColumns(Folder(1), {{200, 50, 120}, {2, 0, 1}, 0, 1});
  const TGXColumnSizes* entry = store.Find(Folder(1));
  EXPECT_TRUE(entry->HasOrder());
  EXPECT_EQ(entry->order[0], 2);
  EXPECT_EQ(entry->order[2], 1);
  EXPECT_EQ(entry->order[3], 0);  // cleared by the new capture
  EXPECT_EQ(entry->sortDirection, 1);
}

TEST(ColumnSizes, AViewWithMoreThanElevenColumnsRecordsTheFirstEleven) {
  TGXColumnSizeManager store;
  TColumnLayout wide;
  for (int i = 0; i < 40; ++i) {
    wide.widths.push_back(10 + i);
    wide.order.push_back(39 - i);
  }
  // Forty widths (10 to 49) and an order of 39 down to 0 are cut to the first eleven. Slot 10
  // therefore holds 10+10=20 and 39-10=29.
  store.AddColumns(Folder(1), wide);
  const TGXColumnSizes* entry = store.Find(Folder(1));
  EXPECT_EQ(entry->widths[10], 20);
  EXPECT_EQ(entry->order[10], 29);
}

TEST(ColumnSizes, FolderRulesDecideEqualityAndTheCommonRecord) {
  TGXColumnSizeManager store;
  // Folders equal by their last name only; every folder but the desktop has a path.
  store.SetFolderRules([](const TItemIdList& a, const TItemIdList& b) { return a.Last() == b.Last(); },
                       [](const TItemIdList& f) { return !f.IsDesktop(); });
  store.AddColumns(Folder(1), Layout(200));
  // Under the custom equality, a bare one-element "f1" list equals Folder(1), so it replaces that
  // entry rather than adding one.
  store.AddColumns(*TItemIdList::MakeItem(TItemKind::Folder, "f1"), Layout(250));
  EXPECT_EQ(store.Count(), 1);

  store.Clear();
  // With the common record on, folders the path rule accepts share a single record. The desktop
  // fails that rule and keeps its own. f1 and f2 together add only one entry, and f2's capture
  // leaves its width 310 in the shared record.
  store.CommonFileSystemRecord = true;
  store.AddColumns(TItemIdList(), Layout(80, 2));  // the desktop: a record of its own
  store.AddColumns(Folder(1), Layout(300, 4));
  store.AddColumns(Folder(2), Layout(310, 4));
  EXPECT_EQ(store.Count(), 2);
  ASSERT_NE(store.FindCommon(), nullptr);
  EXPECT_EQ(store.FindCommon()->widths[0], 310);
  EXPECT_EQ(store.FindCommon()->sortColumn, 0);  // the shared record takes widths and order only
  EXPECT_EQ(store.IndexOf(TItemIdList()), 0);
}
