// The batch conversion window on a real X server with openbox, driven by xdotool as a user works it:
// a double click opens Home in the source tree and a click picks the pictures folder, three rows are
// Ctrl-clicked in the list, ".PNG" is picked with the keyboard, Convert is pressed, the one "Overwrite"
// question is answered with n. The written files (compared with their sources by ImageMagick), the
// untouched file and the "Done" box are checked; a screen grab of the window is kept for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "editor/editor.h"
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

}  // namespace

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

  TXServer server("1024x768x24");
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(server.StartOpenbox(kOpenboxCloseKeyOnly));
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);  // ends before the server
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
    ASSERT_NE(server.WaitForWindow("Batch Conversion"), 0u);
    Pump(300);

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
  }
  app.reset();
}
