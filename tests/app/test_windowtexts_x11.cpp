// Texts that only a real desktop's fonts and frames can cut: this test program's own windows on a private
// X server with openbox, looked at in screenshots (ImageMagick's import). The main window's four choice
// boxes must show each item as fully as their lists do, and the print-error window its whole message
// without scrolling.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QTreeView>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "app/mainwindow.h"
#include "app/notedialogs.h"
#include "app/savecommands.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "imaging/dibgraphic.h"
#include "imaging/qt/imagescrollbox.h"
#include "platform/fakedesktop.h"
#include "support/mainwindowtest.h"
#include "support/testdirs.h"
#include "support/xcbapp.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

namespace {

QImage Screen(const std::string& file) {
  if (RunProgram({"import", "-window", "root", file}) != 0) return {};
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

int Distance(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The width of the text drawn in Box (screen pixels): from the first to the last column with a pixel
// away from its row's most common colour; 0 when none.
int InkWidth(const QImage& shot, const QRect& box) {
  int first = -1, last = -1;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    std::map<QRgb, int> counts;
    for (int x = box.left(); x <= box.right(); ++x) ++counts[shot.pixel(x, y)];
    const auto most = [](const auto& a, const auto& b) { return a.second < b.second; };
    const QRgb background = std::max_element(counts.begin(), counts.end(), most)->first;
    for (int x = box.left(); x <= box.right(); ++x)
      if (Distance(shot.pixel(x, y), background) > 90) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
  }
  return first < 0 ? 0 : last - first + 1;
}

// Clicks a point of Widget on the screen, as the user does.
void ClickAt(QWidget& widget, const QPoint& point) {
  const QPoint global = widget.mapToGlobal(point);
  ProgramOutput({"xdotool", "mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y()), "click", "1"});
}

// A true-colour picture file of Width x Height.
void WritePicture(const std::string& path, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(QColor(40, 120, 200));
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
}

// Lets the window system catch up: events for a while, then until the screen shows what was painted.
void Settle(int ms = 300) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One X server with openbox and the Qt application on it for the whole program.
class WindowTextsX11 : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"Xvfb", "openbox", "import"})
      if (!HaveProgram(tool)) return;
    work_ = new TTempWorkFolder;
    server_ = new TXServer("800x600x24");
    if (!server_->Running()) return;
    std::ofstream(work_->path + "/rc.xml") << kOpenboxCloseKeyOnly;
    if (!server_->StartOpenbox(work_->path + "/rc.xml")) return;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("WAYLAND_DISPLAY");
    const std::string runtime = work_->path + "/runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ReadyMainWindowTest(*work_);
    InstallQtFramework();
    ready_ = true;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no X server with openbox and ImageMagick";
  }
  std::string Shot(const std::string& name) const {
    const char* keep = std::getenv("QUOREL_KEEP_SCREENSHOTS");
    return (keep ? std::string(keep) : work_->path) + "/" + name + ".png";
  }

  static inline TTempWorkFolder* work_ = nullptr;
  static inline TXServer* server_ = nullptr;
  static inline bool ready_ = false;
};

}  // namespace

