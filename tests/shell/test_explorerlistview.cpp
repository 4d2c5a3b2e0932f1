// The explorer list view as a user sees it, over a scripted folder: filters, sizes and the total,
// sorting by header clicks (and the arrow it draws), refreshing after changes on disk, the thumbnail
// view's spacing, column layouts per folder, folders and entries that cannot be read, the pane each view
// style uses, type-ahead, fast scrolling, and the pictures and colours of links, hidden and compressed
// items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "shell/core/columnsizes.h"
#include "shell/explorerlistview.h"
#include "shell/qtshellprovider.h"
#include "support/fakemachine.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

class ExplorerListViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    ColumnSizeManager().Clear();
    fs = MakeFakeMachine();
    AddFile("one.png", 1);
    AddFile("half.bmp", 1536);
    AddFile("twohalf.bmp", 2560);
    AddFile("big.tif", 1234567);
    AddFile("notes.tmp", 10);
    fs->AddFolder("/home/u/pics/album.tmp");
    ns = std::make_unique<TShellNamespace>(fs, std::make_shared<TFakeShellProvider>());
    view = std::make_unique<TGXExplorerListView>(*ns);
    view->resize(700, 400);
  }

  void AddFile(const std::string& name, int64_t size, int64_t mtime = 0) {
    auto& node = fs->AddFile("/home/u/pics/" + name);
    node.size = size;
    node.mtimeNs = mtime;
  }

  // Every row's name, completing the records as painting would.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int row = 0; row < view->Model().rowCount(); ++row) {
      TGXItemData& item = view->Items().Item(row);
      view->Items().EnsureItemData(item);
      names.push_back(item.Name);
    }
    return names;
  }

  // 400 more files in the report style, in a view that shows a few of them.
  void ShowLongReport() {
    for (int i = 0; i < 400; ++i) AddFile("file" + std::to_string(1000 + i) + ".txt", 100);
    view->SetViewStyleEx(gvsReport);
    view->resize(400, 200);
    view->SetDirectory("/home/u/pics");
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  std::string Column(const std::string& name, int column) {
    const auto names = Names();
    for (size_t row = 0; row < names.size(); ++row)
      if (names[row] == name) return view->Items().Item(static_cast<int>(row)).SubItems.at(static_cast<size_t>(column - 1));
    return "<no row>";
  }

  std::shared_ptr<TFakeFileSystem> fs;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TGXExplorerListView> view;
};

TEST_F(ExplorerListViewTest, FiltersExcludeOrIncludeNamesAndLeaveFoldersAloneUnlessAsked) {
  struct TCase {
    std::vector<std::string> filters;
    TGXFilterOptions options;
    std::vector<std::string> names;
  } cases[] = {
      {{}, 0, {"album.tmp", "big.tif", "half.bmp", "notes.tmp", "one.png", "twohalf.bmp"}},
      {{"-*.tmp"}, 0, {"album.tmp", "big.tif", "half.bmp", "one.png", "twohalf.bmp"}},
      {{"-*.tmp"}, foFilterFolders, {"big.tif", "half.bmp", "one.png", "twohalf.bmp"}},
      {{"*.bmp", "*.png"}, 0, {"album.tmp", "half.bmp", "one.png", "twohalf.bmp"}},
      {{"*.bmp", "-two*.*"}, foFilterFolders, {"half.bmp"}},
  };
  view->SetDirectory("/home/u/pics");
  for (const TCase& c : cases) {
    view->SetFilterOptions(c.options);
    view->SetFilters(c.filters);
    EXPECT_EQ(Names(), c.names) << (c.filters.empty() ? "no filter" : c.filters[0]);
  }
}

TEST_F(ExplorerListViewTest, SizesInKilobytesRoundHalvesToEvenAndAddUpToTheTotal) {
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  EXPECT_EQ(Column("one.png", 1), "1KB");
  EXPECT_EQ(Column("half.bmp", 1), "2KB");
  EXPECT_EQ(Column("twohalf.bmp", 1), "2KB");
  EXPECT_EQ(Column("big.tif", 1), "1,206KB");
  EXPECT_EQ(Column("album.tmp", 1), "");
  EXPECT_EQ(view->TotalSize(), 1 + 2 + 2 + 1206 + 1);
  view->SetSizeStyle(ssFull);
  EXPECT_EQ(Column("big.tif", 1), "1,234,567");
  EXPECT_EQ(view->TotalSize(), 1 + 1536 + 2560 + 1234567 + 10);
}

