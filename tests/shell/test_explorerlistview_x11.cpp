// The explorer list view on a real X server with openbox: a click on a column header (by xdotool) sorts
// by that column, and the sort arrow is seen in the header of a screen grab of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <cstdlib>
#include <memory>

#include "shell/explorerlistview.h"
#include "shell/qtshellprovider.h"
#include "support/fakemachine.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;

namespace {

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

}  // namespace

TEST(ExplorerListViewOnX, AHeaderClickSortsAndTheArrowIsOnScreen) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TXServer server("800x600x24");
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(server.StartOpenbox());
  auto app = MakeXcbApplication();  // ends before the server
  EnsureIconTheme();
  {
    auto fs = MakeFakeMachine();
    for (auto [name, size] : {std::pair{"b.png", 5000}, {"a.bmp", 90000}, {"c.tif", 10}})
      fs->AddFile(std::string("/home/u/pics/") + name).size = size;
    TShellNamespace ns(fs, std::make_shared<TQtShellProvider>());
    TGXExplorerListView view(ns);
    view.setWindowTitle("listview");
    view.SetViewStyleEx(gvsReport);
    view.SetDirectory("/home/u/pics");
    view.resize(640, 240);
    (void)view.Model().index(0, 0).data(Qt::DecorationRole);  // asked before the row was ever fetched
    // A window mapped while openbox is still starting up is now and then never shown: it is shown again.
    const auto visible = [] { return !ProgramOutput({"xdotool", "search", "--onlyvisible", "--name", "^listview$"}).empty(); };
    for (int attempt = 0; attempt < 3 && !visible(); ++attempt) {
      view.hide();
      view.show();
      PumpUntil(visible, 5000);
    }
    ASSERT_TRUE(visible());
    const std::string id = std::to_string(view.winId());
    // Openbox frames and places a window a moment after it is mapped; a click aimed before that misses on
    // a loaded machine. The place is taken as settled when it is the same twice, 300 ms apart.
    std::string place;
    ASSERT_TRUE(PumpUntil([&] {
      PumpUntil([] { return false; }, 300);
      const std::string now = ProgramOutput({"xdotool", "getwindowgeometry", id});
      const bool same = now == place;
      place = now;
      return same;
    }, 15000));

    QHeaderView* header = view.ReportPane()->header();
    const QPoint origin = header->viewport()->mapTo(&view, QPoint(0, 0));
    auto sectionRight = [&](int column) { return origin.x() + header->sectionViewportPosition(column) + header->sectionSize(column); };
    const int x = sectionRight(1) - header->sectionSize(1) / 2, y = origin.y() + header->height() / 2;
    ProgramOutput({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"});
    ASSERT_TRUE(PumpUntil([&] { return view.SortColumn() == 1; }));
    EXPECT_EQ(view.SortDirection(), sdAsc);
    PumpUntil([] { return false; }, 300);

    TTempDir dir;
    ASSERT_EQ(RunProgram({"import", "-window", id, dir.File("shot.png")}), 0);
    const QImage shot(QString::fromStdString(dir.File("shot.png")));
    ASSERT_FALSE(shot.isNull());
    // The arrow's shadow edge in the sort column's last 15 pixels; none in another column's.
    const QRgb shadow = view.palette().color(QPalette::Dark).rgb();
    auto shadowPixels = [&](int column) {
      int count = 0;
      for (int py = origin.y(); py < origin.y() + header->height(); ++py)
        for (int px = sectionRight(column) - 15; px < sectionRight(column) - 2; ++px) count += Near(shot.pixel(px, py), shadow);
      return count;
    };
    EXPECT_GE(shadowPixels(1), 5);
    EXPECT_EQ(shadowPixels(2), 0);
    // Every row shows its icon.
    for (int row = 0; row < 3; ++row) {
      const QRect cell = view.ReportPane()->visualRect(view.Model().index(row, 0));
      const QPoint at = view.ReportPane()->viewport()->mapTo(&view, cell.topLeft());
      int inked = 0;
      for (int py = at.y(); py < at.y() + cell.height(); ++py)
        for (int px = at.x(); px < at.x() + 24; ++px) inked += qGray(shot.pixel(px, py)) < 200;
      EXPECT_GE(inked, 20) << "row " << row;
    }
  }
  app.reset();
}
