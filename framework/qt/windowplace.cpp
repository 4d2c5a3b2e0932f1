#include "framework/qt/windowplace.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quorel {

namespace {

// The frame assumed while the program shows no framed window yet: a title bar and borders, on the
// generous side, so that a window fitted with it has its frame on the screen.
const QMargins kFrameGuess(4, 28, 4, 8);

bool Frameless(const QWidget& window) {
  return window.windowFlags() & (Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
}

QMargins FrameOf(const QWidget& window) {
  const QRect frame = window.frameGeometry(), client = window.geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

bool Framed(const QWidget* window) {
  return window && window->isVisible() && !Frameless(*window) && !FrameOf(*window).isNull();
}

// The frame the window manager puts around Window: its own once it has one, else that of the window it
// comes from or of another window of the program, else the guess.
QMargins FrameFor(const QWidget& window, const QWidget* from) {
  if (Frameless(window)) return {};
  if (Framed(&window)) return FrameOf(window);
  if (from && Framed(from->window())) return FrameOf(*from->window());
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (Framed(top)) return FrameOf(*top);
  return kFrameGuess;
}

}  // namespace

QRect CentredInArea(const QRect& area, const QSize& client, const QMargins& frame) {
  const int across = frame.left() + frame.right(), down = frame.top() + frame.bottom();
  const int width = std::max(1, std::min(client.width(), area.width() - across));
  const int height = std::max(1, std::min(client.height(), area.height() - down));
  return {area.x() + (area.width() - width - across) / 2 + frame.left(),
          area.y() + (area.height() - height - down) / 2 + frame.top(), width, height};
}

QScreen* ScreenFor(const QWidget* from) {
  // A window that was never shown has no monitor yet: the active window's is taken then.
  for (const QWidget* origin : {from ? from->window() : nullptr, QApplication::activeWindow()}) {
    if (!origin || !origin->windowHandle()) continue;
    if (QScreen* under = QGuiApplication::screenAt(origin->frameGeometry().center())) return under;
    if (QScreen* own = origin->screen()) return own;
  }
  return QGuiApplication::primaryScreen();
}

QSize RoomOnScreenOf(const QWidget& window, const QWidget* from) {
  const QScreen* screen = ScreenFor(from);
  if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  const QMargins frame = FrameFor(window, from);
  return screen->availableGeometry().size().shrunkBy(frame);
}

void CentreOnScreenOf(QWidget& window, const QWidget* from) {
  QScreen* screen = ScreenFor(from);
  if (!screen) return;
  if (!window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  const QMargins frame = FrameFor(window, from);
  const QRect client = CentredInArea(screen->availableGeometry(), window.size(), frame);
  window.setScreen(screen);
  window.resize(client.size());
  // Before the window exists, and once its frame is known, a move places the frame; in between (made but
  // not yet framed) it places the inner area.
  const bool movesFrame = !window.testAttribute(Qt::WA_WState_Created) || Framed(&window);
  window.move(movesFrame ? client.topLeft() - QPoint(frame.left(), frame.top()) : client.topLeft());
}

}  // namespace quorel