TEST_F(ExplorerListViewTest, HeaderClicksSortByThatColumnAndTheSameColumnAgainReverses) {
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QHeaderView* header = view->ReportPane()->header();
  auto click = [&](int column) {
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  };
  click(1);
  EXPECT_EQ(view->SortColumn(), 1);
  EXPECT_EQ(view->SortDirection(), sdAsc);
  // Folders first; one.png and notes.tmp both take 1KB and go by name.
  EXPECT_EQ(Names(), (std::vector<std::string>{"album.tmp", "notes.tmp", "one.png", "half.bmp", "twohalf.bmp", "big.tif"}));
  click(1);
  EXPECT_EQ(view->SortDirection(), sdDesc);
  EXPECT_EQ(Names(), (std::vector<std::string>{"big.tif", "twohalf.bmp", "half.bmp", "one.png", "notes.tmp", "album.tmp"}));
}

TEST_F(ExplorerListViewTest, TheSortArrowPointsTheSortWayAndIsLeftOutOfNarrowColumns) {
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QHeaderView* header = view->ReportPane()->header();
  const QPalette palette = view->palette();
  auto pixel = [&](int column, int fromRight, int y) {
    const QImage shot = header->viewport()->grab().toImage();
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    return shot.pixel(right - fromRight, y);
  };
  const int top = 0, bottom = header->height();
  view->SetSortColumn(2);  // ascending: the apex above, where the shadow edge starts
  EXPECT_EQ(pixel(2, 9, top + 5), palette.color(QPalette::Dark).rgb());
  EXPECT_EQ(pixel(2, 9, bottom - 7), palette.color(QPalette::Light).rgb());  // the base line
  view->SetSortColumn(2);  // descending: the base on top in the workspace colour, the apex below
  EXPECT_EQ(view->SortDirection(), sdDesc);
  EXPECT_EQ(pixel(2, 12, top + 5), palette.color(QPalette::Mid).rgb());
  EXPECT_EQ(pixel(2, 9, bottom - 7), palette.color(QPalette::Dark).rgb());
  header->resizeSection(2, 15);
  for (int y = 0; y < bottom - 1; ++y)
    for (int x = 2; x <= 14; ++x) EXPECT_NE(pixel(2, x, y), palette.color(QPalette::Dark).rgb()) << x << "," << y;
}

TEST_F(ExplorerListViewTest, RefreshAppendsNewFilesUnsortedAndDropsDeletedOnesFromTheTotal) {
  view->SetDirectory("/home/u/pics");
  QSignalSpy totals(view.get(), &TGXExplorerListView::OnTotalSizeChange);
  const int64_t before = view->TotalSize();
  AddFile("aaa.png", 3000);
  ASSERT_EQ(fs->RenameNoReplace("/home/u/pics/big.tif", "/home/u/big.tif"), 0);  // moved away
  view->RefreshView(true);
  const auto names = Names();
  EXPECT_EQ(names, (std::vector<std::string>{"album.tmp", "half.bmp", "notes.tmp", "one.png", "twohalf.bmp", "aaa.png"}));
  EXPECT_EQ(view->TotalSize(), before - 1206 + 3);
  EXPECT_EQ(totals.count(), 1);
  view->RefreshView(true);  // nothing changed: nothing reported
  EXPECT_EQ(totals.count(), 1);
}

// A file replaced under its name (a new one renamed over it, as programs save) is read again by a
// refresh: its size, its date and the total, though the row itself stays where it is.
TEST_F(ExplorerListViewTest, RefreshReadsAFileReplacedUnderItsNameAgain) {
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  EXPECT_EQ(Column("one.png", 1), "1KB");
  const std::string modified = Column("one.png", 3);
  const auto before = Names();
  QSignalSpy totals(view.get(), &TGXExplorerListView::OnTotalSizeChange);
  AddFile("one.png", 3 * 1024 * 1024, 1700000000000000000);
  view->RefreshView(false);
  EXPECT_EQ(Names(), before);
  EXPECT_EQ(Column("one.png", 1), "3,072KB");
  EXPECT_NE(Column("one.png", 3), modified);
  EXPECT_EQ(view->TotalSize(), 3072 + 2 + 2 + 1206 + 1);
  EXPECT_EQ(totals.count(), 1);
}

