#pragma once
// The one application object that Qt tests need (painters, printers, the clipboard, widgets), made on
// first use and kept for the whole test program.
#include <QApplication>

namespace quorel {

inline QApplication& TestApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  static QApplication app(argc, argv);
  return app;
}

}  // namespace quorel
