#include "app/consolecapture.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <utility>

#include "app/capturesave.h"
#include "app/core/choicefiles.h"
#include "app/core/consolecapture.h"
#include "app/core/screencapture.h"
#include "app/core/settings.h"
#include "app/folderbrowsedlg.h"
#include "app/hotkeycapture.h"
#include "app/mainwindow.h"
#include "framework/dialogs.h"
#include "framework/exceptions.h"
#include "framework/guard.h"
#include "framework/printgate.h"
#include "framework/qt/printer.h"
#include "framework/userfolders.h"
#include "framework/workfolder.h"
#include "imaging/qt/dibqt.h"
#include "imaging/qt/printlayouts.h"
#include "imaging/qt/imagescrollbox.h"

namespace quorel {

namespace {

constexpr int kModeTextAsGraphic = 8;
constexpr int kModeTextFile = 9;
constexpr int kModeGraphics = 10;

bool IsConsoleMode(int mode) { return mode >= cmConsoleFirst && mode <= cmConsoleLast; }

// The typewriter font of the console text: Courier, or the fixed-pitch face the system offers for it.
QFont ConsoleFont() {
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  return font;
}

QColor WindowTextColor() { return QApplication::palette().color(QPalette::WindowText); }

std::vector<std::string> ClipboardLines(const QString& text) { return TextLines(text.toStdString()); }

TClipboardEchoes::TTime Now() { return std::chrono::steady_clock::now(); }

// Fingerprints of the clipboard's contents for TClipboardEchoes: a text by its lines, whatever their
// line ends, a picture by its size and its pixels' colours, so that a picture that comes back in another
// format is the same.
uint64_t TextContent(const QString& text) { return TextFingerprint(text.toStdString()); }

uint64_t PictureContent(const QImage& picture) {
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  const size_t seed = qHashMulti(0, argb.width(), argb.height());
  return (uint64_t(qHashBits(argb.constBits(), size_t(argb.sizeInBytes()), seed)) << 1) | 1;
}

// The view shows a new capture at 100 %; a picture the thumbnails viewer left for "View 100%" belongs to
// the capture shown before.
void ShowNewCapture(TMainWindowServices& services) {
  services.ScratchGraphic().FreeImage();
  services.MainImage().Redraw(true);
  services.MainImage().SetZoomPercent(100);
}

// Prints the text; a failure is shown with its cause. False when nothing was printed.
bool PrintConsoleTextOrSay(const std::vector<std::string>& lines) {
  const TPrintRunning running;  // the failure's box too
  try {
    PrintConsoleText(lines);
    return true;
  } catch (const ENoPrinter& e) {
    MessageDlg(PrintFailureText(e.what(), true), "Error", TMsgDlgType::mtError, mbOK);
  } catch (const std::exception& e) {
    MessageDlg(PrintFailureText(e.what(), false), "Error", TMsgDlgType::mtError, mbOK);
  }
  return false;
}

// Prints the text at once or, while another print runs, once it has ended; Then is told whether it
// printed. True when it printed at once.
bool PrintConsoleTextThen(std::vector<std::string> lines, std::function<void(bool printed)> then) {
  return AfterPrint([lines = std::move(lines), then = std::move(then)] {
    const bool printed = PrintConsoleTextOrSay(lines);
    if (then) then(printed);
  });
}

}  // namespace

void PrintConsoleText(const std::vector<std::string>& lines) {
  const TPrintRunning running;
  QPrinter& printer = Printer();
  if (PrinterJobOpen(printer)) throw EPrinter("Printing in progress");  // its setup is the open job's
  printer.setDocName(QStringLiteral("Quorel"));
  TPrinterJob job(printer);
  QPainter& painter = job.Painter();
  QFont font = ConsoleFont();
  font.setPointSize(10);
  painter.setFont(font);
  painter.setPen(WindowTextColor());
  const QFontMetrics metrics = painter.fontMetrics();
  const int pageHeight = painter.viewport().height();
  int y = 0;
  for (const std::string& line : lines) {
    if (y > 0 && y + metrics.height() > pageHeight) {
      if (!printer.newPage()) throw EPrinter("Printing failed");  // the job is dropped on the way out
      y = 0;
    }
    painter.drawText(0, y + metrics.ascent(), QString::fromStdString(line));
    y += metrics.height();
  }
  job.End();
}

TConsoleCapture::TConsoleCapture(TfrmMain& window)
    : QObject(&window), window_(window), watch_(window.Desktop().clipboard) {
  window.installEventFilter(this);
  connect(&window, &TfrmMain::captureModeChanged, this, [this](int mode) { cboCapSelectionClick(mode); });
}

TConsoleCapture::~TConsoleCapture() { StopWatch(); }

bool TConsoleCapture::Watching() const { return watch_ && watch_->Running(); }

void TConsoleCapture::StartWatch() {
  if (!watch_) return;
  watch_->OnChange = [this](bool ownChange) { RunGuarded([this, ownChange] { WMDrawClipboard(ownChange); }); };
  watch_->OnActivation = [this] { RunGuarded([this] { ActiveWindowChanged(); }); };
  watch_->Start();
}

void TConsoleCapture::StopWatch() {
  if (!watch_) return;
  watch_->Stop();
  watch_->OnChange = nullptr;
  watch_->OnActivation = nullptr;
  lookLater_.reset();
}

bool TConsoleCapture::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ && event->type() == QEvent::ActivationChange && window_.isActiveWindow()) FormActivate();
  return QObject::eventFilter(watched, event);
}