TEST_F(ExplorerListViewTest, WithoutSystemItemsARefreshDropsSpecialFilesThatWereListed) {
  fs->AddNode("/home/u/pics/pipe", TFileType::Fifo);
  view->SetFolderTypes(ftFolders | ftNonFolders);
  view->SetDirectory("/home/u/pics");
  EXPECT_EQ(Names().size(), 7u);  // a fill takes everything that has a path
  view->RefreshView(false);
  const auto names = Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "pipe"), 0);
  EXPECT_EQ(names.size(), 6u);
}

TEST_F(ExplorerListViewTest, LeavingThumbnailsPutsTheIconSpacingBack) {
  view->SetDirectory("/home/u/pics");
  view->ListPane()->setGridSize(QSize(90, 70));
  view->SetViewStyleEx(gvsThumb);
  EXPECT_EQ(view->ListPane()->gridSize(), QSize(60 + 40, 80 + 40));
  view->SetThumbSpace(10, 20);
  EXPECT_EQ(view->ListPane()->gridSize(), QSize(70, 100));
  view->SetViewStyleEx(gvsIcon);
  EXPECT_EQ(view->ListPane()->gridSize(), QSize(90, 70));
}

TEST_F(ExplorerListViewTest, AFoldersColumnWidthsOrderAndSortComeBackWhenItIsShownAgain) {
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  QHeaderView* header = view->ReportPane()->header();
  EXPECT_EQ(header->sectionSize(0), 200);
  EXPECT_EQ(header->sectionSize(1), 50);
  header->resizeSection(0, 260);
  header->moveSection(3, 1);  // Modified right after Name
  view->SetSortColumn(3);
  view->SetSortColumn(3);
  view->SetDirectory("/home/u");  // nothing stored for it: standard widths and order
  EXPECT_EQ(header->sectionSize(0), 200);
  EXPECT_EQ(header->visualIndex(3), 3);
  view->SetSortColumn(1);
  view->SetSortDirection(sdAsc);
  view->SetDirectory("/home/u/pics/");
  EXPECT_EQ(view->Directory(), "/home/u/pics");
  EXPECT_EQ(header->sectionSize(0), 260);
  EXPECT_EQ(header->visualIndex(3), 1);
  EXPECT_EQ(view->SortColumn(), 3);
  EXPECT_EQ(view->SortDirection(), sdDesc);
}

TEST_F(ExplorerListViewTest, BadFoldersAndEntriesGiveAnErrorAnEmptyViewOrEmptyTexts) {
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  for (const char* path : {"/home/u/none", "/home/u/pics/one.png", "", "relative"}) {
    try {
      view->SetDirectory(path);
      ADD_FAILURE() << path << " was taken";
    } catch (const EExplorerListError& e) {
      EXPECT_STREQ(e.what(), "Directory does not exist");
    }
    EXPECT_EQ(view->Directory(), "/home/u/pics") << path;
  }
  fs->Fail("Stat", "/home/u/pics/half.bmp", EIO);  // there, but unreadable: listed with empty texts
  view->RefreshView(true);
  EXPECT_EQ(Names().size(), 6u);
  EXPECT_EQ(Column("half.bmp", 1), "");
  EXPECT_EQ(Column("half.bmp", 3), "");
  EXPECT_EQ(Column("one.png", 1), "1KB");

  fs->Fail("ReadDir", "/home/u/pics", EACCES);
  view->SetDirectory("/home/u/pics");
  EXPECT_EQ(view->Model().rowCount(), 0);
  EXPECT_EQ(view->Directory(), "/home/u/pics");
}

