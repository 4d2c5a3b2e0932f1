// The capture program's windows as a user meets them: the program runs on a private X server with
// openbox, xdotool clicks and types, and what shows is read from screenshots (ImageMagick's import),
// from xwininfo and xprop, and from the files the program leaves. Each case is a window whose fault
// showed only with a real frame, window manager and activation: the banner screen's information box,
// the folder dialog's tree and caption, the thumbnails viewer after a View change, the link viewer after
// its message boxes and its note dialog, and the folder Save As opens in; and every window's frame on
// screens of 800 x 600 and 1366 x 768.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/core/linkdb.h"
#include "support/bannerscreen.h"
#include "support/programonx.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

// The frame openbox puts around a window: left, right, top, bottom.
std::vector<int> FrameExtents(const std::string& window) {
  std::istringstream in(ProgramOutput({"xprop", "-id", window, "-notype", "_NET_FRAME_EXTENTS"}));
  std::string word;
  std::vector<int> extents;
  while (in >> word)
    if (std::isdigit(static_cast<unsigned char>(word[0]))) extents.push_back(std::atoi(word.c_str()));
  return extents;
}

std::string WindowState(const std::string& window) {
  return ProgramOutput({"xprop", "-id", window, "-notype", "_NET_WM_STATE"});
}

std::string Title(const std::string& window) { return ProgramOutput({"xdotool", "getwindowname", window}); }

bool Gone(const std::string& window) {
  return WaitUntil([&] {
    std::string out;
    RunProgram({"xwininfo", "-id", window}, &out);
    return out.find("IsViewable") == std::string::npos;
  });
}

// Makes Window active and presses Keys in it, one after another.
void Keys(const std::string& window, const std::vector<std::string>& keys) {
  ProgramOutput({"xdotool", "windowactivate", "--sync", window});
  std::vector<std::string> argv{"xdotool", "key", "--delay", "300"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  ProgramOutput(argv);
}

QImage Screen(const std::string& file) {
  if (RunProgram({"import", "-window", "root", file}) != 0) return {};
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The columns that hold the title text in a window's title bar: every column between the frame's icon
// and its buttons with a pixel away from its row's most common colour. {first, last}, or {-1, -1}.
std::pair<int, int> TitleText(const QImage& shot, const std::string& window) {
  const TWindowArea area = WindowArea(window);
  const std::vector<int> frame = FrameExtents(window);
  if (frame.size() != 4) return {-1, -1};
  const int left = area.x - frame[0] + 22, right = area.x + area.width + frame[1] - 52;
  int first = -1, last = -1;
  for (int y = area.y - frame[2] + 3; y < area.y - 3; ++y) {
    std::map<QRgb, int> counts;
    for (int x = left; x < right; ++x) ++counts[shot.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts)
      if (count > most) most = count, background = colour;
    for (int x = left; x < right; ++x)
      if (Distance(shot.pixel(x, y), background) > 60) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
  }
  return {first, last};
}

class WindowsX11Test : public TProgramOnXTest {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import", "convert", "xterm"})
      if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
    ASSERT_NO_FATAL_FAILURE(StartServer(ScreenSize()));
  }
  virtual std::string ScreenSize() const { return "800x600x24"; }

  // Whether Window's frame, title bar included, lies on the screen (Width x Height); else where it is.
  static std::string FrameOffScreen(const std::string& window, int width, int height) {
    const TWindowArea area = WindowArea(window);
    const std::vector<int> frame = FrameExtents(window);
    if (frame.size() != 4) return "no frame";
    const int left = area.x - frame[0], top = area.y - frame[2];
    const int right = area.x + area.width + frame[1], bottom = area.y + area.height + frame[3];
    if (left >= 0 && top >= 0 && right <= width && bottom <= height) return "";
    return "frame " + std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right) + "," +
           std::to_string(bottom);
  }

  // Starts the program, clicks its banner screen away and returns its main window.
  std::string MainWindow() { return StartProgramToMainWindow(*server_); }

  // A capture file in the work folder.
  void Capture(const std::string& name, const char* colour = "red") {
    ASSERT_EQ(RunProgram({"convert", "-size", "120x90", std::string("xc:") + colour, "-type", "TrueColor",
                          "PNG24:" + Work(name)}),
              0);
  }

  // Where a test keeps its screenshots: a folder of the test's, or QUOREL_KEEP_SCREENSHOTS to look at.
  std::string Shot(const std::string& name) const {
    const char* keep = std::getenv("QUOREL_KEEP_SCREENSHOTS");
    return (keep ? std::string(keep) : work_.path) + "/" + name + ".png";
  }
};

}  // namespace

