// The explorer list view's plain rules: filter masks, merging a fresh reading of the folder into the
// rows, and the header's caption rectangle and sort arrow.
#include <gtest/gtest.h>

#include "shell/core/explorerlist.h"

using namespace quorel;

namespace {

TEST(MatchFilter, ExclusionsRejectAtOnceInclusionsMustMatchFoldersPassUnlessFiltered) {
  struct TCase {
    std::vector<std::string> filters;
    bool filterFolders, isFolder;
    const char* name;
    bool passes;
  } cases[] = {
      {{"-*.tmp"}, false, false, "a.png", true},  // only exclusions: everything else passes
      {{"-*.tmp"}, false, false, "b.TMP", false},
      {{"-*.tmp", "-~*"}, false, false, "~lock", false},
      {{"*.png", "*.bmp"}, false, false, "pic.bmp", true},
      {{"*.png", "*.bmp"}, false, false, "pic.jpg", false},
      {{"*.png", "-secret*.*"}, false, false, "secret.png", false},  // an exclusion wins wherever it stands
      {{"-secret*.*", "*.png"}, false, false, "secret.png", false},
      {{"*.png"}, false, true, "album", true},  // folders are not filtered ...
      {{"*.png"}, true, true, "album", false},  // ... unless asked
      {{"-*.tmp"}, true, true, "cache.tmp", false},
      {{}, true, false, "anything", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MatchFilter(c.filters, c.filterFolders, c.isFolder, c.name), c.passes)
        << c.name << " with " << (c.filters.empty() ? "" : c.filters[0]);
}

TItemIdList File(const char* name) { return *TItemIdList::MakeItem(TItemKind::Item, name); }
TItemIdList Dir(const char* name) { return *TItemIdList::MakeItem(TItemKind::Folder, name); }

TEST(PlanRefresh, KeepsMatchedRowsDeletesTheRestFromTheEndAndAppendsNewItemsInFolderOrder) {
  const std::vector<TItemIdList> shown = {File("a"), File("b"), Dir("c"), File("d")};
  std::vector<const TItemIdList*> rows;
  for (const TItemIdList& l : shown) rows.push_back(&l);
  // b deleted, c now a file of the same name (another object), e and f new.
  const std::vector<TItemIdList> fresh = {File("e"), File("d"), File("c"), File("a"), File("f")};
  TRefreshPlan plan = PlanRefresh(rows, fresh);
  EXPECT_EQ(plan.removedRows, (std::vector<int>{2, 1}));
  EXPECT_EQ(plan.addedItems, (std::vector<size_t>{0, 2, 4}));
  // The rows found again name the fresh item they are, so their details can be compared.
  EXPECT_EQ(plan.keptRows, (std::vector<std::pair<int, size_t>>{{3, 1}, {0, 3}}));

  // A matched item that has become a system file goes, and does not come back as new.
  plan = PlanRefresh(rows, fresh, [](const TItemIdList& item) { return item == File("d"); });
  EXPECT_EQ(plan.removedRows, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(plan.addedItems, (std::vector<size_t>{0, 2, 4}));

  plan = PlanRefresh(rows, {});
  EXPECT_EQ(plan.removedRows, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_TRUE(PlanRefresh({}, fresh).removedRows.empty());
}

TEST(HeaderGeometry, CaptionLeavesRoomForTheArrowOnlyInTheSortColumn) {
  const TRect item = Rect(100, 0, 300, 20);
  EXPECT_EQ(HeaderTextRect(item, false), Rect(106, 2, 300, 18));
  EXPECT_EQ(HeaderTextRect(item, true), Rect(106, 2, 285, 18));
}

TEST(HeaderGeometry, ArrowPointsUpAscendingDownDescendingAndIsLeftOutOfNarrowColumns) {
  const TRect item = Rect(100, 0, 200, 20);
  using C = TArrowColor;
  const auto up = SortArrowEdges(item, false);
  ASSERT_EQ(up.size(), 3u);
  EXPECT_EQ(up[0].from, (TPoint{186, 13}));
  EXPECT_EQ(up[0].to, (TPoint{196, 13}));
  EXPECT_EQ(up[1].to, (TPoint{191, 5}));  // apex above the base
  EXPECT_EQ(up[2].to, up[0].from);
  EXPECT_EQ((std::vector<C>{up[0].color, up[1].color, up[2].color}),
            (std::vector<C>{C::BtnHighlight, C::BtnHighlight, C::BtnShadow}));

  const auto down = SortArrowEdges(item, true);
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down[0].from, (TPoint{186, 5}));
  EXPECT_EQ(down[1].to, (TPoint{191, 13}));  // apex below the base
  EXPECT_EQ((std::vector<C>{down[0].color, down[1].color, down[2].color}),
            (std::vector<C>{C::AppWorkSpace, C::BtnHighlight, C::BtnShadow}));

  EXPECT_TRUE(SortArrowEdges(Rect(0, 0, 15, 20), false).empty());
  EXPECT_EQ(SortArrowEdges(Rect(0, 0, 16, 20), true).size(), 3u);
}

}  // namespace
