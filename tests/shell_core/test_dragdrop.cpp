// Drag data, drop reading, drop effects, the drag's go-on rule and drag scrolling, over a scripted
// file system.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/core/dragdrop.h"
#include "shell/core/fakefilesystem.h"
#include "shell/core/shellnamespace.h"

using namespace quorel;

namespace {

// Reads a little-endian 32-bit value at byte offset at. The top byte is widened to uint32_t before
// the shift by 24, because an int shift would overflow for bytes above 0x7F.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

class DragDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A machine with one mounted root disk; files whose names hold a space, a raw 0xE9 byte and a
    // percent sign; and a read-only folder with one file in it.
    fs = std::make_shared<TFakeFileSystem>();
    fs->AddFile("/proc/self/mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    fs->AddFile("/home/u/Data/one.png", "1");
    fs->AddFile("/home/u/Data/two words.txt", "2");
    fs->AddFile("/home/u/Data/caf\xe9%.txt", "3");
    fs->AddFolder("/home/u/ro");
    fs->AddFile("/home/u/ro/locked.txt", "4");
    // Making the folder unwritable is what takes deMove out of the drop effects of its file
    // further down.
    fs->Node("/home/u/ro").writable = false;
    // HOME is set so the desktop drop target can be looked up under /home/u.
    fs->SetEnv("HOME", "/home/u");
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
  }

  // A one-element list naming a file, relative to the folder it is dragged from.
  TItemIdList File(const char* name) { return *TItemIdList::MakeItem(TItemKind::Item, name); }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
};

TEST_F(DragDataTest, TwoFilesOfOneFolderGiveTheBlockInOrderAndBothPathForms) {
  const TItemIdList folder = *ns->ParsePath("/home/u/Data");
  const std::vector<TItemIdList> items = {File("one.png"), File("two words.txt")};
  const TDragData data = MakeDragData(*ns, folder, items);

  // The block holds a count, then count+1 offsets, then the folder list and each item list back to
  // back. With two items that header is 4+3*4=16 bytes, so the folder starts at 16 and each later
  // offset adds the size of the list before it.
  ASSERT_GE(data.idList.size(), 16u);
  EXPECT_EQ(U32(data.idList, 0), 2u);
  EXPECT_EQ(U32(data.idList, 4), 16u);  // the folder right after the count and three offsets
  EXPECT_EQ(U32(data.idList, 8), 16u + folder.Size());
  EXPECT_EQ(U32(data.idList, 12), 16u + folder.Size() + items[0].Size());
  EXPECT_EQ(data.idList.size(), 16u + folder.Size() + items[0].Size() + items[1].Size());

  // The uri-list ends each URL with CRLF and writes the space as %20. The text form gives raw
  // paths, one per line with a bare LF.
  EXPECT_EQ(data.uriList, "file:///home/u/Data/one.png\r\nfile:///home/u/Data/two%20words.txt\r\n");
  EXPECT_EQ(data.text, "/home/u/Data/one.png\n/home/u/Data/two words.txt\n");

  // Reading the block back, with no uri-list, gives the same folder, the same relative items and
  // the full paths that MakeDragData recorded.
  const auto dropped = ReadDroppedItems(*ns, &data.idList, "");
  ASSERT_TRUE(dropped);
  EXPECT_TRUE(ns->IsEqual(dropped->folder, folder));
  EXPECT_EQ(dropped->items, items);
  EXPECT_EQ(dropped->paths, data.paths);
}

TEST_F(DragDataTest, VirtualItemsAreInTheBlockOnly) {
  const TItemIdList printers = *TItemIdList::MakeItem(TItemKind::Virtual, "Printers");
  // A virtual item has no path on disk, so it appears only in the id block and leaves every path
  // form empty.
  const TDragData data = MakeDragData(*ns, TItemIdList(), std::vector<TItemIdList>{printers});
  EXPECT_EQ(U32(data.idList, 0), 1u);
  EXPECT_TRUE(data.uriList.empty());
  EXPECT_TRUE(data.text.empty());
  EXPECT_TRUE(data.paths.empty());
}

