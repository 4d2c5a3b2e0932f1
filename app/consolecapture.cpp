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
#include <QPrinter>
#include <algorithm>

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

void EmptyClipboard() { QApplication::clipboard()->clear(QClipboard::Clipboard); }

// The view shows a new capture at 100 %; a picture the thumbnails viewer left for "View 100%" belongs to
// the capture shown before.
void ShowNewCapture(TMainWindowServices& services) {
  services.ScratchGraphic().FreeImage();
  services.MainImage().Redraw(true);
  services.MainImage().SetZoomPercent(100);
}

// Prints the text; a failure is shown with its cause. False when nothing was printed.
bool PrintConsoleTextOrSay(const std::vector<std::string>& lines) {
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

}  // namespace

void PrintConsoleText(const std::vector<std::string>& lines) {
  QPrinter& printer = Printer();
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
  if (ownChange) return;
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
      if (rec.CaptureMode == kModeTextFile) {
        ConsoleTextFile(text, rec.PrintMode);
        return;
      }
      if (!CaptureConsoleTextAsGraphic(text, rec.PrintMode)) return;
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

void TConsoleCapture::ConsoleTextFile(const QString& text, int printMode) {
  std::string name;
  try {
    name = WriteDosTextFile(DosTextFolder(), text.toStdString());
  } catch (const Exception& e) {
    MessageDlg(e.what(), "Error", TMsgDlgType::mtError, mbOK);
    return;
  }
  QApplication::beep();
  ProcessMessages();
  if (printMode != 2) {
    if (!PrintConsoleTextOrSay(ClipboardLines(text))) return;
    if (printMode == 1) ::unlink(name.c_str());
  }
  EmptyClipboard();
}

bool TConsoleCapture::CaptureConsoleTextAsGraphic(const QString& text, int printMode) {
  const std::vector<std::string> lines = ClipboardLines(text);
  if (printMode != 1) {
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
    TImageScrollBox& view = window_.MainImage();
    AssignFromQImage(view.Graphic(), picture);
    ShowNewCapture(window_);
    CopyToClipboard(view.Graphic());
  }
  if (printMode != 2) PrintConsoleTextOrSay(lines);
  return true;
}

void TConsoleCapture::ConsolePicture() {
  if (!ClipboardHasPicture()) return;
  TImageScrollBox& view = window_.MainImage();
  try {
    PasteFromClipboard(view.Graphic());
  } catch (const Exception&) {
    return;
  }
  ShowNewCapture(window_);
  ProcessMessages();
  QApplication::beep();
  const TConfigRecord rec = ReadSettings();
  TCaptureRun run;
  run.fitToPage = rec.PrintSize != 1;
  run.printMode = rec.PrintMode;
  ConvertCaptureBySettings(window_, rec);
  const TCaptureHooks& hooks = window_.CaptureHooks;
  if (run.printMode != 2 && hooks.print) {
    hooks.print(window_, run);
    ProcessMessages();
  }
  if (run.printMode != 1) {
    SaveCapture(window_, rec.CaptureFormat, true);
    SelectLastCapture();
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
