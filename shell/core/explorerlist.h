#pragma once
// The plain rules of the explorer list view (shell/explorerlistview.h): which names its filter masks
// let through, how a fresh reading of a folder merges into the rows it shows, and where its header
// draws its text and sort arrow. No widgets, no state.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/canvas.h"
#include "shell/core/itemidlist.h"

namespace quorel {

// What the view lists (FolderTypes) and how its masks apply (FilterOptions).
enum TGXFolderType : uint8_t { ftFolders = 0x1, ftNonFolders = 0x2, ftIncludeHidden = 0x4, ftIncludeSystem = 0x8 };
using TGXFolderTypes = uint8_t;
enum TGXFilterOption : uint8_t { foFilterFolders = 0x1 };
using TGXFilterOptions = uint8_t;

// The namespace's listing flags for a set of folder types (ftIncludeSystem is the view's own business).
uint32_t ListingFlags(TGXFolderTypes types);

// Whether an item named Name passes the masks, one per entry: an entry starting with "-" excludes the
// names it matches at once; any other entry is an inclusion, and when there are inclusions a name must
// match one of them. Folders pass without FilterFolders. Masks follow MatchesMask (filematch.h).
bool MatchFilter(const std::vector<std::string>& filters, bool filterFolders, bool isFolder, std::string_view name);

// How a fresh reading of the folder merges into the shown rows. Rows and fresh items are matched by
// their relative lists (equal bytes: the same name and kind), through a hash, so a folder of n items
// costs O(n). Dropped, asked of every matched fresh item, may still drop it (a file that has become a
// system file).
struct TRefreshPlan {
  std::vector<int> removedRows;     // rows to delete, from the last to the first
  std::vector<size_t> addedItems;   // fresh items that are new, in the folder's order
  // Rows found again, each with the fresh item it matched, from the last row to the first.
  std::vector<std::pair<int, size_t>> keptRows;
};
TRefreshPlan PlanRefresh(const std::vector<const TItemIdList*>& rows, const std::vector<TItemIdList>& fresh,
                         const std::function<bool(const TItemIdList&)>& dropped = {});

// The header's geometry for an item rectangle: the caption's rectangle (6 px in from the left, 2 px
// from the top and bottom, 15 px kept free on the right in the sort column) and the sort arrow's three
// edges, each with the system colour it is drawn in.
TRect HeaderTextRect(const TRect& item, bool sortColumn);

enum class TArrowColor { BtnHighlight, BtnShadow, AppWorkSpace };
struct TArrowEdge {
  TPoint from, to;
  TArrowColor color;
};
// Ascending points up, descending down; none for a column 15 px wide or less.
std::vector<TArrowEdge> SortArrowEdges(const TRect& item, bool descending);

}  // namespace quorel