TEST_F(ExplorerListViewTest, OnlyTheRowsAPaneShowsAreCompleted) {
  ShowLongReport();
  if (HasFatalFailure()) return;
  view->ReportPane()->viewport()->repaint();
  const auto [first, last] = view->VisibleRows();
  ASSERT_EQ(first, 0);
  ASSERT_GT(last, 3);
  ASSERT_LT(last, 30);
  for (int row = 0; row < view->Items().Count(); ++row)
    EXPECT_EQ(view->Items().Item(row).Pending & kPendingName, row <= last ? 0 : kPendingName) << row;
  // A row the pane paints shows its fetched name and column texts.
  EXPECT_EQ(view->Model().index(0, 0).data().toString(), "album.tmp");
  EXPECT_EQ(view->Model().index(last + 5, 0).data().toString(), "");  // not fetched: nothing yet

  view->ReportPane()->verticalScrollBar()->setValue(view->ReportPane()->verticalScrollBar()->maximum());
  view->ReportPane()->viewport()->repaint();
  EXPECT_EQ(view->Items().Item(view->Items().Count() - 1).Pending & kPendingName, 0);
  EXPECT_NE(view->Items().Item(last + 5).Pending & kPendingName, 0);
}

TEST_F(ExplorerListViewTest, EntriesThatCannotBeReadKeepTheirRowsAndAPathKeepsItsCase) {
  // statx failing for a file (no permission, an I/O error, gone since the folder was read) costs that
  // file its size, date and attributes, never its row or the rows after it.
  const char* failing[] = {"big.tif", "half.bmp", "one.png"};
  fs->Fail("Stat", "/home/u/pics/big.tif", EACCES);
  fs->Fail("Stat", "/home/u/pics/half.bmp", EIO);
  fs->AddFolder("/home/u/Pics");  // another folder, differing only in case
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  fs->Fail("Stat", "/home/u/pics/one.png", ENOENT);  // gone after the folder was read, before its row showed
  ASSERT_EQ(Names(), (std::vector<std::string>{"album.tmp", "big.tif", "half.bmp", "notes.tmp", "one.png", "twohalf.bmp"}));
  for (const char* name : failing) {
    EXPECT_EQ(Column(name, 1), "") << name;
    EXPECT_EQ(Column(name, 3), "") << name;
    EXPECT_EQ(Column(name, 4), "") << name;
  }
  EXPECT_EQ(Column("twohalf.bmp", 1), "2KB");
  EXPECT_EQ(view->TotalSize(), 1 + 2 + 1);  // one.png (read with the folder), twohalf.bmp and notes.tmp

  view->SetDirectory("/home/u/Pics/");
  EXPECT_EQ(view->Directory(), "/home/u/Pics");
  EXPECT_EQ(view->Model().rowCount(), 0);
}

TEST_F(ExplorerListViewTest, LinksAreListedAsWhatTheyPointTo) {
  fs->AddLink("/home/u/pics/albumlink", "/home/u/pics/album.tmp");
  fs->AddLink("/home/u/pics/big.link", "/home/u/pics/big.tif");
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  const auto names = Names();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "album.tmp");
  EXPECT_EQ(names[1], "albumlink");  // among the folders
  EXPECT_EQ(Column("big.link", 1), "1,206KB");  // the size of the file it points to
  EXPECT_EQ(Column("albumlink", 1), "");
  EXPECT_EQ(view->TotalSize(), 2 * 1206 + 1 + 2 + 2 + 1);
}

TEST_F(ExplorerListViewTest, EachViewStyleShowsItsPaneOverTheSameSelection) {
  struct TCase {
    TGXViewStyle style;
    bool report;
    QListView::ViewMode mode;
    QListView::Flow flow;
    int icon;
  } cases[] = {
      {gvsIcon, false, QListView::IconMode, QListView::LeftToRight, 32},
      {gvsSmallIcon, false, QListView::ListMode, QListView::LeftToRight, 16},
      {gvsList, false, QListView::ListMode, QListView::TopToBottom, 16},
      {gvsReport, true, QListView::ListMode, QListView::TopToBottom, 16},
      {gvsThumb, false, QListView::IconMode, QListView::LeftToRight, 60},
      {gvsIcon, false, QListView::IconMode, QListView::LeftToRight, 32},
  };
  view->SetDirectory("/home/u/pics");
  view->SetRowSelected(2, true);
  for (const TCase& c : cases) {
    view->SetViewStyleEx(c.style);
    EXPECT_EQ(view->ReportShown(), c.report) << int(c.style);
    if (c.report) {
      EXPECT_FALSE(view->ReportPane()->rootIsDecorated());
    } else {
      EXPECT_EQ(view->ListPane()->viewMode(), c.mode) << int(c.style);
      EXPECT_EQ(view->ListPane()->flow(), c.flow) << int(c.style);
      EXPECT_TRUE(view->ListPane()->isWrapping()) << int(c.style);
      EXPECT_EQ(view->ListPane()->iconSize().width(), c.icon) << int(c.style);
      // Every row has a cell with room for a name, though no record has fetched one yet (Qt sizes all
      // rows like the last one).
      const QRect first = view->ListPane()->visualRect(view->Model().index(0, 0));
      EXPECT_GE(first.width(), 75) << int(c.style);
      EXPECT_EQ(first.size(), view->ListPane()->visualRect(view->Model().index(5, 0)).size()) << int(c.style);
    }
    EXPECT_TRUE(view->ActivePane()->selectionModel()->isRowSelected(2, {})) << int(c.style);
  }
}

