#pragma once
// The capture modes in which the user draws the area with the mouse, as steps of the hotkey capture
// (app/hotkeycapture.h): each puts its picture into the main view at 100 % and onto the clipboard and
// answers true, or answers false when nothing was chosen (the capture then ends without a beep).
//
// - 4 "User-Defined Rectangle": the rectangle window; the picture loses its 1-pixel border when it is
//   wider and higher than 4 pixels.
// - 5 "User-Defined Rectangle With Repeat": the rectangle kept in "repeat.dat" is copied from the screen
//   without a window; with no usable rectangle kept, the rectangle window as in mode 4 (not while timer
//   capture is on). The border goes when the picture is wider and higher than 2 pixels.
// - 6 "User-Defined Circle": the ellipse window; the picture keeps its size.
// - 7 "User-Defined Circle With Repeat": the kept rectangle copied and cut to its ellipse, else the
//   ellipse window; the border goes as in mode 5.
// A rectangle chosen in a window is kept in "repeat.dat"; when that file cannot be written an "Error"
// box says so and the capture goes on. GUI thread only.
#include <optional>

#include "imaging/dibgraphic.h"
#include "platform/geometry.h"

namespace quorel {

class TfrmMain;
struct TCaptureRun;

enum class TAreaShape { Rectangle, Ellipse };

// The picture of a capture into the main view at 100 % and onto the clipboard.
void ShowCapturePicture(TfrmMain& window, const TDibGraphic& picture);

// Shows the shape's window modally over a frozen copy of the screen and gives its picture; the chosen
// rectangle is written to "repeat.dat". False when the user chose nothing.
bool ChooseCaptureArea(TfrmMain& window, TAreaShape shape, TDibGraphic& picture);

// The rectangle kept in "repeat.dat", clipped to the screen; nothing when none is kept or it is unusable.
std::optional<platform::Rect> StoredCaptureRect(TfrmMain& window);

bool RectangleCaptureMode(TfrmMain& window, TCaptureRun& run);
bool RectangleRepeatCaptureMode(TfrmMain& window, TCaptureRun& run);
bool CircleCaptureMode(TfrmMain& window, TCaptureRun& run);
bool CircleRepeatCaptureMode(TfrmMain& window, TCaptureRun& run);

// Installs modes 4 to 7 into the window's capture road.
void InstallAreaCapture(TfrmMain& window);

}  // namespace quorel
