/*
 * Turns folder-type bits into listing flags, tests names against inclusion and exclusion masks,
 * plans how a fresh reading of a folder merges into the shown rows, and gives the header's caption
 * and sort-arrow geometry. PlanRefresh indexes the fresh items by their bytes, then walks the
 * shown rows once from last to first. Every function works only on its arguments.
 */
#include "shell/core/explorerlist.h"

#include <unordered_map>

#include "shell/core/filematch.h"
#include "shell/core/shellnamespace.h"

namespace quorel {

uint32_t ListingFlags(TGXFolderTypes types) {
  uint32_t flags = 0;
  if (types & ftFolders) flags |= kEnumFolders;
  if (types & ftNonFolders) flags |= kEnumNonFolders;
  if (types & ftIncludeHidden) flags |= kEnumIncludeHidden;
  return flags;
}

bool MatchFilter(const std::vector<std::string>& filters, bool filterFolders, bool isFolder, std::string_view name) {
  // Exclusions are checked against every entry, even after an inclusion matched. With {"*.txt",
  // "-a*"}, "a.txt" fails. An empty list passes every name.
  if (isFolder && !filterFolders) return true;
  bool inclusions = false, included = false;
  for (const std::string& line : filters) {
    if (line.starts_with('-')) {
      if (MatchesMask(std::string_view(line).substr(1), name)) return false;
      continue;
    }
    inclusions = true;
    if (!included && MatchesMask(line, name)) included = true;
  }
  return !inclusions || included;
}

namespace {

// Views the list's own bytes without copying, so the index stays valid only while fresh is alive.
std::string_view Key(const TItemIdList& list) {
  const auto& bytes = list.Bytes();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

TRefreshPlan PlanRefresh(const std::vector<const TItemIdList*>& rows, const std::vector<TItemIdList>& fresh,
                         const std::function<bool(const TItemIdList&)>& dropped) {
  std::unordered_map<std::string_view, size_t> index;
  index.reserve(fresh.size());
  for (size_t i = 0; i < fresh.size(); ++i) index.emplace(Key(fresh[i]), i);
  // Each fresh item matches at most one row; a second row with the same bytes is removed.
  std::vector<bool> taken(fresh.size(), false);
  TRefreshPlan plan;
  // Walking backwards gives removedRows in descending order, so deleting them in turn never shifts
  // a row still to be deleted.
  for (int row = static_cast<int>(rows.size()) - 1; row >= 0; --row) {
    const auto found = index.find(Key(*rows[static_cast<size_t>(row)]));
    bool keep = found != index.end() && !taken[found->second];
    if (keep) {
      taken[found->second] = true;  // matched or dropped: either way no new row
      // A dropped item stays marked taken, so it is neither kept nor added back as new.
      if (dropped && dropped(fresh[found->second])) keep = false;
    }
    if (!keep) plan.removedRows.push_back(row);
    else plan.keptRows.emplace_back(row, found->second);
  }
  for (size_t i = 0; i < fresh.size(); ++i)
    if (!taken[i]) plan.addedItems.push_back(i);
  return plan;
}

TRect HeaderTextRect(const TRect& item, bool sortColumn) {
  // For item (0,0,100,20) in the sort column this gives (6,2,85,18).
  return Rect(item.Left + 6, item.Top + 2, item.Right - (sortColumn ? 15 : 0), item.Bottom - 2);
}

std::vector<TArrowEdge> SortArrowEdges(const TRect& item, bool descending) {
  if (item.Width() <= 15) return {};
  // With Right 100 the arrow spans x 86 to 96 and has its apex at 91.
  const int l = item.Right - 14, r = item.Right - 4, apexX = item.Right - 9;
  const int top = item.Top + 5, bottom = item.Bottom - 7;
  using C = TArrowColor;
  if (!descending)
    return {{{l, bottom}, {r, bottom}, C::BtnHighlight},
            {{r, bottom}, {apexX, top}, C::BtnHighlight},
            {{apexX, top}, {l, bottom}, C::BtnShadow}};
  return {{{l, top}, {r, top}, C::AppWorkSpace},
          {{r, top}, {apexX, bottom}, C::BtnHighlight},
          {{apexX, bottom}, {l, top}, C::BtnShadow}};
}

}  // namespace quorel
