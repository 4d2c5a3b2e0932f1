// The explorer list view as a user works it, offscreen, over a real folder: Enter opens a folder, Alt
// with a double click shows Properties, Ctrl with the keypad plus fits the report columns, a rename onto
// an existing name is refused and leaves the row, a new item's row is scrolled into view, a file made by
// another program arrives through the folder watcher, and watcher reports during a modal box take
// effect once it closes; the drag image of several rows.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMouseEvent>
#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>

#include "framework/dialogs.h"
#include "shell/explorerlistinteraction.h"
#include "shell/explorerlistview.h"
#include "shell/qtfilenotifier.h"
#include "support/peers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

constexpr TGXETVOptions kAll = tvoContextMenu | tvoAllowRename | tvoAllowDelete | tvoAllowCopy | tvoAllowCut |
                               tvoAllowPaste | tvoAllowExecute | tvoDragDrop;

class ListInteractionTest : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    dir = tmp.File("w");
    fs::create_directories(dir + "/sub");
    for (int i = 0; i < 40; ++i) WriteFileBytes(dir + "/file" + std::to_string(100 + i) + ".txt", "x");
    ns = std::make_unique<TShellNamespace>(MakeRealFileSystem(), std::make_shared<TFakeShellProvider>());
    view = std::make_unique<TGXExplorerListView>(*ns);
    view->resize(300, 200);
    view->SetViewStyleEx(gvsReport);
    view->SetDirectory(dir);
    view->show();
    interaction = new TGXListInteraction(*view);
    interaction->SetOptions(kAll);
  }

  int RowOf(const std::string& name) {
    for (int row = 0; row < view->Items().Count(); ++row) {
      TGXItemData& item = view->Items().Item(row);
      view->Items().EnsureItemData(item);
      if (item.Name == name) return row;
    }
    return -1;
  }
  void Select(int row) {
    const QModelIndex index = view->Model().index(row, 0);
    view->SelectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Waits, processing events, until Condition holds (up to five seconds).
  template <typename F>
  bool Await(F condition) {
    for (int i = 0; i < 250 && !condition(); ++i) QTest::qWait(20);
    return condition();
  }

  TTempWorkFolder tmp;  // before the view (the view's files live in it)
  TScopedEnv home_{"HOME", tmp.path.c_str()};
  std::string dir;
  std::unique_ptr<TShellNamespace> ns;
  std::unique_ptr<TGXExplorerListView> view;
  TGXListInteraction* interaction = nullptr;
};

TEST_F(ListInteractionTest, EnterOpensAFolderAndAltDoubleClickShowsProperties) {
  Select(RowOf("file100.txt"));
  {
    TScriptedMessages messages;
    QAbstractItemView* pane = view->ActivePane();
    const QRect rect = pane->visualRect(view->Model().index(RowOf("file100.txt"), 0));
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, Qt::AltModifier, rect.center());
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].caption, "Properties");
    EXPECT_NE(messages.Requests()[0].text.find("Name: file100.txt"), std::string::npos);
  }
  EXPECT_EQ(view->Directory(), dir);
  Select(RowOf("sub"));
  QTest::keyClick(view->ActivePane(), Qt::Key_Return);
  EXPECT_EQ(view->Directory(), dir + "/sub");
}

