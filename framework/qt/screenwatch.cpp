/*
 * Keeps the shared display info matching the primary screen. It hooks UpdateDisplayInfo to every
 * screen's geometry and resolution signals and to the application's signals for added, removed and
 * primary screens.
 */
#include "framework/qt/screenwatch.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "platform/displayinfo.h"

namespace quorel {

namespace {

void UpdateDisplayInfo() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  platform::DisplayInfo info;
  // Logical dots per inch are rounded to the nearest whole number, so 95.6 becomes 96.
  info.pixelsPerInchX = static_cast<int>(std::lrint(screen->logicalDotsPerInchX()));
  info.pixelsPerInchY = static_cast<int>(std::lrint(screen->logicalDotsPerInchY()));
  info.colorDepth = screen->depth();
  info.hasPalette = screen->depth() <= 8;
  info.width = screen->geometry().width();
  info.height = screen->geometry().height();
  platform::SetDisplayInfo(info);
}

}  // namespace

void WatchScreens() {
  auto* app = qGuiApp;
  const auto watch = [](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, screen, [] { UpdateDisplayInfo(); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, screen, [] { UpdateDisplayInfo(); });
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  // A new screen is hooked first and then read at once, since its own signals fire only on later
  // changes.
  QObject::connect(app, &QGuiApplication::screenAdded, app, [watch](QScreen* screen) {
    watch(screen);
    UpdateDisplayInfo();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, app, [] { UpdateDisplayInfo(); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [] { UpdateDisplayInfo(); });
  UpdateDisplayInfo();
}

}  // namespace quorel