// Asks the model about a pane's current row each time the pane is hidden, as screen readers and input
// methods ask a widget that goes out of sight.
class TAskOnHide : public QObject {
public:
  int asked = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      if (auto* pane = qobject_cast<QAbstractItemView*>(watched)) {
        (void)pane->currentIndex().data(Qt::DisplayRole);
        (void)pane->currentIndex().data(Qt::DecorationRole);
        ++asked;
      }
    return QObject::eventFilter(watched, event);
  }
};

// A view shown as a window of its own, filled, with a current row, the focus and the pointer on a row,
// is destroyed in each view style: its panes, hidden on the way and asked about their current row then,
// reach no record that is gone (run under AddressSanitizer as well).
TEST_F(ExplorerListViewTest, AShownFilledViewIsDestroyedCleanly) {
  TAskOnHide asker;
  for (TGXViewStyle style : {gvsReport, gvsIcon, gvsList, gvsSmallIcon, gvsThumb}) {
    view = std::make_unique<TGXExplorerListView>(*ns);
    view->resize(400, 300);
    view->SetViewStyleEx(style);
    view->SetDirectory("/home/u/pics");
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->activateWindow();
    view->ActivePane()->setFocus();
    view->SelectionModel()->setCurrentIndex(view->Model().index(2, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QAbstractItemView& pane = *view->ActivePane();
    QTest::mouseMove(pane.viewport(), pane.visualRect(view->Model().index(1, 0)).center());
    pane.installEventFilter(&asker);
    QCoreApplication::processEvents();
    const int before = asker.asked;
    view.reset();
    QCoreApplication::processEvents();
    EXPECT_GT(asker.asked, before) << int(style);
  }
}

// With StickySelect a plain click toggles its row, as Ctrl with a click does; Shift still selects a
// range from the row clicked last. Without it a click selects its row alone.
TEST_F(ExplorerListViewTest, StickySelectMakesAPlainClickToggleItsRow) {
  view->SetViewStyleEx(gvsReport);
  view->SetDirectory("/home/u/pics");
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  QTreeView& pane = *view->ReportPane();
  auto click = [&](int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, modifiers, pane.visualRect(view->Model().index(row, 0)).center());
  };
  auto selected = [&] {
    std::vector<int> rows;
    for (int row = 0; row < view->Model().rowCount(); ++row)
      if (view->RowSelected(row)) rows.push_back(row);
    return rows;
  };
  click(1);
  click(3);
  EXPECT_EQ(selected(), std::vector<int>{3});

  view->SetStickySelect(true);
  click(1);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  click(4);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3, 4}));
  click(3);
  EXPECT_EQ(selected(), (std::vector<int>{1, 4}));
  click(0, Qt::ShiftModifier);
  for (int row : {0, 1, 2, 3}) EXPECT_TRUE(view->RowSelected(row)) << row;
}

