#pragma once
// The one application object that Qt tests need (painters, printers, the clipboard, widgets), made on
// first use and kept for the whole test program, with Qt's event loop installed as the process's (so
// workers post to it as in the program). It is never destroyed: a static one would be torn down after
// Qt's plugins are unloaded at exit, and its clean-up would then call into the unloaded icon engines
// that icon-theme lookups loaded.
#include <QApplication>

#include "framework/qt/qtframework.h"

namespace quorel {

inline QApplication& TestApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    auto* made = new QApplication(argc, argv);
    InstallQtEventLoop();
    return made;
  }();
  return *app;
}

}  // namespace quorel