void TConsoleCapture::FormActivate() {
  if (IsConsoleMode(window_.cboCapSelection->currentIndex()))
    StartWatch();
  else
    StopWatch();
}

// Runs the program's own change of the clipboard so that it takes (through the watch, which makes it
// with a time the display server accepts); true when it took.
bool TConsoleCapture::OwnChange(const std::function<void()>& change, bool clear,
                                const std::function<bool(const platform::ClipboardOwner&)>& may) {
  const QScopedValueRollback<bool> own(changing_, true);
  if (!watch_) {
    change();
    return true;
  }
  return watch_->OwnChange(change, clear, may);
}

// The emptying when a console mode is chosen. A manager's answer to it comes while the program's own
// window is the active one, and is not looked at.
void TConsoleCapture::EmptyClipboard() {
  OwnChange([] { QApplication::clipboard()->clear(QClipboard::Clipboard); }, true);
}

// Empties the clipboard after a capture only while it holds what the program put there or the text it
// captured (from whichever program, a manager's take-over too); a newer copy, also one from the same
// terminal, stays for its own look.
void TConsoleCapture::EmptyCaptured(uint64_t content) {
  const auto holdsCapture = [content](const platform::ClipboardOwner& now) {
    if (now.own || now.window == platform::kNoWindow) return true;
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data && data->hasText() && TextContent(data->text()) == content;
  };
  if (OwnChange([] { QApplication::clipboard()->clear(QClipboard::Clipboard); }, true, holdsCapture))
    echoes_.Emptied();
}

void TConsoleCapture::PutOnClipboard(const TDibGraphic& picture) {
  if (OwnChange([&picture] { CopyToClipboard(picture); }, false)) echoes_.Wrote(PictureContent(DibToQImage(picture)));
}

// A change the program made elsewhere (a copy from the main window or the editor; the clipboard is the
// program's): what it put there is never taken as a copy.
void TConsoleCapture::NoteOwnChange() {
  const QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard->ownsClipboard() ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
  if (data && data->hasImage())
    echoes_.Wrote(PictureContent(qvariant_cast<QImage>(data->imageData())));
  else if (data && data->hasText())
    echoes_.Wrote(TextContent(data->text()));
  else
    echoes_.Emptied();
  echoes_.Done(Now());
}

void TConsoleCapture::cboCapSelectionClick(int mode) {
  if (!IsConsoleMode(mode)) {
    StopWatch();
    return;
  }
  EmptyClipboard();
  StartWatch();
  if (mode == kModeTextFile) ChooseTextFolder();
}

void TConsoleCapture::ChooseTextFolder() {
  TFolderBrowseDlg& dlg = *window_.BrowseDlg;
  const std::string start = ReadFirstLine(WorkFolderPath(kDosPathFile)).value_or(HomeFolder());
  dlg.SetSelection(start);
  dlg.SetCaption("Current Path: " + start);
  const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
  while (dlg.Execute()) {
    const std::string folder = dlg.Selection();
    if (IsRefusedTextFolder(folder, programFolder, WorkFolder())) {
      MessageDlg("You cannot save to same folder as Quorel.", "Error", TMsgDlgType::mtWarning, mbOK);
      continue;
    }
    try {
      WriteLine(WorkFolderPath(kDosPathFile), folder);
    } catch (const Exception& e) {
      MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    }
    break;
  }
}

