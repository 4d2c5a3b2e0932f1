#pragma once
// The console captures in the main window. While a console mode (8, 9 or 10) is chosen in the capture
// mode box, the window watches the clipboard (once, however often the mode is chosen or the window
// activated); a change the program did not make, with a terminal emulator as the active window, is
// captured by the mode: the copied text as a picture in the view and the capture list (8), the copied
// text as "dostextN.txt" in the folder of "dospath.dat" (9), or the picture put on the clipboard (10).
// Each prints as the print mode says; a print that comes while another runs waits for its end, and Print
// Only keeps a capture whose print failed as Print and Capture does (modes 8 and 10 in the capture list,
// mode 9's text file where it was written). The folder of mode 9 is asked for when that mode is chosen.
//
// The capture never feeds on itself: the changes it makes (its picture on the clipboard, the emptying
// after a capture) are its own whoever owns the clipboard afterwards, a change is never handled inside
// the handling of another (one that comes meanwhile is looked at once afterwards, or once a terminal is
// active again when none is then), and what a clipboard manager puts there in answer to the capture's
// own work is not taken as a new copy (TClipboardEchoes). The emptying after a capture leaves a newer
// copy on the clipboard.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/consolecapture.h"
#include "platform/watches.h"

namespace quorel {

class TDibGraphic;
class TfrmMain;

class TConsoleCapture : public QObject {
public:
  // Belongs to Window (freed with it); follows its capture mode box and its activation.
  explicit TConsoleCapture(TfrmMain& window);
  ~TConsoleCapture() override;

  // The window became active: the clipboard is watched exactly while a console mode is shown.
  void FormActivate();
  // The capture mode box stored Mode: a console mode empties the clipboard and starts the watch (mode 9
  // asks for the text folder); any other mode stops it.
  void cboCapSelectionClick(int mode);
  // A change of the clipboard; OwnChange when the program made it (never captured). A change while one
  // is being handled is looked at once that handling is over (once a terminal is active again, when
  // none is then).
  void WMDrawClipboard(bool ownChange);
  // Mode 8: the text as a picture in the view and on the clipboard (unless PrintMode is 1) and printed
  // (unless PrintMode is 2), at once or once a running print has ended. False, after a message and with
  // nothing made or printed, when the text is too large for a picture. In Print Only a text whose print
  // failed is kept as a picture: shown, saved as a capture and selected.
  bool CaptureConsoleTextAsGraphic(const QString& text, int printMode);
  // Asks for mode 9's text folder until the user cancels or picks one that may hold the files, which
  // then becomes "dospath.dat".
  void ChooseTextFolder();

  bool Watching() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void StartWatch();
  void StopWatch();
  // Looks at the clipboard as it stands, judging echoes as at JudgedAt; Late for a change that came
  // during another's handling.
  void Handle(bool late, TClipboardEchoes::TTime judgedAt);
  void HandleChange(bool late, TClipboardEchoes::TTime judgedAt);
  void ActiveWindowChanged();
  bool TerminalActive() const;
  bool CopiedInActiveWindow(const platform::ClipboardOwner& owner) const;
  void NoteOwnChange();
  // The program's own changes of the clipboard: told as its own while they run.
  bool OwnChange(const std::function<void()>& change, bool clear,
                 const std::function<bool(const platform::ClipboardOwner&)>& may = {});
  void EmptyClipboard();
  void EmptyCaptured(uint64_t content);
  void PutOnClipboard(const TDibGraphic& picture);
  void PrintEnded();
  void SelectLastCapture();
  // The text as a picture in the view; false after a message when it is too large for one.
  bool ShowTextPicture(const std::vector<std::string>& lines);
  void ConsoleTextFile(const QString& text, uint64_t content, int printMode);
  void ConsolePicture(bool inTerminal, TClipboardEchoes::TTime judgedAt);

  TfrmMain& window_;
  platform::ClipboardWatch* watch_;  // the desktop's, which outlives the window
  TClipboardEchoes echoes_;
  bool changing_ = false;  // the program is changing the clipboard itself
  bool handling_ = false;  // a change is being handled
  bool lookAgain_ = false;  // another change came in meanwhile
  // Such a change waits for a terminal to be active, since the end of that handling.
  std::optional<TClipboardEchoes::TTime> lookLater_;
};

// Prints Lines in Courier 10 points on the program's printer as the job "Quorel", a new page whenever
// the next line would pass the bottom. Raises the job's failure (EPrinter, ENoPrinter, or a write error
// of the PDF file); an open job is then dropped.
void PrintConsoleText(const std::vector<std::string>& lines);

void InstallConsoleCapture(TfrmMain& window);

}  // namespace quorel