// "Click Here" on the banner screen opens its information box above the stay-on-top screen, active, so
// Return answers it; the screen is on top again afterwards and a click on its banner ends it at once.
TEST_F(WindowsX11Test, TheBannerScreensInformationBoxShowsAboveItAndIsAnsweredAtOnce) {
  ASSERT_NE(server_->Spawn({OwnProgram("quorel")}), 0);
  const std::string banner = FindWindow("^Quorel 4\\.5$");
  ASSERT_NE(banner, "") << "no banner screen";
  const TWindowArea screen = WindowArea(banner);
  // The offer's line is the screen's fifth, 168 to 190 of its 269 rows.
  ProgramOutput({"xdotool", "mousemove", std::to_string(screen.x + screen.width / 2),
                 std::to_string(screen.y + screen.height * 179 / 269), "click", "1"});
  const std::string box = FindWindow("^Quorel$");
  ASSERT_NE(box, "") << "no information box";
  ProgramOutput({"xdotool", "sleep", "0.5"});
  const QImage shot = Screen(Shot("banner-box"));
  ASSERT_FALSE(shot.isNull());
  // The box's face shows where it stands, not the teal screen.
  const TWindowArea face = WindowArea(box);
  int teal = 0;
  for (int y = face.y + 2; y < face.y + face.height - 2; y += 4)
    for (int x = face.x + 2; x < face.x + face.width - 2; x += 4)
      teal += Distance(shot.pixel(x, y), qRgb(0, 128, 128)) < 30;
  EXPECT_EQ(teal, 0) << "the box is under the banner screen";
  EXPECT_TRUE(WaitUntil([&] { return ProgramOutput({"xdotool", "getactivewindow"}) == box; }))
      << "the box is not active";

  ProgramOutput({"xdotool", "key", "Return"});
  ASSERT_TRUE(Gone(box)) << "Return did not answer the box";
  EXPECT_TRUE(WaitUntil([&] { return WindowState(banner).find("_NET_WM_STATE_ABOVE") != std::string::npos; }))
      << "the screen is no longer on top";
  // The banner: 72 to 132 of the 269 rows. The countdown has about 25 seconds to go.
  ProgramOutput({"xdotool", "mousemove", std::to_string(screen.x + screen.width / 2),
                 std::to_string(screen.y + screen.height * 102 / 269), "click", "1"});
  EXPECT_TRUE(Gone(banner)) << "the click on the banner was ignored";
  EXPECT_NE(FindWindow("^Quorel$"), "") << "no main window";
}