void TConsoleCapture::WMDrawClipboard(bool ownChange) {
  if (changing_) {
    // The program's own change is noted by the change itself (its emptying leaves no owner); another
    // program's that came while the program waited for its change to take is looked at afterwards.
    lookAgain_ = lookAgain_ || (!ownChange && watch_ && watch_->Owner().window != platform::kNoWindow);
    return;
  }
  if (ownChange) {
    NoteOwnChange();
    return;
  }
  // Handling lets events through (saving, printing, messages): a change that comes meanwhile is
  // looked at afterwards, once, as the clipboard then stands.
  if (handling_) {
    lookAgain_ = true;
    return;
  }
  Handle(false, Now());
}

void TConsoleCapture::Handle(bool late, TClipboardEchoes::TTime judgedAt) {
  lookLater_.reset();  // a newer change is looked at instead
  handling_ = true;
  const auto done = qScopeGuard([this] {
    handling_ = false;
    echoes_.Done(Now());
    if (std::exchange(lookAgain_, false))
      QTimer::singleShot(0, this, [this] {
        if (!Watching()) return;
        RunGuarded([this] {
          if (handling_ || changing_)
            lookAgain_ = true;
          else
            Handle(true, Now());
        });
      });
  });
  HandleChange(late, judgedAt);
}

// A change that came during a handling, while the user was in the program's box, is looked at once a
// terminal is the active window again; it is judged as it would have been when the handling ended (a
// manager's answer then is not a copy later either).
void TConsoleCapture::ActiveWindowChanged() {
  if (lookLater_ && !handling_ && !changing_ && TerminalActive()) Handle(true, *lookLater_);
}

bool TConsoleCapture::TerminalActive() const {
  const platform::DesktopServices& desktop = window_.Desktop();
  return desktop.windows && IsConsoleClass(desktop.windows->ClassName(desktop.windows->ActiveWindow()));
}

// True when the clipboard's owner is a window of the active window's program (a copy made there).
bool TConsoleCapture::CopiedInActiveWindow(const platform::ClipboardOwner& owner) const {
  const platform::DesktopServices& desktop = window_.Desktop();
  return watch_ && desktop.windows && watch_->SameProgram(owner.window, desktop.windows->ActiveWindow());
}

void TConsoleCapture::HandleChange(bool late, TClipboardEchoes::TTime judgedAt) {
  if (!TerminalActive()) {
    if (late) lookLater_ = judgedAt;
    return;
  }
  const platform::ClipboardOwner owner = watch_ ? watch_->Owner() : platform::ClipboardOwner{};
  if (owner.own) return;
  const bool inTerminal = CopiedInActiveWindow(owner);
  const TConfigRecord rec = ReadSettings();
  switch (rec.CaptureMode) {
    case kModeTextAsGraphic:
    case kModeTextFile: {
      const QClipboard* clipboard = QApplication::clipboard();
      const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
      if (!data || !data->hasText()) return;
      const QString text = clipboard->text(QClipboard::Clipboard);
      const uint64_t content = TextContent(text);
      if (!echoes_.IsNewCopy(content, judgedAt, inTerminal)) return;
      if (rec.CaptureMode == kModeTextFile) {
        ConsoleTextFile(text, content, rec.PrintMode);
        return;
      }
      if (!CaptureConsoleTextAsGraphic(text, rec.PrintMode)) return;
      echoes_.Captured(content);
      if (rec.PrintMode != 1) SaveCapture(window_, rec.CaptureFormat, true);
      EmptyCaptured(content);
      QApplication::beep();
      if (rec.PrintMode != 1) SelectLastCapture();
      ProcessMessages();
      return;
    }
    case kModeGraphics: ConsolePicture(inTerminal, judgedAt); return;
    default: return;
  }
}