TEST_F(DragDataTest, AnyFileNameSurvivesTheUriList) {
  const std::string name = "caf\xe9%.txt";  // Latin-1, not UTF-8, and a percent sign
  const TDragData data = MakeDragData(*ns, *ns->ParsePath("/home/u/Data"), std::vector<TItemIdList>{File(name.c_str())});
  // The 0xE9 byte and the percent sign are each escaped as %XX in upper-case hex, and parsing
  // restores the exact bytes.
  EXPECT_EQ(data.uriList, "file:///home/u/Data/caf%E9%25.txt\r\n");
  EXPECT_EQ(ParseUriList(data.uriList), std::vector<std::string>{"/home/u/Data/" + name});
  const std::string longName(1000, 'n');
  // A 1000-byte name also survives the trip through PathToFileUrl and ParseUriList.
  EXPECT_EQ(ParseUriList(PathToFileUrl("/x/" + longName)), std::vector<std::string>{"/x/" + longName});
}

// Each damaged copy of a valid one-item block must be turned down whole, both by the reader and by
// the drop-effect check.
TEST_F(DragDataTest, HostileDropDataBringsNothing) {
  const TDragData good = MakeDragData(*ns, *ns->ParsePath("/home/u/Data"), std::vector<TItemIdList>{File("one.png")});
  std::vector<std::vector<uint8_t>> blocks;
  blocks.push_back({});
  // Three bytes cannot hold even the item count.
  blocks.push_back({1, 0, 0});
  blocks.push_back({0xFF, 0xFF, 0xFF, 0xFF, 8, 0, 0, 0});          // a count the block cannot hold
  auto b = good.idList;
  // Byte 4 is the low byte of the folder's offset, so 200 points beyond the end of this short
  // block.
  b[4] = 200;  // the folder's offset past the block
  blocks.push_back(b);
  b = good.idList;
  b[4] = 0;  // the folder's offset into the table
  blocks.push_back(b);
  b = good.idList;
  b.pop_back();  // the last list without its terminator
  blocks.push_back(b);
  b = good.idList;
  b[0] = 0;  // no items
  // A count of zero is turned down even though the rest of the block is intact.
  blocks.push_back(b);
  for (const auto& block : blocks) {
    // The uri-list beside a bad block does not count either.
    EXPECT_FALSE(ReadDroppedItems(*ns, &block, good.uriList)) << block.size();
    // A block that is turned down allows no drop effect at all.
    EXPECT_EQ(GetDropEffects(*ns, &block), deNone);
  }
  // uri-lists from outside: only local file URLs with absolute paths and clean escapes.
  const std::string list =
      "# a comment\r\n"
      "file:///ok/one\r\n"
      "http://example.com/x\r\n"
      "file://otherhost/x\r\n"
      "file://localhost/ok/two\n"
      "file:/ok/three\r\n"
      "file:///bad%2\r\n"
      "file:///bad%zz\r\n"
      "file:///nul%00name\r\n"
      "file:relative\r\n"
      "FILE:///ok/four";
  // Comments, other schemes, other hosts, broken or NUL escapes and relative paths are dropped. An
  // empty host, localhost, the single-slash form and an upper-case scheme are kept. A bare LF, or
  // no line ending at all, still ends an entry.
  EXPECT_EQ(ParseUriList(list), (std::vector<std::string>{"/ok/one", "/ok/two", "/ok/three", "/ok/four"}));
  // With no block, a uri-list without one usable file URL gives no drop.
  EXPECT_FALSE(ReadDroppedItems(*ns, nullptr, "http://example.com/\r\n"));
}

