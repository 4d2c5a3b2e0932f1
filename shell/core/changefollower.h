#pragma once
// What a shown folder does with the folder watcher's reports (the list view's keeping current): a
// change of names refreshes the view, a change of sizes, attributes or times only refreshes the rows'
// details, a folder that is gone clears the view. While the view's window is blocked by another modal
// window nothing is done, but the strongest refresh asked for meanwhile is kept and handed out once
// when the window is free again, so no change is lost.
#include <cstdint>

namespace quorel {

enum class TFolderRefresh { None, Details, Full, Clear };

class TFolderChangeGate {
public:
  // A report of the watcher with its change bits (threadfilenotifier.h's nf* values); Gone for a
  // folder that no longer exists. The refresh to run now (None while Blocked).
  TFolderRefresh Report(uint32_t filters, bool gone, bool blocked);
  // The window is free again: the refresh kept while it was blocked (None when nothing came).
  TFolderRefresh Unblocked();
  bool HasPending() const { return pending_ != TFolderRefresh::None; }
  // A new folder is shown: what was kept for the old one is dropped.
  void Reset() { pending_ = TFolderRefresh::None; }

private:
  TFolderRefresh pending_ = TFolderRefresh::None;
};

}  // namespace quorel
