#pragma once
// For widget tests on a test's own X server: the Qt application on that server (not offscreen) and a
// wait that keeps its event loop running. Header only: the support sources are linked into tests
// without Qt too.
#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <memory>

#include "support/xserver.h"

namespace quorel {

// A Qt application on the X server named by DISPLAY. The caller ends it before the server.
inline std::unique_ptr<QApplication> MakeXcbApplication() {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

// Waits (up to TimeoutMs) for Condition while the event loop runs.
template <typename F>
bool PumpUntil(F condition, int timeoutMs = 5000) {
  return WaitUntil([&] {
    QCoreApplication::processEvents();
    return condition();
  }, timeoutMs);
}

}  // namespace quorel
