// The batch conversion window on a real X server with openbox, driven by xdotool as a user works it:
// a double click opens Home in the source tree and a click picks the pictures folder, three rows are
// Ctrl-clicked in the list, ".PNG" is picked with the keyboard, Convert is pressed, the one "Overwrite"
// question is answered with n. The written files (compared with their sources by ImageMagick), the
// untouched file and the "Done" box are checked; a screen grab of the window is kept for a look. The
// window's size on screen, and a run closed from the window manager, are checked as well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <QWindow>
#include <QPushButton>
#include <QStyle>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "editor/editor.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "imaging/registry.h"
#include "shell/batchconvertwindow.h"
#include "shell/explorerlistview.h"
#include "shell/explorertreeview.h"
#include "shell/qtfilenotifier.h"
#include "shell/qtshellprovider.h"
#include "support/peers.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace stdfs = std::filesystem;

namespace {

template <typename F>
bool PumpUntil(F condition, int timeoutMs = 8000) {
  return WaitUntil([&] {
    QCoreApplication::processEvents();
    return condition();
  }, timeoutMs);
}

void Pump(int ms) { PumpUntil([] { return false; }, ms); }

// Clicks (Button, with Ctrl when asked) at a point of Widget.
void Click(QWidget& widget, const QPoint& point, bool ctrl = false, bool twice = false) {
  const QPoint global = widget.mapToGlobal(point);
  std::vector<std::string> argv = {"xdotool", "mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y())};
  if (ctrl) argv.insert(argv.end(), {"keydown", "ctrl"});
  argv.insert(argv.end(), {"click"});
  if (twice) argv.insert(argv.end(), {"--repeat", "2", "--delay", "80"});
  argv.push_back("1");
  if (ctrl) argv.insert(argv.end(), {"keyup", "ctrl"});
  ProgramOutput(argv);
}

long Differing(const std::string& a, const std::string& b) {
  std::string out, err;
  RunProgram({"compare", "-metric", "AE", a, b, "null:"}, &out, &err);
  return std::stol(out + err);
}

// The batch window on a private X server managed by openbox (Alt+F4 its only key), with the program's
// Qt services; Body runs once the window is on screen, with its window id. The window, the program's
// objects and the application end before the server. Folder holds openbox's configuration.
void WithWindowOnX(const std::string& folder,
                   const std::function<void(TShellNamespace&, TfrmBConvert&, unsigned long)>& body) {
  TXServer server("1024x768x24");
  ASSERT_TRUE(server.Running());
  std::ofstream(folder + "/rc.xml") << kOpenboxCloseKeyOnly;
  ASSERT_TRUE(server.StartOpenbox(folder + "/rc.xml"));
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  InitImagingLibrary();
  InstallQtFramework();
  EnsureIconTheme();
  {
    TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TQtShellProvider>());
    TQtChangeHub hub(ns);
    TEditorHost host;
    TfrmEditor editor(host);
    TfrmBConvert window(editor, ns);
    window.show();
    const unsigned long id = server.WaitForWindow("Batch Conversion");
    ASSERT_NE(id, 0u);
    Pump(300);
    body(ns, window, id);
  }
  app.reset();
}

// The first column of View's report whose caption or row texts are wider than the column leaves for
// them (the header's text starts 6 pixels in; a cell's text keeps the style's margin either side, and
// comes after the icon in the name column); -1 when every text fits.
int ColumnCuttingItsTexts(TGXExplorerListView& view) {
  QTreeView& pane = *view.ReportPane();
  const QFontMetrics metrics(pane.font());
  const int margin = pane.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &pane) + 1;
  const QAbstractItemModel& model = view.Model();
  for (int column = 0; column < model.columnCount(); ++column) {
    const int width = pane.header()->sectionSize(column);
    if (metrics.horizontalAdvance(model.headerData(column, Qt::Horizontal).toString()) + 6 > width) return column;
    const int room = width - 2 * margin - (column == 0 ? pane.iconSize().width() + 2 * margin : 0);
    for (int row = 0; row < model.rowCount(); ++row)
      if (metrics.horizontalAdvance(model.index(row, column).data().toString()) > room) return column;
  }
  return -1;
}

}  // namespace

