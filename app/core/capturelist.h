#pragma once
// TCaptureList: the program's list of captures, one ordered list of entries (file path, source address,
// saved mark, selection mark) that the main window's list view, the thumbnails viewer, the link viewer,
// the editor and the output commands all share. Keeping the four facts of a capture in one entry means
// the path, the address and the row of a capture can never fall out of step.
//
// Entries are appended at the end and removed by index. The selection is kept in list order; "the
// selected entry" is the first selected one. Every change is told to the observers after it is made,
// on the caller's thread (the GUI thread); an observer may unsubscribe itself or others while it runs.
//
// Paths are kept as the file system gave them (bytes, case kept) and compared exactly; the views decode
// them for display. Plain C++: no Qt, usable in every build tree.
#include <functional>
#include <string>
#include <vector>

namespace quorel {

struct TCaptureEntry {
  std::string path;  // full path of the capture file
  std::string url;   // the address the capture came from, "" when none
  bool saved = false;     // saved elsewhere by the user (the "Saved" mark of the list)
  bool selected = false;
  // The file name part of the path (after the last "/"), as the list shows it.
  std::string FileName() const;
  friend bool operator==(const TCaptureEntry&, const TCaptureEntry&) = default;
};

// What changed: one entry added at Index, removed from Index, changed in place (path, address or saved
// mark), or the selection of any entries (Index is -1).
enum class TCaptureChange { Added, Removed, Changed, Selection };

class TCaptureList {
public:
  using TObserver = std::function<void(TCaptureChange change, int index)>;

  int Count() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  // The entry at Index; raises std::out_of_range outside 0 .. Count - 1.
  const TCaptureEntry& Entry(int index) const;
  const std::vector<TCaptureEntry>& Entries() const { return entries_; }

  // Appends a capture (not saved, not selected); returns its index.
  int Add(const std::string& path, const std::string& url = "");
  // Removes the entry at Index (std::out_of_range outside the list).
  void Remove(int index);
  void SetPath(int index, const std::string& path);
  void SetSaved(int index, bool saved);

  // Selection. The setters tell the observers only when something changed.
  void SetSelected(int index, bool selected);
  // Selects Index alone (-1 clears the selection).
  void SelectOnly(int index);
  void SelectAll();
  void ClearSelection();
  // Replaces the whole selection (indexes outside the list are ignored).
  void SetSelection(const std::vector<int>& indexes);
  std::vector<int> SelectedIndexes() const;
  int SelectedCount() const;
  // The first selected entry's index, -1 when none is selected.
  int Selected() const;

  // The index of the entry whose path is exactly Path, -1 when none.
  int IndexOf(const std::string& path) const;
  // True when some entry's path lies inside Folder (at any depth), compared component by component
  // with case kept: "/tmp/quorel" holds "/tmp/quorel/pic1.bmp" but not "/tmp/quorel2/pic1.bmp".
  bool HasEntryInside(const std::string& folder) const;

  // Observers: Subscribe returns an id for Unsubscribe.
  int Subscribe(TObserver observer);
  void Unsubscribe(int id);

private:
  TCaptureEntry& At(int index);
  void Notify(TCaptureChange change, int index);

  std::vector<TCaptureEntry> entries_;
  struct Subscription {
    int id;
    TObserver observer;
  };
  std::vector<Subscription> observers_;
  int nextId_ = 1;
};

// True when Path lies inside Folder (at any depth), by path components with case kept; empty
// components and "." components (doubled or trailing slashes, "./") do not count.
bool IsPathInside(const std::string& path, const std::string& folder);

}  // namespace quorel
