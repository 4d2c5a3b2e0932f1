// Where windows open on a desktop of two monitors side by side (Qt's offscreen platform with two
// screens, the primary on the left): each opens on the monitor of the window it comes from, its frame
// within that monitor's work area; a window with nothing to come from opens on the primary monitor. The
// message boxes too: each opens over the window it belongs to, and within its monitor however long its
// text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>

#include "app/core/linkdb.h"
#include "app/linkviewer.h"
#include "app/mainwindow.h"
#include "app/savecommands.h"
#include "app/thumbviewer.h"
#include "editor/jpgcompress.h"
#include "framework/dialogs.h"
#include "framework/qt/qtframework.h"
#include "framework/qt/windowplace.h"
#include "imaging/dibgraphic.h"
#include "imaging/registry.h"
#include "support/fakeservices.h"
#include "support/mainwindowtest.h"
#include "support/testdirs.h"

using namespace quorel;

namespace {

// Two 800 x 600 monitors, left and right, with frames around windows; made before the application.
void TwoMonitors() {
  static const TTempDir config;
  static const std::string file = config.path + "/screens.json";
  static const bool written = [] {
    const auto screen = [](const char* name, int x) {
      return std::string(R"({"name": ")") + name + R"(", "x": )" + std::to_string(x) +
             R"(, "y": 0, "width": 800, "height": 600, "logicalDpiX": 96, "logicalDpiY": 96})";
    };
    std::ofstream(file) << R"({"windowFrameMargins": true, "screens": [)" << screen("left", 0) << ","
                        << screen("right", 800) << "]}";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).c_str(), 1);
    return true;
  }();
  (void)written;
}

const QRect kLeft(0, 0, 800, 600), kRight(800, 0, 800, 600);

std::string Text(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
         std::to_string(r.y());
}

// A message box as the program's own handler showed it, answered at once (No where it asks, else OK).
struct TShownBox {
  std::string text;
  QRect frame;     // the box with its frame
  QRect monitor;   // the geometry of the box's monitor
  QRect buttons;   // the box's buttons, on the desktop
};

// The program's own (Qt) message boxes while it lives, as in the program from its start; Shown tells
// the boxes an action made it show, each answered at once.
class TProgramBoxes {
public:
  TProgramBoxes() : previous_(SetMessageHandler(nullptr)), previousDialogs_(SetDialogHandlers({})) { InstallQtFramework(); }
  ~TProgramBoxes() {
    SetMessageHandler(previous_);
    SetDialogHandlers(previousDialogs_);
  }

  std::vector<TShownBox> Shown(const std::function<void()>& act) {
    std::vector<TShownBox> shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      QRect buttons;
      for (QAbstractButton* button : box->buttons())
        buttons |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
      shown.push_back({box->text().toStdString(), box->frameGeometry(), box->screen()->geometry(), buttons});
      box->done(box->standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
    });
    answer.start(10);
    act();
    return shown;
  }

private:
  TMessageHandler previous_;
  TDialogHandlers previousDialogs_;
};

class WindowPlacing : public ::testing::Test {
protected:
  WindowPlacing() {
    TwoMonitors();
    ReadyMainWindowTest(work_);
  }
  void SetUp() override { ASSERT_EQ(QGuiApplication::screens().size(), 2); }

  // A shown window of the program at Where.
  std::unique_ptr<QWidget> Origin(const QRect& where) {
    auto window = std::make_unique<QWidget>();
    window->setGeometry(where);
    window->show();
    QApplication::processEvents();
    return window;
  }

  TTempWorkFolder work_;
};

}  // namespace

// The helper the windows use: centred in the work area of the origin's monitor, the frame included; a
// window larger than that area is made smaller; without an origin, the primary monitor.
TEST_F(WindowPlacing, AWindowIsCentredOnTheMonitorOfTheWindowItComesFrom) {
  struct Case {
    const char* what;
    QRect origin;  // empty: no window to come from
    QSize size;
    QRect monitor;
  };
  for (const Case& c : {Case{"from the right monitor", QRect(1000, 100, 300, 200), QSize(400, 300), kRight},
                        Case{"from the left monitor", QRect(100, 100, 300, 200), QSize(400, 300), kLeft},
                        Case{"larger than the monitor", QRect(900, 50, 300, 200), QSize(800, 600), kRight},
                        Case{"from nothing", QRect(), QSize(400, 300), kLeft}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QWidget> origin = c.origin.isEmpty() ? nullptr : Origin(c.origin);
    QWidget window;
    window.resize(c.size);
    CentreOnScreenOf(window, origin.get());
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.screen()->geometry(), c.monitor);
    EXPECT_TRUE(c.monitor.contains(window.frameGeometry())) << Text(window.frameGeometry());
    EXPECT_LE(std::abs(window.frameGeometry().center().x() - c.monitor.center().x()), c.origin.isEmpty() ? 8 : 1)
        << "the frame is guessed while no window shows";
  }
}