TEST_F(ExplorerListViewTest, TypeAheadSearchesEveryNameAndTypingOnNarrowsIt) {
  AddFile("tiny.gif", 5);
  AddFile("Twin.bmp", 5);
  view->SetDirectory("/home/u/pics");  // never painted: no name fetched yet
  ASSERT_NE(view->Items().Item(7).Pending & kPendingName, 0);
  struct TCase {
    const char* text;
    int start;
    bool wrap;
    int row;
  } cases[] = {
      {"T", 0, false, 5},   {"tw", 0, false, 6},   {"TWO", 0, false, 7}, {"t", 7, true, 7},
      {"a", 1, false, -1}, {"a", 1, true, 0},     {"z", 0, true, -1},   {"", 0, true, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(view->OwnerDataFind(c.text, c.start, c.wrap), c.row) << c.text << " from " << c.start;
  ASSERT_EQ(view->Items().Item(7).Name, "twohalf.bmp");

  // Keys typed into the pane: one text while they come quickly, a fresh one after a pause.
  QAbstractItemView* pane = view->ActivePane();
  QTest::keyClicks(pane, "tw");
  EXPECT_EQ(view->FocusedRow(), 6);
  QTest::keyClicks(pane, "o");
  EXPECT_EQ(view->FocusedRow(), 7);
  QTest::qWait(QApplication::keyboardInputInterval() + 100);
  QTest::keyClicks(pane, "t");  // from the row after twohalf.bmp, round to the first "t"
  EXPECT_EQ(view->FocusedRow(), 5);
  QTest::qWait(QApplication::keyboardInputInterval() + 100);
  QTest::keyClicks(pane, "q");  // nothing: the selection stays
  EXPECT_EQ(view->FocusedRow(), 5);
  for (int row = 0; row < view->Items().Count(); ++row) EXPECT_EQ(view->RowSelected(row), row == 5) << row;
}

TEST_F(ExplorerListViewTest, DraggingTheScrollBoxShowsQuickIconsUntilItIsLetGo) {
  ShowLongReport();
  if (HasFatalFailure()) return;
  QScrollBar* bar = view->ReportPane()->verticalScrollBar();
  bar->setSliderDown(true);
  EXPECT_TRUE(view->FastScrolling());
  bar->setValue(bar->maximum() / 2);
  view->ReportPane()->viewport()->repaint();
  const auto [first, last] = view->VisibleRows();
  ASSERT_GT(first, 100);
  for (int row = first; row <= last; ++row) {
    const TGXItemData& item = view->Items().Item(row);
    EXPECT_EQ(item.Pending & kPendingName, 0) << row;       // names and texts as ever
    EXPECT_NE(item.Pending & kPendingIcon, 0) << row;       // only a quick icon so far
  }
  bar->setSliderDown(false);
  EXPECT_FALSE(view->FastScrolling());
  for (int row = first; row <= last; ++row) EXPECT_EQ(view->Items().Item(row).Pending & kPendingIcon, 0) << row;

  view->SetFastScroll(false);  // switched off: a drag fetches the real icons at once
  bar->setSliderDown(true);
  EXPECT_FALSE(view->FastScrolling());
  bar->setSliderDown(false);
}

TEST(ExplorerListViewPictures, LinksCarryTheEmblemHiddenItemsShowHalfAndCompressedNamesTakeTheirColour) {
  TestApp();
  EnsureIconTheme();
  auto fs = MakeFakeMachine();
  fs->AddFile("/home/u/pics/one.png", "x");
  fs->AddLink("/home/u/pics/link.png", "/home/u/pics/one.png");
  fs->AddFile("/home/u/pics/.hidden.png", "x");
  fs->AddFile("/home/u/pics/packed.png", "x").compressed = true;
  TShellNamespace ns(fs, std::make_shared<TQtShellProvider>());
  TGXExplorerListView view(ns);
  view.SetFolderTypes(ftFolders | ftNonFolders | ftIncludeHidden | ftIncludeSystem);
  view.SetViewStyleEx(gvsReport);
  view.SetDirectory("/home/u/pics");
  view.resize(600, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.ReportPane()->viewport()->repaint();
  auto row = [&](const std::string& name) {
    for (int r = 0; r < view.Items().Count(); ++r)
      if (view.Items().Item(r).Name == name) return r;
    return -1;
  };
  ASSERT_EQ(view.Items().Count(), 4);
  const TGXItemData& link = view.Items().Item(row("link.png"));
  const TGXItemData& hidden = view.Items().Item(row(".hidden.png"));
  const TGXItemData& plain = view.Items().Item(row("one.png"));
  ASSERT_EQ(link.OverlayIndex, kOverlayLink);
  ASSERT_TRUE(hidden.Ghosted);
  ASSERT_EQ(hidden.IconIndex, plain.IconIndex);

  for (TGXViewStyle style : {gvsReport, gvsIcon}) {
    view.SetViewStyleEx(style);
    const int size = style == gvsIcon ? 32 : 16;
    // The icon alone, as the record's picture would be without overlay or ghosting.
    QImage bare(size, size, QImage::Format_ARGB32_Premultiplied);
    bare.fill(Qt::transparent);
    {
      QPainter painter(&bare);
      painter.drawPixmap(0, 0, TSystemImageList::Pixmap(link.IconIndex, size == 32 ? TSystemImageList::Large : TSystemImageList::Small));
    }
    const QImage linked = view.RowPicture(link).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(linked.size(), QSize(size, size));
    int emblem = 0, elsewhere = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const bool lowerLeft = x < size / 2 && y >= size / 2;
        const bool differs = linked.pixel(x, y) != bare.pixel(x, y);
        (lowerLeft ? emblem : elsewhere) += differs;
      }
    EXPECT_GT(emblem, 0) << size;
    EXPECT_EQ(elsewhere, 0) << size;

    const QImage full = view.RowPicture(plain).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage half = view.RowPicture(hidden).toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        if (qAlpha(full.pixel(x, y)) != 255) continue;
        ++opaque;
        EXPECT_NEAR(qAlpha(half.pixel(x, y)), 128, 2) << x << "," << y;
      }
    EXPECT_GT(opaque, size) << size;
  }

  // A compressed file's name in its colour while it is not selected.
  view.SetViewStyleEx(gvsReport);
  view.SetCompressedColor(QColor(255, 0, 0));
  auto redInRow = [&](int r) {
    const QImage shot = view.ReportPane()->viewport()->grab().toImage();
    const QRect cell = view.ReportPane()->visualRect(view.Model().index(r, 0));
    int red = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left() + 20; x <= cell.right(); ++x) {
        const QRgb p = shot.pixel(x, y);
        red += qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80;
      }
    return red;
  };
  EXPECT_GT(redInRow(row("packed.png")), 5);
  EXPECT_EQ(redInRow(row("one.png")), 0);
  view.SetRowSelected(row("packed.png"), true);
  EXPECT_EQ(redInRow(row("packed.png")), 0);

  // Info tips: the shell's tip for the row, only when asked for.
  const QModelIndex first = view.Model().index(row("one.png"), 0);
  EXPECT_FALSE(first.data(Qt::ToolTipRole).isValid());
  view.SetInfoTips(true);
  EXPECT_EQ(first.data(Qt::ToolTipRole).toString().toStdString(), view.Folder()->GetInfoTip(plain.RelativePIDL));
  EXPECT_FALSE(first.data(Qt::ToolTipRole).toString().isEmpty());
}

