/*
 * Implements the capture list as a vector of entries changed through range-checked setters. Each
 * setter tells the subscribed observers only after its change, and the value setters do so only
 * when the value differs. A selection change is reported once with index -1, however many entries
 * it touched. Path containment is judged by whole components, not string prefixes.
 */
#include "app/core/capturelist.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

namespace quorel {

namespace {

// The components of a path that name something: empty ones (doubled or trailing slashes) and "." are
// dropped; "/a//b/./c/" gives a, b, c.
std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Start runs up to the size inclusive, so the last part is taken even without a closing slash; a
  // trailing slash yields an empty part, which is dropped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // ".." is kept as a component, so "/a/../b" does not count as inside "/b".
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string TCaptureEntry::FileName() const {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPathInside(const std::string& path, const std::string& folder) {
  // A relative path and an absolute folder (or the other way round) never match.
  if (path.empty() || folder.empty() || (path[0] == '/') != (folder[0] == '/')) return false;
  const auto p = Components(path), f = Components(folder);
  // Strictly more components are needed, so a folder is not inside itself; "/tmp/q/pic1.bmp"
  // matches "/tmp/q" on tmp and q, while "/tmp/q2/pic1.bmp" differs at q2.
  return p.size() > f.size() && std::equal(f.begin(), f.end(), p.begin());
}

const TCaptureEntry& TCaptureList::Entry(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("capture list index out of range");
  return entries_[static_cast<size_t>(index)];
}

// Reuses Entry's range check and hands back a mutable reference for the setters of this list.
TCaptureEntry& TCaptureList::At(int index) { return const_cast<TCaptureEntry&>(Entry(index)); }

int TCaptureList::Add(const std::string& path, const std::string& url) {
  entries_.push_back(TCaptureEntry{path, url, false, false});
  const int index = Count() - 1;
  Notify(TCaptureChange::Added, index);
  return index;
}

void TCaptureList::Remove(int index) {
  At(index);  // range check
  // The mark is read before the erase; the Selection notice follows the Removed one only when the
  // gone entry was selected.
  const bool wasSelected = entries_[static_cast<size_t>(index)].selected;
  entries_.erase(entries_.begin() + index);
  Notify(TCaptureChange::Removed, index);
  if (wasSelected) Notify(TCaptureChange::Selection, -1);
}

void TCaptureList::SetPath(int index, const std::string& path) {
  TCaptureEntry& e = At(index);
  if (e.path == path) return;
  e.path = path;
  Notify(TCaptureChange::Changed, index);
}

void TCaptureList::SetSaved(int index, bool saved) {
  TCaptureEntry& e = At(index);
  if (e.saved == saved) return;
  e.saved = saved;
  Notify(TCaptureChange::Changed, index);
}

void TCaptureList::SetSelected(int index, bool selected) {
  TCaptureEntry& e = At(index);
  if (e.selected == selected) return;
  e.selected = selected;
  Notify(TCaptureChange::Selection, -1);
}

void TCaptureList::SetSelection(const std::vector<int>& indexes) {
  // A wanted mark per entry, then one comparison pass: {2, 2, 9} on five entries selects only
  // entry 2, ignores 9, and notifies once, or not at all when entry 2 alone was already selected.
  std::vector<bool> want(entries_.size(), false);
  for (int i : indexes)
    if (i >= 0 && i < Count()) want[static_cast<size_t>(i)] = true;
  bool changed = false;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].selected != want[i]) {
      entries_[i].selected = want[i];
      changed = true;
    }
  }
  if (changed) Notify(TCaptureChange::Selection, -1);
}

void TCaptureList::SelectOnly(int index) {
  // Any negative index clears; an index past the end also leaves nothing selected.
  if (index < 0) SetSelection({});
  else SetSelection({index});
}

void TCaptureList::SelectAll() {
  std::vector<int> all(entries_.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
  SetSelection(all);
}

void TCaptureList::ClearSelection() { SetSelection({}); }

std::vector<int> TCaptureList::SelectedIndexes() const {
  std::vector<int> out;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].selected) out.push_back(static_cast<int>(i));
  return out;
}

int TCaptureList::SelectedCount() const {
  return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const TCaptureEntry& e) { return e.selected; }));
}

int TCaptureList::Selected() const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].selected) return static_cast<int>(i);
  return -1;
}

int TCaptureList::IndexOf(const std::string& path) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].path == path) return static_cast<int>(i);
  return -1;
}

bool TCaptureList::HasEntryInside(const std::string& folder) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const TCaptureEntry& e) { return IsPathInside(e.path, folder); });
}

int TCaptureList::Subscribe(TObserver observer) {
  observers_.push_back(Subscription{nextId_, std::move(observer)});
  // Ids start at 1 and only grow, so an unsubscribed id is never handed out again.
  return nextId_++;
}

void TCaptureList::Unsubscribe(int id) {
  std::erase_if(observers_, [id](const Subscription& s) { return s.id == id; });
}

void TCaptureList::Notify(TCaptureChange change, int index) {
  // A copy, so an observer may subscribe or unsubscribe while the change is told; one that has been
  // unsubscribed meanwhile is skipped.
  const std::vector<Subscription> current = observers_;
  for (const Subscription& s : current) {
    // Checked against the live list each time: an observer removed earlier in this round is not
    // called, and one added during it first hears the next change.
    const bool live = std::any_of(observers_.begin(), observers_.end(), [&](const Subscription& o) { return o.id == s.id; });
    if (live) s.observer(change, index);
  }
}

}  // namespace quorel
