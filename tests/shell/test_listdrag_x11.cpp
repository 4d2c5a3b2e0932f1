// Dragging files between two explorer list views on a real X server with openbox, the mouse and keys
// worked by xdotool: three files dropped onto a folder row of the other list are moved (their rows
// leave the first list), the drag shows "3 objects" beside the pointer and the folder row is highlighted
// as the drop target; with Ctrl held, three files dropped onto the other list's empty space are copied
// (their rows arrive there and stay in the first); the right button pressed during a left-button drag
// cancels it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <sstream>

#include "shell/core/shelloptions.h"
#include "shell/explorerlistinteraction.h"
#include "shell/explorerlistview.h"
#include "shell/qtfilenotifier.h"
#include "shell/qtshellprovider.h"
#include "shell/shelldragdrop.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

void Write(const std::string& path) { std::ofstream(path) << path; }

// One list view window with its interaction, in the report style.
struct TListWindow {
  TListWindow(TShellNamespace& ns, const std::string& folder, const char* title, QPoint at) : view(ns) {
    view.setWindowTitle(title);
    view.SetViewStyleEx(gvsReport);
    view.SetDirectory(folder);
    view.setGeometry(QRect(at, QSize(360, 300)));
    interaction = new TGXListInteraction(view);
    interaction->SetOptions(tvoContextMenu | tvoAllowRename | tvoAllowDelete | tvoAllowCopy | tvoAllowCut |
                            tvoAllowPaste | tvoDragDrop);
    view.show();
  }
  int RowOf(const std::string& name) {
    for (int row = 0; row < view.Items().Count(); ++row) {
      TGXItemData& item = view.Items().Item(row);
      view.Items().EnsureItemData(item);
      if (item.Name == name) return row;
    }
    return -1;
  }
  void Select(const std::vector<std::string>& names) {
    view.SelectionModel()->clearSelection();
    for (const std::string& name : names)
      view.SelectionModel()->select(view.Model().index(RowOf(name), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // The screen point of the middle of Name's row, or of the empty space below the rows.
  QPoint RowPoint(const std::string& name) {
    QAbstractItemView* pane = view.ActivePane();
    const QRect rect = pane->visualRect(view.Model().index(RowOf(name), 0));
    return pane->viewport()->mapToGlobal(QPoint(rect.left() + 30, rect.center().y()));
  }
  // The screen point of the middle of Name's cell in Column.
  QPoint CellPoint(const std::string& name, int column) {
    QAbstractItemView* pane = view.ActivePane();
    return pane->viewport()->mapToGlobal(pane->visualRect(view.Model().index(RowOf(name), column)).center());
  }
  QPoint EmptyPoint() {
    QAbstractItemView* pane = view.ActivePane();
    return pane->viewport()->mapToGlobal(QPoint(60, pane->viewport()->height() - 30));
  }
  TGXExplorerListView view;
  TGXListInteraction* interaction;
};

std::string Xy(QPoint p) { return std::to_string(p.x()) + " " + std::to_string(p.y()); }

// An xdotool script dragging with the left button from From to To, Ctrl held once the drag has begun
// (a Ctrl press would toggle the row's selection instead).
std::string DragScript(QPoint from, QPoint to, bool ctrl) {
  std::ostringstream s;
  const QPoint mid = (from + to) / 2;
  s << "mousemove " << Xy(from) << " sleep 0.4 mousedown 1 sleep 0.3 mousemove " << Xy(from + QPoint(12, 4))
    << " sleep 0.3 mousemove " << Xy(from + QPoint(30, 8)) << " sleep 0.3 ";
  if (ctrl) s << "keydown ctrl sleep 0.2 ";
  s << "mousemove " << Xy(mid) << " sleep 0.3 mousemove " << Xy(to - QPoint(4, 0)) << " sleep 0.3 mousemove "
    << Xy(to) << " sleep 1.5 mouseup 1 sleep 0.3";
  if (ctrl) s << " keyup ctrl";
  return s.str();
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 12;
}

// How many of Expected's opaque pixels Shot shows at Origin (exactly, or within a small difference).
int Matching(const QImage& shot, const QImage& expected, QPoint origin) {
  int matching = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) {
      const QRgb want = expected.pixel(x, y);
      if (qAlpha(want) < 255) continue;
      const QPoint at = origin + QPoint(x, y);
      if (!shot.rect().contains(at)) continue;
      matching += Near(shot.pixel(at), want);
    }
  return matching;
}

int Opaque(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) == 255;
  return count;
}

// Where Expected matches Shot best within a few pixels of Point.
QPoint BestOrigin(const QImage& shot, const QImage& expected, QPoint point) {
  int best = -1;
  QPoint origin = point;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx)
      if (const int m = Matching(shot, expected, point + QPoint(dx, dy)); m > best) {
        best = m;
        origin = point + QPoint(dx, dy);
      }
  return origin;
}