TEST_F(DragDataTest, DropEffectsAreWhatTheFolderAllowsForAllItems) {
  const TDragData data = MakeDragData(*ns, *ns->ParsePath("/home/u/Data"), std::vector<TItemIdList>{File("one.png")});
  // A file in a writable folder can be copied, moved or linked.
  EXPECT_EQ(GetDropEffects(*ns, &data.idList), deCopy | deMove | deLink);
  const TDragData locked = MakeDragData(*ns, *ns->ParsePath("/home/u/ro"), std::vector<TItemIdList>{File("locked.txt")});
  EXPECT_EQ(GetDropEffects(*ns, &locked.idList), deCopy | deLink);  // its folder is read-only
  EXPECT_EQ(GetDropEffects(*ns, nullptr), 7u);
  // A Stat failure on an item's path counts as the item being gone, and a gone item leaves no
  // effect at all.
  fs->Fail("Stat", "/home/u/Data/one.png", ENOENT);
  EXPECT_EQ(GetDropEffects(*ns, &data.idList), deNone);  // gone meanwhile
}

TEST_F(DragDataTest, OnlyFileSystemFoldersTakeDrops) {
  const TItemIdList data = *ns->ParsePath("/home/u/Data");
  // SplitIDList cuts off the last element. The parent equals the folder's own list, and the child
  // is a one-element list naming the file.
  const auto [parent, child] = SplitIDList(*ns->ParsePath("/home/u/Data/one.png"));
  EXPECT_TRUE(ns->IsEqual(parent, data));
  ASSERT_EQ(child.Count(), 1u);
  EXPECT_EQ(child.Item(0).name, "one.png");
  // The desktop binds as a folder but a file does not.
  EXPECT_TRUE(BindToFolder(*ns, TItemIdList()));  // the desktop
  EXPECT_FALSE(BindToFolder(*ns, *ns->ParsePath("/home/u/Data/one.png")));
  struct {
    TItemIdList item;
    std::string target;
  } cases[] = {
      {data, "/home/u/Data"},
      {*ns->ParsePath("/home/u/Data/one.png"), ""},  // a file
      {TItemIdList(), ""},                           // the desktop itself is no folder on disk
      {TItemIdList::Computer(), ""},
  };
  // Only a folder on disk gives a path. Files, the desktop and Computer give an empty string.
  for (const auto& c : cases) EXPECT_EQ(GetUIObjectOfPIDL(*ns, c.item), c.target) << c.target;
  // The desktop's drop target is the user's desktop folder, once there is one.
  EXPECT_EQ(GetDesktopDropTarget(*ns), "");
  // Adding the Desktop folder under HOME makes it the target from then on.
  fs->AddFolder("/home/u/Desktop");
  EXPECT_EQ(GetDesktopDropTarget(*ns), "/home/u/Desktop");
}

// With no key held, the same file system moves and a different one copies. Ctrl asks for copy,
// Shift for move, and both together for link. If the default is not allowed, another allowed
// effect is taken. If a modifier asks for an effect that is not allowed, the result is deNone.
TEST(DropEffect, ChosenByModifiersAndFileSystems) {
  struct TCase {
    uint32_t allowed;
    bool same, ctrl, shift;
    uint32_t effect;
  };
  const TCase cases[] = {
      {7, true, false, false, deMove},   {7, false, false, false, deCopy}, {7, true, true, false, deCopy},
      {7, false, false, true, deMove},   {7, true, true, true, deLink},    {deCopy | deLink, true, false, false, deCopy},
      {deLink, false, false, false, deLink}, {deCopy, true, false, true, deNone}, {0, true, false, false, deNone},
      {deMove, false, false, false, deMove},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ChooseDropEffect(c.allowed, c.same, c.ctrl, c.shift), c.effect)
        << c.allowed << c.same << c.ctrl << c.shift;
}

