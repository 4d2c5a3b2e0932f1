// Item-identifier lists: building and walking, the storable "#" text, and the readers of bytes from
// outside (stored texts, drag-and-drop blocks) against hostile input.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/core/itemidlist.h"

using namespace quorel;

namespace {

// Make turns a refused name into a test failure and returns the desktop, so the calling test can
// go on to its other checks.
TItemIdList Make(TItemKind kind, std::string_view name) {
  auto item = TItemIdList::MakeItem(kind, name);
  EXPECT_TRUE(item) << name;
  return item ? *item : TItemIdList();
}

// An absolute four-item list (Computer, Place "/home", Folder "u", Item "pic.bmp") shared by
// several tests.
TItemIdList PathList() {
  return TItemIdList::Computer() + Make(TItemKind::Place, "/home") + Make(TItemKind::Folder, "u") +
         Make(TItemKind::Item, "pic.bmp");
}

}  // namespace

TEST(ItemIdList, DesktopIsTheEmptyListAndItsOwnParent) {
  TItemIdList desktop;
  EXPECT_TRUE(desktop.IsDesktop());
  // The desktop is only the two-byte zero terminator, so Parent, First and Last of it give the
  // desktop back.
  EXPECT_EQ(desktop.Bytes(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(desktop.Count(), 0u);
  EXPECT_EQ(desktop.Parent(), desktop);
  EXPECT_EQ(desktop.First(), desktop);
  EXPECT_EQ(desktop.Last(), desktop);
}

TEST(ItemIdList, ItemsKeepTheirKindAndRawBytes) {
  const TItemIdList list = PathList();
  ASSERT_EQ(list.Count(), 4u);
  const auto items = list.Items();
  EXPECT_EQ(items[0].kind, TItemKind::Computer);
  EXPECT_EQ(items[1].kind, TItemKind::Place);
  EXPECT_EQ(items[1].name, "/home");
  EXPECT_EQ(items[3].kind, TItemKind::Item);
  EXPECT_EQ(items[3].name, "pic.bmp");
  // u16 size counting itself, the kind, the name.
  const auto bytes = Make(TItemKind::Folder, "ab").Bytes();
  // Worked example for "ab": cb = 2 (size field) + 1 (kind) + 2 (name) = 5, stored low byte first
  // as 5,0. Folder's kind byte is 3, then come the name bytes, then the 0,0 terminator, for seven
  // bytes in all.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{5, 0, 3, 'a', 'b', 0, 0}));
  // Names are kept as raw bytes; bytes that are not valid UTF-8 come back unchanged.
  EXPECT_EQ(Make(TItemKind::Item, "\xff\xfe").Item(0).name, "\xff\xfe");
}

TEST(ItemIdList, FirstLastParentAndCombineSplitAndJoin) {
  const TItemIdList list = PathList();
  EXPECT_EQ(list.First(), TItemIdList::Computer());
  EXPECT_EQ(list.Last(), Make(TItemKind::Item, "pic.bmp"));
  EXPECT_EQ(list.Parent().Count(), 3u);
  // Parent plus Last rebuilds the list, and the empty list leaves either side of + unchanged.
  EXPECT_EQ(list.Parent() + list.Last(), list);
  EXPECT_EQ(TItemIdList() + list, list);
  EXPECT_EQ(list + TItemIdList(), list);
  // Size counts the terminator along with the items.
  EXPECT_EQ(list.Size(), list.Bytes().size());
}

TEST(ItemIdList, NamesThatCannotStandInAnItemAreRefused) {
  struct Case { TItemKind kind; std::string name; bool ok; };
  const Case cases[] = {
      {TItemKind::Computer, "", true},         {TItemKind::Computer, "x", false},
      {TItemKind::Place, "/", true},           {TItemKind::Place, "/media/usb stick", true},
      {TItemKind::Place, "relative", false},   {TItemKind::Place, "", false},
      {TItemKind::Place, "/a/", false},        {TItemKind::Place, "/a//b", false},
      {TItemKind::Place, "/a/./b", false},     {TItemKind::Place, "/a/..", false},
      {TItemKind::Place, std::string("/a\0b", 4), false},
      {TItemKind::Folder, "a*?\nb", true},     {TItemKind::Folder, "", false},
      {TItemKind::Folder, ".", false},         {TItemKind::Item, "..", false},
      {TItemKind::Item, "...", true},          {TItemKind::Item, "a/b", false},
      {TItemKind::Item, std::string("a\0b", 3), false},
      {TItemKind::Virtual, "printers", true},  {TItemKind::Virtual, "a b", false},
      {TItemKind::Virtual, "\xc3\xa9", false}, {TItemKind::Item, std::string(70000, 'a'), false},
  };
  // A Computer item takes only the empty name. A Place must be absolute and normalised, with no
  // trailing slash, empty, "." or ".." segment, and no NUL. Folder and Item names are single
  // components: they refuse "", ".", "..", "/" and NUL, but take other characters. Virtual names
  // refuse a space and the non-ASCII bytes shown. A 70000-byte name cannot fit the u16 size.
  for (const Case& c : cases)
    EXPECT_EQ(TItemIdList::MakeItem(c.kind, c.name).has_value(), c.ok)
        << int(c.kind) << " " << c.name.substr(0, 20);
}

TEST(ItemIdListText, DesktopIsTheEmptyTextBothWays) {
  EXPECT_EQ(PIDLToString(TItemIdList()), "");
  auto list = StringToPIDL("");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->IsDesktop());
}

TEST(ItemIdListText, OneItemOfSizeTwentyGivesTwentyTwoNumbers) {
  const TItemIdList item = Make(TItemKind::Item, "seventeen-bytes.x");  // 3 + 17 = 20 bytes
  // cb = 3 + 17 = 20, and the terminator's two bytes bring Size to 22. Each byte is written as '#'
  // followed by its decimal value, so there are 22 signs. The text opens with cb as 20,0 and
  // Item's kind 4, and it ends with the terminator.
  ASSERT_EQ(item.Size(), 22u);
  const std::string text = PIDLToString(item);
  EXPECT_EQ(std::count(text.begin(), text.end(), '#'), 22);
  EXPECT_EQ(text.substr(0, 8), "#20#0#4#");
  EXPECT_EQ(text.substr(text.size() - 4), "#0#0");
  auto back = StringToPIDL(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, item);
}

TEST(ItemIdListText, RoundTripsEveryKindAndRawBytes) {
  const TItemIdList lists[] = {PathList(), Make(TItemKind::Virtual, "printers"),
                               Make(TItemKind::Place, "/home/u") + Make(TItemKind::Item, "caf\xe9*?\n")};
  for (const TItemIdList& list : lists) {
    // Text round trips must survive every kind, non-UTF-8 bytes and the characters '*', '?' and
    // newline.
    auto back = StringToPIDL(PIDLToString(list));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
  }
}

TEST(ItemIdListText, HostileTextsGiveNoList) {
  const char* texts[] = {
      "#",                  // no number
      "##0#0",              // empty number
      "0#0",                // no leading sign
      "#256#0",             // not a byte
      "#99999999999999999999#0",
      "#-1#0", "#1 #0", "#0x10#0",
      "#0",                 // terminator cut short
      "#0#0#0",             // bytes after the terminator
      "#5#0#3#97",          // item longer than the text
      "#2#0#0#0",           // cb below the header size
      "#3#0#9#0#0",         // unknown kind
      "#4#0#3#46#0#0",      // "."
      "#5#0#4#46#46#0#0",   // ".."
      "#5#0#3#97#47#0#0",   // "/" in a component
      "#5#0#3#97#0#0#0",    // NUL in a component
      "#3#0#3#0#0",         // empty component
      "#4#0#2#97#0#0",      // place that is not absolute
      "#7#0#2#47#46#46#0#0",// place "/.." is not normalised
      "#4#0#1#120#0#0",     // Computer with a name
      "#255#255#3#0#0",     // size far past the end
  };
  // FromBytes refuses zero bytes too, because even the desktop is two zero bytes.
  for (const char* text : texts) EXPECT_FALSE(StringToPIDL(text)) << text;
  EXPECT_FALSE(TItemIdList::FromBytes({}));
}

TEST(IdListArray, RoundTripsFolderAndItemsInOrder) {
  TIdListArray array{PathList().Parent(), {Make(TItemKind::Item, "a.bmp"), Make(TItemKind::Folder, "sub")}};
  const auto block = MakeIdListArray(array);
  // count, three offsets, the first pointing right after the offset table
  EXPECT_EQ(block[0], 2);
  // Fields are four bytes each, low byte first. The count of 2 covers only the items, while the
  // table holds one offset for the folder and one for each item. The first list therefore starts
  // at 4 + 3 × 4 = 16, and the block is 16 bytes plus the three lists.
  EXPECT_EQ(block[4], 16);
  EXPECT_EQ(block.size(), 16 + array.folder.Size() + array.items[0].Size() + array.items[1].Size());
  auto back = ReadIdListArray(block);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->folder, array.folder);
  // The folder and the items come back in the order they were written.
  EXPECT_EQ(back->items, array.items);
}

