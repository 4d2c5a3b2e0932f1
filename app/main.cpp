// The program's entry: checks for an X display, keeps to one running instance per user, makes sure the
// work folder can be used, and brings up the main window with the image library and the dialog seams in
// place. The program ends when the main window's close is accepted.
#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/bannerscreen.h"
#include "app/commands.h"
#include "app/mainwindow.h"
#include "app/singleinstance.h"
#include "framework/dialogs.h"
#include "framework/guard.h"
#include "framework/printgate.h"
#include "framework/qt/qtframework.h"
#include "framework/qt/screenwatch.h"
#include "framework/workfolder.h"
#include "imaging/qt/printlayouts.h"
#include "imaging/registry.h"
#include "platform/displayinfo.h"
#include "platform/x11/x11desktop.h"

using namespace quorel;

namespace {

// Qt ends the process when its X connection fails; the program says why and returns 1 instead.
bool XDisplayReachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::strncmp(platform, "xcb", 3) != 0) return true;  // offscreen, vnc, ...: not X
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  if (!ok) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "Cannot open the X display %s.\n", name && *name ? name : "(DISPLAY is not set)");
  }
  return ok;
}

bool WaylandSession() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (type && std::strcmp(type, "wayland") == 0) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a pipe or socket whose reader is gone (standard error in a closed pipe, a helper program
  // that ended) fails with EPIPE instead of ending the program.
  signal(SIGPIPE, SIG_IGN);
  setenv("QT_QPA_PLATFORM", "xcb", 0);  // X11 unless the user chose otherwise
  if (!XDisplayReachable()) return 1;

  TGuardedApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorel"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorel.png")));
  QApplication::setQuitOnLastWindowClosed(false);
  InitImagingLibrary();
  InstallQtFramework();
  InstallPrintFailureReports();
  WatchScreens();
  // A print lets events through without keys, clicks and close requests, which Qt holds until the next
  // event from the X server: one is made as each print ends, so a close asked for during it is answered
  // then, not at the next move of the pointer.
  SetPrintEndedHandler(platform::WakeOwnConnection);

  try {
    WorkFolder();
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return 1;
  }

  TSingleInstance instance;
  const TSingleInstance::TState guard = instance.Acquire(TSingleInstance::DefaultFolder());
  if (guard == TSingleInstance::TState::AlreadyRunning) {
    MessageDlg("Quorel is already running.", "Warning", TMsgDlgType::mtError, mbOK);
    instance.AskFirstToShow(2000);
    return 0;
  }
  // Without the guard another instance may be using the work folder: this one keeps its hands off the
  // captures it finds there.
  const TfrmMain::TWorkFolderUse folderUse =
      guard == TSingleInstance::TState::First ? TfrmMain::TWorkFolderUse::Owned : TfrmMain::TWorkFolderUse::Shared;
  if (folderUse == TfrmMain::TWorkFolderUse::Shared)
    MessageDlg(instance.Failure() + "\n" +
                   "Quorel cannot tell whether another Quorel is running. The captures already in its work folder "
                   "are neither listed nor deleted; only the captures taken now are.",
               "Warning", TMsgDlgType::mtWarning, mbOK);

  if (WaylandSession())
    MessageDlg("Quorel captures the screen and listens for its hotkeys through X11. In this Wayland session "
               "captures and hotkeys may not work; log in to an X11 session to use them.",
               "Warning", TMsgDlgType::mtWarning, mbOK);

  // The desktop services (hotkeys, screen grabs, ...) over the program's own X connection; on a platform
  // other than X11 (offscreen, say) the program runs without them.
  std::unique_ptr<platform::X11Desktop> desktop;
  platform::DesktopServices services;
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    try {
      desktop = platform::X11Desktop::Open();
      services = desktop->Services();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }

  // The banner screen comes before the main window exists.
  ShowBannerScreen();

  try {
    TfrmMain window(services, nullptr, folderUse);
    InstallCommands(window);
    QObject::connect(&instance, &TSingleInstance::showRequested, &window,
                     [&window] { RunGuarded([&window] { window.ShowQuorel(); }); });
    // An accepted close ends the event loop whatever other window is open. (QCoreApplication::quit would
    // first ask every top-level window to close and give up when one refuses, as the magnifier does
    // until its second hotkey press: the program would go on without its main window.)
    QObject::connect(&window, &TfrmMain::closeAccepted, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return app.exec();
  } catch (const std::exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return 1;
  }
}
