// The print dialog a user meets: on a private X server with openbox, "&Image(s)" opens Qt's real print
// dialog over the program's printer, which is set to write a PDF file; xdotool presses Return in it,
// and the file then holds the selected capture, one page in the job "Quorel".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPrinter>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/commands.h"
#include "app/core/capturefiles.h"
#include "app/mainwindow.h"
#include "framework/qt/printer.h"
#include "framework/qt/qtframework.h"
#include "imaging/canvas.h"
#include "imaging/formats/bmpgraphic.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/fakedesktop.h"
#include "support/mainwindowtest.h"
#include "support/pdfpeers.h"
#include "support/qtapp.h"
#include "support/testdirs.h"
#include "support/xserver.h"

using namespace quorel;
namespace fs = std::filesystem;

TEST(PrintDialogX11, ReturnInTheRealPrintDialogPrintsToTheChosenFile) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is missing";
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils missing";
  TTempWorkFolder work;
  TXServer server("1024x768x24");
  ASSERT_TRUE(server.Running());
  std::ofstream(work.path + "/rc.xml") << kOpenboxCloseKeyOnly;
  ASSERT_TRUE(server.StartOpenbox(work.path + "/rc.xml"));
  // This test program's own windows go to that server.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("WAYLAND_DISPLAY");
  const std::string runtime = work.path + "/runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  TScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.c_str());
  ReadyMainWindowTest(work);
  InstallQtFramework();

  const std::string pdf = work.path + "/chosen.pdf";
  QPrinter& printer = Printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));

  platform::FakeDesktop desk;
  TfrmMain window(desk.Services());
  InstallCommands(window);
  TBitmapGraphic picture;
  picture.NewImage(320, 240, ifTrueColor, nullptr, 0, 0);
  TDibCanvas(picture).FillRect(Rect(0, 0, 320, 240), RGB(0, 0, 0));
  TCaptureList& list = window.CaptureList();
  list.SetSelected(list.Add(WriteCaptureFile(picture, cfBmp, work.path + "/quorel")), true);
  window.show();

  // The dialog is modal: a second thread waits for it and presses Return in it.
  std::atomic<unsigned long> dialog{0};
  std::thread user([&] {
    dialog = server.WaitForWindow("Print");
    if (dialog != 0) {
      const std::string id = std::to_string(dialog.load());
      RunProgram({"xdotool", "windowactivate", "--sync", id});
      RunProgram({"xdotool", "sleep", "0.3", "key", "--clearmodifiers", "Return"});
    }
  });
  window.Images1perpage->trigger();
  user.join();
  ASSERT_NE(dialog.load(), 0u) << "no print dialog came up";

  ASSERT_TRUE(fs::exists(pdf));
  const TPdfInfo info = ReadPdfInfo(pdf);
  EXPECT_EQ(info.title, "Quorel");
  EXPECT_EQ(info.pages, 1);
  const std::vector<TPdfImage> images = ReadPdfImages(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].width, 320);
  EXPECT_EQ(images[0].height, 240);
}
