#pragma once
// For widget tests on a test's own X server: the Qt application on that server (not offscreen), a wait
// that keeps its event loop running, and another program run while the loop keeps serving. Header only: the support sources are linked into tests
// without Qt too.
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>

#include "framework/qt/qtframework.h"
#include "support/xserver.h"

namespace quorel {

// A Qt application on the X server named by DISPLAY, installed as the process's event loop (workers post
// to it, as in the program). The caller ends it before the server.
inline std::unique_ptr<QApplication> MakeXcbApplication() {
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  auto app = std::make_unique<QApplication>(argc, argv);
  InstallQtEventLoop();
  return app;
}

// Waits (up to TimeoutMs) for Condition while the event loop runs.
template <typename F>
bool PumpUntil(F condition, int timeoutMs = 5000) {
  return WaitUntil([&] {
    QCoreApplication::processEvents();
    return condition();
  }, timeoutMs);
}

// Runs a program (up to 10 s) while the event loop keeps running, as a clipboard's owner must to answer
// it; the program's standard output, or nothing when it failed or did not end.
inline std::optional<QByteArray> RunServingEvents(const QString& program, const QStringList& args) {
  QProcess process;
  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  process.start(program, args);
  loop.exec();
  if (process.state() != QProcess::NotRunning || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

}  // namespace quorel
