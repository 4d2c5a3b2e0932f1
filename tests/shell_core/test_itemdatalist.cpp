// The explorer list's records over a scripted file system: column texts and sizes, fetching parts,
// sorting with the selection kept, the drop target, and the thumbnail queue with its worker.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "framework/eventloop.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "shell/core/fakefilesystem.h"
#include "shell/core/itemdatalist.h"
#include "shell/core/shellcommon.h"
#include "support/fakemachine.h"
#include "support/peers.h"
#include "support/testdirs.h"

using namespace quorel;
using namespace std::chrono_literals;

namespace {

// The view: records what the list asks of it.
class TFakeView final : public TGXItemDataView {
public:
  TGXViewStyle ViewStyleEx() const override { return style; }
  bool FastScrolling() const override { return fastScrolling; }
  bool ShowImages() const override { return showImages; }
  bool SortByExtension() const override { return sortByExtension; }
  TGXSizeStyle SizeStyle() const override { return sizeStyle; }
  const TShellFolder* Folder() const override { return folder.get(); }
  bool IsFileSystemFolder() const override { return folder && folder->IsFileSystem(); }
  std::string ColumnCaption(int column) const override {
    if (!IsFileSystemFolder()) return {};
    return column >= 0 && column < 5 ? kStandardColumns[column] : "";
  }
  bool RowSelected(int row) const override { return selected.count(row) != 0; }
  void SetRowSelected(int row, bool on) override {
    if (on)
      selected.insert(row);
    else
      selected.erase(row);
  }
  int FocusedRow() const override { return focused; }
  void SetFocusedRow(int row) override { focused = row; }
  void RedrawRow(int row) override { redrawn.push_back(row); }
  int ThumbWidth() const override { return 60; }
  int ThumbHeight() const override { return 80; }
  TThumbColors ThumbColors() const override { return {}; }
  int AddThumbnail(const TDibGraphic& picture) override {
    thumbs.push_back(Marker(picture));
    return static_cast<int>(thumbs.size()) - 1;
  }
  void ReplaceThumbnail(int index, const TDibGraphic& picture) override { thumbs.at(index) = Marker(picture); }
  // A 4 x 4 icon whose colour value is the record's name length: which record a picture was made for.
  std::unique_ptr<TDibGraphic> LargeIcon(const TGXItemData& item) override {
    if (!giveIcons) return nullptr;
    auto icon = std::make_unique<TDibGraphic>();
    icon->NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) icon->SetPixelColor(x, y, static_cast<TColor>(item.Name.size()));
    return icon;
  }
  // The colour value at the centre of a thumbnail (as LargeIcon set it).
  static int Marker(const TDibGraphic& picture) {
    return static_cast<int>(picture.GetPixelColor(picture.GetWidth() / 2 - 2, picture.GetHeight() / 2 - 2));
  }

  TGXViewStyle style = gvsReport;
  bool fastScrolling = false, showImages = true, sortByExtension = false, giveIcons = true;
  TGXSizeStyle sizeStyle = ssAbbreviated;
  std::unique_ptr<TShellFolder> folder;
  std::set<int> selected;
  int focused = -1;
  std::vector<int> redrawn;
  std::vector<int> thumbs{0};  // index 0: the blank placeholder
};

// Results the worker posts, drained on the test's (GUI) thread.
class TResultQueue {
public:
  void Post(TThumbResult result) {
    std::lock_guard guard(lock_);
    results_.push_back(std::move(result));
    wake_.notify_all();
  }
  std::optional<TThumbResult> TryNext() {
    std::lock_guard guard(lock_);
    if (results_.empty()) return std::nullopt;
    TThumbResult r = std::move(results_.front());
    results_.pop_front();
    return r;
  }
  // Waits for the next result (up to 10 s).
  std::optional<TThumbResult> Next() {
    std::unique_lock guard(lock_);
    if (!wake_.wait_for(guard, 10s, [this] { return !results_.empty(); })) return std::nullopt;
    TThumbResult r = std::move(results_.front());
    results_.pop_front();
    return r;
  }

private:
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<TThumbResult> results_;
};

