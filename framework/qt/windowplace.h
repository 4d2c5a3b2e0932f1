#pragma once
// Where the program's windows open. A window opens on the monitor of the window it comes from (the
// program's active window when the caller names none, the primary monitor when the program shows no
// window), with its whole frame, title bar included, inside that monitor's work area: a window larger
// than the area is made smaller. The window manager's frame is taken from a window of the program it has
// framed already, or estimated when there is none yet. GUI thread only; call before the window is mapped
// (before show, or from its first show event).
#include <QMargins>
#include <QRect>

class QScreen;
class QWidget;

namespace quorel {

// The client rectangle of a window of Client size whose frame (Frame around the client) is centred in
// Area; a window that does not fit is made smaller until its frame does.
QRect CentredInArea(const QRect& area, const QSize& client, const QMargins& frame);

// The monitor a window coming from From opens on: the one holding the middle of From (shown or hidden).
QScreen* ScreenFor(const QWidget* from);

// The largest client size of Window whose frame fits the work area of From's monitor: what a window that
// cannot be made smaller by a resize (a message box sized by its text) must keep within.
QSize RoomOnScreenOf(const QWidget& window, const QWidget* from);

// Centres Window's frame in the work area of From's monitor, making the window smaller where it must. A
// window to be shown maximised is placed so first: the window manager maximises it on that monitor.
void CentreOnScreenOf(QWidget& window, const QWidget* from);

}  // namespace quorel