TEST(ExplorerListViewThumbnails, PicturesArriveFromTheWorkerAndAFolderShowsItsIcon) {
  TestApp();
  TTempDir dir;
  QImage red(120, 40, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(dir.File("red.png"))));
  std::filesystem::create_directory(dir.File("sub"));
  TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
  TGXExplorerListView view(ns);
  view.resize(400, 300);
  view.SetViewStyleEx(gvsThumb);
  view.SetDirectory(dir.path);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  ASSERT_EQ(view.Items().Count(), 2);
  const TGXItemData& picture = view.Items().Item(1);
  ASSERT_EQ(picture.Name, "red.png");
  ASSERT_TRUE(QTest::qWaitFor([&] { return picture.ThumbIndex > 0; }, 10000));
  const QImage thumb = view.RowPicture(picture).toImage();
  EXPECT_EQ(thumb.size(), QSize(60, 80));
  // 120 x 40 scaled into the 56 x 76 box: 56 x 19, centred.
  EXPECT_EQ(QColor(thumb.pixel(30, 38)), QColor(Qt::red));
  EXPECT_NE(QColor(thumb.pixel(30, 20)), QColor(Qt::red));
  view.SetViewStyleEx(gvsIcon);
  EXPECT_EQ(view.RowPicture(picture).size(), QSize(32, 32));
}

}  // namespace