// The JPEG Save Options dialog opens centred on the monitor of the window that saves.
TEST_F(WindowPlacing, TheJpegSaveOptionsOpenOnTheMonitorOfTheSavingWindow) {
  for (const QRect& monitor : {kRight, kLeft}) {
    std::unique_ptr<QWidget> owner = Origin(QRect(monitor.x() + 200, 150, 300, 200));
    TfrmJPEGCompression dialog(owner.get());
    QRect shown;
    QTimer::singleShot(0, &dialog, [&] {
      shown = dialog.frameGeometry();
      dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(monitor.contains(shown)) << Text(shown);
    EXPECT_LE(std::abs(shown.center().x() - monitor.center().x()), 1);
  }
}

// The thumbnails viewer opens maximised on the monitor of the main window.
TEST_F(WindowPlacing, TheThumbnailsViewerIsMaximisedOnTheMonitorOfTheMainWindow) {
  for (const QRect& monitor : {kRight, kLeft}) {
    TRecordingServices services;
    services.MainWindow().setGeometry(monitor.x() + 100, 80, 626, 460);
    services.MainWindow().show();
    QApplication::processEvents();
    TfrmThumb viewer(services);
    QRect shown;
    bool maximised = false;
    QTimer::singleShot(0, &viewer, [&] {
      shown = viewer.geometry();
      maximised = viewer.isMaximized();
      viewer.close();
    });
    viewer.Exec(&services.MainWindow());
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(monitor.contains(shown)) << Text(shown);
  }
}

// A message box opens over the window it belongs to: the main window's questions (Delete's
// "Confirmation", the exit question) on the main window's monitor, the link viewer's "Error" on the
// viewer's.
TEST_F(WindowPlacing, MessageBoxesOpenOnTheMonitorOfTheirWindow) {
  const std::string picture = work_.WorkFile("pic1.bmp");
  TDibGraphic image;
  image.NewImage(20, 10, ifTrueColor, nullptr, 0, 0);
  const auto file = CreateGraphicForFile(picture);
  file->Assign(&image);
  file->SaveToFile(picture);
  AddLink(picture, "http://example.com/", {}, false);
  TProgramBoxes program;
  for (const QRect& monitor : {kRight, kLeft}) {
    SCOPED_TRACE(Text(monitor));
    TfrmMain main;  // lists the capture it finds in the work folder
    InstallSaveCommands(main);
    main.move(monitor.x() + 100, 80);
    main.show();
    main.activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(main.CaptureList().Count(), 1);
    main.CaptureList().SelectAll();

    std::vector<TShownBox> boxes = program.Shown([&] {
      main.Delete1->trigger();
      main.Exit2->trigger();
      TfrmURLImg viewer(main, &main);
      ASSERT_TRUE(viewer.Open());
      QTimer::singleShot(50, &viewer, [&] {
        viewer.GotoURL1->trigger();  // nothing selected
        viewer.close();
      });
      viewer.Exec();
    });
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Are you sure you want to delete the image(s)?");
    EXPECT_EQ(boxes[1].text, "Do you want to DELETE unsaved images?");
    EXPECT_EQ(boxes[2].text, "You must first left click on an image to select it.");
    for (const TShownBox& box : boxes) {
      SCOPED_TRACE(box.text);
      EXPECT_EQ(box.monitor, monitor);
      EXPECT_TRUE(monitor.contains(box.frame)) << Text(box.frame);
      EXPECT_LE(std::abs(box.frame.center().x() - monitor.center().x()), 1) << Text(box.frame);
    }
    EXPECT_EQ(main.CaptureList().Count(), 1);  // both questions answered No
    EXPECT_TRUE(main.isVisible());
  }
}

// However long its text, a box keeps within its monitor's work area with its buttons on it: a text too
// tall is cut, and says so.
TEST_F(WindowPlacing, ABoxOfALongTextKeepsWithinItsMonitorWithItsButtons) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "/usr/bin/xdg-email: 786: browser" + std::to_string(i) + ": not found\n";
  const std::string word(3000, 'w');
  TProgramBoxes program;
  for (const QRect& monitor : {kRight, kLeft}) {
    std::unique_ptr<QWidget> owner = Origin(QRect(monitor.x() + 200, 150, 300, 200));
    owner->activateWindow();
    QApplication::processEvents();
    const std::vector<TShownBox> boxes = program.Shown([&] {
      MessageDlg(lines + "the last line", "Error", TMsgDlgType::mtError, mbOK);
      MessageDlg(word, "Error", TMsgDlgType::mtError, mbOK);
      MessageDlg("Short and whole.", "Error", TMsgDlgType::mtError, mbOK);
    });
    ASSERT_EQ(boxes.size(), 3u);
    for (const TShownBox& box : boxes) {
      SCOPED_TRACE(box.text.substr(0, 40));
      EXPECT_EQ(box.monitor, monitor);
      EXPECT_TRUE(monitor.contains(box.frame)) << Text(box.frame);
      EXPECT_TRUE(box.frame.contains(box.buttons)) << Text(box.buttons);
    }
    EXPECT_TRUE(boxes[0].text.starts_with("/usr/bin/xdg-email: 786: browser0: not found"));
    EXPECT_TRUE(boxes[0].text.ends_with("...")) << boxes[0].text;
    EXPECT_EQ(boxes[2].text, "Short and whole.");
  }
}