TEST(IdListArray, MalformedBlocksGiveNothing) {
  // With a single item the table is count (bytes 0–3), folder offset (4–7) and item offset (8–11).
  // with() copies the good block and overwrites one byte, so with(3, …) sets the count's highest
  // byte and with(8, …) the item offset's lowest.
  const auto good = MakeIdListArray({TItemIdList(), {Make(TItemKind::Item, "a")}});
  auto with = [&](size_t at, uint8_t value) {
    auto b = good;
    b[at] = value;
    return b;
  };
  const std::vector<std::vector<uint8_t>> blocks = {
      {},
      {1, 0, 0},
      with(0, 0xFF),                                   // count the block cannot hold
      with(3, 0x40),                                   // huge count
      with(4, 200),                                    // folder offset outside
      with(8, 1),                                      // item offset into the table: not a list
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // last list cut short
  };
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_FALSE(ReadIdListArray(blocks[i])) << i;
}

TEST(RootFolders, KeepTheirHistoricalNumbers) {
  // rCustom maps to -1, outside the numbers the named roots use.
  EXPECT_EQ(RootFolderToCSIDL(TGXRootFolder::rDesktop), 0);
  EXPECT_EQ(RootFolderToCSIDL(TGXRootFolder::rBitBucket), 10);
  EXPECT_EQ(RootFolderToCSIDL(TGXRootFolder::rDrives), 17);
  EXPECT_EQ(RootFolderToCSIDL(TGXRootFolder::rHistory), 34);
  EXPECT_EQ(RootFolderToCSIDL(TGXRootFolder::rTemplates), 21);
  EXPECT_EQ(RootFolderToCSIDL(TGXRootFolder::rPrinterNeighborhood), 27);
  EXPECT_EQ(RootFolderToCSIDL(TGXRootFolder::rCustom), -1);
}