// The drag goes on while only the starting button is held, and the 4 and 8 bits are ignored.
// Releasing every button drops. Escape, a second button, or a different button held alone cancels.
TEST(QueryContinueDrag, EscapeOrAnotherButtonCancelsReleasingDrops) {
  struct TCase {
    bool escape;
    uint32_t keys, button;
    TDragAction action;
  };
  const TCase cases[] = {
      {false, dkLeft, dkLeft, TDragAction::Continue},
      {false, 0, dkLeft, TDragAction::Drop},
      {false, dkLeft | dkRight, dkLeft, TDragAction::Cancel},
      {false, dkLeft | dkMiddle, dkLeft, TDragAction::Cancel},
      {true, dkLeft, dkLeft, TDragAction::Cancel},
      {false, dkRight, dkRight, TDragAction::Continue},
      {false, dkLeft, dkRight, TDragAction::Cancel},
      {false, 0, dkRight, TDragAction::Drop},
      {false, dkMiddle | 4 | 8, dkMiddle, TDragAction::Continue},  // Shift and Ctrl bits do not count
  };
  for (const TCase& c : cases) EXPECT_EQ(QueryContinueDrag(c.escape, c.keys, c.button), c.action);
}

TEST(DragScroll, ScrollsOnlyWhenMoreThan30msPassedAndNearAnEdgeWithRoom) {
  int64_t now = 1000;
  // The scroller reads the time from this lambda, so the test moves the clock by changing now.
  TDragScroller scroller([&] { return now; });
  // Every 10 ms at the bottom edge: never.
  for (int i = 0; i < 20; ++i, now += 10) EXPECT_FALSE(scroller.Step(100, 195, 300, 200, true, true).Scrolled());
  // Every 50 ms, 5 pixels from the bottom: one line down each time.
  scroller.Reset();
  EXPECT_FALSE(scroller.Step(100, 195, 300, 200, true, true).Scrolled());  // first call only sets the time
  for (int i = 0; i < 5; ++i) {
    now += 50;
    const auto step = scroller.Step(100, 195, 300, 200, true, true);
    EXPECT_EQ(step.dy, 1);
    EXPECT_EQ(step.dx, 0);
  }
  struct TCase {
    int x, y;
    bool hRoom, vRoom;
    int dx, dy;
  };
  // In a 300 by 200 view, x below 26 scrolls left and x from 274 scrolls right. y below 20 scrolls
  // up and y from 180 scrolls down. A corner scrolls both ways, and an axis without room stays at
  // 0.
  const TCase cases[] = {
      {25, 100, true, true, -1, 0}, {26, 100, true, true, 0, 0},  {274, 100, true, true, 1, 0},
      {273, 100, true, true, 0, 0}, {100, 19, true, true, 0, -1}, {100, 20, true, true, 0, 0},
      {100, 180, true, true, 0, 1}, {100, 179, true, true, 0, 0}, {5, 5, true, true, -1, -1},
      {5, 5, false, true, 0, -1},   {5, 195, true, false, -1, 0},
  };
  for (const TCase& c : cases) {
    // Each step comes 31 ms after the one before, just past the 30 ms limit.
    now += 31;
    const auto step = scroller.Step(c.x, c.y, 300, 200, c.hRoom, c.vRoom);
    EXPECT_EQ(step.dx, c.dx) << c.x << "," << c.y;
    EXPECT_EQ(step.dy, c.dy) << c.x << "," << c.y;
  }
  now += 30;  // exactly 30 ms is not more than 30
  EXPECT_FALSE(scroller.Step(5, 5, 300, 200, true, true).Scrolled());
}

TEST(CopiedFiles, GnomeClipboardTextBothWays) {
  const std::vector<std::string> paths = {"/a/b c", "/d/\xe9"};
  // A cut starts with the word "cut", then one escaped URL per line, with no newline after the
  // last.
  EXPECT_EQ(GnomeCopiedFiles(paths, true), "cut\nfile:///a/b%20c\nfile:///d/%E9");
  const auto copied = ParseGnomeCopiedFiles(GnomeCopiedFiles(paths, false));
  ASSERT_TRUE(copied);
  EXPECT_FALSE(copied->cut);
  EXPECT_EQ(copied->paths, paths);
  // An unknown first word, or empty text, parses to nothing.
  EXPECT_FALSE(ParseGnomeCopiedFiles("move\nfile:///a"));
  EXPECT_FALSE(ParseGnomeCopiedFiles(""));
}

}  // namespace
