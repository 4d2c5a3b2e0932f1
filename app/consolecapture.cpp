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

// Fingerprints of the clipboard's contents for TClipboardEchoes: a text by its characters, a picture by
// its size and its pixels' colours, so that a picture that comes back in another format is the same.
uint64_t TextContent(const QString& text) { return uint64_t(qHash(text)) << 1; }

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
  watch_->Start();
}

void TConsoleCapture::StopWatch() {
  if (!watch_) return;
  watch_->Stop();
  watch_->OnChange = nullptr;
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

void TConsoleCapture::EmptyClipboard() {
  echoes_.Emptied(Now());
  const QScopedValueRollback<bool> own(changing_, true);
  QApplication::clipboard()->clear(QClipboard::Clipboard);
}

void TConsoleCapture::PutOnClipboard(const TDibGraphic& picture) {
  echoes_.Wrote(PictureContent(DibToQImage(picture)), Now());
  const QScopedValueRollback<bool> own(changing_, true);
  CopyToClipboard(picture);
}

// A change the program made elsewhere (a copy from the main window or the editor; the clipboard is the
// program's): what it put there is never taken as a copy.
void TConsoleCapture::NoteOwnChange() {
  const QClipboard* clipboard = QApplication::clipboard();
  const QMimeData* data = clipboard->ownsClipboard() ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
  if (data && data->hasImage())
    echoes_.Wrote(PictureContent(qvariant_cast<QImage>(data->imageData())), Now());
  else if (data && data->hasText())
    echoes_.Wrote(TextContent(data->text()), Now());
  else
    echoes_.Emptied(Now());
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
  if (changing_) return;  // noted by the change itself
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
  handling_ = true;
  const auto done = qScopeGuard([this] {
    handling_ = false;
    if (std::exchange(lookAgain_, false))
      QTimer::singleShot(0, this, [this] {
        if (Watching()) RunGuarded([this] { WMDrawClipboard(false); });
      });
  });
  HandleChange();
}

void TConsoleCapture::HandleChange() {
  const platform::DesktopServices& desktop = window_.Desktop();
  if (!desktop.windows) return;
  if (!IsConsoleClass(desktop.windows->ClassName(desktop.windows->ActiveWindow()))) return;
  const TConfigRecord rec = ReadSettings();
  switch (rec.CaptureMode) {
    case kModeTextAsGraphic:
    case kModeTextFile: {
      const QClipboard* clipboard = QApplication::clipboard();
      const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
      if (!data || !data->hasText()) return;
      const QString text = clipboard->text(QClipboard::Clipboard);
      const uint64_t content = TextContent(text);
      if (!echoes_.IsNewCopy(content, Now())) return;
      if (rec.CaptureMode == kModeTextFile) {
        ConsoleTextFile(text, content, rec.PrintMode);
        return;
      }
      if (!CaptureConsoleTextAsGraphic(text, rec.PrintMode)) return;
      echoes_.Captured(content, Now());
      if (rec.PrintMode != 1) SaveCapture(window_, rec.CaptureFormat, true);
      EmptyClipboard();
      QApplication::beep();
      if (rec.PrintMode != 1) SelectLastCapture();
      ProcessMessages();
      return;
    }
    case kModeGraphics: ConsolePicture(); return;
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
  echoes_.Captured(content, Now());
  QApplication::beep();
  ProcessMessages();
  if (printMode != 2) {
    // Print Only keeps the text file only when its print failed.
    const auto unlinkWhenPrinted = [name, printMode](bool printed) {
      if (printed && printMode == 1) ::unlink(name.c_str());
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
  EmptyClipboard();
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
    if (printed || printMode != 1 || !self || !self->ShowTextPicture(lines)) return;
    SaveCapture(self->window_, ReadSettings().CaptureFormat, true);
    self->SelectLastCapture();
  });
  return true;
}

void TConsoleCapture::ConsolePicture() {
  const QImage picture = ClipboardPicture();
  if (picture.isNull()) return;
  const uint64_t content = PictureContent(picture);
  if (!echoes_.IsNewCopy(content, Now())) return;
  TImageScrollBox& view = window_.MainImage();
  AssignFromQImage(view.Graphic(), picture);
  echoes_.Captured(content, Now());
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
    PrintTakenCapture(window_, run, ViewPictureCopy(window_), rec.CaptureFormat, {});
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