// Expected's opaque pixels that Other lacks (a count's own digit strokes), and how many Shot shows at
// Origin.
std::pair<int, int> OwnPixelsShown(const QImage& shot, const QImage& expected, const QImage& other, QPoint origin) {
  QImage own(expected.size(), QImage::Format_ARGB32);
  own.fill(Qt::transparent);
  int count = 0;
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) {
      const QRgb want = expected.pixel(x, y);
      if (qAlpha(want) == 255 && (!other.rect().contains(x, y) || other.pixel(x, y) != want)) {
        own.setPixel(x, y, want);
        ++count;
      }
    }
  return {count, Matching(shot, own, origin)};
}

}  // namespace

TEST(ListDragOnX, DroppedFilesMoveWithCtrlAreCopiedAndAnotherButtonCancels) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "import"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TXServer server("1024x700x24");
  ASSERT_TRUE(server.Running());
  ASSERT_TRUE(server.StartOpenbox());
  auto app = MakeXcbApplication();  // ends before the server
  EnsureIconTheme();
  {
    TTempDir tmp;
    const std::string root = fs::canonical(tmp.path).string();
    const std::string src = root + "/src", dst = root + "/dst";
    fs::create_directories(src);
    fs::create_directories(dst + "/sub");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) Write(src + "/" + name);
    TShellNamespace ns(MakeRealFileSystem(), std::make_shared<TQtShellProvider>());
    TQtChangeHub hub(ns);  // the program's own moves and copies reach both views through it
    TListWindow left(ns, src, "left list", QPoint(10, 10));
    TListWindow right(ns, dst, "right list", QPoint(520, 10));
    ASSERT_NE(server.WaitForWindow("left list"), 0u);
    ASSERT_NE(server.WaitForWindow("right list"), 0u);
    PumpUntil([] { return false; }, 500);
    ASSERT_EQ(left.view.Items().Count(), 6);
    ASSERT_EQ(right.view.Items().Count(), 1);

    // Three files onto the folder row "sub" of the other list: a move on one file system.
    left.Select({"a.txt", "b.txt", "c.txt"});
    const QImage expected = left.interaction->CreateMultiDragImage().toImage();
    const QImage wrongCount = CreateMultiDragImage(4, left.view.font()).toImage();
    const QPoint target = right.RowPoint("sub");
    const QPoint targetSize = right.CellPoint("sub", 1);  // an empty cell of the folder's row
    QImage shot;
    QPoint shotAt;
    // While the drag hovers over the target, the screen is grabbed once (the drag's own event loop runs
    // this timer).
    QTimer grabber;
    QObject::connect(&grabber, &QTimer::timeout, [&] {
      if (!shot.isNull() || !left.interaction->DragSource()) return;
      const QPoint now = QCursor::pos();
      if ((now - target).manhattanLength() > 2) return;
      PumpUntil([] { return false; }, 300);
      shotAt = QCursor::pos();
      const std::string file = tmp.File("shot.png");
      if (RunProgram({"import", "-window", "root", file}) == 0) shot.load(QString::fromStdString(file));
    });
    grabber.start(50);
    const pid_t drag = server.Spawn({"sh", "-c", "xdotool " + DragScript(left.RowPoint("b.txt"), target, false)});
    ASSERT_NE(drag, 0);
    ASSERT_TRUE(PumpUntil([&] { return fs::exists(dst + "/sub/c.txt"); }, 15000));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      EXPECT_TRUE(fs::exists(dst + "/sub/" + name)) << name;
      EXPECT_FALSE(fs::exists(src + "/" + name)) << name;
    }
    EXPECT_TRUE(PumpUntil([&] { return left.view.Items().Count() == 3; }, 8000));
    EXPECT_EQ(left.RowOf("a.txt"), -1);
    EXPECT_GE(left.RowOf("d.txt"), 0);
    EXPECT_EQ(right.view.Items().Count(), 1);  // they went into "sub", not into the shown folder
    grabber.stop();
    server.Stop(drag);

    // The drag image beside the pointer: the paper stack and "3 objects".
    ASSERT_FALSE(shot.isNull()) << "no screen grab during the drag";
    const int opaque = Opaque(expected);
    ASSERT_GT(opaque, 50);
    const QPoint origin = BestOrigin(shot, expected, shotAt);
    const int shown = Matching(shot, expected, origin);
    EXPECT_GE(shown, opaque * 95 / 100) << shown << " of " << opaque;
    // The strokes that tell "3" from "4" are there, those of "4" are not.
    const auto [three, threeShown] = OwnPixelsShown(shot, expected, wrongCount, origin);
    const auto [four, fourShown] = OwnPixelsShown(shot, wrongCount, expected, origin);
    ASSERT_GT(three, 5);
    ASSERT_GT(four, 5);
    EXPECT_GE(threeShown, three * 9 / 10) << threeShown << " of " << three;
    EXPECT_LT(fourShown, four / 2) << fourShown << " of " << four;
    // The folder row under the pointer is highlighted as the drop target.
    const QPalette palette = right.view.ActivePane()->palette();
    const QRgb cell = shot.pixel(targetSize);
    EXPECT_TRUE(Near(cell, palette.color(QPalette::Active, QPalette::Highlight).rgb()) ||
                Near(cell, palette.color(QPalette::Inactive, QPalette::Highlight).rgb()))
        << std::hex << cell;

    // Three files onto the other list's empty space with Ctrl: copied there.
    left.Select({"d.txt", "e.txt", "f.txt"});
    const pid_t copy =
        server.Spawn({"sh", "-c", "xdotool " + DragScript(left.RowPoint("e.txt"), right.EmptyPoint(), true)});
    ASSERT_NE(copy, 0);
    ASSERT_TRUE(PumpUntil([&] { return right.view.Items().Count() == 4; }, 15000));
    for (const char* name : {"d.txt", "e.txt", "f.txt"}) {
      EXPECT_TRUE(fs::exists(dst + "/" + name)) << name;
      EXPECT_TRUE(fs::exists(src + "/" + name)) << name;
      EXPECT_GE(right.RowOf(name), 0) << name;
      EXPECT_GE(left.RowOf(name), 0) << name;
    }
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(left.view.Items().Count(), 3);
    server.Stop(copy);

    // The right button pressed during a left-button drag cancels it: releasing the left button over the
    // folder row afterwards moves nothing.
    left.Select({"d.txt", "e.txt", "f.txt"});
    const std::string cancelScript = "xdotool mousemove " + Xy(left.RowPoint("d.txt")) +
                                     " sleep 0.4 mousedown 1 sleep 0.3 mousemove " +
                                     Xy(left.RowPoint("d.txt") + QPoint(30, 8)) + " sleep 0.3 mousemove " +
                                     Xy(target) + " sleep 0.6 mousedown 3 sleep 0.3 mouseup 3 sleep 0.3 mouseup 1";
    bool dragged = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { dragged = dragged || left.interaction->DragSource(); });
    watch.start(20);
    const pid_t cancel = server.Spawn({"sh", "-c", cancelScript});
    ASSERT_NE(cancel, 0);
    PumpUntil([] { return false; }, 4000);
    EXPECT_TRUE(dragged);
    EXPECT_TRUE(PumpUntil([&] { return !left.interaction->DragSource(); }, 8000));
    for (const char* name : {"d.txt", "e.txt", "f.txt"}) {
      EXPECT_TRUE(fs::exists(src + "/" + name)) << name;
      EXPECT_FALSE(fs::exists(dst + "/sub/" + name)) << name;
    }
    EXPECT_EQ(left.view.Items().Count(), 3);
    server.Stop(cancel);
  }
  app.reset();
}