// Each item of the four choice boxes reads in the box as wide as in the box's list (which Qt makes
// wide enough for its items), so "User-Defined Rectangle" and "User-Defined Rectangle With Repeat" no
// longer look the same once chosen. The window keeps its width of 626 unless the boxes need more, and
// stays on the screen.
TEST_F(WindowTextsX11, EveryChoiceReadsInFullInItsBox) {
  platform::FakeDesktop desk;
  TfrmMain window(desk.Services());
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30000));
  Settle(500);
  const QRect desk800(0, 0, 800, 600);
  EXPECT_TRUE(desk800.contains(window.frameGeometry())) << "the window leaves the screen";
  EXPECT_GE(window.width(), 626);
  const std::vector<QComboBox*> boxes = {window.cboCapSelection, window.cboPrintSelection, window.cboDefaultFormat,
                                         window.cboViewPercent};
  int needed = 0;
  for (QComboBox* box : boxes) needed += box->minimumSizeHint().width();
  if (needed + 20 < 626) {
    EXPECT_EQ(window.width(), 626) << "the window grew although the boxes fit";
  }

  // Each item's width in its list.
  std::vector<std::vector<int>> inList(boxes.size());
  for (size_t b = 0; b < boxes.size(); ++b) {
    QComboBox* box = boxes[b];
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(PumpUntil([&] { return view->isVisible(); }));
    Settle();
    QImage shot = Screen(Shot("list" + std::to_string(b)));
    for (int i = 0; i < box->count(); ++i) {
      const QModelIndex index = box->model()->index(i, 0);
      if (!view->viewport()->rect().contains(view->visualRect(index))) {
        view->scrollTo(index);
        Settle();
        shot = Screen(Shot("list" + std::to_string(b)));
      }
      const QRect row = view->visualRect(index);
      // The row, inside the list's window less its border.
      const QRect popup = view->window()->geometry().adjusted(2, 2, -2, -2);
      const QRect onScreen = QRect(view->viewport()->mapToGlobal(row.topLeft()), row.size()).intersected(popup);
      inList[b].push_back(InkWidth(shot, onScreen.adjusted(1, 2, -1, -2)));
      EXPECT_GT(inList[b].back(), 0) << box->itemText(i).toStdString();
    }
    box->hidePopup();
    Settle();
  }

  // Each item shown in its box: one screenshot for the four boxes at a time, none of them with the focus
  // frame.
  window.lvPicNames->setFocus();
  for (int i = 0; i < window.cboViewPercent->count(); ++i) {
    for (QComboBox* box : boxes)
      if (i < box->count()) box->setCurrentIndex(i);
    Settle(150);
    const QImage shot = Screen(Shot("boxes"));
    for (size_t b = 0; b < boxes.size(); ++b) {
      QComboBox* box = boxes[b];
      if (i >= box->count()) continue;
      QStyleOptionComboBox option;
      option.initFrom(box);
      option.currentText = box->currentText();
      const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
      const QRect onScreen(box->mapToGlobal(field.topLeft()), field.size());
      EXPECT_NEAR(InkWidth(shot, onScreen.adjusted(1, 2, -1, -2)), inList[b][size_t(i)], 3)
          << "the box cuts \"" << box->itemText(i).toStdString() << "\"";
    }
  }
}

// The print-error window shows the whole message, file name first, without scrolling, and stays on the
// screen.
TEST_F(WindowTextsX11, ThePrintErrorWindowShowsItsWholeMessage) {
  const std::string name = "a capture with a rather long name from the meeting of last week.png";
  bool looked = false;
  // The window closes itself after 15 s; the test holds that back once it finds the window, so a loaded
  // machine's slow mapping is waited for (up to a minute) instead of closing the window unseen.
  const auto start = std::chrono::steady_clock::now();
  std::string seen = "never shown";
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* window = dynamic_cast<TfrmPrintError*>(QApplication::activeModalWidget());
    if (!window || looked) return;
    if (seen == "never shown") {
      window->StopTimer->SetEnabled(false);
      seen = "shown, never exposed";
    }
    if (!window->windowHandle() || !window->windowHandle()->isExposed()) {
      if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1)) window->btnOK->click();
      return;
    }
    looked = true;
    Settle(500);
    const QImage shot = Screen(Shot("print-error"));
    QPlainTextEdit* memo = window->moMessage;
    EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0) << "the message scrolls";
    EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(memo->toPlainText().startsWith(QString::fromStdString(name)));
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(window->frameGeometry()));
    // Ink on each of the lines the message wraps into, the first at the memo's top.
    const int lineHeight = memo->fontMetrics().lineSpacing();
    const QRect area(memo->viewport()->mapToGlobal(QPoint(0, 0)), memo->viewport()->size());
    const int lines = area.height() / lineHeight;
    EXPECT_GE(lines, 3);
    for (int line = 0; line < lines; ++line) {
      const QRect band(area.left(), area.top() + 4 + line * lineHeight, area.width(), lineHeight);
      EXPECT_GT(InkWidth(shot, band), 0) << "line " << line;
    }
    window->btnOK->click();
  });
  poll.start(100);
  ShowPrintError(nullptr, name);
  EXPECT_TRUE(looked) << "the print-error window was " << seen;
}