// Auto Save asks for a folder: the dialog opens with the last folder selected and in view, deep in a
// long tree, and is wide enough for its caption, whose text reads as in an xterm as wide as the screen.
TEST_F(WindowsX11Test, TheFolderDialogShowsItsFolderAndItsWholeCaption) {
  const std::string deep = File("tree");
  for (int i = 1; i <= 40; ++i) fs::create_directories(deep + "/folder" + std::to_string(i));
  const std::string target = deep + "/folder39/pictures of the week/target";
  fs::create_directories(target);
  std::ofstream(Work("lastsave.dat")) << target << "\r\n";
  Capture("pic1.png");
  const std::string window = MainWindow();
  ASSERT_NE(window, "");
  Keys(window, {"alt+e", "a", "alt+f", "s"});  // Select All, Auto Save
  const std::string caption = "Save Selected Images To " + target;
  const std::string dialog = FindWindow("^Save Selected Images To ");
  ASSERT_NE(dialog, "") << "no folder dialog";
  EXPECT_EQ(Title(dialog), caption);
  ProgramOutput({"xdotool", "sleep", "1.5"});  // the tree's folders come in
  const QImage shot = Screen(Shot("folder-dialog"));
  ASSERT_FALSE(shot.isNull());

  // The selected row: the only band of the selection's blue in the dialog.
  const TWindowArea area = WindowArea(dialog);
  int selected = 0;
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const QColor c = QColor(shot.pixel(x, y));
      selected += c.blue() > 150 && c.red() < 100 && c.green() > 100 && c.green() < 180;
    }
  EXPECT_GT(selected, 1000) << "the selected folder is not in view";

  // The same title in an xterm as wide as the screen is drawn in full; the dialog's must read the same.
  const std::pair<int, int> text = TitleText(shot, dialog);
  ASSERT_GE(text.first, 0);
  ASSERT_NE(server_->Spawn({"xterm", "-T", caption, "-geometry", "125x2+0+480"}), 0);
  const std::string xterm = FindWindow("^" + caption + "$", dialog);
  ASSERT_NE(xterm, "");
  ProgramOutput({"xdotool", "sleep", "0.5"});
  const std::pair<int, int> full = TitleText(Screen(Shot("folder-caption")), xterm);
  ASSERT_GE(full.first, 0);
  EXPECT_NEAR(text.second - text.first, full.second - full.first, 1) << "the caption is cut";
  EXPECT_LE(area.x + area.width, 800);
  Keys(dialog, {"Escape"});
}

// A View change in the thumbnails viewer leaves it maximised, with its title bar on the screen.
TEST_F(WindowsX11Test, TheThumbnailsViewerStaysMaximisedAfterAViewChange) {
  for (const char* name : {"pic1.png", "pic2.png", "pic3.png"}) Capture(name, "navy");
  const std::string window = MainWindow();
  ASSERT_NE(window, "");
  Keys(window, {"alt+t", "l", "s"});  // Thumbnails > Low Quality > Small
  const std::string viewer = FindWindow("^Thumbnail Viewer - 3 images$");
  ASSERT_NE(viewer, "");
  ProgramOutput({"xdotool", "sleep", "1"});
  const auto maximised = [&] {
    const std::string state = WindowState(viewer);
    return state.find("MAXIMIZED_VERT") != std::string::npos && state.find("MAXIMIZED_HORZ") != std::string::npos;
  };
  ASSERT_TRUE(maximised());
  const TWindowArea before = WindowArea(viewer);
  // View > High Quality > Medium, then Low Quality > Large.
  for (const std::vector<std::string>& keys : {std::vector<std::string>{"alt+v", "Down", "Right", "Down", "Return"},
                                               std::vector<std::string>{"alt+v", "Right", "Down", "Down", "Return"}}) {
    Keys(viewer, keys);
    ProgramOutput({"xdotool", "sleep", "2.5"});  // the pause and the new grid
    EXPECT_TRUE(maximised()) << WindowState(viewer);
    const TWindowArea after = WindowArea(viewer);
    const std::vector<int> frame = FrameExtents(viewer);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_GE(after.y - frame[2], 0) << "the title bar is above the screen";
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
  }
  Screen(Shot("thumbnails-view"));
}

