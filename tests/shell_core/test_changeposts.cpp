// The program's own file changes as shell events with canonical lists, gone objects included.
#include <gtest/gtest.h>

#include "shell/core/changeposts.h"
#include "shell/core/fakefilesystem.h"
#include "shell/core/filenotifier.h"
#include "support/fakemachine.h"

using namespace quorel;

namespace {

// Each file operation becomes one shell event. The kind and the folder flag choose the code:
// create or mkdir, delete or rmdir, or rename. item1 and item2 are the id lists the event carries,
// and item2 stays empty except for a rename.
TEST(ChangePosts, ChangesBecomeShellEvents) {
  auto fs = MakeOneDiskMachine();
  fs->AddFile("/home/u/w/new.txt", "n");
  fs->AddFolder("/home/u/w/made");
  fs->AddFile("/home/u/w/to.txt", "t");
  TShellNamespace ns(fs, std::make_shared<TFakeShellProvider>());
  // The parent folder's list. Deleted paths were never added to the fake file system, so their
  // lists are built by hand: this list plus one made element whose kind follows the folder flag.
  const TItemIdList w = *ns.ParsePath("/home/u/w");
  using K = TFileOpChange::TKind;
  struct TCase {
    TFileOpChange change;
    uint32_t code;
    TItemIdList item1, item2;
  };
  // For a rename, the old name no longer exists, so item1 is built like a deleted item. item2 is
  // parsed from the new path, which does exist.
  const TCase cases[] = {
      {{K::Created, false, "/home/u/w/new.txt", {}}, kNotifyEventMasks[neCreate], *ns.ParsePath("/home/u/w/new.txt"), {}},
      {{K::Created, true, "/home/u/w/made", {}}, kNotifyEventMasks[neMkDir], *ns.ParsePath("/home/u/w/made"), {}},
      {{K::Deleted, false, "/home/u/w/gone.txt", {}}, kNotifyEventMasks[neDelete],
       w + *TItemIdList::MakeItem(TItemKind::Item, "gone.txt"), {}},
      {{K::Deleted, true, "/home/u/w/old", {}}, kNotifyEventMasks[neRmDir],
       w + *TItemIdList::MakeItem(TItemKind::Folder, "old"), {}},
      {{K::Renamed, false, "/home/u/w/from.txt", "/home/u/w/to.txt"}, kNotifyEventMasks[neRenameItem],
       w + *TItemIdList::MakeItem(TItemKind::Item, "from.txt"), *ns.ParsePath("/home/u/w/to.txt")},
  };
  for (const TCase& c : cases) {
    const auto event = ShellEventOf(ns, c.change);
    ASSERT_TRUE(event) << c.change.path;
    EXPECT_EQ(event->code, c.code) << c.change.path;
    EXPECT_EQ(event->item1, c.item1) << c.change.path;
    EXPECT_EQ(event->item2, c.item2) << c.change.path;
  }
  // A path that lies outside the machine's file system gives no event at all, not an event with an
  // empty list.
  EXPECT_FALSE(ShellEventOf(ns, {K::Deleted, false, "/nowhere/x/y", {}}));
}

}  // namespace
