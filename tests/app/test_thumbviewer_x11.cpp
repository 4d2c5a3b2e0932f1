// The thumbnails viewer as a user meets it: the program runs on a private X server with openbox and
// twelve captures an earlier run left; Thumbnails > Low Quality > Small opens the viewer, xdotool clicks
// cell 3 and Shift-clicks cell 6, and `import -window` shows red frames around cells 3 to 6 only and
// their labels in yellow; a right click on a cell opens the pop-up menu.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/bannerscreen.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;

namespace {

// Small cells on an 800-pixel screen: seven columns, cells 88 x 68 whose left edges are 108 apart from 20.
constexpr int kColumns = 7;
int CellLeft(int cell) { return 108 * ((cell - 1) % kColumns + 1) - 88; }
int CellTop(int cell) { return 103 * ((cell - 1) / kColumns + 1) - 68; }

bool Red(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool Yellow(QRgb p) { return qRed(p) > 180 && qGreen(p) > 180 && qBlue(p) < 90; }

QImage Shot(const std::string& window, const std::string& file) {
  if (RunProgram({"import", "-window", window, file}) != 0) return {};
  return QImage(QString::fromStdString(file));
}

TEST(ThumbViewerX11, ClicksSelectCellsWithRedFramesAndYellowLabels) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "convert", "import"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  TTempWorkFolder work;
  TXServer server("800x600x24");
  ASSERT_TRUE(server.Running());
  PrepareProgramEnvironment(work);
  const std::string quorel = work.path + "/quorel";
  for (int i = 1; i <= 12; ++i) {
    std::ostringstream colour;
    colour << "rgb(" << (i * 20) % 256 << "," << (i * 50) % 256 << ",200)";
    ASSERT_EQ(RunProgram({"convert", "-size", "200x150", "xc:" + colour.str(), "-type", "TrueColor",
                          "PNG24:" + quorel + "/pic" + std::to_string(i) + ".png"}),
              0);
  }
  std::ofstream(work.path + "/rc.xml") << kOpenboxCloseKeyOnly;
  ASSERT_TRUE(server.StartOpenbox(work.path + "/rc.xml"));

  const std::string mainWindow = StartProgramToMainWindow(server);
  ASSERT_FALSE(mainWindow.empty());
  ProgramOutput({"xdotool", "windowactivate", "--sync", mainWindow});
  ASSERT_TRUE(PressMenuKeys({"alt+t", "l", "s"}));

  const unsigned long id = server.WaitForWindow("Thumbnail Viewer - 12 images");
  ASSERT_NE(id, 0u);
  const std::string viewer = std::to_string(id);
  // The grid sits below the menu bar; its height is found from the first frame drawn.
  const int menu = 25;  // a guess that keeps the click inside the 68-pixel cell for any usual menu bar
  const auto centre = [&](int cell) {
    return std::vector<std::string>{std::to_string(CellLeft(cell) + 44), std::to_string(CellTop(cell) + 34 + menu)};
  };
  ProgramOutput({"xdotool", "sleep", "1.5"});  // the pictures come in
  std::vector<std::string> move{"xdotool", "mousemove", "--window", viewer};
  auto at = [&](int cell) {
    std::vector<std::string> argv = move;
    for (const std::string& s : centre(cell)) argv.push_back(s);
    return argv;
  };
  std::vector<std::string> click3 = at(3);
  click3.insert(click3.end(), {"click", "1"});
  ProgramOutput(click3);
  std::vector<std::string> click6 = at(6);
  click6.insert(click6.end(), {"keydown", "shift", "click", "1", "keyup", "shift"});
  ProgramOutput(click6);
  ProgramOutput({"xdotool", "sleep", "0.5"});

  const QImage shot = Shot(viewer, work.path + "/viewer.png");
  ASSERT_FALSE(shot.isNull());
  // The top line of cell 3's frame: the first red pixel down the column inside its frame.
  const int x3 = CellLeft(3) + 10;
  int frameTop = -1;
  for (int y = 0; y < shot.height() && frameTop < 0; ++y)
    if (Red(shot.pixel(x3, y))) frameTop = y;
  ASSERT_GE(frameTop, 0) << "no red frame above cell 3";
  const int gridTop = frameTop + 3 - CellTop(3);  // where the grid begins in the window
  for (int cell = 1; cell <= 12; ++cell) {
    const int left = CellLeft(cell), top = CellTop(cell) + gridTop;
    const bool selected = cell >= 3 && cell <= 6;
    EXPECT_EQ(Red(shot.pixel(left - 3, top + 30)), selected) << "left frame line of cell " << cell;
    EXPECT_EQ(Red(shot.pixel(left + 88 + 1, top + 30)), selected) << "right frame line of cell " << cell;
    EXPECT_EQ(Red(shot.pixel(left + 40, top + 68 + 1)), selected) << "bottom frame line of cell " << cell;
    int yellow = 0, white = 0;
    for (int y = top + 72; y < top + 72 + 14 && y < shot.height(); ++y)
      for (int x = left; x < left + 88; ++x) {
        const QRgb p = shot.pixel(x, y);
        yellow += Yellow(p);
        white += qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
      }
    EXPECT_EQ(yellow > 0, selected) << "label of cell " << cell;
    EXPECT_EQ(white > 0, !selected) << "label of cell " << cell;
  }

  // A right click on cell 12 opens the pop-up menu over the empty black rows below it.
  const std::string root = work.path + "/root";
  const QImage before = Shot("root", root + "1.png");
  std::vector<std::string> right = at(12);
  right.insert(right.end(), {"click", "3", "sleep", "0.5"});
  ProgramOutput(right);
  const std::string where = ProgramOutput({"xdotool", "getmouselocation", "--shell"});
  int mx = 0, my = 0;
  std::sscanf(where.c_str(), "X=%d\nY=%d", &mx, &my);
  const QImage after = Shot("root", root + "2.png");
  ASSERT_FALSE(before.isNull());
  ASSERT_FALSE(after.isNull());
  const QPoint probe(mx + 30, my + 90);
  EXPECT_EQ(before.pixel(probe) & 0xFFFFFF, 0u);
  EXPECT_NE(after.pixel(probe) & 0xFFFFFF, 0u) << "no pop-up menu below the click";
  ProgramOutput({"xdotool", "key", "Escape"});
}

}  // namespace
