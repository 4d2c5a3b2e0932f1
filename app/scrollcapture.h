#pragma once
// The scrolling capture in the main window: capture mode 12 ("ZadIzeredud") scrolls the window under
// the pointer and joins its pages (app/core/scrollcapture.h) into the view, and the delay dialog
// "ZadIzeredud Setup" (Setup > "&ZadIzeredud") sets the wait after each scroll in "zadizeredud.dat".
// The notification-area icon is disabled while a scrolling capture runs, whichever way it ends.
#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace quorel {

class TfrmMain;
struct TCaptureRun;

class TfrmZadIzeredud : public QDialog {
  Q_OBJECT
public:
  // Shows the delay "zadizeredud.dat" holds (within its limits), else "0.5".
  explicit TfrmZadIzeredud(QWidget* parent = nullptr);

  void spin1UpClick();
  void spin1DownClick();
  // Writes the shown delay as the one line of "zadizeredud.dat" (an "Error" box when it cannot) and
  // closes the dialog.
  void btnOKClick();
  void btnCancelClick();

  QLineEdit* edValue = nullptr;
  QToolButton* spin1Up = nullptr;
  QToolButton* spin1Down = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

// Mode 12 of a hotkey capture: the joined document in the main view, true when anything was captured.
bool ScrollCaptureMode(TfrmMain& window, TCaptureRun& run);

// Installs mode 12 into the capture road and wires Setup > "&ZadIzeredud": the dialog, then the
// window's delay read again from "zadizeredud.dat".
void InstallScrollCapture(TfrmMain& window);

}  // namespace quorel