// Maximised, the window's lists show their texts in full: the desktop's rows ("Computer", "System
// Folder"), and a folder's long file name and a size of four digits, in columns that open wide enough
// (they opened at the captions' widths, or at 200 and 50 pixels, and cut them to "Co...", "9,88...").
TEST(BatchConversionOnX, ColumnsOpenWideEnoughForTheirTexts) {
  for (const char* tool : {"Xvfb", "openbox", "import"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TTempWorkFolder tmp;
  const std::string pics = tmp.File("pics");
  stdfs::create_directories(pics);
  WriteFileBytes(pics + "/the-whiteboard-after-the-planning-meeting-of-last-thursday.bmp", "BM");
  WriteFileBytes(pics + "/big.bmp", std::string(10120000, '\0'));

  WithWindowOnX(tmp.path, [&](TShellNamespace& ns, TfrmBConvert& window, unsigned long) {
    window.showMaximized();
    ASSERT_TRUE(PumpUntil([&] { return window.isMaximized() && window.width() > 900; }));
    Pump(500);
    const auto shoot = [&](const std::string& name) {
      const std::string shot = tmp.File(name);
      ASSERT_EQ(RunProgram({"import", "-window", "root", shot}), 0);
      if (const char* keep = std::getenv("QUOREL_KEEP_SHOTS"))
        stdfs::copy_file(shot, std::string(keep) + "/" + name, stdfs::copy_options::overwrite_existing);
    };
    ASSERT_GT(window.lvFiles1->Model().rowCount(), 0) << "the desktop shows no rows";
    EXPECT_TRUE(PumpUntil([&] { return ColumnCuttingItsTexts(*window.lvFiles1) < 0; }, 3000))
        << "the desktop's column " << ColumnCuttingItsTexts(*window.lvFiles1) << " cuts its texts";
    shoot("batch-desktop.png");

    window.Tree1->setCurrentItem(window.Tree1->GetNodeFromPIDL(*ns.ParsePath(pics), true));
    ASSERT_TRUE(PumpUntil([&] { return window.lvFiles1->Directory() == pics && window.lvFiles1->Model().rowCount() == 2; }));
    EXPECT_TRUE(PumpUntil([&] { return ColumnCuttingItsTexts(*window.lvFiles1) < 0; }, 3000))
        << "the folder's column " << ColumnCuttingItsTexts(*window.lvFiles1) << " cuts its texts";
    shoot("batch-folder.png");
  });
}

TEST(BatchConversionOnX, AUserConvertsThreePicturesAndKeepsOneFile) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import", "convert", "compare"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TTempWorkFolder tmp;
  const std::string home = tmp.File("home");
  const std::string pics = home + "/pics", out = tmp.File("out");
  stdfs::create_directories(pics);
  stdfs::create_directories(out);
  const std::vector<std::string> names = {"one.bmp", "three.tif", "two.pcx", "zz.bmp"};
  for (size_t i = 0; i < names.size(); ++i) {
    WriteFileBytes(tmp.File("p.ppm"), MakePpm(PatternImage(40, 30, 0, static_cast<unsigned>(i + 1))));
    ASSERT_EQ(RunProgram({"convert", tmp.File("p.ppm"), pics + "/" + names[i]}), 0);
  }
  // Already there: the question about it is answered No.
  WriteFileBytes(out + "/two.PNG", "keep me");
  TScopedEnv homeEnv("HOME", home.c_str());

  WithWindowOnX(tmp.path, [&](TShellNamespace& ns, TfrmBConvert& window, unsigned long) {
    // The source tree: a double click opens Home, a click picks the pictures folder.
    TGXExplorerTreeView& tree = *window.Tree1;
    TGXExplorerNode* homeNode = tree.GetNodeFromPIDL(*ns.ParsePath(home), false);
    ASSERT_TRUE(homeNode);
    tree.scrollToItem(homeNode);
    Pump(100);
    Click(*tree.viewport(), tree.visualItemRect(homeNode).center(), false, true);
    ASSERT_TRUE(PumpUntil([&] { return homeNode->isExpanded() && homeNode->childCount() > 0; }));
    TGXExplorerNode* picsNode = tree.GetNodeFromPIDL(*ns.ParsePath(pics), false);
    ASSERT_TRUE(picsNode);
    tree.scrollToItem(picsNode);
    Pump(100);
    Click(*tree.viewport(), tree.visualItemRect(picsNode).center());
    ASSERT_TRUE(PumpUntil([&] { return window.lvFiles1->Directory() == pics; }));
    EXPECT_EQ(window.pFrom->text().toStdString(), "From: " + pics);
    // The destination is chosen by the program: the lower tree shows the output folder.
    window.Tree2->setCurrentItem(window.Tree2->GetNodeFromPIDL(*ns.ParsePath(out), true));
    ASSERT_TRUE(PumpUntil([&] { return window.lvFiles2->Directory() == out; }));

    // Ctrl-clicks on three rows (not zz.bmp).
    Pump(300);
    QTreeView& pane = *window.lvFiles1->ReportPane();
    for (const std::string name : {"one.bmp", "three.tif", "two.pcx"}) {
      int row = -1;
      for (int r = 0; r < window.lvFiles1->Items().Count(); ++r)
        if (window.lvFiles1->Items().GetPath(window.lvFiles1->Items().Item(r)) == pics + "/" + name) row = r;
      ASSERT_GE(row, 0) << name;
      Click(*pane.viewport(), pane.visualRect(window.lvFiles1->Model().index(row, 0)).center(), true);
      ASSERT_TRUE(PumpUntil([&] { return window.lvFiles1->RowSelected(row); })) << name;
    }
    EXPECT_EQ(window.lvFiles1->SelectionModel()->selectedRows().size(), 3);

    // ".PNG" by keyboard: the list's last entry, then two up.
    window.cboFormat->setFocus();
    Pump(100);
    ProgramOutput({"xdotool", "key", "--delay", "60", "End", "Up", "Up"});
    ASSERT_TRUE(PumpUntil([&] { return window.cboFormat->currentText() == ".PNG"; }));

    // Convert: the boxes are answered from another thread while the run shows them.
    std::atomic<bool> sawOverwrite{false}, sawDone{false};
    std::thread answerer([&] {
      const std::string overwrite = ProgramOutput({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Overwrite$"});
      sawOverwrite = !overwrite.empty();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ProgramOutput({"xdotool", "key", "--window", overwrite.substr(0, overwrite.find('\n')), "n"});
      const std::string done = ProgramOutput({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Conversion$"});
      sawDone = !done.empty();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ProgramOutput({"xdotool", "key", "--window", done.substr(0, done.find('\n')), "Return"});
    });
    Click(*window.btnOk, window.btnOk->rect().center());
    const bool finished = PumpUntil([&] { return sawDone && !window.Running(); }, 30000);
    answerer.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(sawOverwrite);

    for (const auto& [source, written] : {std::pair{"one.bmp", "one.PNG"}, {"three.tif", "three.PNG"}})
      EXPECT_EQ(Differing(pics + "/" + source, out + "/" + written), 0) << written;
    EXPECT_EQ(ReadFileBytes(out + "/two.PNG"), "keep me");
    EXPECT_FALSE(stdfs::exists(out + "/zz.PNG"));
    // The new files are listed in the lower list.
    EXPECT_TRUE(PumpUntil([&] { return window.lvFiles2->Items().Count() == 3; }));

    Pump(300);
    const std::string shot = tmp.File("batch.png");
    ASSERT_EQ(RunProgram({"import", "-window", std::to_string(window.winId()), shot}), 0);
    if (const char* keep = std::getenv("QUOREL_KEEP_SHOTS")) stdfs::copy_file(shot, std::string(keep) + "/batch.png",
                                                                              stdfs::copy_options::overwrite_existing);
  });
}

// The window opens at its design size, 540 x 383, buttons and all. A run over many pictures is closed
// from the window manager (wmctrl -c, as its close box or Alt+F4 would): the run stops after the file it
// is on, the window says how far it got, and it closes.
TEST(BatchConversionOnX, ClosingTheWindowDuringARunStopsItSaysHowFarAndCloses) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "wmctrl", "xwininfo", "import", "convert"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TTempWorkFolder tmp;
  const std::string pics = tmp.File("pics"), out = tmp.File("out");
  stdfs::create_directories(pics);
  stdfs::create_directories(out);
  constexpr int kFiles = 120;
  WriteFileBytes(tmp.File("p.ppm"), MakePpm(PatternImage(640, 480, 0, 3)));
  ASSERT_EQ(RunProgram({"convert", tmp.File("p.ppm"), tmp.File("p.png")}), 0);
  for (int i = 0; i < kFiles; ++i) stdfs::copy_file(tmp.File("p.png"), pics + "/p" + std::to_string(1000 + i) + ".png");

  WithWindowOnX(tmp.path, [&](TShellNamespace& ns, TfrmBConvert& window, unsigned long id) {
    const std::string info = ProgramOutput({"xwininfo", "-id", std::to_string(id)});
    EXPECT_NE(info.find("Width: 540\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 383\n"), std::string::npos) << info;
    const std::string shot = tmp.File("batch-size.png");
    ASSERT_EQ(RunProgram({"import", "-window", std::to_string(id), shot}), 0);
    if (const char* keep = std::getenv("QUOREL_KEEP_SHOTS"))
      stdfs::copy_file(shot, std::string(keep) + "/batch-size.png", stdfs::copy_options::overwrite_existing);

    for (auto [tree, path] : {std::pair{window.Tree1, pics}, std::pair{window.Tree2, out}})
      tree->setCurrentItem(tree->GetNodeFromPIDL(*ns.ParsePath(path), true));
    ASSERT_TRUE(PumpUntil([&] { return window.lvFiles1->Items().Count() == kFiles && window.lvFiles2->Directory() == out; }));
    window.lvFiles1->ReportPane()->selectAll();
    window.cboFormat->setCurrentIndex(window.cboFormat->findText(".BMP"));

    // What the boxes say, as they are shown.
    std::vector<std::string> said;
    const TMessageHandler shown = SetMessageHandler(nullptr);
    SetMessageHandler([&](const TMessageRequest& request) {
      said.push_back(request.text);
      return shown(request);
    });
    std::atomic<bool> answered{false};
    std::thread user([&] {
      // The close comes once the run has written its first file.
      WaitUntil([&] { return !stdfs::is_empty(out); }, 30000);
      ProgramOutput({"wmctrl", "-c", "Batch Conversion"});
      const std::string box = ProgramOutput({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Conversion$"});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ProgramOutput({"xdotool", "key", "--window", box.substr(0, box.find('\n')), "Return"});
      answered = true;
    });
    Click(*window.btnOk, window.btnOk->rect().center());
    const bool closed = PumpUntil([&] { return answered && !window.Running() && !window.isVisible(); }, 60000);
    user.join();
    SetMessageHandler(shown);
    EXPECT_TRUE(closed) << "the window is still open";

    int written = 0, notRun = 0;
    for (const TBatchResult& result : window.LastResults()) {
      written += result.outcome == TBatchOutcome::Written;
      notRun += result.outcome == TBatchOutcome::NotRun;
    }
    EXPECT_GT(written, 0);
    EXPECT_GT(notRun, 0) << "the run went to its end";
    int files = 0;
    for ([[maybe_unused]] const auto& entry : stdfs::directory_iterator(out)) ++files;
    EXPECT_EQ(files, written);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Stopped after " + std::to_string(written) + " of " + std::to_string(kFiles) + " files; " +
                               std::to_string(written) + " converted.");
  });
}

