#pragma once
// The one application object that Qt tests need (painters, printers, the clipboard, widgets), made on
// first use and kept for the whole test program. It is never destroyed: a static one would be torn down
// after Qt's plugins are unloaded at exit, and its clean-up would then call into the unloaded icon
// engines that icon-theme lookups loaded.
#include <QApplication>

namespace quorel {

inline QApplication& TestApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace quorel