class ItemDataListTest : public ::testing::Test {
protected:
  void SetUp() override {
    fs = MakeOneDiskMachine();
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    list = std::make_unique<TGXItemDataList>(view, *ns, [this](TThumbResult r) { results.Post(std::move(r)); });
  }

  // Shows Folder and adds a record for each of its items, in listing order.
  void Show(const std::string& folder) {
    list->Clear();
    view.folder = ns->Bind(*ns->ParsePath(folder));
    ASSERT_TRUE(view.folder);
    for (const TItemIdList& item : view.folder->EnumObjects(kEnumFolders | kEnumNonFolders | kEnumIncludeHidden))
      list->GetItemData(list->Add(), item, view.folder->BindToObject(item));
  }
  TGXItemData& Named(const std::string& name) {
    for (int i = 0; i < list->Count(); ++i)
      if (ItemNameOf(list->Item(i)) == name) return list->Item(i);
    throw std::runtime_error("no record " + name);
  }
  static std::string ItemNameOf(const TGXItemData& item) {
    return std::string(item.RelativePIDL.Item(item.RelativePIDL.Count() - 1).name);
  }
  std::vector<std::string> Order() {
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i) names.push_back(ItemNameOf(list->Item(i)));
    return names;
  }
  void EnsureAll() {
    for (int i = 0; i < list->Count(); ++i) list->EnsureItemData(list->Item(i));
  }
  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  TFakeView view;
  TResultQueue results;
  std::unique_ptr<TGXItemDataList> list;
};

TEST_F(ItemDataListTest, SizesAndColumnTextsOfEachKindOfItem) {
  struct TCase {
    std::string name;
    int64_t bytes;
    const char* abbreviated;
    const char* full;
    int64_t kb;
  };
  const TCase cases[] = {
      {"empty.txt", 0, "1KB", "0", 1},  // never 0KB
      {"one.txt", 1, "1KB", "1", 1},
      {"half-up.txt", 1536, "2KB", "1,536", 2},  // 1.5 -> 2
      {"half-even.txt", 2560, "2KB", "2,560", 2},  // 2.5 -> 2
      {"three-half.txt", 3584, "4KB", "3,584", 4},  // 3.5 -> 4
      {"big.bin", 1234567, "1,206KB", "1,234,567", 1206},
      {"huge.bin", int64_t(5) << 32, "20,971,520KB", "21,474,836,480", 20971520},  // past 32 bits
  };
  for (const TCase& c : cases) {
    auto& node = fs->AddFile("/home/u/d/" + c.name);
    node.size = c.bytes;
    node.mtimeNs = 1700000000'000000000;
  }
  fs->AddFolder("/home/u/d/sub");
  auto& hidden = fs->AddFile("/home/u/d/.secret.png", "x");
  hidden.writable = false;
  fs->AddFile("/home/u/d/data.xyz", "x");
  fs->AddFile("/home/u/d/README", "x");

  for (TGXSizeStyle style : {ssAbbreviated, ssFull}) {
    view.sizeStyle = style;
    Show("/home/u/d");
    EnsureAll();
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.name);
      const TGXItemData& item = Named(c.name);
      ASSERT_EQ(item.SubItems.size(), 4u);
      EXPECT_EQ(item.SubItems[0], style == ssFull ? c.full : c.abbreviated);
      EXPECT_EQ(item.SizeKB(), c.kb);
      EXPECT_EQ(item.SizeIn(style), style == ssFull ? c.bytes : c.kb);
      EXPECT_EQ(item.SubItems[2], "2023-11-14 22:13");
      EXPECT_EQ(item.Pending, kPendingThumb);  // thumbnails only in their style
    }
    const TGXItemData& sub = Named("sub");
    EXPECT_EQ(sub.FolderRank, 0);
    EXPECT_EQ(sub.SubItems[0], "");
    EXPECT_EQ(sub.SubItems[1], "folder");
    EXPECT_EQ(sub.SizeIn(style), 0);
    EXPECT_TRUE(sub.ItemFolder);
    const TGXItemData& secret = Named(".secret.png");
    EXPECT_EQ(secret.SubItems[1], "PNG image");
    EXPECT_EQ(secret.SubItems[3], "RH");
    EXPECT_TRUE(secret.Ghosted);
    EXPECT_EQ(Named("data.xyz").SubItems[1], "unknown");
    // Totals in the unit shown: the kilobyte figures, or the bytes.
    int64_t total = 3;  // .secret.png, data.xyz, README: 1 byte each
    if (style == ssAbbreviated) total = 3 + 1 + 1 + 2 + 2 + 4 + 1206 + 20971520;
    else total = 3 + 0 + 1 + 1536 + 2560 + 3584 + 1234567 + (int64_t(5) << 32);
    EXPECT_EQ(list->TotalSize(style), total);
  }
}