TEST_F(ListInteractionTest, CtrlWithTheKeypadPlusFitsTheReportColumnsToTheirTexts) {
  QTreeView* report = view->ReportPane();
  report->header()->resizeSection(0, 40);
  // Ctrl with the main keyboard's plus is not the command.
  QTest::keyClick(report, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(report->header()->sectionSize(0), 40);
  QTest::keyClick(report, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  const QFontMetrics metrics(report->font());
  int widest = 0;
  for (int row = 0; row < view->Items().Count(); ++row)
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(view->Items().Item(row).Name)));
  EXPECT_EQ(report->header()->sectionSize(0), widest + 24);
  // Not in the other styles.
  view->SetViewStyleEx(gvsList);
  report->header()->resizeSection(0, 40);
  QTest::keyClick(view->ActivePane(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(report->header()->sectionSize(0), 40);
}

TEST_F(ListInteractionTest, RenameOntoAnExistingNameIsRefusedAndTheRowStays) {
  const int row = RowOf("file100.txt");
  TScriptedMessages messages;
  EXPECT_FALSE(interaction->RenameItem(row, "file101.txt"));
  ASSERT_EQ(messages.Requests().size(), 1u);
  EXPECT_EQ(messages.Requests()[0].caption, "Error");
  EXPECT_EQ(view->Items().Item(row).Name, "file100.txt");
  EXPECT_TRUE(fs::exists(dir + "/file100.txt"));
  EXPECT_TRUE(interaction->RenameItem(row, "renamed.txt"));
  EXPECT_EQ(view->Items().Item(row).Name, "renamed.txt");
  EXPECT_TRUE(fs::exists(dir + "/renamed.txt"));
  interaction->SetOptions(kAll & ~tvoAllowRename);
  EXPECT_FALSE(interaction->RenameItem(row, "again.txt"));
}

TEST_F(ListInteractionTest, ANewItemsRowIsScrolledIntoView) {
  WriteFileBytes(dir + "/zzz-new.txt", "n");
  const int before = view->Model().rowCount();
  const int row = interaction->AddNewItem(*ns->ParsePath(dir + "/zzz-new.txt"));
  EXPECT_EQ(view->Model().rowCount(), before + 1);
  EXPECT_EQ(row, before);
  QAbstractItemView* pane = view->ActivePane();
  const QRect rect = pane->visualRect(view->Model().index(row, 0));
  EXPECT_TRUE(pane->viewport()->rect().contains(rect)) << rect.y();
}

TEST_F(ListInteractionTest, AFileMadeByAnotherProgramArrivesAndReportsWaitForAModalBox) {
  const int before = view->Model().rowCount();
  RunProgram({"touch", dir + "/made-outside.txt"});
  ASSERT_TRUE(Await([&] { return view->Model().rowCount() == before + 1; }));
  EXPECT_GE(RowOf("made-outside.txt"), 0);

  QDialog box(view.get());
  box.setModal(true);
  box.show();
  QTest::qWait(50);
  RunProgram({"touch", dir + "/during-box.txt"});
  QTest::qWait(1500);  // the watcher reported meanwhile (Delay 200 ms); nothing happened
  EXPECT_EQ(RowOf("during-box.txt"), -1);
  box.close();
  ASSERT_TRUE(Await([&] { return RowOf("during-box.txt") >= 0; }));
}

// Another program saves as most do, writing a temporary file and renaming it over the shown one: the row
// is read again (its size and date), and the total follows. A file that grows while its row is out of
// view counts in the total as well.
TEST_F(ListInteractionTest, AFileSavedOverAndAFileThatGrowsAreReadAgainAndTheTotalFollows) {
  view->SetSizeStyle(ssFull);
  WriteFileBytes(dir + "/ok.JPG", std::string(700, 'o'));
  WriteFileBytes(tmp.File("big.jpg"), std::string(50000, 'b'));
  WriteFileBytes(dir + "/zz.log", "");
  auto total = [&] {
    int64_t sum = 0;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) sum += static_cast<int64_t>(entry.file_size());
    return sum;
  };
  auto column = [&](const std::string& name) {
    const int row = RowOf(name);
    return row < 0 ? std::string("<no row>") : view->Items().Item(row).SubItems.at(0);
  };
  ASSERT_TRUE(Await([&] { return column("ok.JPG") == "700" && column("zz.log") == "0"; }));
  ASSERT_TRUE(Await([&] { return view->TotalSize() == total(); }));

  ASSERT_EQ(RunProgram({"sh", "-c", "cp \"$1\" \"$2/.ok.tmp\" && mv \"$2/.ok.tmp\" \"$2/ok.JPG\"", "sh",
                        tmp.File("big.jpg"), dir}),
            0);
  EXPECT_TRUE(Await([&] { return column("ok.JPG") == "50,000"; })) << column("ok.JPG");
  EXPECT_TRUE(Await([&] { return view->TotalSize() == total(); })) << view->TotalSize() << " " << total();

  const auto [first, last] = view->VisibleRows();
  ASSERT_GT(RowOf("zz.log"), last);  // out of view
  for (int i = 0; i < 20; ++i) {
    std::ofstream(dir + "/zz.log", std::ios::app) << std::string(777, 'z');
    QTest::qWait(10);
  }
  EXPECT_TRUE(Await([&] { return view->TotalSize() == total(); })) << view->TotalSize() << " " << total();
  EXPECT_EQ(column("zz.log"), "15,540");
}

TEST_F(ListInteractionTest, SeveralRowsDragTheirCount) {
  view->SelectionModel()->select(QItemSelection(view->Model().index(1, 0), view->Model().index(3, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(interaction->SelectedRows().size(), 3u);
  const QPixmap image = interaction->CreateMultiDragImage();
  QFont font = view->font();
  font.setStyleStrategy(QFont::NoAntialias);
  EXPECT_EQ(image.width(), QFontMetrics(font).horizontalAdvance("3 objects") + 20);
}

TEST_F(ListInteractionTest, WithoutTheWatcherChangesArriveThroughTheChangeHub) {
  // A hub made before the view's notifier; the view does not watch its folder itself.
  TQtChangeHub hub(*ns);
  view->SetAutoRefresh(false);
  auto* followed = new TGXListInteraction(*view);
  followed->SetOptions(kAll);
  const int before = view->Model().rowCount();
  RunProgram({"touch", dir + "/zz-by-child.txt"});
  ASSERT_TRUE(Await([&] { return view->Model().rowCount() == before + 1; }));
  const int row = RowOf("zz-by-child.txt");
  ASSERT_EQ(row, before);  // appended at the end, unsorted
  QAbstractItemView* pane = view->ActivePane();
  EXPECT_TRUE(pane->viewport()->rect().contains(pane->visualRect(view->Model().index(row, 0))));

  // Removed and renamed by another program.
  RunProgram({"mv", dir + "/zz-by-child.txt", dir + "/aa-renamed.txt"});
  ASSERT_TRUE(Await([&] { return RowOf("aa-renamed.txt") >= 0; }));
  EXPECT_EQ(RowOf("zz-by-child.txt"), -1);
  EXPECT_EQ(view->Model().rowCount(), before + 1);
  RunProgram({"rm", dir + "/aa-renamed.txt"});
  ASSERT_TRUE(Await([&] { return view->Model().rowCount() == before; }));

  // The program's own copies reach the view through the hub as well.
  WriteFileBytes(tmp.File("outside.txt"), "o");
  PutFilesOnClipboard({tmp.File("outside.txt")}, false);
  ASSERT_TRUE(PasteFiles(view.get(), dir));
  EXPECT_TRUE(Await([&] { return RowOf("outside.txt") >= 0; }));
  view.reset();  // the views go before the hub, as in the program
}

}  // namespace

// A shown view with its interaction is destroyed in each view style with the focus in its active pane:
// the panes go first, and the events they send on the way (focus leaving, hiding, their windows going)
// reach an interaction that no longer looks at panes already gone (run under AddressSanitizer as well).
TEST_F(ListInteractionTest, AViewWithItsInteractionIsDestroyedCleanlyWithTheFocusInAPane) {
  for (TGXViewStyle style : {gvsReport, gvsIcon, gvsList, gvsSmallIcon, gvsThumb}) {
    if (!view) {
      view = std::make_unique<TGXExplorerListView>(*ns);
      view->resize(300, 200);
      view->SetDirectory(dir);
      view->show();
      interaction = new TGXListInteraction(*view);
      interaction->SetOptions(kAll);
    }
    view->SetViewStyleEx(style);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->activateWindow();
    view->ActivePane()->viewport()->setFocus();
    // Panes with windows of their own send Destroy as they go, after the panes made before them are gone.
    for (QAbstractItemView* pane : {static_cast<QAbstractItemView*>(view->ListPane()),
                                    static_cast<QAbstractItemView*>(view->ReportPane())})
      pane->viewport()->winId();
    Select(2);
    QCoreApplication::processEvents();
    QPointer<TGXListInteraction> watched(interaction);
    view.reset();
    EXPECT_TRUE(watched.isNull()) << int(style);
    QCoreApplication::processEvents();
  }
}