// The link viewer's activation re-reads its records and drops those whose picture is gone. Closing one
// of its message boxes is no activation: a picture removed meanwhile keeps its record through the
// selection message and through Delete's question; the return from the note dialog is one, and drops it.
TEST_F(WindowsX11Test, TheLinkViewerCountsTheNoteDialogsReturnNotItsMessageBoxes) {
  const std::string shots = File("shots");
  fs::create_directory(shots);
  std::vector<std::string> paths, urls;
  for (int i = 1; i <= 4; ++i) {
    paths.push_back(shots + "/page" + std::to_string(i) + ".png");
    ASSERT_EQ(RunProgram({"convert", "-size", "160x120", "plasma:fractal", "-seed", std::to_string(i), paths.back()}),
              0);
    urls.push_back("http://example.com/" + std::to_string(i));
  }
  RewriteLinks(paths, urls);
  // The pictures the database still records, by name.
  const auto recorded = [&] {
    std::vector<std::string> names;
    for (const TLinkRecord& r : ReadLinkFile(Work("urlpath.dat"))) names.push_back(fs::path(r.path).filename());
    return names;
  };
  const std::string window = MainWindow();
  ASSERT_NE(window, "");
  Keys(window, {"alt+p", "z"});
  const std::string viewer = FindWindow("^ZivOduz Viewer$");
  ASSERT_NE(viewer, "");
  ProgramOutput({"xdotool", "sleep", "1.5"});  // the cells come in
  using Names = std::vector<std::string>;

  // View/Edit Comment with nothing selected: the selection message. The second picture goes meanwhile.
  Keys(viewer, {"alt+f", "v"});
  std::string box = FindWindow("^Error$");
  ASSERT_NE(box, "") << "no selection message";
  fs::remove(paths[1]);
  Keys(box, {"Return"});
  ASSERT_TRUE(Gone(box));
  ProgramOutput({"xdotool", "sleep", "1"});
  EXPECT_EQ(recorded(), (Names{"page1.png", "page2.png", "page3.png", "page4.png"}))
      << "the message's return was an activation";

  // Selects the record in Col, Row of the grid (cells 120 x 90 with 2-pixel lines, below a menu bar of
  // 20 to 35 pixels), runs the File menu's item Key and answers Yes to the question captioned Caption.
  const auto ask = [&](int col, int row, const std::string& name, const char* key, const std::string& caption) {
    ProgramOutput({"xdotool", "mousemove", "--window", viewer, std::to_string(col * 122 + 60),
                   std::to_string(row * 92 + 45 + 27), "click", "1"});
    ASSERT_NE(FindWindow("^ZivOduz Viewer - .*" + name + "$"), "") << name;
    Keys(viewer, {"alt+f", key});
    const std::string question = FindWindow("^" + caption + "$");
    ASSERT_NE(question, "") << "no question " << caption;
    Keys(question, {"alt+y"});
    ASSERT_TRUE(Gone(question));
  };

  // Delete the fourth record, in the grid's second row on the right.
  ASSERT_NO_FATAL_FAILURE(ask(1, 1, "page4\\.png", "d", "Delete"));
  ProgramOutput({"xdotool", "sleep", "1"});
  EXPECT_FALSE(fs::exists(paths[3]));
  EXPECT_EQ(recorded(), (Names{"page1.png", "page2.png", "page3.png"})) << "the question's return was an activation";

  // The note of the first record: the question, then the note dialog; its return re-reads the records.
  ASSERT_NO_FATAL_FAILURE(ask(0, 0, "page1\\.png", "v", "Comment"));
  const std::string note = FindWindow("^Note$");
  ASSERT_NE(note, "") << "no note dialog";
  ProgramOutput({"xdotool", "type", "--delay", "20", "seen on the front page"});
  Keys(note, {"Return"});
  ASSERT_TRUE(Gone(note));
  EXPECT_TRUE(WaitUntil([&] { return recorded() == Names{"page1.png", "page3.png"}; }))
      << "the note dialog's return was no activation";
  Screen(Shot("link-viewer"));
}