TEST_F(ItemDataListTest, TypeOfAFileTheShellCannotNameFallsBackToItsExtension) {
  // The fake provider names every unknown file "unknown"; a provider with no name at all leaves the
  // extension's own text.
  struct TMute final : TShellProvider {
    TFakeShellProvider inner;
    std::unique_ptr<TCollationKey> CollationKey(std::string_view n) const override { return inner.CollationKey(n); }
    int CompareText(std::string_view a, std::string_view b) const override { return inner.CompareText(a, b); }
    TFileTypeInfo TypeOf(TObjectClass, std::string_view, const std::string&) const override { return {}; }
    int IconIndex(const std::vector<std::string>& n, bool o) const override { return inner.IconIndex(n, o); }
    std::string GroupSeparator() const override { return "."; }
    std::string FormatDateTime(int64_t t) const override { return inner.FormatDateTime(t); }
  };
  fs->AddFile("/home/u/t/photo.final.xyz", std::string(2048, 'x'));
  fs->AddFile("/home/u/t/README", "x");
  ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TMute>());
  list = std::make_unique<TGXItemDataList>(view, *ns, [](TThumbResult) {});
  Show("/home/u/t");
  EnsureAll();
  EXPECT_EQ(Named("photo.final.xyz").SubItems[1], "xyz File");
  EXPECT_EQ(Named("photo.final.xyz").SubItems[0], "2KB");
  EXPECT_EQ(Named("README").SubItems[1], "");
}

TEST_F(ItemDataListTest, FetchingIconsHonoursHiddenImagesFastScrollingAndLinks) {
  fs->AddFile("/home/u/i/setup.exe", "x");
  fs->AddFile("/home/u/i/notes.txt", "x");
  fs->AddLink("/home/u/i/link.txt", "notes.txt");
  fs->AddFolder("/home/u/i/folder");
  Show("/home/u/i");

  // Images hidden: the icon part stays pending.
  view.showImages = false;
  EnsureAll();
  for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->Item(i).Pending, kPendingIcon | kPendingThumb);

  // Fast scrolling: generic icons for files, the program icon for ".EXE", real icons for folders.
  view.showImages = true;
  view.fastScrolling = true;
  EnsureAll();
  const int genericFile = GetIconIndexByName(*ns, "ABC.TTT", 0x80);
  const int genericProgram = GetIconIndexByName(*ns, "ABC.EXE", 0x80);
  EXPECT_EQ(Named("setup.exe").IconIndex, genericProgram);
  EXPECT_EQ(Named("notes.txt").IconIndex, genericFile);
  EXPECT_TRUE(Named("notes.txt").Pending & kPendingIcon);
  EXPECT_FALSE(Named("folder").Pending & kPendingIcon);

  // Scrolling over: the real icons, the link's overlay.
  view.fastScrolling = false;
  EnsureAll();
  EXPECT_EQ(Named("notes.txt").IconIndex, GetShellIconIndex(view.folder.get(), Named("notes.txt").RelativePIDL, false));
  EXPECT_NE(Named("notes.txt").IconIndex, genericFile);
  EXPECT_EQ(Named("link.txt").OverlayIndex, kOverlayLink);
  EXPECT_EQ(Named("notes.txt").OverlayIndex, kOverlayNone);
  for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->Item(i).Pending, kPendingThumb);
  EXPECT_EQ(list->QueueCount(), 0);  // not in the thumbnail style
}

