// Where windows open on a desktop of two monitors side by side (Qt's offscreen platform with two
// screens, the primary on the left): each opens on the monitor of the window it comes from, its frame
// within that monitor's work area; a window with nothing to come from opens on the primary monitor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/thumbviewer.h"
#include "editor/jpgcompress.h"
#include "framework/qt/windowplace.h"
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