void TConsoleCapture::ConsoleTextFile(const QString& text, uint64_t content, int printMode) {
  std::string name;
  try {
    name = WriteDosTextFile(DosTextFolder(), text.toStdString());
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  echoes_.Captured(content);
  QApplication::beep();
  ProcessMessages();
  if (printMode != 2) {
    // Print Only keeps the text file only when its print failed.
    const auto unlinkWhenPrinted = [self = QPointer<TConsoleCapture>(this), name, printMode](bool printed) {
      if (printed && printMode == 1) ::unlink(name.c_str());
      if (self) self->PrintEnded();
    };
    if (!AfterPrintWaits()) {
      // A failed print leaves the clipboard as it is.
      const bool printed = PrintConsoleTextOrSay(ClipboardLines(text));
      unlinkWhenPrinted(printed);
      if (!printed) return;
    } else {
      // The print waits for the one running; the clipboard is left for the next copy now.
      PrintConsoleTextThen(ClipboardLines(text), unlinkWhenPrinted);
    }
  }
  EmptyCaptured(content);
}

// A print that ended after the handling of its change: the echo window starts again at its end.
void TConsoleCapture::PrintEnded() {
  echoes_.Printed();
  if (!handling_) echoes_.Done(Now());
}

bool TConsoleCapture::ShowTextPicture(const std::vector<std::string>& lines) {
  QFont font = ConsoleFont();
  font.setPixelSize(13);
  const QFontMetrics metrics(font);
  const TTextGrid grid = TextPictureGrid(lines);
  const int64_t height = int64_t(grid.rows) * metrics.height();
  // Sized by its characters first, so that a text far too large is never laid out.
  int64_t width = static_cast<int64_t>(QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')) * grid.columns);
  if (TextPictureFits(width, height)) {
    width = metrics.horizontalAdvance(QString(grid.columns, QLatin1Char('0')));
    for (const std::string& line : lines)
      width = std::max<int64_t>(width, metrics.horizontalAdvance(QString::fromStdString(line)));
  }
  if (!TextPictureFits(width, height)) {
    MessageDlg(kTextTooLargeForPicture, "Error", TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setFont(font);
  painter.setPen(WindowTextColor());
  int y = 0;
  for (const std::string& line : lines) {
    painter.drawText(0, y + metrics.ascent(), QString::fromStdString(line));
    y += metrics.height();
  }
  painter.end();
  AssignFromQImage(window_.MainImage().Graphic(), picture);
  ShowNewCapture(window_);
  return true;
}

bool TConsoleCapture::CaptureConsoleTextAsGraphic(const QString& text, int printMode) {
  const std::vector<std::string> lines = ClipboardLines(text);
  if (printMode != 1) {
    if (!ShowTextPicture(lines)) return false;
    PutOnClipboard(window_.MainImage().Graphic());
  }
  if (printMode == 2) return true;
  // Print Only keeps the text as a picture when its print failed, as Print and Capture does.
  PrintConsoleTextThen(lines, [self = QPointer<TConsoleCapture>(this), lines, printMode](bool printed) {
    if (!self) return;
    const auto ended = qScopeGuard([&self] {
      if (self) self->PrintEnded();
    });
    if (printed || printMode != 1 || !self->ShowTextPicture(lines)) return;
    SaveCapture(self->window_, ReadSettings().CaptureFormat, true);
    self->SelectLastCapture();
  });
  return true;
}

void TConsoleCapture::ConsolePicture(bool inTerminal, TClipboardEchoes::TTime judgedAt) {
  const QImage picture = ClipboardPicture();
  if (picture.isNull()) return;
  const uint64_t content = PictureContent(picture);
  if (!echoes_.IsNewCopy(content, judgedAt, inTerminal)) return;
  TImageScrollBox& view = window_.MainImage();
  AssignFromQImage(view.Graphic(), picture);
  echoes_.Captured(content);
  ShowNewCapture(window_);
  ProcessMessages();
  QApplication::beep();
  const TConfigRecord rec = ReadSettings();
  TCaptureRun run;
  run.fitToPage = rec.PrintSize != 1;
  run.printMode = rec.PrintMode;
  ConvertCaptureBySettings(window_, rec, [this](const TDibGraphic& converted) { PutOnClipboard(converted); });
  const TCaptureHooks& hooks = window_.CaptureHooks;
  const auto save = [format = rec.CaptureFormat](TConsoleCapture& capture) {
    SaveCapture(capture.window_, format, true);
    capture.SelectLastCapture();
  };
  if (run.printMode == 2 || !hooks.print) {
    if (run.printMode != 1) save(*this);
  } else if (AfterPrintWaits()) {
    // The print waits for the one running, on a copy of the picture; Print and Capture saves now.
    if (run.printMode == 0) save(*this);
    PrintTakenCapture(window_, run, ViewPictureCopy(window_), rec.CaptureFormat,
                      [self = QPointer<TConsoleCapture>(this)](TfrmMain&, bool) {
                        if (self) self->PrintEnded();
                      });
  } else {
    PrintTakenCapture(window_, run, ViewPictureCopy(window_), rec.CaptureFormat, [this, run, save](TfrmMain&, bool) {
      ProcessMessages();
      if (run.printMode == 0) save(*this);
    });
  }
  ProcessMessages();
}

void TConsoleCapture::SelectLastCapture() {
  TCaptureList& list = window_.CaptureList();
  if (list.Empty()) return;
  list.SelectOnly(list.Count() - 1);
  window_.ShowStatusLine(list.Entry(list.Count() - 1).path);
}

void InstallConsoleCapture(TfrmMain& window) {
  auto* capture = new TConsoleCapture(window);
  capture->FormActivate();
}

}  // namespace quorel