// Sorting: a folder "b-dir", files by size, age and name; rows 1 and 3 selected, row 3 focused.
class ItemDataSortTest : public ItemDataListTest {
protected:
  void SetUp() override {
    ItemDataListTest::SetUp();
    struct {
      const char* name;
      int64_t size;
      int64_t minute;
    } files[] = {{"c.png", 5000, 3}, {"a.txt", 100, 1}, {"B.bmp", 5000, 5}, {"d.txt", 3000, 2}};
    for (auto& f : files) {
      auto& node = fs->AddFile(std::string("/home/u/s/") + f.name);
      node.size = f.size;
      node.mtimeNs = f.minute * 60'000000000;
    }
    fs->AddFolder("/home/u/s/b-dir").mtimeNs = 9 * 60'000000000LL;
    Show("/home/u/s");
    EnsureAll();
  }
  std::vector<std::string> SortBy(int column, TGXSortDirection direction) {
    list->SetSortDirection(direction);
    list->SetSortColumn(column);
    list->Sort();
    return Order();
  }
};

TEST_F(ItemDataSortTest, EachColumnSortsAsTheExplorerDoes) {
  using V = std::vector<std::string>;
  struct TCase {
    int column;
    TGXSortDirection direction;
    bool byExtension;
    V order;
  } cases[] = {
      // The shell's order: folders first, names ignoring case.
      {0, sdAsc, false, {"b-dir", "a.txt", "B.bmp", "c.png", "d.txt"}},
      {0, sdDesc, false, {"d.txt", "c.png", "B.bmp", "a.txt", "b-dir"}},
      // Equal sizes by name; the folder first ascending, last descending.
      {1, sdAsc, false, {"b-dir", "a.txt", "d.txt", "B.bmp", "c.png"}},
      {1, sdDesc, false, {"c.png", "B.bmp", "d.txt", "a.txt", "b-dir"}},
      // Type names: "PNG image" < "Windows BMP image" < "plain text document" case-sensitively? The
      // comparison is the locale's: letters first without case.
      {2, sdAsc, false, {"b-dir", "a.txt", "d.txt", "c.png", "B.bmp"}},
      {2, sdAsc, true, {"b-dir", "B.bmp", "c.png", "a.txt", "d.txt"}},
      // "Modified" ascending puts the newest first.
      {3, sdAsc, false, {"b-dir", "B.bmp", "c.png", "d.txt", "a.txt"}},
      {3, sdDesc, false, {"a.txt", "d.txt", "c.png", "B.bmp", "b-dir"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << (c.direction == sdAsc ? " asc" : " desc")
                                    << (c.byExtension ? " by extension" : ""));
    view.sortByExtension = c.byExtension;
    EXPECT_EQ(SortBy(c.column, c.direction), c.order);
  }
}

TEST_F(ItemDataSortTest, SelectionAndFocusFollowTheirRecords) {
  SortBy(0, sdAsc);  // b-dir a.txt B.bmp c.png d.txt
  view.selected = {1, 3};
  view.focused = 3;
  SortBy(0, sdDesc);  // d.txt c.png B.bmp a.txt b-dir
  EXPECT_EQ(view.selected, (std::set<int>{1, 3}));  // c.png and a.txt
  EXPECT_EQ(ItemNameOf(list->Item(1)), "c.png");
  EXPECT_EQ(ItemNameOf(list->Item(3)), "a.txt");
  EXPECT_EQ(view.focused, 1);

  // An empty list asks the view nothing.
  list->Clear();
  view.focused = 7;
  list->Sort();
  EXPECT_EQ(view.focused, 7);
}

TEST_F(ItemDataSortTest, SortingFetchesColumnTextsOnlyForColumnsPastTheName) {
  Show("/home/u/s");  // fresh records: nothing fetched
  list->Sort();
  for (int i = 0; i < list->Count(); ++i) EXPECT_TRUE(list->Item(i).Pending & kPendingColumns);
  list->SetSortColumn(1);
  for (int i = 0; i < list->Count(); ++i) EXPECT_FALSE(list->Item(i).Pending & kPendingColumns);
  EXPECT_EQ(Order(), (std::vector<std::string>{"b-dir", "a.txt", "d.txt", "B.bmp", "c.png"}));
}

TEST_F(ItemDataListTest, DropTargetMovesAndRedrawsBothRows) {
  fs->AddFile("/home/u/t/a", "x");
  fs->AddFile("/home/u/t/b", "x");
  Show("/home/u/t");
  list->SetDropTarget(&list->Item(0));
  list->SetDropTarget(&list->Item(0));  // no change: no redraw
  list->SetDropTarget(&list->Item(1));
  EXPECT_EQ(view.redrawn, (std::vector<int>{0, 0, 1}));
  EXPECT_FALSE(list->Item(0).DropTarget);
  EXPECT_TRUE(list->Item(1).DropTarget);
  list->Delete(1);
  EXPECT_EQ(list->DropTargetItem(), nullptr);
  EXPECT_EQ(list->FindByPIDL(*ns->ParsePath("/home/u/t/a")), &list->Item(0));
  EXPECT_EQ(list->FindByPIDL(*ns->ParsePath("/home/u/t")), nullptr);
}

// Thumbnails over the fake file system: the worker finds no file behind the paths, so each record gets
// its icon, whose colour tells the record it was made for.
class ThumbQueueTest : public ItemDataListTest {
protected:
  void SetUp() override {
    ItemDataListTest::SetUp();
    for (const char* name : {"a", "bb", "ccc", "dddd"}) fs->AddFile(std::string("/home/u/q/") + name, "x");
    view.style = gvsThumb;
    Show("/home/u/q");
  }
  void HandBack(int count) {
    for (int i = 0; i < count; ++i) {
      std::optional<TThumbResult> r = results.Next();
      ASSERT_TRUE(r);
      list->UpdateItem(*r);
    }
  }
  int MarkerOf(const std::string& name) { return view.thumbs.at(static_cast<size_t>(Named(name).ThumbIndex)); }
};

TEST_F(ThumbQueueTest, EachRowIsMadeOnceForItsOwnRecord) {
  EnsureAll();
  EXPECT_EQ(list->QueueCount(), 4);
  list->QueueThumbnail(list->Item(2));  // again: still once
  EXPECT_EQ(list->QueueCount(), 4);
  list->StartThumbThread();
  list->StartThumbThread();  // one job at a time
  EXPECT_EQ(list->QueueCount(), 3);
  HandBack(4);
  EXPECT_EQ(list->QueueCount(), 0);
  EXPECT_EQ(view.thumbs.size(), 5u);
  for (const char* name : {"a", "bb", "ccc", "dddd"}) {
    EXPECT_EQ(MarkerOf(name), static_cast<int>(std::string(name).size())) << name;
    EXPECT_EQ(Named(name).Pending & kPendingThumb, 0) << name;
  }
}

TEST_F(ThumbQueueTest, ResultsFollowRecordsThroughSortDeleteAndClear) {
  EnsureAll();
  list->StartThumbThread();  // "a" handed out
  list->SetSortDirection(sdDesc);  // dddd ccc bb a
  list->Delete(list->IndexOf(&Named("bb")));
  EXPECT_EQ(list->QueueCount(), 2);  // bb's entry dropped
  HandBack(3);
  EXPECT_EQ(MarkerOf("a"), 1);
  EXPECT_EQ(MarkerOf("ccc"), 3);
  EXPECT_EQ(MarkerOf("dddd"), 4);

  // A new picture for a record that has one goes into its own slot.
  const size_t slots = view.thumbs.size();
  const int slot = Named("ccc").ThumbIndex;
  Named("ccc").Name = "cc";
  list->QueueThumbnail(Named("ccc"));
  list->StartThumbThread();
  HandBack(1);
  EXPECT_EQ(view.thumbs.size(), slots);
  EXPECT_EQ(Named("ccc").ThumbIndex, slot);
  EXPECT_EQ(view.thumbs[static_cast<size_t>(slot)], 2);

  // Clear while a job is out: its result is ignored, and the next folder's jobs wait for it.
  list->QueueThumbnail(Named("a"));
  list->StartThumbThread();
  const uint64_t old = list->Generation();
  Show("/home/u/q");
  EXPECT_GT(list->Generation(), old);
  EnsureAll();
  list->StartThumbThread();
  EXPECT_EQ(list->QueueCount(), 4);  // the stale job is still out
  view.redrawn.clear();
  HandBack(1);  // the stale result: nothing redrawn, the next job handed on
  EXPECT_TRUE(view.redrawn.empty());
  EXPECT_EQ(list->QueueCount(), 3);
  HandBack(4);
  for (const char* name : {"a", "bb", "ccc", "dddd"}) EXPECT_EQ(MarkerOf(name), static_cast<int>(std::string(name).size()));
}

TEST_F(ThumbQueueTest, NoIconLeavesThePlaceholderAndOtherStylesQueueNothing) {
  view.giveIcons = false;
  EnsureAll();
  list->StartThumbThread();
  HandBack(4);
  for (int i = 0; i < list->Count(); ++i) EXPECT_EQ(list->Item(i).ThumbIndex, 0);
  EXPECT_EQ(view.thumbs.size(), 1u);

  view.style = gvsIcon;
  Show("/home/u/q");
  EnsureAll();
  EXPECT_EQ(list->QueueCount(), 0);
  // Fast scrolling queues nothing either.
  view.style = gvsThumb;
  view.fastScrolling = true;
  Show("/home/u/q");
  EnsureAll();
  EXPECT_EQ(list->QueueCount(), 0);
}

// An 8 x 8 true-colour BMP of one colour value.
std::string SolidBmp(uint32_t value) {
  std::string bytes(54 + 8 * 8 * 3, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, static_cast<uint32_t>(bytes.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 8);
  put32(22, 8);
  bytes[26] = 1;
  bytes[28] = 24;
  for (size_t p = 54; p < bytes.size(); p += 3) {
    bytes[p] = static_cast<char>(value);  // blue, green, red
    bytes[p + 1] = static_cast<char>(value >> 8);
    bytes[p + 2] = static_cast<char>(value >> 16);
  }
  return bytes;
}

// A seeded script of queueing, sorting, deleting, clearing and refilling while the worker makes real
// thumbnails: every picture must land on the record of its own file. ThreadSanitizer runs it too.
TEST(ItemDataListScript, NoPictureLandsOnAnotherRecord) {
  RegisterBitmapFormatIfMissing();  // as the program does at start-up
  TTempDir tmp;
  constexpr int kFiles = 24;
  for (int i = 0; i < kFiles; ++i) WriteFileBytes(tmp.File("p" + std::to_string(i) + ".bmp"), SolidBmp(i + 1));
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  TFakeView view;
  view.style = gvsThumb;
  TResultQueue results;
  auto list = std::make_unique<TGXItemDataList>(view, ns, [&](TThumbResult r) { results.Post(std::move(r)); });
  const TItemIdList folder = *ns.ParsePath(std::filesystem::canonical(tmp.path).string());
  const auto show = [&] {
    list->Clear();
    view.folder = ns.Bind(folder);
    for (const TItemIdList& item : view.folder->EnumObjects(kEnumNonFolders)) list->GetItemData(list->Add(), item, nullptr);
  };
  const auto valueOf = [](const TGXItemData& item) {
    const std::string name(item.RelativePIDL.Item(0).name);
    return std::stoi(name.substr(1)) + 1;
  };
  const auto check = [&] {
    for (int i = 0; i < list->Count(); ++i) {
      const TGXItemData& item = list->Item(i);
      if (item.ThumbIndex > 0) {
        ASSERT_EQ(view.thumbs.at(static_cast<size_t>(item.ThumbIndex)), valueOf(item));
      }
    }
  };

  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    view.thumbs.assign(1, 0);
    show();
    for (int step = 0; step < 250; ++step) {
      const int n = list->Count();
      switch (random() % 8) {
        case 0:
        case 1:
          if (n > 0) list->EnsureItemData(list->Item(static_cast<int>(random() % n)));
          break;
        case 2:
          if (n > 0) list->QueueThumbnail(list->Item(static_cast<int>(random() % n)));
          break;
        case 3:
          list->SetSortDirection(random() % 2 ? sdAsc : sdDesc);
          list->Sort();
          break;
        case 4:
          if (n > 0) list->Delete(static_cast<int>(random() % n));
          break;
        case 5:
          if (random() % 4 == 0) show();
          break;
        default:
          list->StartThumbThread();
          break;
      }
      // Results that came back meanwhile, as the event loop would hand them over.
      while (std::optional<TThumbResult> r = results.TryNext()) list->UpdateItem(*r);
      check();
    }
    // Everything still queued gets made.
    list->StartThumbThread();
    while (list->ThumbJobOut()) {
      std::optional<TThumbResult> r = results.Next();
      ASSERT_TRUE(r);
      list->UpdateItem(*r);
    }
    EXPECT_EQ(list->QueueCount(), 0);
    check();
    for (int i = 0; i < list->Count(); ++i)
      if (!(list->Item(i).Pending & kPendingThumb)) {
        EXPECT_GT(list->Item(i).ThumbIndex, 0);
      }
  }
  list.reset();  // joins the worker
}

// Pictures of every format the program reads, an animated GIF and a multi-page TIFF among them, made
// into thumbnails by the worker and handed back the list's own way, through the event loop: each record
// gets the picture of its own file. ThreadSanitizer runs it too (the decoders on the worker, the posting).
TEST(ItemDataListFormats, EveryFormatsThumbnailComesBackThroughTheEventLoop) {
  if (!HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is missing";
  InitImagingLibrary();
  RegisterBitmapFormatIfMissing();  // as the program does at start-up
  TTempDir tmp;
  // Each file of one colour, the colour telling which file a picture was made from.
  const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
      {"a.bmp", {"xc:#100000"}},  {"b.dcx", {"xc:#200000"}}, {"c.gif", {"xc:#300000", "xc:#00ff00"}},
      {"d.jpg", {"xc:#400000"}},  {"e.pcx", {"xc:#500000"}}, {"f.png", {"xc:#600000"}},
      {"g.tga", {"xc:#700000"}},  {"h.tif", {"xc:#800000", "xc:#0000ff"}},
  };
  for (const auto& [name, frames] : files) {
    std::vector<std::string> argv = {"convert", "-size", "30x20"};
    argv.insert(argv.end(), frames.begin(), frames.end());
    argv.push_back(tmp.File(name));
    ASSERT_EQ(RunProgram(argv), 0) << name;
  }
  TCallQueue loop;  // this thread runs the event loop
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  TFakeView view;
  view.style = gvsThumb;
  view.giveIcons = false;
  view.folder = ns.Bind(*ns.ParsePath(std::filesystem::canonical(tmp.path).string()));
  auto list = std::make_unique<TGXItemDataList>(view, ns);
  for (const TItemIdList& item : view.folder->EnumObjects(kEnumNonFolders)) list->GetItemData(list->Add(), item, nullptr);
  ASSERT_EQ(list->Count(), static_cast<int>(files.size()));
  for (int i = 0; i < list->Count(); ++i) list->QueueThumbnail(list->Item(i));
  list->StartThumbThread();
  const bool done = loop.RunUntil([&] { return list->QueueCount() == 0 && !list->ThumbJobOut(); }, 30000);
  ASSERT_TRUE(done);
  for (int i = 0; i < list->Count(); ++i) {
    const TGXItemData& item = list->Item(i);
    const std::string name(item.RelativePIDL.Item(0).name);
    ASSERT_GT(item.ThumbIndex, 0) << name;
    const int expected = 0x10 * (1 + (name[0] - 'a'));
    // The marker is the picture's colour value at the centre, red in its third byte.
    EXPECT_NEAR((view.thumbs.at(static_cast<size_t>(item.ThumbIndex)) >> 16) & 0xFF, expected, 3) << name;
  }
  list.reset();  // joins the worker while the loop still exists
}

}  // namespace
