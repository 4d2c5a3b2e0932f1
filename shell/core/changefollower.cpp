// Watcher reports to view refreshes, kept while the window is blocked.
#include "shell/core/changefollower.h"

#include <algorithm>

#include "shell/core/threadfilenotifier.h"

namespace quorel {

TFolderRefresh TFolderChangeGate::Report(uint32_t filters, bool gone, bool blocked) {
  TFolderRefresh wanted = TFolderRefresh::None;
  if (gone) wanted = TFolderRefresh::Clear;
  else if (filters & (nfFileName | nfDirName)) wanted = TFolderRefresh::Full;
  else if (filters & (nfAttributes | nfSize | nfLastWrite)) wanted = TFolderRefresh::Details;
  if (!blocked) return wanted;
  // The order of the values is their strength: a clear covers a refresh, a refresh the details.
  pending_ = std::max(pending_, wanted);
  return TFolderRefresh::None;
}

TFolderRefresh TFolderChangeGate::Unblocked() {
  const TFolderRefresh kept = pending_;
  pending_ = TFolderRefresh::None;
  return kept;
}

}  // namespace quorel
