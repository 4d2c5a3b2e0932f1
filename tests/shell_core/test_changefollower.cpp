// Watcher reports to refreshes, and the refresh kept while the view's window is blocked.
#include <gtest/gtest.h>

#include "shell/core/changefollower.h"
#include "shell/core/threadfilenotifier.h"

using namespace quorel;

namespace {

// Every report in the table is made with the window free, so each refresh comes back at once and
// nothing is left pending. Any name bit asks for Full, even when a size bit is also set. Size,
// attribute or write-time bits alone ask for Details. No bits give None, and a gone folder gives
// Clear.
TEST(FolderChangeGate, ReportsBecomeRefreshesAndWaitWhileTheWindowIsBlocked) {
  struct TCase {
    uint32_t filters;
    bool gone;
    TFolderRefresh refresh;
  };
  const TCase cases[] = {
      {nfFileName, false, TFolderRefresh::Full},
      {nfDirName | nfSize, false, TFolderRefresh::Full},
      {nfSize, false, TFolderRefresh::Details},
      {nfAttributes | nfLastWrite, false, TFolderRefresh::Details},
      {0, false, TFolderRefresh::None},
      {nfDirName, true, TFolderRefresh::Clear},
  };
  TFolderChangeGate gate;
  for (const TCase& c : cases) EXPECT_EQ(gate.Report(c.filters, c.gone, false), c.refresh) << c.filters;
  EXPECT_FALSE(gate.HasPending());

  // Blocked: nothing now; the strongest one once the window is free, then nothing more.
  EXPECT_EQ(gate.Report(nfSize, false, true), TFolderRefresh::None);
  EXPECT_EQ(gate.Report(nfFileName, false, true), TFolderRefresh::None);
  EXPECT_EQ(gate.Report(nfAttributes, false, true), TFolderRefresh::None);
  EXPECT_TRUE(gate.HasPending());
  // The three blocked reports asked for Details, Full and Details, and only the strongest, Full,
  // is handed back. The second Unblocked finds nothing left.
  EXPECT_EQ(gate.Unblocked(), TFolderRefresh::Full);
  EXPECT_EQ(gate.Unblocked(), TFolderRefresh::None);

  EXPECT_EQ(gate.Report(nfSize, false, true), TFolderRefresh::None);
  EXPECT_EQ(gate.Unblocked(), TFolderRefresh::Details);
  EXPECT_EQ(gate.Report(nfFileName, false, true), TFolderRefresh::None);
  // A report of the folder being gone outranks the Full already waiting, so the pending refresh
  // turns into Clear.
  EXPECT_EQ(gate.Report(0, true, true), TFolderRefresh::None);
  EXPECT_EQ(gate.Unblocked(), TFolderRefresh::Clear);
  EXPECT_EQ(gate.Report(nfFileName, false, true), TFolderRefresh::None);
  // Reset drops the Full left pending by the blocked report above, so the next Unblocked has
  // nothing to give.
  gate.Reset();  // another folder shown
  EXPECT_EQ(gate.Unblocked(), TFolderRefresh::None);
}

}  // namespace