// Thirty captures need a vertical scroll bar in the capture list; the file names still fit beside it, so
// no horizontal one comes, and a click on a row leaves the header where it was (it scrolled sideways to
// show the clicked cell's column in full).
TEST_F(WindowTextsX11, TheCaptureListScrollsOnlyDownwards) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is missing";
  for (int i = 1; i <= 30; ++i) ASSERT_NO_FATAL_FAILURE(WritePicture(work_->WorkFile("pic" + std::to_string(i) + ".png"), 60, 40));
  platform::FakeDesktop desk;
  TfrmMain window(desk.Services());
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30000));
  Settle(500);
  QTreeView& list = *window.lvPicNames;
  ASSERT_EQ(list.model()->rowCount(), 30);
  EXPECT_TRUE(list.verticalScrollBar()->isVisible());
  EXPECT_FALSE(list.horizontalScrollBar()->isVisible()) << "a horizontal scroll bar although the names fit";

  for (int row : {3, 12}) {
    const QModelIndex name = list.model()->index(row, 1);
    ClickAt(*list.viewport(), list.visualRect(name).center());
    ASSERT_TRUE(PumpUntil([&] { return window.CaptureList().Selected() == row; })) << row;
    Settle(200);
    EXPECT_EQ(list.header()->offset(), 0) << "the header scrolled sideways";
    EXPECT_EQ(list.horizontalScrollBar()->value(), 0);
  }
  Screen(Shot("capture-list"));
  for (int i = 1; i <= 30; ++i) fs::remove(work_->WorkFile("pic" + std::to_string(i) + ".png"));
}

// Save As of two selected captures while the view shows the first: the view gets that picture back and
// the status line then names the file it was saved to, with its own size, not the second capture's old
// path and size. The line has the whole width of the window: no idle progress box cuts it.
TEST_F(WindowTextsX11, AfterSaveAsTheStatusLineNamesTheSavedFileInFull) {
  if (!HaveProgram("xdotool")) GTEST_SKIP() << "xdotool is missing";
  ASSERT_NO_FATAL_FAILURE(WritePicture(work_->WorkFile("pic1.png"), 300, 200));
  ASSERT_NO_FATAL_FAILURE(WritePicture(work_->WorkFile("pic2.png"), 200, 150));
  platform::FakeDesktop desk;
  TfrmMain window(desk.Services());
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 30000));
  Settle(500);
  EXPECT_FALSE(window.ProgressBar->isVisible()) << "the progress box shows while nothing runs";

  // A folder name that makes the saved path's line a little narrower than the window's status line.
  const QFontMetrics metrics(window.StatPanel->font());
  const int room = window.StatPanel->parentWidget()->width() - 40;
  std::string folder = work_->path + "/saved-";
  while (metrics.horizontalAdvance(QString::fromStdString(folder + "/first.png, 300x200, High Color")) < room) folder += "x";
  folder.pop_back();
  fs::create_directories(folder);
  const std::string first = folder + "/first.png", second = work_->path + "/second.png";
  const std::string line = first + ", 300x200, High Color";

  QTreeView& list = *window.lvPicNames;
  ClickAt(*list.viewport(), list.visualRect(list.model()->index(0, 1)).center());
  ASSERT_TRUE(PumpUntil([&] { return window.StatPanel->text().startsWith(QString::fromStdString(work_->WorkFile("pic1.png"))); }));
  window.CaptureList().SetSelected(1, true);
  {
    TScriptedMessages script;
    script.AnswerFile({first});
    script.AnswerFile({second});
    SaveAsCommand(window, "/no/program/folder");
    EXPECT_TRUE(script.Requests().empty()) << script.Requests().front().text;
  }
  ASSERT_TRUE(fs::exists(first) && fs::exists(second));
  Settle(300);
  EXPECT_EQ(window.StatPanel->text().toStdString(), line);
  EXPECT_EQ(window.MainImage().Graphic().Width(), 300);

  // The whole line is drawn.
  const QImage shot = Screen(Shot("status-line"));
  const QRect panel(window.StatPanel->mapToGlobal(QPoint(0, 0)), window.StatPanel->size());
  EXPECT_NEAR(InkWidth(shot, panel.adjusted(0, 2, 0, -2)), metrics.horizontalAdvance(QString::fromStdString(line)), 4)
      << "the status line is cut";
  for (const char* name : {"pic1.png", "pic2.png"}) fs::remove(work_->WorkFile(name));
}