// Save As opens in the user's pictures folder, and then in the folder of the last Save As: Return with
// the offered name saves there, never into the work folder the captures are in.
TEST_F(WindowsX11Test, SaveAsOpensInThePicturesFolderThenWhereTheLastSaveWent) {
  const std::string home = File("home"), out = File("out");
  fs::create_directories(home + "/Pictures");
  fs::create_directories(out);
  TScopedEnv homeEnv("HOME", home.c_str());
  for (const char* name : {"pic1.png", "pic2.png", "pic3.png"}) Capture(name, "olive");
  const std::string window = MainWindow();
  ASSERT_NE(window, "");
  Keys(window, {"alt+e", "a", "alt+f", "a"});  // Select All, Save As
  std::string dialog = FindWindow("^Save As$");
  ASSERT_NE(dialog, "") << "no Save As dialog";
  ProgramOutput({"xdotool", "sleep", "0.5"});
  Keys(dialog, {"Return"});
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(home + "/Pictures/pic1.png"); })) << "not saved into Pictures";

  dialog = FindWindow("^Save As$", dialog);
  ASSERT_NE(dialog, "") << "no Save As dialog for the second capture";
  ProgramOutput({"xdotool", "sleep", "0.5"});
  Keys(dialog, {"ctrl+a"});
  ProgramOutput({"xdotool", "type", "--delay", "10", out + "/second.png"});
  Keys(dialog, {"Return"});
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(out + "/second.png"); }));

  dialog = FindWindow("^Save As$", dialog);
  ASSERT_NE(dialog, "") << "no Save As dialog for the third capture";
  ProgramOutput({"xdotool", "sleep", "0.5"});
  Keys(dialog, {"Return"});
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(out + "/pic3.png"); })) << "not saved where the last Save As went";
  EXPECT_FALSE(fs::exists(home + "/Pictures/pic3.png"));
}

namespace {

class WindowsOnScreenTest : public WindowsX11Test, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
  std::string ScreenSize() const override {
    return std::to_string(GetParam().first) + "x" + std::to_string(GetParam().second) + "x24";
  }
};

}  // namespace

// Every window opens with its frame and title bar on the screen, down to 800 x 600: the main window, the
// thumbnails viewer, the link viewer, the editor from the main window and the editor on its own.
TEST_P(WindowsOnScreenTest, EveryWindowOpensWithItsFrameOnTheScreen) {
  const auto [width, height] = GetParam();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  Capture("pic1.png", "navy");
  const std::string shots = File("shots");
  fs::create_directory(shots);
  std::vector<std::string> paths, urls;
  for (int i = 1; i <= 2; ++i) {
    paths.push_back(shots + "/page" + std::to_string(i) + ".png");
    ASSERT_EQ(RunProgram({"convert", "-size", "160x120", "plasma:fractal", paths.back()}), 0);
    urls.push_back("http://example.com/" + std::to_string(i));
  }
  RewriteLinks(paths, urls);
  const std::string main = MainWindow();
  ASSERT_NE(main, "");
  EXPECT_EQ(FrameOffScreen(main, width, height), "") << "main window";

  struct Opened {
    const char* what;
    std::vector<std::vector<std::string>> menus;  // walked in the main window, one after another
    const char* title;
  };
  for (const Opened& o : {Opened{"thumbnails viewer", {{"alt+t", "l", "s"}}, "^Thumbnail Viewer - 1 images$"},
                          Opened{"link viewer", {{"alt+p", "z"}}, "^ZivOduz Viewer$"},
                          Opened{"editor", {{"alt+e", "a"}, {"alt+i", "e"}}, "pic1\\.png$"}}) {
    SCOPED_TRACE(o.what);
    ProgramOutput({"xdotool", "windowactivate", "--sync", main});
    for (const std::vector<std::string>& keys : o.menus) ASSERT_TRUE(PressMenuKeys(keys));
    const std::string window = FindWindow(o.title, main);
    ASSERT_NE(window, "");
    ProgramOutput({"xdotool", "sleep", "1"});
    Screen(Shot(std::string(o.what) + "-" + size));
    EXPECT_EQ(FrameOffScreen(window, width, height), "");
    Keys(window, {"alt+F4"});
    ASSERT_TRUE(Gone(window));
  }

  ASSERT_NE(server_->Spawn({OwnProgram("quoreledit"), Work("pic1.png")}), 0);
  const std::string alone = FindWindow("pic1\\.png$", main);
  ASSERT_NE(alone, "") << "no editor on its own";
  ProgramOutput({"xdotool", "sleep", "1"});
  Screen(Shot("quoreledit-" + size));
  EXPECT_EQ(FrameOffScreen(alone, width, height), "") << "editor on its own";
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowsOnScreenTest,
                         ::testing::Values(std::make_pair(800, 600), std::make_pair(1366, 768)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });
